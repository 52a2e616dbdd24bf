import { describe, it, expect, vi, beforeEach } from 'vitest';

// The page's own reader bootstrap: every caller that needs the reader session while one
// bootstrap is on its way shares it.
const bridge = vi.hoisted(() => ({ invoke: vi.fn() }));
vi.mock('./bridge.js', () => bridge);

const { ensureReaderSession, invokeWithSession } = await import('./session.js');

describe('the reader bootstrap', () => {
  beforeEach(() => {
    bridge.invoke.mockReset();
  });

  it('callers at once, from every road, share one pending bootstrap', async () => {
    let bootstraps = 0;
    bridge.invoke.mockImplementation(async (cmd, args) => {
      if (cmd === 'bootstrap_acim_user') {
        bootstraps += 1;
        await new Promise((resolve) => setTimeout(resolve, 5));
        return `token-${bootstraps}`;
      }
      return `${cmd}:${args.sessionToken}`;
    });
    const [first, second, call] = await Promise.all([
      ensureReaderSession(),
      ensureReaderSession(),
      invokeWithSession('load_acim_catalog'),
    ]);
    expect(bootstraps).toBe(1);
    expect([first, second, call]).toEqual(['token-1', 'token-1', 'load_acim_catalog:token-1']);
    // Signed in now: no further bootstrap.
    expect(await ensureReaderSession()).toBe('token-1');
    expect(bootstraps).toBe(1);
  });
});
