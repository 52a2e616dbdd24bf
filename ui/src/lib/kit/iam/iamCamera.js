// The visualizer's camera: d3's zoom behaviour on the canvas, its named camera moves (fit to view,
// centre on a node, the wizard's two-step flight, the long wheel glide towards the pointer) and
// the settling fits after a first drawing, which a zoom or pan by the user ends. The page owns
// the rules for when the camera may move and is told of every new transform.
import { select, zoom, zoomIdentity, zoomTransform, pointer, easeExpOut, easeCubicOut, easeCubicInOut } from 'd3';
import { fitTransform, SCALE_MIN, SCALE_MAX } from './iamTree.js';

const OPEN_EXTENT = [[-Infinity, -Infinity], [Infinity, Infinity]];
const SETTLE_FITS = [0, 80, 180, 320, 520, 760, 1040];
const SETTLE_LAST = 1400;
const SETTLE_SPAN = 2200;

// `container` answers the element that is marked while the user zooms; `frozen()` stops every
// zoom (the wizard, a node drag), `locked()` the wheel's zoom, `wheelAllowed()` the glide;
// `onstart` and `onzoom` hear the behaviour's start and every transform. The camera moves only
// while attached to its canvas.
export function createIamCamera({ container, frozen, locked, wheelAllowed, onstart, onzoom }) {
  let canvas = null;
  const svg = () => canvas;
  let settleTimers = [];
  let settlingUntil = 0;
  let wheelTarget = null;

  const behaviour = zoom()
    .scaleExtent([SCALE_MIN, SCALE_MAX])
    .filter((event) => {
      if (frozen()) return false;
      if (event.type === 'wheel') return !locked();
      if (event.button === 2) return false;
      return !event.target?.closest?.('g.node');
    })
    .on('start', (event) => {
      if (event.sourceEvent) cancelSettle();
      select(container()).classed('is-interacting', true);
      onstart();
    })
    .on('zoom', (event) => onzoom(event.transform))
    .on('end', () => select(container()).classed('is-interacting', false));

  function move(target, { duration = 0, name = 'fit-to-view', ease = null } = {}) {
    const el = svg();
    if (!el) return;
    const selection = select(el);
    selection.interrupt(name);
    if (!duration) selection.call(behaviour.transform, target);
    else {
      const run = selection.transition(name).duration(duration);
      if (ease) run.ease(ease);
      run.call(behaviour.transform, target);
    }
  }

  function fit(nodes, offsets, { duration = 420, padding = 0.86, depth = null } = {}) {
    const el = svg();
    if (!el) return;
    const box = fitTransform(nodes, el.clientWidth, el.clientHeight, { padding, depth, offsets });
    if (!box) return;
    behaviour.scaleExtent(box.scaleExtent).translateExtent(box.translateExtent);
    move(zoomIdentity.translate(box.x, box.y).scale(box.k), { duration });
  }

  // The point (px, py) of the layout at the middle of the canvas, at scale k.
  function centre(d, { scale = 1.2, duration = 600, name = 'center-node' } = {}) {
    const el = svg();
    if (!d || !el) return;
    behaviour.scaleExtent([SCALE_MIN, SCALE_MAX]).translateExtent(OPEN_EXTENT);
    move(zoomIdentity.translate(el.clientWidth / 2 - scale * d.px, el.clientHeight / 2 - scale * d.py).scale(scale), { duration, name });
  }

  // Out to an overview first, then in to the node, centred in the width the wizard's card leaves.
  function wizardFlight(d, covered) {
    const el = svg();
    if (!d || !el) return;
    const current = zoomTransform(el);
    const outK = Math.min(current.k, 0.34 * 1.72);
    const w = el.clientWidth;
    const h = el.clientHeight;
    const mid = (w - covered) / 2;
    const [cx, cy] = current.invert([mid, h / 2]);
    behaviour.scaleExtent([SCALE_MIN, SCALE_MAX]).translateExtent(OPEN_EXTENT);
    select(el)
      .interrupt('wizard-camera')
      .transition('wizard-camera')
      .duration(280)
      .ease(easeCubicOut)
      .call(behaviour.transform, zoomIdentity.translate(mid - outK * cx, h / 2 - outK * cy).scale(outK))
      .transition()
      .duration(620)
      .ease(easeCubicInOut)
      .call(behaviour.transform, zoomIdentity.translate(mid - 1.72 * d.px, h / 2 - 1.72 * d.py).scale(1.72));
  }

  // A wheel turn glides towards the pointer; turns during the glide aim from where it was going.
  function onWheel(event) {
    if (!wheelAllowed()) return;
    const el = svg();
    event.preventDefault();
    cancelSettle();
    const current = wheelTarget ?? zoomTransform(el);
    const k = Math.min(SCALE_MAX, Math.max(SCALE_MIN, current.k * (event.deltaY > 0 ? 0.6 : 1.6)));
    const [px, py] = pointer(event, el);
    const [lx, ly] = zoomTransform(el).invert([px, py]);
    wheelTarget = zoomIdentity.translate(px - lx * k, py - ly * k).scale(k);
    behaviour.scaleExtent([SCALE_MIN, SCALE_MAX]);
    const run = select(el).interrupt('wheel-zoom').transition('wheel-zoom').duration(7500).ease(easeExpOut);
    run.call(behaviour.transform, wheelTarget).on('end interrupt', () => (wheelTarget = null));
  }

  // After a first drawing the canvas may still be growing: fit again a few times while it does.
  function settle(fitNow) {
    cancelSettle();
    settlingUntil = Date.now() + SETTLE_SPAN;
    settleTimers = SETTLE_FITS.map((at) => setTimeout(() => fitNow({ duration: 0 }), at));
    settleTimers.push(setTimeout(() => fitNow({ duration: 280 }), SETTLE_LAST));
  }

  function cancelSettle() {
    for (const id of settleTimers) clearTimeout(id);
    settleTimers = [];
    settlingUntil = 0;
    const el = svg();
    if (el) select(el).interrupt('fit-to-view');
  }

  // Puts the behaviour and the wheel on the canvas; answers the function that takes them off.
  function attach(el) {
    canvas = el;
    const selection = select(el).call(behaviour).on('dblclick.zoom', null).on('wheel.zoom', null);
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => {
      for (const id of settleTimers) clearTimeout(id);
      el.removeEventListener('wheel', onWheel);
      selection.on('.zoom', null);
      canvas = null;
    };
  }

  return {
    attach,
    move,
    fit,
    centre,
    wizardFlight,
    settle,
    cancelSettle,
    isSettling: () => Date.now() < settlingUntil,
  };
}
