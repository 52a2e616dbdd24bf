// The member's wait for the programme's pages with the partner site far away: headless Chromium
// drives the page the headless host serves, the host talks to the stand-in partner site through a
// loopback proxy that delays every piece of the program's data R ms and a new connection R more
// (with its ClientHello's own delay: TCP and TLS set-up on a real network), and the page itself
// measures, for the dashboard, today's lesson, the feed, the students, the messages and the
// resources, the time from the click on the page's entry in the navigation to the first frame that
// shows its content. The member reads each page for a pause before the next click and opens the
// navigation `--menu` ms before it.
//
// Per page and measure it reports the median of the rounds: `total` (click to content), `local`
// (the part of it with no command of the page on its way: the page's own work, an answer that has
// arrived while the page is still drawing included), `wait` (the rest: the commands, the host and
// the site) and `new` (the connections to the site opened from the click to the content; `ahead`
// in the JSON: those opened while the navigation was open). With R = 0 among the delays it also
// reports what each distance adds to a page's wait, against the round trips a page must make.
// With `--site h2` the stand-in is reached through an HTTP/2 front (h2_front.mjs), as a site whose
// parallel requests share one connection.
//
// Usage (after scripts/build demo):
//   node bench/pages/pages_bench.mjs build/demo/products/solvenar_app/solvenar-app-host \
//        build/demo/tests/partner_site/partner-site-standin ui \
//        [--delays 0,150,300] [--pauses 1500,10000] [--rounds 5] [--menu 800] [--site h1,h2] [--json FILE]
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { startH2Front } from './h2_front.mjs';
import { startPartnerProxy } from '../../tests/e2e/partner_proxy.mjs';
import {
  launchBrowser,
  signedIn,
  startHost,
  startStandin,
  stopHost,
} from '../../tests/e2e/host_session.mjs';

const positional = process.argv.slice(2).filter((arg, i, all) => !arg.startsWith('--') && !all[i - 1]?.startsWith('--'));
const option = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 && process.argv[at + 1] ? process.argv[at + 1] : fallback;
};
if (positional.length < 3) {
  console.error('usage: node pages_bench.mjs HOST STANDIN UI_DIR [--delays 0,150,300] [--pauses 1500,10000] [--rounds 5] [--menu 800] [--site h1,h2] [--json FILE]');
  process.exit(2);
}
const [hostBinary, standinBinary, uiDir] = positional;
const numbers = (text) => text.split(',').map(Number);
const DELAYS = numbers(option('delays', '0,150,300'));
const PAUSES = numbers(option('pauses', '1500,10000'));
const ROUNDS = Number(option('rounds', '5'));
const MENU_MS = Number(option('menu', '800'));
const SITES = option('site', 'h1').split(',');
const JSON_FILE = option('json', '');

// The pages in the order of a round, each with its entry in the programme's menu and what shows
// that its content is there: for a list, its first row, as a grid row or as the row's own element,
// so that a build whose lists draw no grid rows is measured alike.
const listRow = (list, row) => `${list} [role="row"], ${list} ${row}`;
const PAGES = [
  { name: 'dashboard', entry: 'Dashboard', ready: '.journey-dashboard-grid' },
  { name: 'today', entry: 'Today', ready: '.journey-week:not([hidden]) .lesson-reader' },
  { name: 'feed', entry: 'Feed', ready: listRow('.journey-feed-page .journey-community-list-card', '.journey-feed-row') },
  { name: 'students', entry: 'Students', ready: listRow('.journey-members-page .journey-community-list-card', '.journey-member-row') },
  { name: 'messages', entry: 'Messages', ready: listRow('.journey-messages-page .conversations-card', '.journey-thread-row') },
  { name: 'resources', entry: 'Resources', ready: listRow('.journey-resources-page .journey-community-list-card', '.journey-resource-open') },
];

