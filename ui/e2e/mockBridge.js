// A scripted stand-in for the window shell's injected bridge (window.__solvenar), installed
// before the page's script runs. Each command has a list of replies used in turn (the last one
// repeats): {value}, {error}, {delayMs}, {events: [[name, payload], ...]} sent before it answers,
// or {hang: true} (never answers).
function installMockBridge(config) {
  const calls = [];
  const used = {};
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const bridge = {
    onEvent: null,
    async invoke(cmd, args) {
      calls.push({ cmd, args });
      const list = config.replies[cmd];
      if (!list) throw `Command ${cmd} not allowed by ACL`;
      const index = Math.min(used[cmd] ?? 0, list.length - 1);
      used[cmd] = (used[cmd] ?? 0) + 1;
      const reply = list[index];
      for (const [name, payload, gap] of reply.events ?? []) {
        if (gap) await sleep(gap);
        bridge.onEvent?.(name, payload);
      }
      if (reply.hang) return new Promise(() => {});
      if (reply.delayMs) await sleep(reply.delayMs);
      if ('error' in reply) throw reply.error;
      return reply.value ?? null;
    },
  };
  window.__mockCalls = calls;
  window.__mockEmit = (name, payload) => bridge.onEvent?.(name, payload);
  window.__solvenar = bridge;
}

export const BACKEND_STEPS = ['core', 'dimensions', 'affinity_matrix', 'elements', 'interactive_intelligence', 'ui'];

export function stepEvents(ids = BACKEND_STEPS) {
  return ids.flatMap((id) => [
    ['engine_init_step', { step_id: id, status: 'started' }],
    ['engine_init_step', { step_id: id, status: 'completed' }],
  ]);
}

export const MEMBER = {
  login: 'ada@example.org',
  access: {
    authenticated: true,
    isAdmin: false,
    source: 'orl-app-member-endpoint',
    user: { id: 7, displayName: '<b>Ada</b> <img src=x onerror=alert(1)>', email: 'ada@example.org', roles: [] },
  },
};

export function scenario(overrides = {}) {
  return {
    replies: {
      start_boot_sequence: [{ events: stepEvents(), value: null }],
      bootstrap_acim_user: [{ value: 'token-1' }],
      authenticate_saved_wordpress_member: [{ value: null }],
      clear_wordpress_member_credentials: [{ value: null }],
      frontend_log: [{ value: null }],
      ...overrides,
    },
  };
}

export async function openWithMock(page, baseUrl, config) {
  await page.addInitScript({ content: `(${installMockBridge.toString()})(${JSON.stringify(config)});` });
  await page.goto(baseUrl);
}

export async function openSignedIn(page, baseUrl, overrides = {}) {
  await openWithMock(page, baseUrl, scenario({ authenticate_saved_wordpress_member: [{ value: MEMBER }], ...overrides }));
  await page.waitForSelector('.shell-frame');
}

export async function openNavigation(page) {
  await page.click('.shell-menu-trigger');
  await page.waitForSelector('.shell-floating-navigation');
}
