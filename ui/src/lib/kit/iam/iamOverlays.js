// Where the controls drawn over the visualizer's canvas stand, in canvas pixels, for laid-out
// node `d` (its layout point px, py) under the camera `transform` {x, y, k}: the inline label
// editor over the node, the add-child and add-sibling buttons beside it, and the floating
// inspector next to it. Each answers null when the node is not drawn.
import { NODE_WIDTH, NODE_HEIGHT } from './iamTree.js';

const INSPECTOR_WIDTH = 380;
const EDGE = 8;

export const screenPoint = (d, transform) => (d ? [transform.x + transform.k * d.px, transform.y + transform.k * d.py] : null);

export function inlineLabelBox(d, transform) {
  const p = screenPoint(d, transform);
  if (!p) return null;
  const k = transform.k;
  return { left: p[0] - 74 * k, top: p[1] - 26 * k, width: 172 * k, height: 52 * k, font: Math.max(10, (13 * 52 * k) / 52) };
}

// The add-child button stands where the orientation grows children, the add-sibling button
// where it lines up siblings (radial layouts: outwards and across the radius); both stay inside
// the canvas. A top-level node has no sibling button.
export function addButtonPlaces(d, orientation, transform, canvas) {
  const p = screenPoint(d, transform);
  if (!p) return null;
  const k = transform.k;
  const g = Math.max(28, 20 * k);
  const w = (NODE_WIDTH / 2) * k;
  const h = (NODE_HEIGHT / 2) * k;
  const [x, y] = p;
  let child;
  let sibling;
  if (orientation === 'RL') [child, sibling] = [[x - w - g, y], [x, y + h + g]];
  else if (orientation === 'TB') [child, sibling] = [[x, y + h + g], [x + w + g, y]];
  else if (orientation === 'BT') [child, sibling] = [[x, y - h - g], [x + w + g, y]];
  else if (orientation === 'IL') [child, sibling] = [[x + 0.45 * w, y + h + g], [x - 0.45 * w, y + h + g]];
  else if ((orientation === 'CO' || orientation === 'VS') && (d.px || d.py)) {
    const angle = Math.atan2(d.py, d.px);
    const out = [(110 + 30) * k, (32 + 30) * k];
    child = [x + Math.cos(angle) * out[0], y + Math.sin(angle) * out[1]];
    sibling = [x + Math.cos(angle + Math.PI / 2) * (w + g), y + Math.sin(angle + Math.PI / 2) * (h + g)];
  } else [child, sibling] = [[x + w + g, y], [x, y + h + g]];
  const clamp = ([bx, by]) => [Math.min(Math.max(bx, 66), canvas.width - 66), Math.min(Math.max(by, 28), canvas.height - 28)];
  const segments = (d.data.addr ?? '').split('.').length;
  return { child: clamp(child), sibling: segments > 1 ? clamp(sibling) : null };
}

// Right of the node (the canvas centre when the node is not drawn), kept inside the canvas.
export function floatingInspectorBox(d, transform, canvas, inspectorHeight) {
  const p = screenPoint(d, transform) ?? [canvas.width / 2, canvas.height / 2];
  const maxHeight = Math.max(300, canvas.height - 32);
  const height = Math.min(inspectorHeight, maxHeight);
  const left = Math.min(Math.max(EDGE, p[0] + (NODE_WIDTH / 2) * transform.k + 16), Math.max(EDGE, canvas.width - INSPECTOR_WIDTH - EDGE));
  const top = Math.min(Math.max(EDGE, p[1] - (NODE_HEIGHT / 2) * transform.k), Math.max(EDGE, canvas.height - height - EDGE));
  return { left, top, maxHeight };
}
