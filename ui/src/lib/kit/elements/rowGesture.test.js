import { describe, it, expect } from 'vitest';
import { createRowGesture } from './rowGesture.svelte.js';

const pointer = (type, fields) => Object.assign(new Event(type), fields);

function setup() {
  const target = new EventTarget();
  const seen = { moves: [], ends: [] };
  const gesture = createRowGesture({
    target,
    move: (_event, next) => (seen.moves.push([next.delta, next.moved]), next.moved ? 'below' : null),
    end: (ended, cancelled) => seen.ends.push([ended.id, ended.moved, ended.placement, cancelled]),
  });
  const press = (fields = {}) => gesture.start({ button: 0, clientY: 100, pointerId: 1, currentTarget: null, ...fields }, { id: 'r1' });
  const send = (type, clientY, pointerId = 1) => target.dispatchEvent(pointer(type, { clientY, pointerId }));
  return { gesture, seen, press, send };
}

describe('a list row press', () => {
  it('is a drag once it moved more than four pixels, and stays one', () => {
    const { gesture, seen, press, send } = setup();
    expect(press()).toBe(true);
    send('pointermove', 103);
    send('pointermove', 106);
    send('pointermove', 101);
    expect(seen.moves).toEqual([[3, false], [6, true], [1, true]]);
    expect(gesture.current).toMatchObject({ id: 'r1', delta: 1, moved: true, placement: 'below' });
    send('pointerup', 101);
    expect(seen.ends).toEqual([['r1', true, 'below', false]]);
    expect(gesture.current).toBe(null);
  });

  it.each([
    ['a press that barely moved ends as a press', 'pointerup', 102, [['r1', false, null, false]]],
    ['a cancelled press says so', 'pointercancel', 130, [['r1', true, 'below', true]]],
  ])('%s', (_name, type, y, ends) => {
    const { seen, press, send } = setup();
    press();
    send('pointermove', y);
    send(type, y);
    expect(seen.ends).toEqual(ends);
  });

  it('ignores other pointers, other buttons and a second press, and stops listening when it ends', () => {
    const { gesture, seen, press, send } = setup();
    expect(press({ button: 2 })).toBe(false);
    expect(press()).toBe(true);
    expect(press({ pointerId: 2 })).toBe(false);
    send('pointermove', 150, 2);
    send('pointerup', 150, 2);
    expect([seen.moves, seen.ends, gesture.current?.pointerId]).toEqual([[], [], 1]);
    send('pointerup', 100);
    send('pointermove', 150);
    send('pointerup', 150);
    expect([seen.moves.length, seen.ends.length]).toEqual([0, 1]);
  });
});
