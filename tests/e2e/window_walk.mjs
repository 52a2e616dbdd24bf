// The smoke walk in the real window: WebKitWebDriver starts the windowed program on a virtual
// display and drives its WebKitGTK view, while the program talks HTTPS to the stand-in partner
// site. An ordinary run opens no way in for a driver, and a run asked for automation without the
// test's opt-in refuses it. With the opt-in, the demo member signs
// in, opens the dashboard and today's week, records a voice note from WebKit's mock microphone
// and saves it with a journal entry, goes through the week, the feed, messages and the students by
// the keyboard, opening every dialog a member can (axe-core checks the pages and the post
// editor), switches the theme and the language; a second start finds the saved sign-in and keeps
// both choices.
// Usage: node window_walk.mjs PATH/TO/solvenar-app PATH/TO/partner-site-standin UBSAN_SUPPRESSIONS PATH/TO/solvenar-app-host
import { spawnSync } from 'node:child_process';
import fs from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

import {
  BOOT_LIMIT,
  DEMO_LOGIN,
  DEMO_PASSWORD,
  checkList,
  commandLine,
  hostCall,
  limit,
  shutDown,
  spawnTied,
  startHost,
  startStandin,
} from './host_session.mjs';
import { freePort, installed, newSession, startDisplay, startDriver } from './webdriver.mjs';
import { WindowTour } from './window_a11y.mjs';

const [appArg, standinArg, suppressions, hostArg] = commandLine('window_walk.mjs', ['PATH/TO/solvenar-app', 'PATH/TO/partner-site-standin', 'UBSAN_SUPPRESSIONS', 'PATH/TO/solvenar-app-host']);
for (const program of ['Xvfb', 'WebKitWebDriver']) {
  if (!installed(program)) {
    // scripts/setup installs both: a machine without them cannot prove the window works.
    console.log(`FAIL ${program} is not installed, so the window cannot be started on a virtual display`);
    console.log('0 passed, 1 failed');
    process.exit(1);
  }
}

const app = path.resolve(appArg);
const REFUSED = 'solvenar-app: automation was asked for (--automation) but this run does not allow it';

// The processes below `pid`: the program the driver started and WebKit's own processes.
async function descendants(pid) {
  const tasks = await fs.readdir(`/proc/${pid}/task`).catch(() => []);
  const lists = await Promise.all(tasks.map((t) => fs.readFile(`/proc/${pid}/task/${t}/children`, 'utf8').catch(() => '')));
  const children = lists.join(' ').split(/\s+/).filter(Boolean).map(Number);
  return [...children, ...(await Promise.all(children.map(descendants))).flat()];
}

const running = (pid) => fs.readFile(`/proc/${pid}/stat`, 'utf8').then((stat) => !/^\d+ \(.*\) Z/.test(stat), () => false);

