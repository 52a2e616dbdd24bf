import { describe, it, expect } from 'vitest';
import Matter from 'matter-js';
import { createRowMotion, motionEnabled } from './rowMotion.js';
import { springStep, releaseStep, SPRING } from './springMotion.js';
import { buildPhysicsWorld, physicsStep, clampTuning, defaultTuning, floorLine } from './physicsMotion.js';

const ROW = 50;
const rows = (count) => Array.from({ length: count }, (_, index) => ({ id: `r${index}`, index, top: index * ROW, height: ROW }));
const records = (count) => rows(count).map((r) => ({ ...r, offset: 0, velocity: 0, releaseOffset: 0 }));

// A controller on a hand-driven clock: frames run when the test says so.
function manualMotion(options = {}) {
  let time = 0;
  const frames = [];
  const motion = createRowMotion({
    requestFrame: (fn) => frames.push(fn),
    cancelFrame: () => frames.splice(0),
    now: () => time,
    loadPhysics: async () => Matter,
    ...options,
  });
  return {
    motion,
    run(ms, stepMs = 16) {
      for (let spent = 0; spent < ms; spent += stepMs) {
        time += stepMs;
        const due = frames.splice(0);
        for (const fn of due) fn(time);
      }
    },
    get pending() {
      return frames.length;
    },
  };
}

describe('when motion is on', () => {
  it.each([
    [{}, true],
    [{ motion: 'none' }, false],
    [{ motion: 'off' }, false],
    [{ motion: false }, false],
    [{ mode: 'dynamic-input' }, false],
    [{ reducedMotion: true }, false],
    [{ motion: 'spring' }, true],
  ])('%j gives %s', (input, on) => expect(motionEnabled(input)).toBe(on));
});

describe('spring model', () => {
  it('a free row pushed off its place springs home and comes to rest', () => {
    const list = records(3);
    list[1].offset = 30;
    let resting = false;
    let frames = 0;
    while (!resting && frames < 400) {
      resting = springStep(list, null, 0, 0.016, ROW);
      frames += 1;
    }
    expect(resting).toBe(true);
    expect(frames).toBeLessThan(200);
    expect(list.every((r) => r.offset === 0 && r.velocity === 0)).toBe(true);
  });

  it('dragging a row three rows down pushes the rows below without overlapping beyond the extra push', () => {
    const list = records(8);
    let worst = 0;
    for (let i = 1; i <= 40; i++) {
      springStep(list, 'r1', Math.min(150, i * 8), 0.016, ROW);
      for (let j = 0; j + 1 < list.length; j++) {
        const overlap = list[j].top + list[j].offset + ROW - (list[j + 1].top + list[j + 1].offset);
        worst = Math.max(worst, overlap);
      }
    }
    expect(list[1].offset).toBe(150);
    expect(list[2].offset).toBeGreaterThan(100);
    expect(worst).toBeLessThanOrEqual(SPRING.extraPushRows * ROW + 1e-9);
  });

  it('after release every offset eases back to 0 within 520 ms', () => {
    const list = records(4).map((r, i) => ({ ...r, offset: i * 10, releaseOffset: i * 10 }));
    expect(releaseStep(list, 260, 0.016)).toBe(false);
    expect(list[3].offset).toBeCloseTo(30 * 0.5 ** 3, 6);
    expect(releaseStep(list, 520, 0.016)).toBe(true);
    expect(list.every((r) => r.offset === 0)).toBe(true);
  });

  it('the controller follows the pointer, releases and tears down to no records', () => {
    const clock = manualMotion();
    clock.motion.start({ rows: rows(5), heldRow: rows(5)[0], height: ROW });
    clock.motion.follow(120);
    clock.run(300);
    expect(clock.motion.offset('r0')).toBe(120);
    expect(clock.motion.offset('r1')).toBeGreaterThan(60);
    expect(clock.motion.isBumped('r1')).toBe(true);
    expect(clock.motion.isBumped('r0')).toBe(false);
    clock.motion.release(true);
    clock.run(560);
    expect(clock.motion.hasRecords).toBe(false);
    expect(clock.motion.offset('r1')).toBe(0);
  });

  it('a press released without moving leaves every offset at 0', () => {
    const clock = manualMotion();
    clock.motion.start({ rows: rows(3), heldRow: rows(3)[1], height: ROW });
    clock.run(50);
    clock.motion.release(false);
    expect(clock.motion.hasRecords).toBe(false);
    expect(rows(3).every((r) => clock.motion.offset(r.id) === 0)).toBe(true);
  });
});

describe('real physics', () => {
  const tuning = defaultTuning();

  it('drops the rows from 0.35 row heights above their places; with no start air they start in place', () => {
    const world = buildPhysicsWorld(Matter, { rows: rows(3), rowHeight: ROW, totalHeight: 150, tuning });
    expect(world.records.map((r) => r.offset)).toEqual([-17.5, -17.5, -17.5]);
    expect(world.floorLine).toBe(140);
    const still = buildPhysicsWorld(Matter, { rows: rows(3), rowHeight: ROW, totalHeight: 150, tuning: { ...tuning, physicsTopAirRows: 0 } });
    expect(still.records.every((r) => r.offset === 0 && r.velocity === 0)).toBe(true);
  });

  it('never lets a row sink below the floor line', () => {
    const world = buildPhysicsWorld(Matter, { rows: rows(4), rowHeight: ROW, totalHeight: 200, tuning: { ...tuning, physicsRestitution: 1 } });
    for (let i = 0; i < 120; i++) {
      physicsStep(Matter, world, 16, ROW);
      for (const r of world.records) expect(r.restCentre + r.offset + r.bodyHeight / 2).toBeLessThanOrEqual(world.floorLine + 1e-6);
    }
  });

  it('builds one world through the controller and keeps it for a new layout', async () => {
    const clock = manualMotion();
    clock.motion.setPhysics(true);
    await clock.motion.ensureWorld({ rows: rows(3), height: ROW, totalHeight: 150, tuning });
    expect(clock.motion.hasWorld).toBe(true);
    expect(clock.motion.offset('r0')).toBe(-17.5);
    clock.run(100);
    await clock.motion.ensureWorld({ rows: rows(6), height: ROW, totalHeight: 300, tuning });
    expect(clock.motion.hasRecords).toBe(true);
    expect(clock.motion.offset('r5')).toBe(0);
    clock.motion.setPhysics(false);
    expect(clock.motion.hasWorld).toBe(false);
  });

  it('clamps tuning values to their ranges, a non-number to the default', () => {
    expect([clampTuning('physicsRestitution', 3), clampTuning('physicsCollisionGap', -1), clampTuning('physicsTopAirRows', 'x'), clampTuning('physicsFloorRestitution', '0.5')]).toEqual([1, 0, 0.35, 0.5]);
    expect(floorLine(4)).toBe(0);
  });
});
