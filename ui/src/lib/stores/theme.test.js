import { describe, it, expect } from 'vitest';
import fs from 'node:fs';
import { get } from 'svelte/store';
import { createThemeStore } from './theme.js';
import { THEMES, hexToRgbTriple } from './themes.js';

function setup({ stored = null, dark = false } = {}) {
  const data = new Map(stored === null ? [] : [['theme', stored]]);
  const storage = { getItem: (k) => (data.has(k) ? data.get(k) : null), setItem: (k, v) => data.set(k, v) };
  const root = { props: {}, attrs: {} };
  root.style = { setProperty: (k, v) => (root.props[k] = v) };
  root.setAttribute = (k, v) => (root.attrs[k] = v);
  return { data, root, store: createThemeStore({ storage, root, prefersDark: () => dark }) };
}

describe('theme store', () => {
  it('applies orlendel with its type, id, colours and accent', () => {
    const { store, root, data } = setup();
    store.set('orlendel');
    expect(root.attrs).toEqual({ 'data-theme': 'light', 'data-theme-id': 'orlendel' });
    expect(root.props['--primary-rgb']).toBe('111, 149, 219');
    expect(root.props['--ui-accent']).toBe('#6F95DB');
    expect(root.props['--tertiary']).toBe('#A8DEE7');
    expect(data.get('theme')).toBe('orlendel');
    expect(get(store.type)).toBe('light');
  });

  it('resolves ids without regard to case and stores light for an unknown id', () => {
    const { store, root, data } = setup();
    store.set('OCEAN');
    expect(store.current).toBe('ocean');
    expect(root.attrs['data-theme']).toBe('dark');
    store.set('unknown');
    expect(store.current).toBe('light');
    expect(data.get('theme')).toBe('light');
  });

  it('starts from the stored id, else from the system colour scheme', () => {
    expect(setup({ stored: 'DARK' }).store.current).toBe('dark');
    expect(setup({ stored: 'nope', dark: true }).store.current).toBe('dark');
    expect(setup({ stored: 'nope' }).store.current).toBe('light');
  });

  it('adjusted colours apply without being stored and reset to the row', () => {
    const { store, root } = setup();
    store.set('forest');
    store.setColors({ primary: '#abc' });
    expect(root.props['--primary-rgb']).toBe('170, 187, 204');
    expect(root.props['--ui-accent']).toBe('#abc');
    store.setColors({ primary: 'red' });
    expect(root.props['--primary']).toBe('red');
    expect(root.props['--ui-accent']).toBe('red');
    expect(root.props['--primary-rgb']).toBe('170, 187, 204');
    store.resetColors();
    expect(root.props['--primary']).toBe('#4ADE80');
    expect(get(store.colors).primary).toBe('#4ADE80');
  });

  it('lists the ten themes in table order as options', () => {
    const { store } = setup();
    expect(store.options.map((o) => o.value)).toEqual(['light', 'dark', 'gold-light', 'gold-dark', 'ocean', 'forest', 'rose', 'lavender', 'slate', 'orlendel']);
    expect(store.options[1].label).toBe('Cosmos');
  });

  it.each([
    ['#abc', '170, 187, 204'],
    ['6F95DB', '111, 149, 219'],
    ['#12345', null],
    ['rgb(1, 2, 3)', null],
  ])('reads %j as %j', (color, triple) => expect(hexToRgbTriple(color)).toBe(triple));
});

// The style sheet's theme blocks carry the token values of the theme table.
const css = fs.readFileSync(new URL('../../styles/themes.css', import.meta.url), 'utf8');
function block(selector) {
  const start = css.indexOf(`${selector} {`);
  if (start < 0) return null;
  const body = css.slice(start, css.indexOf('}', start));
  return Object.fromEntries([...body.matchAll(/(--[\w-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2].trim()]));
}

describe('theme token blocks', () => {
  it.each([
    ['[data-theme=light]', '--ui-bg', '#E4E9F2'],
    ['[data-theme=light]', '--ui-shadow-pressed', 'inset 6px 6px 12px rgba(166, 180, 200, .7), inset -6px -6px 12px rgba(240, 244, 252, .6)'],
    ['[data-theme=dark]', '--ui-text', '#E2E8F4'],
    ['[data-theme=dark]', '--ui-view-canvas-gradient-start', 'var(--ui-view-panel)'],
    ['[data-theme=dark]', '--ui-view-radius-lg', '14px'],
    ['[data-theme-id=ocean]', '--ui-text', '#E0F0FF'],
    ['[data-theme-id=ocean]', '--ui-view-overlay', 'rgba(0, 0, 0, .55)'],
    ['[data-theme-id=slate]', '--ui-bg-secondary', 'rgb(17, 17, 19)'],
    ['[data-theme-id=gold-light]', '--ui-view-canvas-gradient-start', '#180E05'],
    ['[data-theme-id=lavender]', '--ui-glow-intense', '0 12px 28px -8px rgba(var(--primary-rgb), .72)'],
    ['[data-theme-id=orlendel]', '--ui-glow-intense', '0 12px 28px -8px rgba(var(--secondary-rgb), .52)'],
    ['[data-theme-id=orlendel]', '--ui-btn-primary-bg', 'linear-gradient(165deg, #7EA4E8 0%, #6F95DB 52%, #AFA0DE 100%)'],
  ])('%s sets %s to %s', (selector, token, value) => {
    expect(block(selector)?.[token]).toBe(value);
  });

  it('every theme but light and dark has its own block; the seven others paint panels with their background', () => {
    for (const { id } of THEMES) expect(block(`[data-theme-id=${id}]`) !== null).toBe(!['light', 'dark'].includes(id));
    for (const id of ['gold-light', 'gold-dark', 'ocean', 'forest', 'rose', 'lavender', 'slate']) {
      expect(block(`[data-theme-id=${id}]`)['--ui-panel']).toBe('var(--ui-bg)');
    }
    expect(block('[data-theme-id=gold-dark]')['--ui-view-overlay']).toBeUndefined();
  });
});
