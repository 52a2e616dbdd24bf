import { describe, it, expect, vi } from 'vitest';
import { createDialog } from './dialogState.svelte.js';

const held = () => {
  let settle;
  const promise = new Promise((resolve, reject) => (settle = { resolve, reject }));
  return { promise, ...settle };
};

describe('a dialog state', () => {
  it('opens with its fields over the blank ones and closes back to them', () => {
    const dialog = createDialog({ reply: null, text: '' });
    dialog.open({ reply: { id: 'r1' }, text: 'Mine' });
    expect([dialog.isOpen, dialog.fields.reply.id, dialog.fields.text]).toEqual([true, 'r1', 'Mine']);
    dialog.error = 'old';
    dialog.close();
    expect([dialog.isOpen, dialog.fields.reply, dialog.fields.text, dialog.error]).toEqual([false, null, '', '']);
    dialog.open({ text: 'again' });
    expect([dialog.fields.reply, dialog.fields.text, dialog.error]).toEqual([null, 'again', '']);
  });

  it('stays open and busy while its call runs, once at a time, and closes when it succeeds', async () => {
    const dialog = createDialog({ item: null });
    dialog.open({ item: 'p' });
    const call = held();
    const calls = vi.fn(() => call.promise);
    const running = dialog.run({ fallback: 'F', call: calls });
    expect(dialog.busy).toBe(true);
    dialog.close();
    expect(dialog.isOpen).toBe(true);
    expect(await dialog.run({ fallback: 'F', call: calls })).toBe(false);
    call.resolve();
    expect(await running).toBe(true);
    expect(calls).toHaveBeenCalledTimes(1);
    expect([dialog.isOpen, dialog.busy, dialog.fields.item]).toEqual([false, false, null]);
  });

  it.each([
    ['opens with its own words, the failure\'s text behind them', new Error('Internal error: offline'), null, { words: 'F', detail: 'Internal error: offline' }],
    ['shows its own words alone for a failure without text', new Error('  '), null, { words: 'F', detail: '' }],
    ['shows the same when it presents failures itself, and presents the cause', new Error('Internal error: gone'), vi.fn(), { words: 'F', detail: 'Internal error: gone' }],
  ])('%s', async (_name, failure, present, shown) => {
    const dialog = createDialog({ text: '' });
    dialog.open({ text: 'typed' });
    expect(await dialog.run({ fallback: 'F', present, call: () => Promise.reject(failure) })).toBe(false);
    expect([dialog.isOpen, dialog.busy, dialog.error, dialog.fields.text]).toEqual([true, false, shown, 'typed']);
    if (present) expect(present.mock.calls).toEqual([['F', failure]]);
  });

  it('writes its failure where the page asks', async () => {
    const dialog = createDialog({});
    const setError = vi.fn();
    dialog.open();
    await dialog.run({ fallback: 'F', setError, call: () => Promise.reject(new Error('no')) });
    expect(setError.mock.calls).toEqual([[''], [{ words: 'F', detail: 'no' }]]);
    expect(dialog.error).toBe('');
  });
});
