import { describe, it, expect, vi } from 'vitest';

const { sent, record } = vi.hoisted(() => {
  const sent = [];
  const record = (cmd, args) => {
    sent.push({ cmd, args });
    return Promise.resolve(null);
  };
  return { sent, record };
});
vi.mock('./bridge.js', () => ({ invoke: vi.fn(record) }));
vi.mock('./session.js', () => ({ invokeWithSession: vi.fn(record) }));

import { COMMANDS } from './commands.generated.js';
import * as wrappers from './wrappers.js';
import * as seralune from '../journey/seraluneClient.js';
import * as room from '../interview/roomCommands.js';

// The back end's table of commands is the one list of each command's argument names (the session
// token is added on the way): a client function that sends a name the table lacks, or leaves one
// out, fails here and not when a member first uses it.
describe('the page\'s command clients', () => {
  const table = new Map(COMMANDS.map((row) => [row.name, row.args.filter((name) => name !== 'sessionToken')]));

  it.each([
    ['wrappers', wrappers],
    ['the Seralune client', seralune],
    ['the interview room', room],
  ])('%s send exactly the argument names the command table lists', async (_what, module) => {
    const senders = Object.entries(module).filter(([name, value]) => typeof value === 'function' && name !== 'rejectionText');
    for (const [name, send] of senders) {
      sent.length = 0;
      await send({}, {}, {}, {});
      expect(sent.length, `${name} sends one command`).toBe(1);
      const [{ cmd, args }] = sent;
      if (!table.has(cmd)) continue; // a command the back end does not register yet (pendingCommands.js)
      expect([name, Object.keys(args ?? {}).sort()]).toEqual([name, [...table.get(cmd)].sort()]);
    }
  });
});
