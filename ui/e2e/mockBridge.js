// A scripted stand-in for the window shell's injected bridge (window.__solvenar), installed
// before the page's script runs. Each command has a list of replies used in turn (the last one
// repeats): {value}, {error}, {delayMs}, {events: [[name, payload], ...]} sent before it answers,
// or {hang: true} (never answers), or {heldUntil: NAME} (answers once the test calls
// window.__mockRelease(NAME)). Each logged call is marked `answered` once its reply is sent.
//
// Like the back end, it logs every answered call, and its log reaches the page as "system_log":
// a command with a timing label logs "<label> completed in N ms" (info) or "<label> failed in
// N ms: <error>" (error); frontend_log logs "[UI] " and the message at its level; each line is
// redacted word by word as the back end's log does. The line arrives before the reply
// (`echo: 'before'`, the default) or just after it (`echo: 'after'`, as the event stream can
// deliver it), set per scenario or per reply.
function installMockBridge(config) {
  const calls = [];
  const used = {};
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  // A scripted delay stands for a slow back end against which a test sees the page's state in
  // between: on a busy machine the page itself is slower, so the delay grows with it.
  const delayed = (ms) => sleep(ms * (window.__testSlowness ?? 1));
  const held = {};
  const heldUntil = (name) => new Promise((resolve) => (held[name] ??= []).push(resolve));
  const redactWord = (word) => {
    if (word.includes('@') && word.includes('.')) return '[redacted-email]';
    if (word.length > 23 && /^[A-Za-z0-9_-]+$/.test(word)) return '[redacted-token]';
    return word;
  };
  const redact = (text) => String(text).split(/\s+/u).filter(Boolean).map(redactWord).join(' ');
  const fill = (label, args) => label.replace(/\{([A-Za-z]+)\}/g, (_, name) => String(args?.[name] ?? ''));
  const logLine = (cmd, args, failure) => {
    if (cmd === 'frontend_log') return { level: args?.level ?? 'info', message: `[UI] ${args?.message ?? ''}` };
    const label = config.labels?.[cmd];
    if (!label) return null;
    const elapsed = `${(2 + Math.random() * 200).toFixed(3)} ms`;
    return failure === undefined
      ? { level: 'info', message: `${fill(label, args)} completed in ${elapsed}` }
      : { level: 'error', message: `${fill(label, args)} failed in ${elapsed}: ${failure}` };
  };
  const bridge = {
    onEvent: null,
    async invoke(cmd, args) {
      const call = { cmd, args };
      calls.push(call);
      const list = config.replies[cmd];
      if (!list) throw `Command ${cmd} not allowed by ACL`;
      const index = Math.min(used[cmd] ?? 0, list.length - 1);
      used[cmd] = (used[cmd] ?? 0) + 1;
      const reply = list[index];
      for (const [name, payload, gap] of reply.events ?? []) {
        if (gap) await delayed(gap);
        bridge.onEvent?.(name, payload);
      }
      if (reply.hang) return new Promise(() => {});
      if (reply.delayMs) await delayed(reply.delayMs);
      if (reply.heldUntil) await heldUntil(reply.heldUntil);
      const line = logLine(cmd, args, 'error' in reply ? reply.error : undefined);
      if (line) {
        const payload = { timestamp: new Date().toISOString(), level: line.level, message: redact(line.message) };
        const send = () => bridge.onEvent?.('system_log', payload);
        if ((reply.echo ?? config.echo ?? 'before') === 'after') setTimeout(send, config.echoDelayMs ?? 40);
        else send();
      }
      call.answered = true;
      if ('error' in reply) throw reply.error;
      return reply.value ?? null;
    },
  };
  window.__mockCalls = calls;
  window.__mockRelease = (name) => (held[name] ?? []).splice(0).forEach((resolve) => resolve());
  window.__mockEmit = (name, payload) => bridge.onEvent?.(name, payload);
  window.__solvenar = bridge;
}

// The back end's timing labels of the commands the pages call (the same texts as its command
// table); commands without one (start_boot_sequence, frontend_log, ...) log no timing line.
export const TIMING_LABELS = {
  authenticate_saved_wordpress_member: 'Authenticate saved Solvenar App WordPress member',
  authenticate_wordpress_member: 'Authenticate Solvenar App WordPress member',
  bootstrap_acim_user: 'Bootstrap Solvenar App ACIM local reader',
  clear_wordpress_member_credentials: 'Clear Solvenar App WordPress credentials',
  load_saved_wordpress_member_login: 'Load saved Solvenar App WordPress login',
  delete_acim_annotation: 'Delete Solvenar App ACIM annotation',
  delete_seralune_journal_entry: 'Delete authenticated Seralune journal entry {entryId}',
  delete_seralune_resource: 'Delete Seralune resource {resourceId}',
  get_user_settings: 'Backend: get user settings',
  list_acim_annotations: 'List Solvenar App ACIM annotations',
  load_acim_catalog: 'Load Solvenar App ACIM catalog Elements',
  load_seralune: 'Load Seralune cohorts',
  load_seralune_resources: 'Load Seralune resources',
  load_seralune_week: 'Load Seralune week {weekNumber}',
  load_solvenar_app_catalog: 'Load Solvenar App catalog Elements',
  load_solvenar_app_journal: 'Refresh Solvenar App journal Elements',
  open_acim_section: "Open Solvenar App ACIM section '{sectionId}'",
  open_seralune_external_link: 'Open Seralune external link',
  open_seralune_zoom_meeting: 'Open Seralune Zoom meeting',
  open_wordpress_password_reset: 'Open Solvenar App WordPress password reset',
  save_acim_annotation: 'Save Solvenar App ACIM annotation',
  save_seralune_journal_entry: 'Save authenticated Seralune week {weekNumber} journal entry',
  save_seralune_meeting_video: 'Save Seralune week {weekNumber} meeting video',
  save_seralune_resource: 'Save Seralune week {weekNumber} resource',
  save_wordpress_member_credentials: 'Save Solvenar App WordPress credentials',
  search_acim_sections: 'Search Solvenar App ACIM library',
  set_acim_section_state: "Update Solvenar App ACIM section state '{sectionId}'",
  set_seralune_lesson_completion: 'Update Seralune lesson {lessonNumber} completion',
  update_seralune_journal_entry: 'Update authenticated Seralune journal entry {entryId}',
  update_user_setting: "Backend: update user setting '{settingName}'",
  update_wordpress_member_avatar: 'Update Solvenar App WordPress avatar',
};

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
      prewarm_wordpress_connection: [{ value: null }],
      ...overrides,
    },
  };
}

export async function openWithMock(page, baseUrl, config) {
  const full = { labels: TIMING_LABELS, ...config };
  await page.addInitScript({ content: `(${installMockBridge.toString()})(${JSON.stringify(full)});` });
  await page.goto(baseUrl);
}

export async function openSignedIn(page, baseUrl, overrides = {}, options = {}) {
  await openWithMock(page, baseUrl, { ...scenario({ authenticate_saved_wordpress_member: [{ value: MEMBER }], ...overrides }), ...options });
  await page.waitForSelector('.shell-frame');
}

export async function openNavigation(page) {
  await page.click('.shell-menu-trigger');
  await page.waitForSelector('.shell-floating-navigation');
}
