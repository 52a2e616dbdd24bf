import { describe, it, expect, vi } from 'vitest';
import { createElementActionMenu } from './elementActionMenu.svelte.js';

const row = (id) => ({ representationId: id, elementTopic: 'Note', elementDisplay: { label: `Row ${id}` }, elementType: 'Note' });
const t = (key, fallback) => fallback;

function setup(overrides = {}) {
  const log = { error: vi.fn() };
  const given = { actionExecutor: vi.fn(), onaction: vi.fn(), onactionerror: vi.fn(), t, ...overrides };
  return { menu: createElementActionMenu(() => given, log), log, given };
}

describe('an element list action menu', () => {
  it('shows only the actions of the newest opening, whatever order the resolutions end in', async () => {
    const settle = {};
    const { menu } = setup({
      actionResolver: ({ elementRepresentation }) => new Promise((resolve) => (settle[elementRepresentation.representationId] = () => resolve([`open-${elementRepresentation.representationId}`]))),
    });
    const first = menu.open(row('a'), 10, 20, false);
    const second = menu.open(row('b'), 30, 40, true);
    expect(menu.state).toMatchObject({ open: true, x: 30, y: 40, loading: true, autoFocus: true, target: { label: 'Row b', topic: 'Note', id: 'b' } });
    settle.b();
    await second;
    settle.a();
    await first;
    expect(menu.state.actions.map((a) => a.actionId)).toEqual(['open-b']);
    expect(menu.state.loading).toBe(false);
  });

  it('logs a failed resolution and opens without actions', async () => {
    const { menu, log } = setup({ actionResolver: () => Promise.reject(new Error('offline')) });
    await menu.open(row('a'), 0, 0, false);
    expect([menu.state.open, menu.state.actions, menu.state.loading]).toEqual([true, [], false]);
    expect(log.error).toHaveBeenCalledWith('Unable to load element actions. offline');
  });

  it.each([
    ['closes after the action', {}, false],
    ['stays open when the menu says so', { menuConfig: { closeOnAction: false } }, true],
  ])('runs the chosen action through the executor and %s', async (_name, overrides, open) => {
    const { menu, given } = setup({ actionResolver: () => ['read'], ...overrides });
    await menu.open(row('a'), 0, 0, false);
    await menu.run(menu.state.actions[0]);
    expect(given.actionExecutor).toHaveBeenCalledWith(expect.objectContaining({ actionId: 'read', invocationSource: 'context-menu', elementType: 'Note' }));
    expect(given.onaction).toHaveBeenCalledTimes(1);
    expect(menu.state.open).toBe(open);
  });

  it('prefers the action handler, and reports a failing one without closing', async () => {
    const handler = vi.fn(() => Promise.reject(new Error('refused')));
    const { menu, given, log } = setup({ actionResolver: () => ['read'], actionHandlers: { read: handler } });
    await menu.open(row('a'), 0, 0, false);
    await menu.run(menu.state.actions[0]);
    expect([handler.mock.calls.length, given.actionExecutor.mock.calls.length, given.onaction.mock.calls.length]).toEqual([1, 0, 0]);
    expect(given.onactionerror).toHaveBeenCalledWith(expect.objectContaining({ actionId: 'read', error: expect.any(Error) }));
    expect(log.error).toHaveBeenCalledWith('Unable to complete the element action. refused');
    expect(menu.state.open).toBe(true);
  });

  it('drops a resolution that ends after the menu was closed', async () => {
    let release;
    const { menu } = setup({ actionResolver: () => new Promise((resolve) => (release = () => resolve(['read']))) });
    const opening = menu.open(row('a'), 0, 0, false);
    menu.close();
    release();
    await opening;
    expect([menu.state.open, menu.state.actions]).toEqual([false, []]);
  });
});
