// The real-physics model of list row motion: every row is a rigid body that falls under gravity
// onto the rows below and onto a floor, simulated by matter-js (given as `Matter`, loaded on first
// use). Rows only move on screen; the list's order changes only through a drop.

export const PHYSICS = Object.freeze({
  bodyWidth: 120,
  friction: 0.08,
  frictionStatic: 0.18,
  frictionAir: 0.025,
  slop: 0.02,
  floorWidth: 480,
  floorHeight: 180,
  floorFriction: 0.35,
  floorInset: 10,
  gravityY: 1.05,
  positionIterations: 12,
  velocityIterations: 10,
  constraintIterations: 4,
  minFrameMs: 8,
  maxFrameMs: 36,
  subSteps: 3,
  speedLimitRows: 70,
  releaseSpeedFactor: 0.35,
});

// The popover's tuning values: default, range and slider step.
export const PHYSICS_TUNING = Object.freeze({
  physicsRestitution: { labelKey: 'elements_list_physics_bounce', label: 'Bounce', defaultValue: 0.725, min: 0, max: 1, step: 0.025 },
  physicsFloorRestitution: { labelKey: 'elements_list_physics_floor_bounce', label: 'Floor bounce', defaultValue: 0.525, min: 0, max: 1, step: 0.025 },
  physicsTopAirRows: { labelKey: 'elements_list_physics_start_air', label: 'Start air', defaultValue: 0.35, min: 0, max: 1.5, step: 0.05 },
  physicsCollisionGap: { labelKey: 'elements_list_physics_row_gap', label: 'Row gap', defaultValue: 4, min: 0, max: 12, step: 1 },
});

export function clampTuning(key, value) {
  const spec = PHYSICS_TUNING[key];
  const number = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  if (!Number.isFinite(number)) return spec.defaultValue;
  return Math.min(spec.max, Math.max(spec.min, number));
}

export const defaultTuning = () => Object.fromEntries(Object.entries(PHYSICS_TUNING).map(([key, spec]) => [key, spec.defaultValue]));

export const floorLine = (totalHeight) => Math.max(0, totalHeight - PHYSICS.floorInset);

// A world for `rows` ({id, index, top, height}); answers {engine, records, floorLine}.
export function buildPhysicsWorld(Matter, { rows, rowHeight, totalHeight, tuning }) {
  const { Bodies, Body, Engine, Composite } = Matter;
  const floor = floorLine(totalHeight);
  const records = rows.map((row) => {
    const bodyHeight = row.height + tuning.physicsCollisionGap;
    const restCentre = row.top + row.height / 2;
    const startCentre = restCentre - rowHeight * tuning.physicsTopAirRows;
    const body = Bodies.rectangle(0, startCentre, PHYSICS.bodyWidth, bodyHeight, {
      friction: PHYSICS.friction,
      frictionStatic: PHYSICS.frictionStatic,
      frictionAir: PHYSICS.frictionAir,
      restitution: tuning.physicsRestitution,
      slop: PHYSICS.slop,
    });
    Body.setInertia(body, Infinity);
    return { ...row, bodyHeight, restCentre, body, offset: startCentre - restCentre, velocity: 0, previousCentre: startCentre };
  });
  const ground = Bodies.rectangle(0, floor + PHYSICS.floorHeight / 2, PHYSICS.floorWidth, PHYSICS.floorHeight, {
    isStatic: true,
    friction: PHYSICS.floorFriction,
    restitution: tuning.physicsFloorRestitution,
  });
  const engine = Engine.create({
    enableSleeping: false,
    gravity: { x: 0, y: PHYSICS.gravityY },
    positionIterations: PHYSICS.positionIterations,
    velocityIterations: PHYSICS.velocityIterations,
    constraintIterations: PHYSICS.constraintIterations,
  });
  Composite.add(engine.world, [...records.map((r) => r.body), ground]);
  return { engine, records, floorLine: floor, tuning };
}

// Places the held row's body at its wanted centre, as a static body with the speed it moved at.
export function holdBody(Matter, world, record, wantedOffset, stepSeconds) {
  const { Body } = Matter;
  const wanted = Math.min(record.restCentre + wantedOffset, world.floorLine - record.bodyHeight / 2);
  const current = record.body.position.y;
  Body.setStatic(record.body, true);
  Body.setPosition(record.body, { x: 0, y: wanted });
  Body.setVelocity(record.body, { x: 0, y: (wanted - current) / stepSeconds / 60 });
  Body.setAngle(record.body, 0);
  Body.setAngularVelocity(record.body, 0);
  record.offset = wanted - record.restCentre;
}

export function releaseBody(Matter, world, record, wantedOffset, rowHeight) {
  const { Body } = Matter;
  holdBody(Matter, world, record, wantedOffset, 1 / 60);
  Body.setStatic(record.body, false);
  record.body.frictionAir = PHYSICS.frictionAir;
  record.body.restitution = world.tuning.physicsRestitution;
  Body.setInertia(record.body, Infinity);
  const limit = PHYSICS.speedLimitRows * rowHeight;
  const velocity = Math.max(-limit, Math.min(limit, record.velocity));
  Body.setVelocity(record.body, { x: 0, y: (velocity * PHYSICS.releaseSpeedFactor) / 60 });
}

// One frame of `elapsedMs`: the engine advances in three sub-steps; each record reads its body's
// centre (never below the floor line) and keeps the body upright on the row's axis.
export function physicsStep(Matter, world, elapsedMs, rowHeight, held = null) {
  const { Body, Engine } = Matter;
  const frameMs = Math.min(PHYSICS.maxFrameMs, Math.max(PHYSICS.minFrameMs, elapsedMs));
  if (held) holdBody(Matter, world, held.record, held.offset, frameMs / 1000);
  for (let i = 0; i < PHYSICS.subSteps; i++) Engine.update(world.engine, frameMs / PHYSICS.subSteps);
  const limit = PHYSICS.speedLimitRows * rowHeight;
  for (const record of world.records) {
    const centre = Math.min(record.body.position.y, world.floorLine - record.bodyHeight / 2);
    Body.setAngle(record.body, 0);
    Body.setAngularVelocity(record.body, 0);
    Body.setPosition(record.body, { x: 0, y: centre });
    record.offset = centre - record.restCentre;
    const velocity = (centre - record.previousCentre) / Math.max(frameMs / 1000, 1 / 120);
    record.velocity = Math.max(-limit, Math.min(limit, velocity));
    record.previousCentre = centre;
  }
}

export function clearPhysicsWorld(Matter, world) {
  if (!world) return;
  Matter.Composite.clear(world.engine.world, false, true);
  Matter.Engine.clear(world.engine);
}
