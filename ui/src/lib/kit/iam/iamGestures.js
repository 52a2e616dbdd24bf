// The visualizer's pointer gestures: dragging a node, which pulls its near relatives along by
// their weights and springs everything back with an overshoot on release, and resizing the
// docked inspector by its handle or the arrow keys. A press that moves two pixels or less stays
// a click; the click that ends a real drag is swallowed.
import { drag, select, zoomTransform, easeBackOut } from 'd3';
import { dragWeights, linkPath } from './iamTree.js';

const CLICK_SLOP = 2;
const DOCK_STEP = 16;

// `svg` and `container` answer the elements, `layout()` the drawn layout, `nodes()` and `links()`
// the d3 groups holding them; `allows(event)` decides whether a press starts a drag; `onstart(d)`
// and `onend()` hear a press and its release.
export function createNodeDrag({ svg, container, layout, nodes, links, allows, onstart, onend }) {
  const offsets = new Map();
  let dragging = false;
  let swallowClick = false;

  // Draws every node and link at its place plus `factor` times its drag offset.
  function apply(factor) {
    nodes().selectAll('g.node').attr('transform', (d) => {
      const o = offsets.get(d.data.id);
      return o ? `translate(${d.px + o[0] * factor},${d.py + o[1] * factor})` : `translate(${d.px},${d.py})`;
    });
    const scaled = factor === 1 ? offsets : new Map([...offsets].map(([id, [x, y]]) => [id, [x * factor, y * factor]]));
    links().selectAll('path.link').attr('d', (l) => linkPath(layout().orientation, l.source, l.target, scaled));
  }

  let start = null;
  let weights = null;
  let started = false;
  const behaviour = drag()
    .container(() => svg())
    .filter((event) => !event.button && allows(event))
    .on('start', (event, d) => {
      select(container()).classed('is-interacting', true);
      select(svg()).interrupt('snap-bounce');
      onstart(d);
      start = [event.x, event.y];
      weights = dragWeights(layout().nodes, d);
      started = false;
    })
    .on('drag', function (event) {
      const k = zoomTransform(svg()).k;
      const dx = (event.x - start[0]) / k;
      const dy = (event.y - start[1]) / k;
      if (!started && Math.abs(dx) + Math.abs(dy) <= CLICK_SLOP) return;
      if (!started) {
        started = true;
        dragging = true;
        select(this).classed('dragging', true).raise();
        select(container()).style('cursor', 'grabbing');
      }
      for (const [id, w] of weights) offsets.set(id, [dx * w, dy * w]);
      apply(1);
    })
    .on('end', function () {
      select(container()).classed('is-interacting', false).style('cursor', null);
      select(this).classed('dragging', false);
      onend();
      if (!started) return;
      swallowClick = true;
      setTimeout(() => (swallowClick = false), 0);
      dragging = false;
      select(svg())
        .transition('snap-bounce')
        .duration(720)
        .ease(easeBackOut.overshoot(1.8))
        .tween('snap', () => (p) => apply(1 - p))
        .on('end', () => {
          offsets.clear();
          apply(1);
        });
    });

  return {
    behaviour,
    offsets,
    get dragging() {
      return dragging;
    },
    // True, once, for the click that ends a drag.
    takeSwallowedClick() {
      if (!swallowClick) return false;
      swallowClick = false;
      return true;
    },
  };
}

// The docked inspector's size when its handle is at the pointer: the distance from the pointer
// to the side of the split box the inspector is docked on.
export function dockSizeAt(position, box, clientX, clientY) {
  return { right: box.right - clientX, left: clientX - box.left, bottom: box.bottom - clientY, top: clientY - box.top }[position];
}

// The change an arrow key makes to the docked inspector's size (null for other keys, and for
// the arrows across its handle): towards the inspector's side shrinks it, away grows it.
export function dockSizeStep(position, key) {
  const side = position === 'left' || position === 'right';
  const grow = {
    ArrowLeft: position === 'right' ? DOCK_STEP : -DOCK_STEP,
    ArrowRight: position === 'right' ? -DOCK_STEP : DOCK_STEP,
    ArrowUp: position === 'bottom' ? DOCK_STEP : -DOCK_STEP,
    ArrowDown: position === 'bottom' ? -DOCK_STEP : DOCK_STEP,
  }[key];
  if (grow === undefined || side !== (key === 'ArrowLeft' || key === 'ArrowRight')) return null;
  return grow;
}
