// The spring model of list row motion: the held row follows the pointer, the other rows give way as
// damped springs with collisions, and after release every offset eases home. Pure functions over
// motion records ({id, index, top, height, offset, velocity, releaseOffset}, sorted by index).

export const SPRING = Object.freeze({
  stiffness: 58,
  dampingHeld: 9.2,
  dampingFree: 16,
  restitution: 0.18,
  extraPushRows: 0.16,
  handOn: 0.72,
  leadFactor: 0.72,
  leadFloor: 0.35,
  speedLimitRows: 18,
  passes: 7,
  restOffset: 0.9,
  restSpeed: 8,
  minStep: 0.001,
  maxStep: 0.032,
  releaseEaseMs: 520,
  releaseEndMs: 600,
  releaseSpeedFactor: 0.18,
});

const MIN_IMPULSE_STEP = 1 / 60;

export const limitSpeed = (value, limit) => Math.max(-limit, Math.min(limit, value));

export const springStepSeconds = (elapsedMs) => Math.min(SPRING.maxStep, Math.max(SPRING.minStep, elapsedMs / 1000));

export const isAtRest = (record) => Math.abs(record.offset) < SPRING.restOffset && Math.abs(record.velocity) < SPRING.restSpeed;

const place = (record) => record.top + record.offset;
const requiredDistance = (upper, lower) => Math.max(upper.height, lower.top - upper.top);

function collide(a, b, held, step, rowHeight) {
  const limit = SPRING.speedLimitRows * rowHeight;
  const overlap = requiredDistance(a, b) - (place(b) - place(a));
  const closing = limitSpeed(a.velocity - b.velocity, limit);
  if (overlap <= 0) return; // apart: springs alone move them
  const wa = a === held ? 0 : 1;
  const wb = b === held ? 0 : 1;
  const total = wa + wb;
  if (total === 0) return;
  const extra = Math.min(SPRING.extraPushRows * rowHeight, Math.max(0, closing) * Math.max(step, MIN_IMPULSE_STEP) * SPRING.restitution);
  const push = overlap + extra;
  a.offset -= (push * wa) / total;
  b.offset += (push * wb) / total;
  if (closing > 0) {
    const impulse = ((1 + SPRING.restitution) * closing) / total;
    a.velocity = limitSpeed(a.velocity - impulse * wa, limit);
    b.velocity = limitSpeed(b.velocity + impulse * wb, limit);
    if (a === held) b.velocity = Math.max(b.velocity, SPRING.handOn * a.velocity);
    if (b === held) a.velocity = Math.min(a.velocity, SPRING.handOn * b.velocity);
  }
}

function lead(pusher, distance, step, rowHeight) {
  const speed = Math.abs(pusher.velocity);
  if (speed < SPRING.restSpeed) return 0;
  const factor = Math.max(SPRING.leadFloor, SPRING.leadFactor ** distance);
  return Math.min(SPRING.extraPushRows * rowHeight, speed * Math.max(step, MIN_IMPULSE_STEP) * SPRING.restitution * factor);
}

// No row may sit closer to its neighbour than their resting distance; with a held row the walk
// starts there and adds a lead that grows with the pusher's speed.
function enforceOrder(records, heldIndex, step, rowHeight) {
  const from = heldIndex >= 0 ? heldIndex : 0;
  for (let i = from + 1; i < records.length; i++) {
    const upper = records[i - 1];
    const row = records[i];
    const extra = heldIndex >= 0 ? lead(upper, i - heldIndex, step, rowHeight) : 0;
    const lowest = place(upper) + requiredDistance(upper, row) + extra;
    if (place(row) < lowest) {
      row.offset = lowest - row.top;
      row.velocity = Math.max(row.velocity, SPRING.handOn * upper.velocity);
    }
  }
  const upFrom = heldIndex >= 0 ? heldIndex : records.length - 1;
  for (let i = upFrom - 1; i >= 0; i--) {
    const lower = records[i + 1];
    const row = records[i];
    const extra = heldIndex >= 0 ? lead(lower, heldIndex - i, step, rowHeight) : 0;
    const highest = place(lower) - requiredDistance(row, lower) - extra;
    if (place(row) > highest) {
      row.offset = highest - row.top;
      row.velocity = Math.min(row.velocity, SPRING.handOn * lower.velocity);
    }
  }
}

// One frame while a row is held (or while free rows still swing): `target` is the held row's
// wanted offset. Answers whether everything is at rest.
export function springStep(records, heldId, target, step, rowHeight) {
  const held = heldId === null || heldId === undefined ? null : records.find((r) => r.id === heldId) ?? null;
  if (held) {
    held.velocity = (target - held.offset) / step;
    held.offset = target;
  }
  const damping = held ? SPRING.dampingHeld : SPRING.dampingFree;
  for (const record of records) {
    if (record === held) continue;
    const acceleration = -SPRING.stiffness * record.offset - damping * record.velocity;
    record.velocity += acceleration * step;
    record.offset += record.velocity * step;
  }
  const upwards = held ? held.velocity < 0 : false;
  for (let pass = 0; pass < SPRING.passes; pass++) {
    for (const downwards of upwards ? [false, true] : [true, false]) {
      if (downwards) for (let i = 0; i + 1 < records.length; i++) collide(records[i], records[i + 1], held, step, rowHeight);
      else for (let i = records.length - 2; i >= 0; i--) collide(records[i], records[i + 1], held, step, rowHeight);
    }
  }
  enforceOrder(records, held ? records.indexOf(held) : -1, step, rowHeight);
  const limit = SPRING.speedLimitRows * rowHeight;
  let resting = true;
  for (const record of records) {
    if (record === held) continue;
    record.velocity = limitSpeed(record.velocity, limit);
    if (isAtRest(record)) {
      record.offset = 0;
      record.velocity = 0;
    } else resting = false;
  }
  return !held && resting;
}

// One frame of the release ease: offsets shrink by (1 - p)^3 over 520 ms. Answers whether the
// motion is over.
export function releaseStep(records, sinceReleaseMs, step) {
  const p = Math.min(1, Math.max(0, sinceReleaseMs / SPRING.releaseEaseMs));
  const ease = (1 - p) ** 3;
  for (const record of records) {
    const previous = record.offset;
    record.offset = p >= 1 ? 0 : record.releaseOffset * ease;
    record.velocity = p >= 1 ? 0 : (record.offset - previous) / Math.max(step, MIN_IMPULSE_STEP);
  }
  return p >= 1 || records.every(isAtRest);
}
