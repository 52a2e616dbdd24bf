import { describe, it, expect } from 'vitest';
import { addButtonPlaces, floatingInspectorBox, inlineLabelBox } from './iamOverlays.js';
import { NODE_WIDTH, NODE_HEIGHT } from './iamTree.js';

const canvas = { width: 1000, height: 800 };
const at = (px, py, addr = '1.2') => ({ px, py, data: { addr } });
const still = { x: 0, y: 0, k: 1 };
const w = NODE_WIDTH / 2;
const h = NODE_HEIGHT / 2;
const g = 28;

describe('controls over the IAM canvas', () => {
  it.each([
    ['LR', [500 + w + g, 400], [500, 400 + h + g]],
    ['RL', [500 - w - g, 400], [500, 400 + h + g]],
    ['TB', [500, 400 + h + g], [500 + w + g, 400]],
    ['BT', [500, 400 - h - g], [500 + w + g, 400]],
    ['IL', [500 + 0.45 * w, 400 + h + g], [500 - 0.45 * w, 400 + h + g]],
  ])('in the %s layout the add buttons stand where children and siblings grow', (orientation, child, sibling) => {
    const places = addButtonPlaces(at(500, 400), orientation, still, canvas);
    expect(places.child.map((v) => Math.round(v))).toEqual(child.map((v) => Math.round(v)));
    expect(places.sibling.map((v) => Math.round(v))).toEqual(sibling.map((v) => Math.round(v)));
  });

  it('in a radial layout the child button points away from the centre', () => {
    const { child } = addButtonPlaces(at(300, 0), 'CO', { x: 400, y: 400, k: 1 }, canvas);
    expect(child).toEqual([700 + 140, 400]);
  });

  it('keeps the buttons inside the canvas and gives a top-level node no sibling button', () => {
    const places = addButtonPlaces(at(990, 790, '1'), 'LR', still, canvas);
    expect(places).toEqual({ child: [1000 - 66, 800 - 28], sibling: null });
  });

  it('follows the camera and answers nothing for a node that is not drawn', () => {
    expect(inlineLabelBox(at(100, 50), { x: 10, y: 20, k: 2 })).toEqual({ left: 210 - 148, top: 120 - 52, width: 344, height: 104, font: 26 });
    expect(inlineLabelBox(null, still)).toBe(null);
    expect(addButtonPlaces(null, 'LR', still, canvas)).toBe(null);
  });

  it('floats the inspector right of its node, inside the canvas, or at the centre without one', () => {
    expect(floatingInspectorBox(at(100, 300), still, canvas, 400)).toEqual({ left: 100 + w + 16, top: 300 - h, maxHeight: 768 });
    expect(floatingInspectorBox(at(900, 700), still, canvas, 400)).toEqual({ left: 1000 - 380 - 8, top: 800 - 400 - 8, maxHeight: 768 });
    expect(floatingInspectorBox(at(900, 700), still, { width: 1000, height: 200 }, 400)).toEqual({ left: 612, top: 8, maxHeight: 300 });
    expect(floatingInspectorBox(null, still, canvas, 400)).toEqual({ left: 612, top: 400 - h, maxHeight: 768 });
  });
});
