import { describe, it, expect } from 'vitest';
import { render } from 'svelte/server';
import { createRawSnippet } from 'svelte';
import Button from './Button.svelte';
import Icon from './Icon.svelte';
import { nameWithVisibleText } from './accessibleName.js';
import TextAreaField from './TextAreaField.svelte';
import TextInputField from './TextInputField.svelte';
import SelectField from './SelectField.svelte';
import SliderField from './SliderField.svelte';
import FieldMessage from './FieldMessage.svelte';
import Badge from './Badge.svelte';
import Spinner from './Spinner.svelte';
import { sameData } from './sameData.js';
import ToolbarButton from './ToolbarButton.svelte';
import { ICON_NAMES } from './icons.js';
import { characterCount, limitedEdit } from './textLimit.js';
import { keyOf } from './keys.js';
import { rovingTarget } from './roving.js';

const html = (component, props = {}) => render(component, { props }).body.replace(/<!--[^>]*-->/g, '');
const text = (value) => createRawSnippet(() => ({ render: () => `<span>${value}</span>` }));

describe('kit controls', () => {
  it('a button has a pressed state only when pressed is given, and marks shell back buttons', () => {
    expect(html(Button, { children: text('Go') })).not.toContain('aria-pressed');
    expect(html(Button, { pressed: false, children: text('Go') })).toContain('aria-pressed="false"');
    const back = html(Button, { variant: 'ghost', size: 'sm', shellBackButton: true, fullWidth: true, className: 'x' });
    expect(back).toContain('class="btn variant-ghost size-sm full-width x"');
    expect(back).toContain('data-shell-back-button=""');
    expect(back).toContain('type="button"');
  });

  it('two text areas without ids get different generated ids, each message id following its field', () => {
    const a = html(TextAreaField, { hint: 'Say something' });
    const b = html(TextAreaField, { hint: 'Say more' });
    const idA = /id="(ui-textarea-\d+)"/.exec(a)[1];
    const idB = /id="(ui-textarea-\d+)"/.exec(b)[1];
    expect(idA).not.toBe(idB);
    expect(a).toContain(`aria-describedby="${idA}-message"`);
    expect(a).toContain(`id="${idA}-message"`);
  });

  it('an error wins over the hint, marks the input invalid and is announced; blanks are no error', () => {
    const failing = html(TextInputField, { id: ' login ', label: 'Email', required: true, error: 'Required', hint: 'Your email' });
    expect(failing).toContain('id="login"');
    expect(failing).toContain('aria-invalid="true"');
    expect(failing).toContain('input-error');
    expect(failing).toContain('role="alert"');
    expect(failing).not.toContain('Your email');
    expect(failing).toContain('<span class="required-indicator" aria-hidden="true">*</span>');
    const hinted = html(TextInputField, { error: '  ', hint: 'Your email' });
    expect(hinted).not.toContain('aria-invalid');
    expect(hinted).toContain('Your email');
    expect(hinted).toMatch(/id="ui-input-\d+-message"/);
  });

  it('a password input takes maxlength and autocomplete, a number input step, min and max', () => {
    const password = html(TextInputField, { type: 'password', maxLength: 64, autocomplete: 'off', min: 1, inputMode: 'email' });
    expect(password).toContain('maxlength="64"');
    expect(password).toContain('autocomplete="off"');
    expect(password).not.toContain('inputmode');
    const number = html(TextInputField, { type: 'number', step: 2, min: 1, max: 9, autocomplete: 'off' });
    expect(number).toMatch(/step="2"[\s\S]*min="1"[\s\S]*max="9"/);
    expect(number).not.toContain('autocomplete');
  });

  it('a select without a label renders no label; with error and hint only the error shows', () => {
    const select = html(SelectField, { options: [{ value: 'a', label: 'A' }, 'b'], error: 'Pick one', hint: 'Hint' });
    expect(select).not.toContain('<label');
    expect(select).toContain('select-error');
    expect(select).toContain('<option value="b">b</option>');
    expect(select).not.toContain('Hint');
  });

  it('a slider without a label shows no value text', () => {
    expect(html(SliderField, { value: 30 })).not.toContain('class="value"');
    expect(html(SliderField, { value: 30, label: 'Scale' })).toContain('<span class="value">30</span>');
  });

  it('an icon outside the set renders nothing; a named one is hidden from assistive technology unless labelled', () => {
    expect(html(Icon, { name: 'no-such-icon' }).trim()).toBe('');
    expect(html(Icon, { name: 'home' })).toContain('aria-hidden="true"');
    expect(html(Icon, { name: 'home', ariaLabel: 'Home' })).toContain('role="img"');
    expect(ICON_NAMES).toHaveLength(107);
  });

  it('messages, badges, spinners and toolbar buttons carry their classes and roles', () => {
    expect(html(FieldMessage, { text: '' }).trim()).toBe('');
    expect(html(Badge, { variant: 'info', size: 'sm', dot: true })).toContain('class="badge variant-info size-sm"');
    const spinner = html(Spinner, { size: 30 });
    expect(spinner).toContain('role="status"');
    expect(spinner).toContain('--sz: 30px');
    expect(spinner).toContain('aria-label="Loading…"');
    const tool = html(ToolbarButton, { label: 'Home', trailingIconHtml: '<svg></svg>', active: true });
    expect(tool).toContain('toolbar-button toolbar-button--trailing');
    expect(tool).toContain('aria-pressed="true"');
    expect(tool).toContain('aria-label="Home"');
  });
});

