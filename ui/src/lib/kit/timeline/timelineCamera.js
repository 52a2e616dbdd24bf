// The timeline's camera: centre time and seconds per pixel, the zoom animation, following now,
// dragging with inertia, and the limits of the time frame. Advanced once per animation frame.
import { JUMP_PRESETS, YEAR, ZOOM_PRESETS, clampCentre, clampSecondsPerPixel, frameElement, insideFrame } from './timeScale.js';

const ZOOM_MS = 2200;
const INERTIA_MS = 1200;
const ease = (t) => 1 - 2 ** (-10 * t);

export function createCamera({ now, width = 800 } = {}) {
  const state = {
    centre: now,
    secondsPerPixel: YEAR / 50,
    target: YEAR / 50,
    follow: true,
    velocity: 0,
    inertia: null,
    zoom: null,
    dragging: false,
    lastDrag: null,
    width,
    frame: null,
  };

  const timeAt = (px) => state.centre + (px - state.width / 2) * state.secondsPerPixel;
  const halfSpan = () => (state.width / 2) * state.secondsPerPixel;

  function applyLimits(nowSec) {
    state.secondsPerPixel = clampSecondsPerPixel(state.secondsPerPixel, state.frame, state.width);
    state.target = clampSecondsPerPixel(state.target, state.frame, state.width);
    state.centre = clampCentre(state.centre, halfSpan(), state.frame);
    if (state.follow && !insideFrame(nowSec, state.frame)) state.follow = false;
  }

  function animateZoom(target, anchorPx, timeMs) {
    const limited = clampSecondsPerPixel(target, state.frame, state.width);
    if (state.zoom && limited === state.target) return;
    state.target = limited;
    state.zoom = { startLog: Math.log(state.secondsPerPixel), targetLog: Math.log(limited), start: timeMs, anchorPx, anchorTime: timeAt(anchorPx) };
  }

  return {
    state,
    timeAt,
    xOf: (seconds) => (seconds - state.centre) / state.secondsPerPixel + state.width / 2,
    setWidth(value) {
      state.width = Math.max(1, value);
    },
    setFrame(frame, nowSec) {
      state.frame = frame;
      applyLimits(nowSec);
    },
    // One frame; `hoverX` is the pointer's x over the canvas, or null.
    step(timeMs, nowSec, { hoverX = null } = {}) {
      if (state.zoom) {
        const t = Math.min(1, (timeMs - state.zoom.start) / ZOOM_MS);
        state.secondsPerPixel = Math.exp(state.zoom.startLog + (state.zoom.targetLog - state.zoom.startLog) * ease(t));
        if (!state.follow) state.centre = state.zoom.anchorTime - (state.zoom.anchorPx - state.width / 2) * state.secondsPerPixel;
        if (t >= 1) {
          state.secondsPerPixel = state.target;
          state.zoom = null;
        }
      } else if (state.secondsPerPixel !== state.target) {
        const anchor = hoverX !== null && !state.dragging && !state.follow ? timeAt(hoverX) : null;
        const next = state.secondsPerPixel + (state.target - state.secondsPerPixel) * 0.15;
        state.secondsPerPixel = Math.abs(state.target - next) < 1e-12 ? state.target : next;
        if (anchor !== null) state.centre = anchor - (hoverX - state.width / 2) * state.secondsPerPixel;
      }
      if (state.follow && !state.dragging) {
        const gap = nowSec - state.centre;
        state.centre = Math.abs(gap) < 0.001 ? nowSec : state.centre + gap * 0.1;
      } else if (state.inertia) {
        const t = (timeMs - state.inertia.start) / INERTIA_MS;
        if (t >= 1) state.inertia = null;
        else state.centre += state.inertia.velocity * 2 ** (-10 * t);
      } else if (!state.dragging && state.velocity) {
        state.centre += state.velocity;
        state.velocity = Math.abs(state.velocity) < 1e-12 ? 0 : state.velocity * 0.9;
      }
      applyLimits(nowSec);
    },
    zoomBy(factor, anchorPx, timeMs) {
      animateZoom(state.target * factor, state.follow ? state.width / 2 : anchorPx, timeMs);
    },
    zoomTo(secondsPerPixel, timeMs) {
      animateZoom(secondsPerPixel, state.width / 2, timeMs);
    },
    zoomPreset(name, timeMs, nowSec) {
      animateZoom(ZOOM_PRESETS[name], state.width / 2, timeMs);
      if (name === 'micro' && insideFrame(nowSec, state.frame)) state.follow = true;
    },
    dragStart() {
      state.dragging = true;
      state.inertia = null;
      state.velocity = 0;
      state.lastDrag = null;
    },
    // Pans by `dx` pixels; while following now, only as far as now stays 15 % inside the view.
    dragMove(dx, timeMs, nowSec) {
      const shift = -dx * state.secondsPerPixel;
      let next = state.centre + shift;
      if (state.follow) {
        const reach = state.width * 0.35 * state.secondsPerPixel;
        next = Math.min(nowSec + reach, Math.max(nowSec - reach, next));
      }
      const moved = next - state.centre;
      state.centre = next;
      const elapsed = state.lastDrag === null ? 16 : Math.max(1, timeMs - state.lastDrag);
      state.velocity = (moved / elapsed) * 16;
      state.lastDrag = timeMs;
    },
    dragEnd(timeMs) {
      state.dragging = false;
      if (state.velocity && !state.follow) state.inertia = { velocity: state.velocity, start: timeMs };
      state.velocity = 0;
    },
    panPixels(px) {
      if (state.follow) return;
      state.inertia = null;
      state.centre += px * state.secondsPerPixel;
    },
    toggleFollow(nowSec) {
      if (state.follow) {
        state.follow = false;
        return;
      }
      if (!insideFrame(nowSec, state.frame)) return;
      state.follow = true;
      state.centre = nowSec;
      state.velocity = 0;
      state.inertia = null;
    },
    frame(element, timeMs, options = {}) {
      const framed = frameElement(element, state.width, options);
      state.follow = false;
      state.inertia = null;
      state.velocity = 0;
      state.centre = framed.centre;
      animateZoom(framed.secondsPerPixel, state.width / 2, timeMs);
      state.zoom && (state.zoom.anchorTime = framed.centre);
    },
    // A time-travel preset: frames its seeded element when loaded, else its fallback place.
    jump(name, elements, timeMs, nowSec) {
      const preset = JUMP_PRESETS[name];
      if (!preset) return;
      const element = elements.find((e) => e.element_id === preset.elementId);
      if (element) return this.frame(element, timeMs, { minSpan: preset.span, margin: 0.6, now: nowSec });
      state.follow = false;
      state.inertia = null;
      state.velocity = 0;
      state.centre = preset.centre;
      animateZoom(preset.span / state.width, state.width / 2, timeMs);
      if (state.zoom) state.zoom.anchorTime = preset.centre;
    },
  };
}