// Whether every process below the driver has ended within `limit` (WebKit's processes outlive the
// program for a moment, and still write to its folders); with `kill`, they are made to.
async function ended(driverPid, { limit = 30000, kill = false } = {}) {
  const seen = new Set();
  const deadline = Date.now() + limit;
  for (;;) {
    for (const pid of await descendants(driverPid)) seen.add(pid);
    for (const pid of seen) {
      if (!(await running(pid))) seen.delete(pid);
      else if (kill) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch {
          // it ended between the look and the kill
        }
      }
    }
    if (seen.size === 0) return true;
    if (Date.now() > deadline) return false;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Whether something accepts connections on the loopback port.
function listening(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

// Script errors of the page from now on (the walk never reloads it).
const collectErrors = () => {
  window.__walkErrors = [];
  window.addEventListener('error', (e) => window.__walkErrors.push(String(e.message)));
  window.addEventListener('unhandledrejection', (e) => window.__walkErrors.push(`unhandled: ${e.reason}`));
  return true;
};

// The sign-in form or the home page, whichever shows first after boot.
async function landing(session) {
  session.timeout = BOOT_LIMIT;
  try {
    return await session.first({
      'sign-in': '.member-login-form .member-login-actions button[type="submit"]:not([disabled])',
      home: '.shell-frame .home-page',
    });
  } finally {
    session.timeout = limit(30000);
  }
}

const { check, counts } = checkList();
const started = Date.now();
const site = await startStandin(standinArg, 'solvenar-window-e2e-', ['--inline-pictures']);
const display = startDisplay();
const drivers = [];
let session = null;
try {
  const env = {
    ...process.env,
    DISPLAY: await display.display,
    HOME: site.work,
    XDG_DATA_HOME: path.join(site.work, 'xdg'),
    XDG_CACHE_HOME: path.join(site.work, 'cache'),
    XDG_CONFIG_HOME: path.join(site.work, 'config'),
    NO_AT_BRIDGE: '1',
    ASAN_OPTIONS: 'detect_leaks=0',
    UBSAN_OPTIONS: `print_stacktrace=1:suppressions=${path.resolve(suppressions)}`,
  };
  delete env.SOLVENAR_ALLOW_AUTOMATION;
  delete env.WEBKIT_INSPECTOR_SERVER;
  delete env.WEBKIT_INSPECTOR_HTTP_SERVER;

  // An ordinary run opens no way in for a driver, even where WebKit's variables ask for one.
  // It runs in a folder of its own, so the walk below still starts with nothing saved.
  const [inspectorPort, inspectorHttpPort] = [await freePort(), await freePort()];
  const alone = path.join(site.work, 'ordinary-run');
  await fs.mkdir(alone);
  const plain = spawnTied(app, [], {
    cwd: alone,
    env: {
      ...env,
      HOME: alone,
      XDG_DATA_HOME: path.join(alone, 'xdg'),
      XDG_CACHE_HOME: path.join(alone, 'cache'),
      XDG_CONFIG_HOME: path.join(alone, 'config'),
      WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
      WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${inspectorHttpPort}`,
    },
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const plainEnded = new Promise((resolve) => plain.on('exit', resolve));
  const booted = await new Promise((resolve) => {
    let text = '';
    const timer = setTimeout(() => resolve(false), BOOT_LIMIT);
    plain.stdout.on('data', (chunk) => {
      text += chunk;
      if (/^Boot config loaded/m.test(text)) {
        clearTimeout(timer);
        resolve(true);
      }
    });
    plain.on('exit', () => resolve(false));
  });
  check('an ordinary run opens its page and boots', booted);
  const open = await Promise.all([inspectorPort, inspectorHttpPort].map(listening));
  check('an ordinary run opens no remote inspector for a driver', open.every((o) => !o), JSON.stringify(open));
  plain.kill('SIGTERM');
  await plainEnded;

  // Asked for automation without the test's opt-in, the program refuses and says why.
  const refused = spawnSync(app, ['--automation'], { cwd: site.work, env, encoding: 'utf8', timeout: 60000 });
  check('without the opt-in a run asked for automation refuses it', refused.status === 2 && refused.stderr.includes(REFUSED),
        `${refused.status} ${refused.stderr?.slice(-300)}`);

  const driver = await startDriver({ cwd: site.work, env: { ...env, SOLVENAR_ALLOW_AUTOMATION: '1' } });
  drivers.push(driver);

  // The one-time local seed is the same work in the headless host and the window, and takes long
  // on a slow machine while the page gives the reader session 12 s: the headless host seeds the
  // store once, so the window's first start only opens its session.
  {
    const host = startHost(hostArg, site.work);
    const address = await host.address;
    const seeded = await hostCall(address, 'bootstrap_acim_user');
    check('the headless host seeds the store the window then uses', seeded.ok === true, JSON.stringify(seeded).slice(0, 300));
    await shutDown(host, address);
  }

  // First start: nothing saved, so the sign-in page.
  session = await newSession(driver, app, ['--automation']);
  await session.execute(collectErrors);
  check('a first start shows the sign-in page', (await landing(session)) === 'sign-in');
  await session.type('#member-login-login', DEMO_LOGIN);
  await session.type('#member-login-password', DEMO_PASSWORD);
  await session.click('.member-login-actions button[type="submit"]');
  await session.element('.shell-frame .home-page');
  const logins = await site.requests('orlendel-member');
  check('the demo member signs in through the partner site', logins.length >= 1 && logins.at(-1).status === 200,
        JSON.stringify(logins));
  const tour = new WindowTour(session);
  await tour.home(check);

  await session.click('.gateway-button[aria-label="Seralune"]');
  const dashboard = await session.first({ cards: '.journey-dashboard-grid', error: '.journey-dashboard-state .error-notice' });
  check('the home card opens the dashboard with its cards', dashboard === 'cards');

  await session.click('.journey-dashboard-today-action');
  await session.element('.journey-week:not([hidden]) .lesson-reader');
  check('today\'s lesson opens on the week page', (await session.text('.journey-lesson-mark')).startsWith('Lesson'));

  // Without a graphics device the window draws without the compositor, so no backdrop blur is
  // drawn: the page is marked, and the syllabus drawer over the week is opaque.
  const composited = await fs.readdir('/dev/dri').then((nodes) => nodes.some((n) => n.startsWith('renderD') || n.startsWith('card')), () => false);
  await session.execute(() => document.querySelectorAll('.journey-community-nav-button')[1].click());
  await session.element('.journey-week-drawer');
  const drawer = await session.execute(() => ({
    mark: document.documentElement.getAttribute('data-compositor'),
    background: getComputedStyle(document.querySelector('.journey-week-drawer')).backgroundColor,
  }));
  const opaque = !/\/\s*0?\.\d+\s*\)$|^rgba\(.*,\s*0?\.\d+\)$/.test(drawer.background);
  check('the syllabus drawer is opaque where no blur is drawn', composited ? drawer.mark === null : drawer.mark === 'off' && opaque,
        JSON.stringify(drawer));
  await session.click('.journey-week-drawer-close');

  // The voice note, from WebKit's mock microphone.
  const recordable = await session.execute(() => !document.querySelector('.journal-voice-button')?.disabled);
  check('the week page offers voice recording in the window', recordable);
  const reflection = `Walked through the lesson in the window at ${new Date().toISOString()}`;
  await session.type('#journal-composer-body', reflection);
  await session.click('.journal-voice-button');
  await session.element('.recording-pulse');
  // A clip of a second and a half: the recorder hands its data over in one-second slices.
  const since = Date.now();
  await session.until('a second and a half of recording', (t) => Date.now() >= t + 1500, since);
  await session.click('.journal-voice-button');
  const status = await session.until('the voice note status', () => {
    const text = document.querySelector('.journal-voice-status')?.textContent;
    return text && text !== 'Recording voice note...' ? text : null;
  });
  check('the recording ends with a voice note ready to save', status === 'Voice note ready to save.', status);
  await session.click('.journal-feeling[data-feeling="grateful"]');
  await session.click('.journal-save-button');
  await session.until('the saved entry', (text) => [...document.querySelectorAll('.journal-entry-body')]
    .some((p) => p.textContent === text), reflection);
  const saves = await site.requests('orlendel-journal-save');
  check('the entry with its voice note is saved on the partner site', saves.length >= 1 && saves.at(-1).status === 200,
        JSON.stringify(saves));
  // The window plays what it recorded: the saved note's player reads its length.
  const player = await session.until('the voice note player', () => {
    const audio = document.querySelector('.journey-journal-entry-card audio');
    if (!audio) return null;
    if (audio.error) return `error ${audio.error.code}`;
    return audio.readyState >= 1 ? `ready ${audio.duration > 0}` : null;
  });
  check('the saved voice note loads in the window\'s player', player === 'ready true', player);
  const keysStarted = Date.now();
  await tour.week(reflection);
  await tour.community();
  const keysTook = Date.now() - keysStarted;

  // Theme and language, kept by the page in the window's own storage.
  await session.click('.shell-menu-trigger');
  await session.click('.shell-floating-navigation button[aria-label="Settings"]');
  await session.element('.settings-page');
  await tour.axe('settings');
  await session.click('#orl-theme-select option[value="dark"]');
  const theme = await session.until('the dark theme', () => document.documentElement.getAttribute('data-theme-id') === 'dark'
    && localStorage.getItem('theme'));
  check('choosing Cosmos switches the theme and keeps it', theme === 'dark', theme);
  await session.click('#orl-language-select option[value="french"]');
  const title = await session.until('the French settings title', () => {
    const text = document.querySelector('.settings-header h1')?.textContent;
    return text === 'Réglages' && text;
  });
  check('choosing Français changes the texts at once', title === 'Réglages');
  const lang = await session.execute(() => document.documentElement.lang);
  check('the document\'s language follows to French', lang === 'fr', lang);
  tour.report(check);
  console.log(`the keyboard and accessibility tour took ${Math.round(keysTook / 100) / 10} s`);

  const errors = await session.execute(() => window.__walkErrors);
  check('the page raised no script error', Array.isArray(errors) && errors.length === 0, JSON.stringify(errors));

  await session.close();
  session = null;
  check('ending the session closes the window and ends the program', await ended(driver.pid));

  // Second start: the saved sign-in, the theme and the language are found again.
  const before = (await site.requests('orlendel-member')).length;
  session = await newSession(driver, app, ['--automation']);
  check('a second start skips the sign-in page', (await landing(session)) === 'home');
  const again = await site.requests('orlendel-member');
  check('the saved sign-in asked the partner site again', again.length > before && again.at(-1).status === 200,
        JSON.stringify(again));
  const kept = await session.until('the home title', () => {
    const text = document.querySelector('#home-title')?.textContent;
    return text && { title: text, theme: document.documentElement.getAttribute('data-theme-id'), lang: document.documentElement.lang };
  });
  check('the language and the theme are kept across the restart, the document\'s language with them',
        kept.title === 'Bienvenue dans Solvenar App' && kept.theme === 'dark' && kept.lang === 'fr', JSON.stringify(kept));
  await session.close();
  session = null;
  check('the second program ends with its session', await ended(driver.pid));
  const sanitizer = driver.errors.text.match(/^.*(runtime error|ERROR: AddressSanitizer).*$/m);
  check('the driven programs reported no sanitizer error', !sanitizer, sanitizer?.[0]);
  const consoleErrors = driver.errors.text.split('\n').filter((line) => / CONSOLE (\w+ )?ERROR /.test(line));
  check('the page wrote no console error in either run', consoleErrors.length === 0, consoleErrors.join('\n'));
} catch (err) {
  counts.failed += 1;
  console.log(`FAIL ${err?.stack ?? err}`);
  const shot = path.join(os.tmpdir(), `solvenar-window-walk-${process.pid}.png`);
  await display.picture(shot).then(() => console.log(`the screen at the failure: ${shot}`),
                                   (why) => console.log(`no picture of the screen: ${why.message}`));
  if (session) {
    // The program's own log says whether a late step was late in the back end (its timing lines)
    // or on the way to the page.
    const log = await session.execute(() => window.__solvenar.invoke('get_system_logs_public'))
      .catch((why) => [{ message: `no log: ${why.message}` }]);
    const lines = Array.isArray(log) ? log.slice(-40).map((e) => `${e.timestamp ?? ''} ${e.level ?? ''} ${e.message}`) : [JSON.stringify(log)];
    console.log(`the program's log, last lines:\n${lines.join('\n')}`);
    await session.close().catch(() => {});
  }
  for (const driver of drivers) console.log(`driver and program output:\n${driver.errors.text.slice(-2000)}`);
} finally {
  for (const driver of drivers) {
    await ended(driver.pid, { limit: 10000, kill: true });
    await driver.close();
  }
  await display.close();
  await site.close();
}
console.log(`${counts.passed} passed, ${counts.failed} failed in ${Math.round((Date.now() - started) / 1000)} s`);
process.exit(counts.failed === 0 && counts.passed > 0 ? 0 : 1);
