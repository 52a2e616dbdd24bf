// The list's viewport: its height (600 pixels until measured) and scroll offset, and from them
// the rendered window of rows, the rows on screen plus the overscan at both ends. `rows`,
// `layout` and `overscan` give the visible rows, their layout and the overscan in rows.
import { renderedWindow } from './universalList.js';

const UNMEASURED_HEIGHT = 600;

export class ListWindow {
  height = $state(UNMEASURED_HEIGHT);
  scrollTop = $state(0);
  #rows;
  #layout;
  #overscan;

  constructor({ rows, layout, overscan }) {
    this.#rows = rows;
    this.#layout = layout;
    this.#overscan = overscan;
  }

  // First and end index of the rendered rows.
  range = $derived(renderedWindow(this.#layout(), this.scrollTop, this.height, this.#overscan()));
  // The rendered rows with their index among the visible ones.
  rendered = $derived(this.#rows().slice(this.range.first, this.range.end).map((row, i) => ({ row, index: this.range.first + i })));

  // Svelte action for the viewport: measures it now and on every resize.
  measure = (node) => {
    const measure = () => (this.height = node.clientHeight || UNMEASURED_HEIGHT);
    measure();
    if (typeof ResizeObserver === 'function') {
      const observer = new ResizeObserver(measure);
      observer.observe(node);
      return { destroy: () => observer.disconnect() };
    }
    window.addEventListener('resize', measure);
    return { destroy: () => window.removeEventListener('resize', measure) };
  };

  scrolled = (event) => {
    this.scrollTop = event.currentTarget.scrollTop;
  };
}
