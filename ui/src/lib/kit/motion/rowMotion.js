// List row motion: a vertical offset per rendered row, driven by the spring model or, with real
// physics on, by matter-js (loaded on first use as a script of its own). The list starts a gesture,
// reports the held row's wanted offset, releases and tears down; it reads each row's offset and
// bump flag back after every change (onChange gets a version number).
import { SPRING, isAtRest, limitSpeed, releaseStep, springStep, springStepSeconds } from './springMotion.js';
import { buildPhysicsWorld, clearPhysicsWorld, physicsStep, releaseBody } from './physicsMotion.js';

// Motion is on unless the list takes input, motion is switched off or the system asks for less.
export function motionEnabled({ mode = 'standard', motion = 'auto', reducedMotion = false } = {}) {
  if (mode === 'dynamic-input' || reducedMotion) return false;
  return !(motion === false || motion === 'none' || motion === 'off');
}

// The settle of a new set of rows, the list's `--uel-settle` animation (0.22 s): each row frame
// fades into place after a delay of 14 ms per place in the rendered window, at most 140 ms, and
// the rows stay marked settling for 420 ms, long enough for the last one to arrive.
export const ROW_SETTLE = Object.freeze({ staggerMs: 14, maxDelayMs: 140, periodMs: 420 });

export const settleDelayMs = (place) => Math.min(ROW_SETTLE.maxDelayMs, place * ROW_SETTLE.staggerMs);

export const loadMatter = () => import('matter-js').then((module) => module.default ?? module);

export function createRowMotion({
  onChange = () => {},
  requestFrame = (fn) => (typeof requestAnimationFrame === 'function' ? requestAnimationFrame(fn) : setTimeout(() => fn(Date.now()), 0)),
  cancelFrame = (id) => (typeof cancelAnimationFrame === 'function' ? cancelAnimationFrame(id) : clearTimeout(id)),
  now = () => (typeof performance !== 'undefined' ? performance.now() : Date.now()),
  loadPhysics = loadMatter,
} = {}) {
  let records = new Map();
  let ordered = [];
  let heldId = null;
  let target = 0;
  let rowHeight = 50;
  let releaseTime = null;
  let lastFrame = null;
  let frame = null;
  let settleTimer = null;
  let version = 0;
  let physics = false;
  let Matter = null;
  let world = null;
  let building = null;

  function changed() {
    version += 1;
    onChange(version);
  }

  function schedule() {
    if (frame === null) frame = requestFrame(tick);
  }

  function teardown() {
    if (settleTimer !== null) clearTimeout(settleTimer);
    settleTimer = null;
    if (frame !== null) cancelFrame(frame);
    frame = null;
    if (world && Matter) clearPhysicsWorld(Matter, world);
    world = null;
    building = null;
    lastFrame = null;
    releaseTime = null;
    heldId = null;
    records = new Map();
    ordered = [];
    changed();
  }

  function adopt(list) {
    ordered = [...list].sort((a, b) => a.index - b.index);
    records = new Map(ordered.map((r) => [r.id, r]));
  }

  function tick() {
    frame = null;
    const time = now();
    const elapsed = lastFrame === null ? 16 : time - lastFrame;
    lastFrame = time;
    if (world) {
      const held = heldId !== null && records.has(heldId) ? { record: records.get(heldId), offset: target } : null;
      physicsStep(Matter, world, elapsed, rowHeight, held);
      changed();
      schedule();
      return;
    }
    if (!ordered.length) return;
    const step = springStepSeconds(elapsed);
    if (heldId === null && releaseTime !== null) {
      const done = releaseStep(ordered, time - releaseTime, step);
      if (done) teardown();
      else {
        changed();
        schedule();
      }
      return;
    }
    const resting = springStep(ordered, heldId, target, step, rowHeight);
    changed();
    if (resting && heldId === null) teardown();
    else schedule();
  }

  return {
    get version() {
      return version;
    },
    get hasRecords() {
      return records.size > 0;
    },
    get heldId() {
      return heldId;
    },
    get hasWorld() {
      return world !== null;
    },
    offset(id) {
      return records.get(id)?.offset ?? 0;
    },
    isBumped(id) {
      const record = records.get(id);
      if (!record || id === heldId) return false;
      return Math.abs(record.offset) >= SPRING.restOffset || Math.abs(record.velocity) >= SPRING.restSpeed;
    },
    setPhysics(on) {
      if (physics === on) return;
      physics = on;
      teardown();
    },
    // Spring model: records for the rendered rows ({id, index, top, height}) and the held one.
    start({ rows, heldRow, height }) {
      rowHeight = height;
      target = 0;
      if (physics) {
        heldId = heldRow?.id ?? null;
        if (world && heldId !== null && records.has(heldId)) schedule();
        return;
      }
      teardown();
      if (!heldRow) return;
      const list = rows.some((r) => r.id === heldRow.id) ? rows : [...rows, heldRow];
      adopt(list.map((r) => ({ id: r.id, index: r.index, top: r.top, height: r.height, offset: 0, velocity: 0, releaseOffset: 0 })));
      heldId = heldRow.id;
      lastFrame = now();
      schedule();
    },
    // The held row's wanted offset: the drag delta plus the scroll change, 0 until it moved.
    follow(offset) {
      target = offset;
      if (heldId !== null) schedule();
    },
    release(moved) {
      if (heldId === null) return;
      const held = records.get(heldId);
      if (world && held) {
        releaseBody(Matter, world, held, target, rowHeight);
        heldId = null;
        schedule();
        return;
      }
      if (!moved || !held) {
        teardown();
        return;
      }
      const change = target - held.offset;
      held.velocity = Math.abs(change) > 0.1 ? change * 60 : held.velocity;
      held.offset = target;
      held.velocity = limitSpeed(held.velocity, SPRING.speedLimitRows * rowHeight) * SPRING.releaseSpeedFactor;
      releaseTime = now();
      for (const record of ordered) record.releaseOffset = record.offset;
      heldId = null;
      const releasedAt = releaseTime;
      settleTimer = setTimeout(() => {
        settleTimer = null;
        if (!physics && releaseTime === releasedAt && heldId === null) teardown();
      }, SPRING.releaseEndMs);
      schedule();
    },
    // Real physics: builds a world for `rows` unless one exists; with one, a new layout only
    // re-applies the held row.
    ensureWorld({ rows, height, totalHeight, tuning }) {
      rowHeight = height;
      if (!physics || world || building || !rows.length) return building ?? Promise.resolve();
      building = (Matter ? Promise.resolve(Matter) : loadPhysics())
        .then((loaded) => {
          Matter = loaded;
          if (!physics || !building) return;
          const built = buildPhysicsWorld(Matter, { rows, rowHeight: height, totalHeight, tuning });
          world = built;
          adopt(built.records);
          building = null;
          lastFrame = now();
          changed();
          schedule();
        })
        .catch((error) => {
          building = null;
          throw error;
        });
      return building;
    },
    allResting() {
      return ordered.every(isAtRest);
    },
    teardown,
  };
}
