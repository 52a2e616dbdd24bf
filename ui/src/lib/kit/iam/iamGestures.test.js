import { describe, it, expect } from 'vitest';
import { dockSizeAt, dockSizeStep } from './iamGestures.js';

describe('resizing the docked inspector', () => {
  const box = { left: 100, right: 900, top: 50, bottom: 650 };
  it.each([
    ['right', 600, 300, 300],
    ['left', 600, 300, 500],
    ['bottom', 600, 300, 350],
    ['top', 600, 300, 250],
  ])('docked %s, the handle at the pointer gives the distance to that side', (position, x, y, size) => {
    expect(dockSizeAt(position, box, x, y)).toBe(size);
  });

  it.each([
    ['right', 'ArrowLeft', 16],
    ['right', 'ArrowRight', -16],
    ['left', 'ArrowRight', 16],
    ['left', 'ArrowLeft', -16],
    ['bottom', 'ArrowUp', 16],
    ['top', 'ArrowDown', 16],
    ['top', 'ArrowUp', -16],
    ['right', 'ArrowUp', null],
    ['bottom', 'ArrowLeft', null],
    ['left', 'Enter', null],
  ])('docked %s, %s changes the size by %s', (position, key, step) => {
    expect(dockSizeStep(position, key)).toBe(step);
  });
});