describe('text limits in characters', () => {
  const smile = '\u{1F600}';
  it.each([
    ['an emoji counts once', `a${smile}é`, 3],
    ['an empty or missing text counts nothing', undefined, 0],
    ['a lone surrogate counts once', '\uD83D', 1],
  ])('%s', (_, text, count) => expect(characterCount(text)).toBe(count));

  it.each([
    ['within the limit the edit stands', 'ab', 'abc', 3, 'abc'],
    ['emoji up to the limit are kept', '', smile.repeat(5), 4, smile.repeat(4)],
    ['an insertion in the middle loses only its own excess', 'a|b', `a|${smile}${smile}b`, 4, `a|${smile}b`],
    ['typing at the limit changes nothing', 'x'.repeat(3), 'x'.repeat(3) + 'y', 3, 'xxx'],
    ['a replaced selection keeps what fits', 'abcd', 'a' + 'é😀'.repeat(3) + 'd', 5, 'aé😀éd'],
    ['text already over the limit is not cut further', 'abcdef', 'abcdef', 3, 'abcdef'],
  ])('%s', (_, before, after, limit, expected) => expect(limitedEdit(before, after, limit).value).toBe(expected));

  it('the caret ends after the kept insertion', () => {
    expect(limitedEdit('ab', `a${smile}${smile}b`, 3)).toEqual({ value: `a${smile}b`, caret: 3 });
  });
});

describe('same data', () => {
  it.each([
    ['equal numbers', 0.5, 0.5, true],
    ['NaN and NaN', NaN, NaN, true],
    ['a number and its text', 4, '4', false],
    ['null and undefined', null, undefined, false],
    ['new arrays of the same items', ['a', ['b']], ['a', ['b']], true],
    ['arrays in another order', ['a', 'b'], ['b', 'a'], false],
    ['a shorter array', ['a'], ['a', 'b'], false],
    ['objects with the same keys in another order', { a: 1, b: [2] }, { b: [2], a: 1 }, true],
    ['an object with a key more', { a: 1 }, { a: 1, b: undefined }, false],
    ['an object and an array', {}, [], false],
    ['two dates', new Date(0), new Date(0), false],
  ])('%s', (_name, a, b, same) => {
    expect(sameData(a, b)).toBe(same);
    expect(sameData(b, a)).toBe(same);
  });
});

describe('an accessible name starts with the visible text', () => {
  it.each([
    [['All', '12'], 'All', 'All 12'],
    [['Study', 'Coming soon'], '', 'Study Coming soon'],
    ['Back', 'Back to Seralune dashboard', 'Back to Seralune dashboard'],
    ['Back', 'Home', 'Back, Home'],
    [['Week 1', '', 'Sep 2', 'Lessons 1-5'], 'Open week 1', 'Week 1 Sep 2 Lessons 1-5, Open week 1'],
    [['  Programme  plan ', null], 'programme plan, week 3', 'programme plan, week 3'],
    [[], 'Open', 'Open'],
  ])('%j with %j reads %j', (visible, words, name) => {
    expect(nameWithVisibleText(visible, words)).toBe(name);
  });
});

describe('a key is read the same way in every engine', () => {
  it.each([
    ['Tab as Chromium and WebKitGTK give it', { key: 'Tab', code: 'Tab' }, 'Tab'],
    ['Shift+Tab as WebKitGTK gives it (X\'s ISO_Left_Tab)', { key: 'Unidentified', code: 'Tab', shiftKey: true }, 'Tab'],
    ['a key without a name', { code: 'Escape' }, 'Escape'],
    ['the keypad\'s Enter without a name', { key: 'Unidentified', code: 'NumpadEnter' }, 'Enter'],
    ['Space without a name', { key: 'Unidentified', code: 'Space' }, ' '],
    ['an arrow', { key: 'ArrowDown', code: 'ArrowDown' }, 'ArrowDown'],
    ['a letter is its character, whatever its place on the keyboard', { key: 'z', code: 'KeyY' }, 'z'],
    ['a letter key without a name stays unnamed', { key: 'Unidentified', code: 'KeyA' }, 'Unidentified'],
    ['no event', undefined, ''],
  ])('%s', (_name, event, key) => {
    expect(keyOf(event)).toBe(key);
  });
});

describe('a group that is one Tab stop moves by the arrows, Home, End and pages', () => {
  it.each([
    ['ArrowDown goes to the next', 'ArrowDown', 1, 5, {}, 2],
    ['ArrowDown stops at the last', 'ArrowDown', 4, 5, {}, 4],
    ['ArrowDown goes round when the group wraps', 'ArrowDown', 4, 5, { wrap: true }, 0],
    ['ArrowUp goes round to the last', 'ArrowUp', 0, 5, { wrap: true }, 4],
    ['ArrowUp from outside enters at the last', 'ArrowUp', -1, 5, {}, 4],
    ['Home and End', 'End', 1, 5, {}, 4],
    ['a row of tabs moves right', 'ArrowRight', 1, 3, { orientation: 'horizontal' }, 2],
    ['a row of tabs takes no ArrowDown', 'ArrowDown', 1, 3, { orientation: 'horizontal' }, null],
    ['a list takes no ArrowRight', 'ArrowRight', 1, 3, {}, null],
    ['Page Down passes a page', 'PageDown', 2, 75, { pageSize: 10 }, 12],
    ['Page Down stops at the last', 'PageDown', 70, 75, { pageSize: 10 }, 74],
    ['Page Up stops at the first', 'PageUp', 3, 75, { pageSize: 10 }, 0],
    ['without a page size Page Down is no move', 'PageDown', 3, 75, {}, null],
    ['an empty group', 'ArrowDown', 0, 0, {}, null],
    ['another key', 'Enter', 0, 5, {}, null],
  ])('%s', (_name, key, index, count, options, target) => {
    expect(rovingTarget(key, index, count, options)).toBe(target);
  });
});