// In the page: the time of every click, and each command the page sends with the times it left,
// its answer's head arrived and its body was read.
const PROBE = `
  window.__bench = { click: 0, calls: [] };
  document.addEventListener('click', (event) => { window.__bench.click = event.timeStamp; }, true);
  const fetchOfPage = window.fetch;
  window.fetch = async function (input, init) {
    const url = typeof input === 'string' ? input : input.url;
    if (!String(url).includes('/ipc')) return fetchOfPage.call(this, input, init);
    let cmd = '';
    try { cmd = JSON.parse(init.body).cmd; } catch {}
    const call = { cmd, start: performance.now() };
    window.__bench.calls.push(call);
    const response = await fetchOfPage.call(this, input, init);
    call.head = performance.now();
    const read = response.json.bind(response);
    response.json = async () => {
      try { return await read(); } finally { call.end = performance.now(); }
    };
    return response;
  };`;

// Resolves in the page with the time of the first frame that shows `selector`.
function contentShown(selector) {
  return new Promise((resolve) => {
    const check = () => {
      if (!document.querySelector(selector)) return;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0));
    };
    const observer = new MutationObserver(check);
    observer.observe(document, { childList: true, subtree: true, attributes: true });
  });
}

const median = (values) => {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  if (!sorted.length) return NaN;
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// The time within [from, to] covered by at least one of the intervals.
function covered(intervals, from, to) {
  const spans = intervals.map(([a, b]) => [Math.max(a, from), Math.min(b, to)]).filter(([a, b]) => b > a).sort((x, y) => x[0] - y[0]);
  let total = 0;
  let end = -Infinity;
  for (const [a, b] of spans) {
    if (b <= end) continue;
    total += b - Math.max(a, end);
    end = b;
  }
  return total;
}

// The time the browser's network stack had a command's whole answer, from its resource timing:
// the page's fetches start in the order of its calls, so the calls, in order, take the entries in
// the order they started. An answer that has arrived while the page is still drawing waits for
// the page, and that wait is the page's own work, not the command's.
function withArrivals(calls, entries) {
  const started = [...entries].sort((a, b) => a.startTime - b.startTime);
  let next = 0;
  return [...calls].sort((a, b) => a.start - b.start).map((call) => {
    while (next < started.length && started[next].startTime < call.start - 1) next += 1;
    // A call still on its way has no entry yet: the next one, well after it, is a later call's.
    if (next >= started.length || started[next].startTime > call.start + 5) return call;
    const entry = started[next++];
    return entry.responseEnd > 0 ? { ...call, arrived: entry.responseEnd } : call;
  });
}

function measure(click, shown, calls) {
  const own = calls.filter((c) => c.start >= click && c.start <= shown && c.cmd.startsWith('load_seralune'));
  const spans = own.map((c) => [c.start, c.arrived ?? c.end ?? c.head ?? shown]);
  const wait = covered(spans, click, shown);
  const overview = own.find((c) => c.cmd === 'load_seralune');
  return {
    total: shown - click,
    local: shown - click - wait,
    wait,
    before: own.length ? Math.min(...own.map((c) => c.start)) - click : NaN,
    overview: overview ? (overview.arrived ?? overview.end ?? overview.head) - overview.start : NaN,
    calls: own.map((c) => ({ cmd: c.cmd, start: c.start - click, head: c.head - click, arrived: c.arrived - click, end: c.end - click })),
  };
}

// The host's timing lines, read from its event stream.
function followTimingLines(address) {
  const lines = [];
  const stop = new AbortController();
  (async () => {
    const response = await fetch(`${address.base}/events?ipc=${address.token}`, { signal: stop.signal });
    const decoder = new TextDecoder();
    let text = '';
    for await (const chunk of response.body) {
      text += decoder.decode(chunk, { stream: true });
      let end;
      while ((end = text.indexOf('\n\n')) >= 0) {
        const block = text.slice(0, end);
        text = text.slice(end + 2);
        try {
          const message = JSON.parse(block.replace(/^data: /, ''));
          if (message.event === 'system_log') lines.push(String(message.payload?.message ?? ''));
        } catch {}
      }
    }
  })().catch(() => {});
  return { lines, stop: () => stop.abort() };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const NAVIGATION = '.shell-floating-navigation';

async function openProgrammeMenu(page) {
  await page.waitForSelector(`${NAVIGATION}[inert]`, { state: 'detached' });
  if (!(await page.locator(NAVIGATION).count())) await page.click('.shell-menu-trigger');
  await page.waitForSelector(`${NAVIGATION}:not([inert])`);
  if (!(await page.locator('#shell-seralune-menu').count())) await page.click('.shell-navigation-journey-toggle');
  await page.waitForSelector('#shell-seralune-menu:not([inert]) .shell-journey-menu-item');
}

// Opens `entry` as a member does: the navigation `MENU_MS` before the click. Answers the measure
// and how many connections to the site were opened while the navigation was open (`ahead`) and
// from the click to the content (`connections`).
async function visit(page, proxy, entry) {
  const opened = Date.now();
  const atOpening = proxy.counts.connections;
  await openProgrammeMenu(page);
  await sleep(Math.max(0, MENU_MS - (Date.now() - opened)));
  await page.evaluate(() => { window.__bench.calls = []; performance.clearResourceTimings(); });
  const shown = page.evaluate(contentShown, entry.ready);
  const atClick = proxy.counts.connections;
  await page.locator('#shell-seralune-menu:not([inert]) .shell-journey-menu-item').filter({ hasText: entry.entry }).click();
  const at = await shown;
  const atContent = proxy.counts.connections;
  const { click, calls, entries } = await page.evaluate(() => ({
    ...window.__bench,
    entries: performance.getEntriesByType('resource').filter((e) => e.name.includes('/ipc'))
      .map((e) => ({ startTime: e.startTime, responseEnd: e.responseEnd })),
  }));
  await page.waitForSelector(NAVIGATION, { state: 'detached' });
  return { ...measure(click, at, withArrivals(calls, entries)), ahead: atClick - atOpening, connections: atContent - atClick };
}

// The site, the host and a signed-in page. For h2 the proxy stands before an HTTP/2 front.
async function startSession(kind) {
  let site;
  let front = null;
  let proxy;
  if (kind === 'h2') {
    site = await startStandin(standinBinary, 'solvenar-pages-bench-');
    const ini = path.join(site.work, 'app.ini');
    const text = await fs.readFile(ini, 'utf8');
    front = await startH2Front(text.match(/^Site Address = (.*)$/m)[1], text.match(/^CA File = (.*)$/m)[1], site.work);
    proxy = await startPartnerProxy(front.port, {});
    await fs.writeFile(ini, text.replace(/^Site Address = .*$/m, `Site Address = ${proxy.url}`)
                              .replace(/^CA File = .*$/m, `CA File = ${front.caFile}`));
  } else {
    site = await startStandin(standinBinary, 'solvenar-pages-bench-', [], { proxy: {} });
    proxy = site.proxy;
  }
  const browser = await launchBrowser(uiDir);
  const host = startHost(hostBinary, site.work);
  const address = await host.address;
  const timing = followTimingLines(address);
  const page = await browser.browser.newPage();
  await page.addInitScript({ content: PROBE });
  await page.goto(`${address.base}/?ipc=${address.token}`);
  await signedIn(page);
  return {
    page, proxy, front, timing,
    async close() {
      timing.stop();
      await stopHost(page, host, address).catch(() => {});
      if (host.child.exitCode === null) host.child.kill('SIGKILL');
      await browser.close();
      if (front) {
        await proxy.close();
        await front.close();
      }
      await site.close();
    },
  };
}

const load = () => os.loadavg().map((v) => v.toFixed(1)).join(' ');
const results = [];
// The measured visits of one page at one delay and pause on one site.
const cell = (site, delay, pause, name) => results.filter((r) => r.site === site && r.delay === delay && r.pause === pause && r.page === name);
const fmt = (v) => (Number.isFinite(v) ? String(Math.round(v)).padStart(5) : '    -');

for (const kind of SITES) {
  const session = await startSession(kind);
  const loadBefore = load();
  try {
    for (const delay of DELAYS) {
      // A new connection costs two round trips before its first request: TCP's, held here, and
      // TLS's, which is its ClientHello's own delay, as for any other data.
      session.proxy.set({ requestDelayMs: delay, connectDelayMs: delay });
      for (const pause of PAUSES) {
        // One round unmeasured, so that the first page finds what a member coming from the others would.
        for (let round = -1; round < ROUNDS; round++) {
          for (const entry of PAGES) {
            const measured = await visit(session.page, session.proxy, entry);
            if (round >= 0) results.push({ site: kind, delay, pause, page: entry.name, round, ...measured });
            await sleep(Math.max(0, pause - MENU_MS));
          }
        }
        process.stderr.write(`${kind} R=${delay} pause=${pause} done (load ${load()})\n`);
      }
    }
  } finally {
    // The host's timing lines by the command's label ("<label> completed in <ms> ms").
    const byLabel = new Map();
    for (const line of session.timing.lines) {
      const m = line.match(/^(.*) completed in ([\d.]+)\s*ms/);
      if (m) byLabel.set(m[1], [...(byLabel.get(m[1]) ?? []), Number(m[2])]);
    }
    const seralune = byLabel.get('Load Seralune cohorts') ?? [];
    console.log(`load_seralune: host's own line median ${median(seralune).toFixed(1)} ms (${seralune.length}); in the page median ` +
                `${median(results.filter((r) => r.site === kind).map((r) => r.overview)).toFixed(1)} ms`);
    console.log(`the host's own lines, median ms: ${[...byLabel].map(([label, v]) => `${label} ${median(v).toFixed(1)} (${v.length})`).join('; ')}`);
    if (session.front) console.log(`HTTP/2 front: ${session.front.counts.sessions} HTTP/2 connections, ${session.front.counts.streams} streams, ${session.front.counts.requests} HTTP/1.1 requests`);
    console.log(`proxy: ${session.proxy.counts.connections} connections`);
    await session.close();
  }
  for (const pause of PAUSES) {
    console.log(`\npause ${pause / 1000} s: median total / local / wait (ms), new connections`);
    console.log(`${'page'.padEnd(10)}${DELAYS.map((d) => `  R=${String(d).padEnd(23)}`).join('')}`);
    for (const entry of PAGES) {
      const cells = DELAYS.map((delay) => {
        const rows = cell(kind, delay, pause, entry.name);
        return `${fmt(median(rows.map((r) => r.total)))} /${fmt(median(rows.map((r) => r.local)))} /${fmt(median(rows.map((r) => r.wait)))} ${median(rows.map((r) => r.connections)).toFixed(1).padStart(3)}`;
      });
      console.log(`${entry.name.padEnd(10)}${cells.map((c) => `  ${c}`).join('')}`);
    }
  }
}
// What the distance adds to each page's wait: its median wait at R less its median wait with the
// site at hand (R = 0: the program's and the site's own time for the page's commands), against one
// round trip after a pause the site keeps its connections through (its Keep-Alive timeout), and
// against one connection's set-up (two round trips) and the round trip after a longer one. The
// page's own work, which a longer wait can make longer (a loading card drawn and replaced), is the
// `local` column, at most 150 ms by the goal.
const SITE_KEEPS_MS = 5000;
if (DELAYS.includes(0) && DELAYS.some((d) => d > 0)) {
  for (const site of SITES) {
    for (const pause of PAUSES) {
      console.log(`\nsite ${site}, pause ${pause / 1000} s: wait added by the distance (ms) / allowed, + within it`);
      for (const entry of PAGES) {
        const base = median(cell(site, 0, pause, entry.name).map((r) => r.wait));
        const marks = DELAYS.filter((d) => d > 0).map((delay) => {
          const added = median(cell(site, delay, pause, entry.name).map((r) => r.wait)) - base;
          const allowed = delay * (pause < SITE_KEEPS_MS ? 1 : 3);
          const mark = added <= allowed ? '+' : `-${Math.round(added - allowed)}`;
          return `R=${delay}: ${fmt(added)} /${fmt(allowed)} ${mark.padEnd(5)}`;
        });
        console.log(`${entry.name.padEnd(10)}${marks.map((m) => `  ${m}`).join('')}`);
      }
    }
  }
}
if (JSON_FILE) await fs.writeFile(JSON_FILE, JSON.stringify(results, null, 1));
process.exit(0);
