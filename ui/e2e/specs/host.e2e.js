import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { test, assert, assertEqual } from '../harness.js';
import { startMockHost } from '../mockHost.js';
import { BACKEND_STEPS } from '../mockBridge.js';

const dist = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'dist');

test('opened by the headless host with ?ipc=, the page boots over /ipc and the event stream', async ({ page }) => {
  let release;
  const held = new Promise((resolve) => (release = resolve));
  const host = await startMockHost(dist, {
    start_boot_sequence: async (args, emit) => {
      for (const id of BACKEND_STEPS.slice(0, 3)) {
        emit('engine_init_step', { step_id: id, status: 'started' });
        emit('engine_init_step', { step_id: id, status: 'completed' });
      }
      emit('engine_init_element', { label: 'Workbook lesson 1' });
      await held;
      return { ok: true, value: null };
    },
    bootstrap_acim_user: async () => ({ ok: true, value: 'reader-token' }),
    authenticate_saved_wordpress_member: async () => ({ ok: true, value: null }),
    frontend_log: async () => ({ ok: true, value: null }),
  });
  try {
    await page.goto(host.url);
    await page.waitForFunction(() => document.querySelector('.boot-activity')?.textContent === 'Workbook lesson 1');
    assertEqual(await page.locator('.boot-progress-fill').getAttribute('style'), 'width: 43%;', 'progress after three steps');
    release();
    await page.waitForSelector('.member-login-screen');
    const boot = host.calls.find((c) => c.cmd === 'start_boot_sequence');
    assert(boot.streamsOpen > 0, 'the event stream was open before the boot started');
    const saved = host.calls.find((c) => c.cmd === 'authenticate_saved_wordpress_member');
    assertEqual(saved.args.sessionToken, 'reader-token', 'session token');
    assertEqual(await page.evaluate(() => history.state?.solvenarAppBackGuard), true, 'back guard inside the host');
  } finally {
    release();
    await host.close();
  }
});

test('the host token leaves the page address at start, and a reload still reaches the host', async ({ page }) => {
  const host = await startMockHost(dist, {
    start_boot_sequence: async () => ({ ok: true, value: null }),
    bootstrap_acim_user: async () => ({ ok: true, value: 'reader-token' }),
    authenticate_saved_wordpress_member: async () => ({ ok: true, value: null }),
    frontend_log: async () => ({ ok: true, value: null }),
  });
  try {
    await page.goto(host.url);
    await page.waitForSelector('.member-login-screen');
    const origin = new URL(host.url).origin;
    assertEqual(page.url(), `${origin}/`, 'the address after start');
    assertEqual(await page.evaluate(() => sessionStorage.getItem('solvenar.hostToken')), 'host-token-1', 'kept for reloads');
    await page.reload();
    await page.waitForSelector('.member-login-screen');
    assertEqual(page.url(), `${origin}/`, 'the address after a reload');
    assertEqual(host.calls.filter((c) => c.cmd === 'bootstrap_acim_user').length, 2, 'both starts reached the host');
  } finally {
    await host.close();
  }
});

test('boot listeners slower than 800 ms do not hold the boot, and their late events still move the steps', async ({ page }) => {
  let release;
  const held = new Promise((resolve) => (release = resolve));
  // The stream opens only once the boot was asked for, however late a busy machine asks: a page
  // that waited for it would never ask.
  let bootAsked;
  const asked = new Promise((resolve) => (bootAsked = resolve));
  let host;
  host = await startMockHost(
    dist,
    {
      start_boot_sequence: async (args, emit) => {
        bootAsked();
        while (host.streamCount() === 0) await new Promise((resolve) => setTimeout(resolve, 20));
        emit('engine_init_step', { step_id: 'core', status: 'started' });
        emit('engine_init_step', { step_id: 'core', status: 'completed' });
        emit('engine_init_step', { step_id: 'dimensions', status: 'started' });
        await held;
        return { ok: true, value: null };
      },
      frontend_log: async () => ({ ok: true, value: null }),
    },
    { streamDelayMs: 1200, streamHeldUntil: asked },
  );
  try {
    await page.goto(host.url);
    await page.waitForFunction(() => document.querySelector('.boot-step')?.textContent === 'Opening the learning paths');
    const boot = host.calls.find((c) => c.cmd === 'start_boot_sequence');
    assertEqual(boot.streamsOpen, 0, 'streams open when the boot started');
  } finally {
    release();
    await host.close();
  }
});

