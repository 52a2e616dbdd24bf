// The primary button's label stays readable (4.5:1) on its fill in every theme, at rest and under
// the pointer, computed from the style sheets themselves: the theme's blocks in cascade order, the
// theme's own colours as the theme store writes them, and the kit's button rules. A gradient fill
// is sampled along its whole length, which a checker in the browser cannot measure.
import { describe, it, expect } from 'vitest';
import { THEMES } from '../lib/stores/themes.js';
import { styleSheet, declarationsOf, propertiesOf, substitute, colorOf, paintedColors, brightened, contrast, leastContrast } from './sheetColors.js';

const KIT = styleSheet('kit.css');

// Every colour of a fill that hides what lies under it, sampled along a gradient.
function fillColors(value) {
  const [onBlack, onWhite] = ['#000000', '#ffffff'].map((base) => paintedColors([value], [base]));
  if (onBlack.some((color, i) => color.some((channel, c) => Math.abs(channel - onWhite[i][c]) > 0.5))) throw new Error(`a translucent colour is not a fill: ${value}`);
  return onBlack;
}

const button = declarationsOf(KIT, '.btn.variant-primary');
const hover = declarationsOf(KIT, '.btn.variant-primary:hover:not(:disabled)');

// The least contrast of the label on its fill in `theme`, at rest and under the pointer.
function labelContrast(theme) {
  const properties = propertiesOf(theme);
  const label = colorOf(substitute(button.color, properties));
  const fill = fillColors(substitute(button.background, properties));
  const factor = Number(/^brightness\(([\d.]+)\)$/.exec(substitute(hover.filter, properties))?.[1]);
  expect(factor, `${theme.id}: the hover filter is a brightness`).toBeGreaterThan(0);
  return {
    rest: leastContrast(label, fill),
    hover: leastContrast(brightened(label, factor), fill.map((color) => brightened(color, factor))),
  };
}

describe('the primary button label', () => {
  it.each(THEMES.map((theme) => [theme.id, theme]))('reads at 4.5:1 or more on its fill in %s, at rest and under the pointer', (_, theme) => {
    const { rest, hover } = labelContrast(theme);
    expect(rest).toBeGreaterThanOrEqual(4.5);
    expect(hover).toBeGreaterThanOrEqual(4.5);
  });

  it('is measured on the gradient of the Orlendel theme, whose white label would read at about 2.4:1', () => {
    const orlendel = THEMES.find((theme) => theme.id === 'orlendel');
    const gradient = fillColors(substitute(button.background, propertiesOf(orlendel)));
    expect(gradient.length).toBeGreaterThan(3);
    expect(Math.min(...gradient.map((color) => contrast([255, 255, 255], color)))).toBeLessThan(2.5);
  });
});
