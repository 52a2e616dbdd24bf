// The pointer over the timeline's canvas, in canvas pixels: where it is, whether it drags (a press
// of the main button until its release), and the tooltip of the element under it.
import { countdownText, tooltipTime } from './timeScale.js';

const TOOLTIP_WIDTH = 290;
const TOOLTIP_OFFSET = 15;

export class TimelinePointer {
  // {x, y, dragging, lastX}, null while the pointer is elsewhere
  at = $state.raw(null);
  hover = $state(null);

  get dragging() {
    return Boolean(this.at?.dragging);
  }

  // The x the zoom keeps in place: the pointer's while it hovers without dragging.
  get hoverX() {
    return this.at && !this.at.dragging ? this.at.x : null;
  }

  press(point) {
    this.at = { ...point, dragging: true, lastX: point.x };
    this.hover = null;
  }

  // Answers the pixels dragged since the last move, null when the pointer only hovers.
  move(point) {
    if (!this.at?.dragging) {
      this.at = { ...point, dragging: false };
      return null;
    }
    const dx = point.x - this.at.lastX;
    this.at = { ...this.at, ...point, lastX: point.x };
    return dx;
  }

  // Answers whether a drag ended.
  release(point) {
    if (!this.at?.dragging) return false;
    this.at = { ...point, dragging: false };
    return true;
  }

  leave() {
    if (this.at?.dragging) return;
    this.at = null;
    this.hover = null;
  }

  // The tooltip of `element` beside the pointer, kept inside a canvas `width` wide; none without one.
  point(element, { width, now, t }) {
    if (!element) {
      if (this.hover) this.hover = null;
      return;
    }
    const type = `${element.element_type}${element.meta_data ? ` / ${element.meta_data}` : ''}`;
    this.hover = {
      x: Math.min(this.at.x + TOOLTIP_OFFSET, width - TOOLTIP_WIDTH),
      y: this.at.y + TOOLTIP_OFFSET,
      label: element.label,
      type: `${type} [${element.element_id}]`,
      time: tooltipTime(element),
      countdown: countdownText(element, now, t),
    };
  }
}