test('in a plain browser without a back end no guard entry is pushed and boot failure is reported', async ({ page, baseUrl }) => {
  await page.goto(baseUrl);
  await page.waitForSelector('.member-login-note');
  assertEqual(await page.evaluate(() => history.state), null, 'history state');
});

test('the context menu opens only on editable elements', async ({ page, baseUrl }) => {
  await page.goto(baseUrl);
  await page.waitForSelector('.boot-screen, .member-login-screen');
  const prevented = await page.evaluate(() => {
    const input = document.createElement('input');
    const editable = document.createElement('div');
    editable.contentEditable = 'true';
    const inner = document.createElement('span');
    editable.appendChild(inner);
    const locked = document.createElement('div');
    locked.setAttribute('contenteditable', 'false');
    document.body.append(input, editable, locked);
    const fire = (el) => !el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, composed: true }));
    return { body: fire(document.body), input: fire(input), inner: fire(inner), locked: fire(locked) };
  });
  assertEqual(JSON.stringify(prevented), JSON.stringify({ body: true, input: false, inner: false, locked: true }), 'prevented');
});

// Scripts that must exist as their own files, loaded on first use: the timeline, the physics
// library of the list's row motion, the programme's community pages, the study area's pages and the
// browser tests' component harness.
const ON_DEMAND_SCRIPTS = ['TimelineView', 'matter', 'kitHarness', 'studyPages', 'communityPages'];

test('the build holds one page, one main script, one style sheet, the 21 images and scripts loaded on first use', async () => {
  const files = await fs.readdir(path.join(dist, 'assets'));
  const byKind = (re) => files.filter((f) => re.test(f));
  const main = byKind(/^index-[\w-]{8}\.js$/);
  assertEqual(main.length, 1, 'main scripts');
  assertEqual(byKind(/^index-[\w-]{8}\.css$/).length, 1, 'style sheets');
  assertEqual(byKind(/\.(png|webp|jpg)$/).length, 21, 'images');
  assertEqual(files.length - byKind(/\.js$/).length, 22, 'files under assets besides scripts');
  const names = byKind(/\.js$/).map((f) => f.replace(/-[\w-]{8}\.js$/, ''));
  for (const name of ON_DEMAND_SCRIPTS) assert(names.includes(name), `${name} has a script of its own`);
  // Every other script is reached only through a dynamic import of the main script.
  const code = await fs.readFile(path.join(dist, 'assets', main[0]), 'utf8');
  assert(!/(?:^|[;\s])import\s*[{\w*][^;]*?from\s*["']\.\//.test(code) && !/^import\s*["']/m.test(code), 'the main script imports no other script statically');
  const html0 = await fs.readFile(path.join(dist, 'index.html'), 'utf8');
  assertEqual((html0.match(/<script/g) ?? []).length, 1, 'one script in the page');
  const html = await fs.readFile(path.join(dist, 'index.html'), 'utf8');
  assert(!/https?:\/\//.test(html.replace('http://www.w3.org', '')), 'no outside addresses in the page');
  const css = await fs.readFile(path.join(dist, 'assets', byKind(/\.css$/)[0]), 'utf8');
  assert(css.includes('font-family:Indie Flower') || css.includes('font-family:"Indie Flower"'), 'the letter font is bundled');
  assert(!/url\(https?:/.test(css), 'the style sheet loads nothing from outside');
});
