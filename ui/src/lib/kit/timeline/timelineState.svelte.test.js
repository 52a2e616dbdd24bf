import { describe, it, expect, vi, afterEach } from 'vitest';
import { TimelineElements } from './timelineElements.svelte.js';
import { TimelineFilters } from './timelineFilters.svelte.js';
import { TimelineLayout } from './timelineLayout.svelte.js';
import { TimelinePointer } from './timelinePointer.svelte.js';
import { targetSeconds, YEAR } from './timeScale.js';

const dated = (id, type, start, end = start) => ({ element_id: id, element_type: type, label: id, time_start: start, time_end: end });
const range = (start, end) => ({ start, end, half: (end - start) / 3 });
const held = () => {
  let settle;
  const promise = new Promise((resolve, reject) => (settle = { resolve, reject }));
  return { promise, ...settle };
};

describe('the timeline\'s filters', () => {
  it('show every type met, also in a later load, and keep a type switched off hidden', () => {
    const loaded = $state({ main: [dated('e1', 'Event', 0), dated('m1', 'Moment', 5)], audit: [] });
    const filters = new TimelineFilters({ main: () => loaded.main, audit: () => loaded.audit });
    filters.meet(filters.allTypes);
    filters.toggleType('Moment');
    expect(filters.shown.map((e) => e.element_id)).toEqual(['e1']);
    loaded.audit = [dated('f1', 'Frame', 0, 9), dated('m2', 'Moment', 1)];
    filters.meet(filters.allTypes);
    expect([...filters.types].sort()).toEqual(['Event', 'Frame']);
    expect(filters.shownAudit.map((e) => e.element_id)).toEqual(['f1']);
    expect(filters.typeCounts).toEqual({ Event: 1, Frame: 1, Moment: 2 });
    filters.hideAllTypes();
    loaded.main = [...loaded.main, dated('a1', 'Alarm', 3)];
    filters.meet(filters.allTypes);
    expect([...filters.types]).toEqual(['Alarm']);
  });

  it('limit the shown elements to the years typed, and the type list to the text typed', () => {
    const loaded = $state({ main: [dated('old', 'Event', -10 * YEAR), dated('new', 'FRAME', 40 * YEAR)] });
    const filters = new TimelineFilters({ main: () => loaded.main, audit: () => [] });
    filters.meet(filters.allTypes);
    filters.minYear = '2000';
    expect(filters.shown.map((e) => e.element_id)).toEqual(['new']);
    filters.clearFrame();
    filters.typeSearch = ' fr ';
    expect([filters.shown.length, filters.visibleTypes]).toEqual([2, ['FRAME']]);
  });
});

describe('the timeline\'s loaded elements', () => {
  afterEach(() => vi.useRealTimers());

  it('load again only for a range the loaded one no longer covers, unless forced', async () => {
    const fetch = vi.fn(async (id) => [dated(`${id}-1`, 'Event', 0)]);
    const elements = new TimelineElements({ fetch, log: { error: vi.fn() } });
    const ask = (r, force = false) => elements.load({ range: r, timelineId: 'TL', auditId: 'AUDIT', force, selected: () => 'TL' });
    await ask(range(0, 300));
    await ask(range(5, 305));
    expect(fetch.mock.calls.map(([id]) => id)).toEqual(['TL', 'AUDIT']);
    await ask(range(5, 305), true);
    await ask(range(100, 400));
    expect(fetch.mock.calls.length).toBe(6);
    expect([elements.main.length, elements.audit.length]).toEqual([1, 1]);
  });

  it('drop a reply for a timeline no longer selected, and keep what is shown when a load fails', async () => {
    const first = held();
    const log = { error: vi.fn() };
    const replies = [first.promise, Promise.reject(new Error('offline'))];
    const elements = new TimelineElements({ fetch: () => replies.shift(), log });
    let selected = 'TL-1';
    const loading = elements.load({ range: range(0, 300), timelineId: 'TL-1', auditId: null, selected: () => selected });
    selected = 'TL-2';
    first.resolve([dated('late', 'Event', 0)]);
    await loading;
    expect(elements.main).toEqual([]);
    elements.add(dated('kept', 'Event', 0));
    await elements.load({ range: range(0, 300), timelineId: 'TL-2', auditId: null, force: true, selected: () => selected });
    expect(elements.main.map((e) => e.element_id)).toEqual(['kept']);
    expect(log.error.mock.calls).toEqual([['Timeline: Failed to fetch viewport elements for TL-2: offline']]);
  });

  it('run one scheduled load at a time, 150 ms later', () => {
    vi.useFakeTimers();
    const elements = new TimelineElements({ fetch: vi.fn(), log: { error: vi.fn() } });
    const load = vi.fn();
    elements.schedule(load);
    elements.schedule(load);
    vi.advanceTimersByTime(149);
    expect(load).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    elements.schedule(load);
    vi.advanceTimersByTime(150);
    expect(load).toHaveBeenCalledTimes(2);
    elements.destroy();
  });
});

describe('the timeline\'s frame and pointer', () => {
  it('read a stored scale that is no positive number as 1, and store the scales set', () => {
    const stored = { 'tl-ui-scale': '0', 'tl-timeline-scale': '1.5' };
    const storage = { getItem: (key) => stored[key] ?? null, setItem: (key, value) => (stored[key] = value) };
    const layout = new TimelineLayout(storage);
    expect([layout.uiScale, layout.elementScale]).toEqual([1, 1.5]);
    layout.setUiScale(0.75);
    expect([layout.uiScale, stored['tl-ui-scale']]).toEqual([0.75, '0.75']);
    expect(new TimelineLayout(undefined).uiScale).toBe(1);
  });

  it('drags from a main-button press to its release, and hovers otherwise', () => {
    const pointer = new TimelinePointer();
    expect(pointer.move({ x: 10, y: 5 })).toBe(null);
    expect(pointer.hoverX).toBe(10);
    pointer.press({ x: 10, y: 5 });
    expect([pointer.move({ x: 25, y: 6 }), pointer.move({ x: 20, y: 6 }), pointer.hoverX]).toEqual([15, -5, null]);
    expect(pointer.release({ x: 20, y: 6 })).toBe(true);
    expect(pointer.release({ x: 20, y: 6 })).toBe(false);
    pointer.point(dated('e1', 'Event', 0), { width: 300, now: 0, t: (key, fallback) => fallback || key });
    expect([pointer.hover.x, pointer.hover.y, pointer.hover.type]).toEqual([10, 21, 'Event [e1]']);
    pointer.leave();
    expect([pointer.at, pointer.hover]).toEqual([null, null]);
  });
});

describe('an assistant\'s navigation target', () => {
  it.each([
    [86400, 86400],
    ['1970-01-02', 86400],
    ['1970-01-01T00:01:00Z', 60],
    ['1970-01-01T00:01:00', 60],
    ['not a date', null],
  ])('%j is %j seconds', (target, seconds) => expect(targetSeconds(target)).toBe(seconds));

  it('reads a date before the common era with its own year', () => {
    const date = new Date(targetSeconds('-500-3-1') * 1000);
    expect([date.getUTCFullYear(), date.getUTCMonth(), date.getUTCDate(), date.getUTCHours()]).toEqual([-500, 2, 1, 0]);
  });
});
