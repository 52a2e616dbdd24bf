import { describe, it, expect } from 'vitest';
import { YEAR, DAY, HOUR, yearToSeconds, secondsToYear, timeFrame, clampCentre, zoomLimits, scaleName, visibleSpanText, nowDriftText, durationText, countdownText, longDate, tooltipTime, frameElement, defaultFrameSpan } from './timeScale.js';
import { baseGridStep, gridLines, yearText, gridLabel } from './timeGrid.js';
import { assignLanes, auditLayout } from './timelineLanes.js';
import { temporalTypes, temporalElements, shownElements, listTemporalTypes, BUILT_IN_TEMPORAL_TYPES, loadNeeded, viewportRange, chooseTimeline, createListTimelineAdapter, creationArgs, READ_ONLY_TIMELINE } from './timelineData.js';
import { createCamera } from './timelineCamera.js';
import { localSeconds, nowFields, durationShort, eventRecord, frameRecord, momentRecord, alarmRecord } from './forms/timelineForms.js';
import { loadSidebarWidth, createSidebarResizer } from './sidebarResizer.js';

// A translator that shows the key and the filled placeholders.
const t = (key) => `${key}:{count}{duration}{elapsed}{left}`;
const plain = (key) => key;

describe('time scale', () => {
  it('maps calendar years of 365.25 days', () => {
    expect(yearToSeconds(1970)).toBe(0);
    expect(yearToSeconds(1971)).toBe(YEAR);
    expect(secondsToYear(yearToSeconds(-13.8e9))).toBeCloseTo(-13.8e9, 0);
  });

  it('a 1900 to 2000 frame keeps the view inside it and limits the zoom to about 116 years', () => {
    const frame = timeFrame(' 2000 ', '1900');
    expect(frame).toEqual({ start: yearToSeconds(1900), end: yearToSeconds(2000) });
    const { max } = zoomLimits(frame, 1000);
    expect((max * 1000) / YEAR).toBeCloseTo(116, 6);
    const half = 10 * YEAR;
    expect(secondsToYear(clampCentre(yearToSeconds(1800), half, frame))).toBeCloseTo(1900 - 8 + 10, 6);
    expect(secondsToYear(clampCentre(0, 200 * YEAR, frame))).toBeCloseTo(1950, 6);
    expect(timeFrame('', 'x')).toBeNull();
    expect(timeFrame('', '1950')).toEqual({ start: null, end: yearToSeconds(1950) });
  });

  it.each([
    [2e9 * YEAR, 'cosmic'], [5e6 * YEAR, 'geologic'], [2e4 * YEAR, 'epoch'], [300 * YEAR, 'era'], [3 * YEAR, 'years'],
    [3 * DAY, 'days'], [3 * HOUR, 'hours'], [180, 'minutes'], [3, 'seconds'], [0.003, 'millis'], [0.0001, 'micro'],
  ])('a span of %s seconds is the %s scale', (span, name) => expect(scaleName(span).name).toBe(name));

  it('writes the visible span, drift and durations', () => {
    expect(visibleSpanText(2.5e9 * YEAR, t)).toBe('timeline_scale_visible_billion_years:2.5{duration}{elapsed}{left}');
    expect(visibleSpanText(40 * YEAR, plain, true)).toBe('timeline_scale_visible_years timeline_hud_locked_to_now');
    expect(visibleSpanText(90 * DAY, t)).toContain(':3');
    expect(visibleSpanText(0.0005, t)).toContain(':500.0');
    expect(nowDriftText(100, t)).toContain('compressed:0.0100');
    expect(nowDriftText(0.5, t)).toContain(':2.0');
    expect(nowDriftText(0.001, t)).toContain(':1000');
    expect(durationText(5000 * YEAR, (k) => `${k}={count}`)).toBe(`timeline_duration_years=${(5000).toLocaleString()}`);
    expect(durationText(45 * DAY, (k) => `${k}={count}`)).toBe('timeline_duration_months=1');
    expect(durationText(59, (k) => `${k}={count}`)).toBe('timeline_duration_seconds=59');
  });

  it('counts down to, through and after an element', () => {
    const say = (key) => `${key}[{duration}|{elapsed}|{left}]`;
    const interval = { time_start: 100, time_end: 200 };
    expect(countdownText(interval, 50, say)).toMatch(/^timeline_countdown_starts_in/);
    expect(countdownText(interval, 150, say)).toMatch(/^timeline_countdown_in_progress\[\{duration\}\|timeline_duration_seconds/);
    expect(countdownText(interval, 250, say)).toMatch(/^timeline_countdown_ended_ago/);
    expect(countdownText({ time_start: 100, time_end: 100 }, 400, say)).toMatch(/^timeline_countdown_occurred_ago/);
    expect(countdownText({ time_start: 100, time_end: 100 }, 100.5, say)).toBe('timeline_countdown_happening_now[{duration}|{elapsed}|{left}]');
  });

  it('writes long dates and tooltip times across the range', () => {
    expect(longDate(yearToSeconds(-13.8e9))).toBe(`${(13.8e9).toLocaleString()} BC`);
    expect(longDate(yearToSeconds(25000))).toBe(`~${(25000).toLocaleString()} AD`);
    expect(longDate(NaN)).toBe('-');
    expect(longDate(Date.UTC(2000, 0, 1, 12) / 1000)).toMatch(/^2000 \S+ 0[12] \d\d:\d\d:\d\d\.000$/);
    expect(tooltipTime({ time_start: Date.UTC(2001, 5, 15, 12) / 1000, time_end: Date.UTC(2002, 5, 15, 12) / 1000 })).toBe('2001-06-15  to  2002-06-15');
    expect(tooltipTime({ time_start: yearToSeconds(-50000), time_end: yearToSeconds(-50000) })).toBe(`${(50000).toLocaleString()} BC`);
  });

  it('frames an element with a margin, a point by its distance from now', () => {
    const framed = frameElement({ time_start: 0, time_end: 100 }, 100);
    expect(framed).toEqual({ centre: 50, secondsPerPixel: 2 });
    const now = yearToSeconds(2025);
    expect(defaultFrameSpan(yearToSeconds(2000), now)).toBe(80 * YEAR);
    expect(defaultFrameSpan(now, now)).toBe(60 * DAY);
    expect(defaultFrameSpan(yearToSeconds(-13.8e9), now)).toBe(5e8 * YEAR);
    expect(frameElement({ time_start: 0, time_end: 10 }, 10, { minSpan: 1000 }).secondsPerPixel).toBe(100);
  });
});

describe('grid', () => {
  it.each([
    [5e9 * YEAR, 1e9 * YEAR], [150 * YEAR, 100 * YEAR], [5 * YEAR, YEAR], [0.5 * YEAR, 30 * DAY], [4 * DAY, DAY], [5 * HOUR, HOUR], [4 * 60, 60], [1.5, 1], [0.4, 0.1], [0.04, 0.01], [0.004, 0.001],
  ])('a label spacing of %s seconds steps by %s', (spacing, step) => expect(baseGridStep(spacing)).toBe(step));

  it('labels years with BC, K, M and B', () => {
    expect([0, -1, 250000, 1.5e6, 13.8e9, 2024, 3e9].map(yearText)).toEqual(['1 BC', '2 BC', '250K', '1.5M', '13.8B', '2024', '3B']);
    expect(gridLabel(Date.UTC(2024, 2, 5) / 1000, DAY)).toBe('2024-03-05');
    expect(gridLabel(Date.UTC(2024, 2, 5, 7, 8, 9) / 1000, 1)).toBe('07:08:09');
    expect(gridLabel(Date.UTC(2024, 2, 5, 7, 8, 9, 250) / 1000, 0.01)).toBe('09.250');
  });

  it('puts lines at least 4 pixels apart, caps them at 2,500 and labels fewer when coarse', () => {
    for (const spp of [1e-5, 0.3, 60, YEAR / 50, YEAR * 5000, YEAR * 1e7, YEAR * 1e9]) {
      const { lines } = gridLines({ centre: 0, secondsPerPixel: spp, width: 1200 });
      expect(lines.length).toBeGreaterThan(2);
      expect(lines.length).toBeLessThanOrEqual(2500);
      for (let i = 1; i < lines.length; i++) expect(lines[i].x - lines[i - 1].x).toBeGreaterThanOrEqual(3.999);
    }
    const coarse = gridLines({ centre: 0, secondsPerPixel: YEAR * 1e7, width: 1200 }).lines;
    expect(coarse.filter((l) => l.label).length).toBeLessThan(coarse.length);
  });
});

describe('lanes', () => {
  it('packs boxes into the first free lane, and simply counts at coarse zoom', () => {
    const boxes = [{ x: 0, width: 50 }, { x: 20, width: 50 }, { x: 60, width: 10 }, { x: 10, width: 5 }];
    expect(assignLanes(boxes, { secondsPerPixel: 1 })).toEqual([0, 1, 0, 2]);
    expect(assignLanes(boxes, { secondsPerPixel: YEAR * 6000 })).toEqual([0, 1, 2, 3]);
  });

  it('six overlapping audit items use five lanes and count one as hidden', () => {
    const items = Array.from({ length: 6 }, (_, i) => ({ element_id: `a${i}`, label: 'x', time_start: 100, time_end: 900 }));
    const layout = auditLayout(items, { centre: 500, secondsPerPixel: 1, width: 1000 });
    expect(layout.lanes).toBe(5);
    expect(layout.hidden).toBe(1);
    expect(layout.placed.map((p) => p.top)).toEqual([18, 72, 126, 180, 234]);
  });
});

describe('timeline data', () => {
  const definitions = {
    Visit: { element_type: 'Visit', attributes: [{ name: 'Start' }, { name: 'End' }] },
    Ping: { element_type: 'Ping', attributes: ['Timestamp'] },
    Moment: { element_type: 'Moment' },
    Tag: { element_type: 'Tag', time_attachable: true },
    Note: { element_type: 'Note', attributes: ['Text'] },
  };

  it('finds time-attachable types by flag, MOMENT or a start attribute', () => {
    expect(temporalTypes(definitions)).toEqual({
      MOMENT: { start: null, end: null, typeName: 'Moment' },
      PING: { start: 'Timestamp', end: null, typeName: 'Ping' },
      TAG: { start: null, end: null, typeName: 'Tag' },
      VISIT: { start: 'Start', end: 'End', typeName: 'Visit' },
    });
    expect(listTemporalTypes({ Note: definitions.Note })).toBe(BUILT_IN_TEMPORAL_TYPES);
  });

  it('takes dated elements out of a structure, by start, within range and domains', () => {
    const structure = {
      structure_id: 'S',
      nodes: {
        '[1]': { id: 'r', type: 'ROOT', label: 'Root' },
        '[1.1]': { id: 'e', type: 'EVENT', label: 'Late', Start: '300', finish: 400, Category: 'History' },
        '[1.2]': { id: 'm', type: 'moment', label: 'Early', element_time_start: 100 },
        '[TL][D][250.1]': { type: 'NOTE', Label: 'From key' },
        '[1.3]': { id: 'x', type: 'EVENT', label: 'Undated' },
      },
    };
    const found = temporalElements(structure, BUILT_IN_TEMPORAL_TYPES);
    expect(found.map((e) => [e.element_id, e.element_type, e.time_start, e.time_end, e.domain])).toEqual([
      ['m', 'Moment', 100, 100, 'A'],
      ['S:[TL][D][250.1]', 'Note', 250, 250, 'D'],
      ['e', 'Event', 300, 400, 'A'],
    ]);
    expect(found[2].meta_data).toBe('History');
    expect(temporalElements(structure, BUILT_IN_TEMPORAL_TYPES, { domains: ['A'], rangeStart: 150 }).map((e) => e.element_id)).toEqual(['e']);
  });

  it('draws a Frame, an Event and a Moment starting at the same second in that order', () => {
    const at = (type) => ({ element_id: type, element_type: type, time_start: 5, time_end: 5 });
    const shown = shownElements([at('Moment'), at('Custom'), at('Event'), at('Frame')], new Set(['Moment', 'Event', 'Frame', 'Custom']), null);
    expect(shown.map((e) => e.element_type)).toEqual(['Frame', 'Event', 'Moment', 'Custom']);
    expect(shownElements([at('Event')], new Set(), null)).toEqual([]);
  });

  it('loads again only when the range moved by more than a tenth of the half span', () => {
    const range = viewportRange(0, 1, 1000);
    expect(range).toEqual({ start: -750, end: 750, half: 500 });
    expect(loadNeeded(null, range)).toBe(true);
    expect(loadNeeded(range, viewportRange(40, 1, 1000))).toBe(false);
    expect(loadNeeded(range, viewportRange(60, 1, 1000))).toBe(true);
  });

  it('selects the preferred, current, first timeline, first non-audit structure', () => {
    const list = [{ structure_id: 'audit', nodes: { _meta: { IsTimeline: true } } }, { structure_id: 'plain', nodes: {} }, { structure_id: 'tl', nodes: { '[1]': { IsTimeline: true } } }];
    expect(chooseTimeline(list, { preferredId: 'plain', currentId: 'tl' })).toBe('plain');
    expect(chooseTimeline(list, { preferredId: 'gone', currentId: 'tl' })).toBe('tl');
    expect(chooseTimeline(list, { auditId: 'audit' })).toBe('tl');
    expect(chooseTimeline([list[0], list[1]], { auditId: 'audit' })).toBe('plain');
    expect(chooseTimeline([])).toBeNull();
  });

  it('the list adapter serves its structure and refuses every write', async () => {
    const structure = { structure_id: 'S', nodes: { '[1.1]': { id: 'e', type: 'EVENT', label: 'E', Start: 5 } } };
    const adapter = createListTimelineAdapter(structure, {});
    expect(await adapter.loadStructures()).toEqual([structure]);
    expect((await adapter.fetchViewportElements({ rangeStart: 0, rangeEnd: 10 })).map((e) => e.element_id)).toEqual(['e']);
    await expect(adapter.createTimelineElement({})).rejects.toThrow(READ_ONLY_TIMELINE);
  });

  it('turns form records into creation arguments', () => {
    expect(creationArgs({ element_type: 'Event', label: 'E', startSec: 1, finishSec: 5 })).toMatchObject({ elementType: 'Event', startSec: 1, endSec: 5, domain: 'A', subseconds: '0' });
    expect(creationArgs({ element_type: 'Alarm', label: 'A', triggerAt: 9, payload: 'SYS' })).toMatchObject({ startSec: 9, payload: 'SYS' });
    expect(creationArgs({ element_type: 'Frame', label: 'F', startSec: 1, endSec: 2, granularity: 'Day' })).toMatchObject({ granularity: 'Day', endSec: 2 });
  });
});

describe('camera', () => {
  const NOW = yearToSeconds(2025);
  const settle = (camera, from, ms, now = NOW) => {
    let time = from;
    for (; time < from + ms; time += 16) camera.step(time, now);
    return time;
  };

  it('follows now at the start; Home turns it off, and on again centred on now', () => {
    const camera = createCamera({ now: NOW - 1000, width: 1000 });
    expect(camera.state.follow).toBe(true);
    settle(camera, 0, 2000);
    expect(camera.state.centre).toBeCloseTo(NOW, 1);
    camera.toggleFollow(NOW);
    expect(camera.state.follow).toBe(false);
    camera.panPixels(500);
    camera.toggleFollow(NOW);
    expect(camera.state.follow).toBe(true);
    expect(camera.state.centre).toBe(NOW);
  });

  it('zooms from micro to cosmic within the limits', () => {
    const camera = createCamera({ now: NOW, width: 1000 });
    camera.zoomPreset('micro', 0, NOW);
    let time = settle(camera, 0, 2400);
    expect(scaleName(1000 * camera.state.secondsPerPixel).name).toBe('millis');
    for (let i = 0; i < 400; i++) camera.zoomBy(1.4, 500, time);
    time = settle(camera, time, 2400);
    expect(camera.state.secondsPerPixel).toBe(1e9 * YEAR);
    expect(scaleName(1000 * camera.state.secondsPerPixel).name).toBe('cosmic');
    for (let i = 0; i < 400; i++) camera.zoomBy(0.7, 500, time);
    settle(camera, time, 2400);
    expect(camera.state.secondsPerPixel).toBe(1e-5);
  });

  it('jumps to a preset: to its element when loaded, else to its fallback', () => {
    const camera = createCamera({ now: NOW, width: 1000 });
    camera.jump('pyramids', [], 0, NOW);
    settle(camera, 0, 2400);
    expect(camera.state.follow).toBe(false);
    expect(secondsToYear(camera.state.centre)).toBeCloseTo(-2550, 3);
    expect((camera.state.secondsPerPixel * 1000) / YEAR).toBeCloseTo(600, 3);
    const pyramid = { element_id: 'EVT-Pyramids', time_start: yearToSeconds(-2560), time_end: yearToSeconds(-2540) };
    camera.jump('pyramids', [pyramid], 3000, NOW);
    settle(camera, 3000, 2400);
    expect(secondsToYear(camera.state.centre)).toBeCloseTo(-2550, 3);
    expect((camera.state.secondsPerPixel * 1000) / YEAR).toBeCloseTo(600, 3);
  });

  it('a second drag cancels the first one\'s inertia', () => {
    const camera = createCamera({ now: NOW, width: 1000 });
    camera.toggleFollow(NOW);
    camera.dragStart();
    camera.dragMove(-100, 16, NOW);
    camera.dragEnd(32);
    expect(camera.state.inertia).not.toBeNull();
    camera.step(48, NOW);
    camera.dragStart();
    expect(camera.state.inertia).toBeNull();
    const centre = camera.state.centre;
    camera.step(64, NOW);
    expect(camera.state.centre).toBe(centre);
  });

  it('cannot follow now outside the time frame', () => {
    const camera = createCamera({ now: NOW, width: 1000 });
    camera.setFrame(timeFrame('1900', '2000'), NOW);
    expect(camera.state.follow).toBe(false);
    camera.toggleFollow(NOW);
    expect(camera.state.follow).toBe(false);
  });
});

describe('element forms', () => {
  it('reads local dates with their full year and times with missing parts as 0', () => {
    const year50 = new Date(localSeconds('0050-06-01', '12') * 1000);
    expect([year50.getFullYear(), year50.getMonth(), year50.getDate(), year50.getHours()]).toEqual([50, 5, 1, 12]);
    expect(localSeconds('2024-05', '00:00:00')).toBeNull();
    expect(localSeconds('2024-05-06', '')).toBe(new Date(2024, 4, 6).getTime() / 1000);
  });

  it('an event without a finish ends at its start with no duration; a frame ending early is valid with duration 0', () => {
    const event = eventRecord({ label: ' Trip ', startDate: '2024-05-06', startTime: '10:00:00', finishDate: '', finishTime: '00:00:00' });
    expect(event.valid).toBe(true);
    expect(event.record).toMatchObject({ label: 'Trip', durationSec: 0 });
    expect(event.record.finishSec).toBe(event.record.startSec);
    const frame = frameRecord({ label: 'F', startDate: '2024-05-06', startTime: '00:00:00', endDate: '2024-05-01', endTime: '23:59:59', granularity: 'Day' });
    expect(frame).toMatchObject({ valid: true, record: { durationSec: 0, granularity: 'Day' } });
    expect(momentRecord({ label: ' ', date: '2024-05-06', time: '' }).valid).toBe(false);
    expect(alarmRecord({ label: 'A', date: '', time: '' }).valid).toBe(false);
  });

  it('fills "Now" fields, 15 seconds ahead for alarms, and writes durations', () => {
    const clock = new Date(2024, 0, 2, 3, 4, 5).getTime();
    expect(nowFields(15, clock)).toEqual({ date: '2024-01-02', time: '03:04:20' });
    expect([2 * DAY + 3 * HOUR, YEAR + 12 * DAY, 65, 3 * HOUR + 5 * 60, 8].map(durationShort)).toEqual(['2d 3h', '1y 12d', '1m 5s', '3h 5m', '8s']);
  });

  it('a sidebar width stored as 900 loads as 640, text that is no number as the default', () => {
    const bounds = { min: 260, max: 640, defaultWidth: 320 };
    const storage = (value) => ({ getItem: () => value });
    expect(loadSidebarWidth(storage('900'), 'k', bounds)).toBe(640);
    expect(loadSidebarWidth(storage('wide'), 'k', bounds)).toBe(320);
    expect(loadSidebarWidth(storage(null), 'k', bounds)).toBe(320);
    expect(loadSidebarWidth(null, 'k', bounds)).toBe(320);
  });

  it('a collapsed sidebar cannot be resized; a drag stores the width it ends at, within bounds', () => {
    const classes = new Set();
    const listeners = {};
    const stored = {};
    const layout = { classList: { add: (c) => classes.add(c), remove: (c) => classes.delete(c) }, getBoundingClientRect: () => ({ left: 100 }) };
    const win = {
      getComputedStyle: () => ({ getPropertyValue: () => '' }),
      addEventListener: (name, fn) => (listeners[name] = fn),
      removeEventListener: (name) => delete listeners[name],
      localStorage: { getItem: (k) => stored[k] ?? null, setItem: (k, v) => (stored[k] = v) },
    };
    let width = 320;
    let collapsed = true;
    const resizer = createSidebarResizer({ storageKey: 'w', layout: () => layout, collapsed: () => collapsed, getWidth: () => width, setWidth: (w) => (width = w), win });
    const press = { button: 0, pointerId: 1, currentTarget: {}, preventDefault: () => {} };
    resizer.start(press);
    expect(classes.has('is-resizing')).toBe(false);
    collapsed = false;
    resizer.start(press);
    expect(classes.has('is-resizing')).toBe(true);
    listeners.pointermove({ pointerId: 1, clientX: 1000 });
    expect(width).toBe(640);
    listeners.pointermove({ pointerId: 1, clientX: 480.4 });
    listeners.pointerup({ pointerId: 1 });
    expect(classes.has('is-resizing')).toBe(false);
    expect(stored.w).toBe('380');
    expect(resizer.load()).toBe(380);
  });
});

