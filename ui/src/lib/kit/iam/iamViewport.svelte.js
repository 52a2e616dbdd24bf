// What the visualizer's canvas shows: its size, the camera's transform (kept with every zoom and
// pan, for the controls laid over the canvas) and the assistant's camera lock, with the camera's
// moves. While the lock holds, nothing but a forced move centres a node and the wheel stays still.
import { zoomIdentity, zoomTransform } from 'd3';
import { createIamCamera } from './iamCamera.js';

// After an assistant's addition the camera fits the first levels, then the next, then the whole
// tree, each at its time (ms after the addition), and is locked until ASSISTANT_LOCK_MS.
export const ASSISTANT_FITS = Object.freeze([
  { at: 40, duration: 220, padding: 0.98, depth: 1 },
  { at: 260, duration: 280, padding: 0.88, depth: 2 },
  { at: 620, duration: 340, padding: 0.78, depth: 3 },
  { at: 1060, duration: 420, padding: 0.68 },
]);
export const ASSISTANT_LOCK_MS = 1660;
const LABEL_SCALE = 1.4;
const LABEL_MOVE_MS = 280;

export class IamViewport {
  transform = $state.raw(zoomIdentity);
  size = $state({ width: 0, height: 0 });
  locked = $state(false);
  #camera;
  #svg = null;

  // `frozen()` stops every zoom, `wheelAllowed()` the wheel's glide (the lock stops it too);
  // `onstart` hears a gesture start, `onzoom` every transform.
  constructor({ container, frozen, wheelAllowed, onstart, onzoom }) {
    this.#camera = createIamCamera({
      container,
      frozen,
      locked: () => this.locked,
      wheelAllowed: () => wheelAllowed() && !this.locked,
      onstart,
      onzoom: (next) => {
        onzoom(next);
        this.transform = next;
      },
    });
  }

  // Puts the camera on the canvas and measures it on every resize; while the fits after a first
  // drawing run, a resize fits again with `refit`. Answers the function that takes it off.
  attach(svg, refit) {
    this.#svg = svg;
    const detach = this.#camera.attach(svg);
    const measure = () => (this.size = { width: svg.clientWidth, height: svg.clientHeight });
    const observer = new ResizeObserver(() => {
      measure();
      if (this.#camera.isSettling()) refit();
    });
    observer.observe(svg);
    measure();
    return () => {
      observer.disconnect();
      detach();
      this.#svg = null;
    };
  }

  fit(nodes, offsets, options) {
    this.#camera.fit(nodes, offsets, options);
  }

  // Centres laid-out node `d` unless the lock holds (`force` moves anyway).
  centre(d, { force = false, ...move } = {}) {
    if (this.locked && !force) return;
    this.#camera.centre(d, move);
  }

  move(target, options) {
    this.#camera.move(target, options);
  }

  // Brings laid-out node `d` to the middle of the canvas, zoomed to at least LABEL_SCALE, for its
  // label to be edited in place.
  closeUp(d) {
    const svg = this.#svg;
    if (!d || !svg) return;
    const k = Math.max(LABEL_SCALE, zoomTransform(svg).k);
    this.move(zoomIdentity.translate(svg.clientWidth / 2 - k * d.px, svg.clientHeight / 2 - k * d.py).scale(k), { duration: LABEL_MOVE_MS, name: 'label-edit-focus' });
  }

  wizardFlight(d, covered) {
    this.#camera.wizardFlight(d, covered);
  }

  settle(fitNow) {
    this.#camera.settle(fitNow);
  }

  // The staged fits after an assistant's addition, run by `later(fn, ms)` with `fit(options)`.
  stage(fit, later) {
    this.locked = true;
    for (const { at, ...options } of ASSISTANT_FITS) later(() => fit(options), at);
    later(() => (this.locked = false), ASSISTANT_LOCK_MS);
  }
}
