// The programme overview (`load_seralune`, the first command of every programme page) through the
// headless host from a loopback client, beside the host's round-trip floor in the same run: the
// trivial `get_product_metadata`. The demo member is signed in on the stand-in partner site first;
// the overview itself makes no partner call. Rounds of each alternate; the medians of all the
// calls are reported, for the answer's head and for the whole body read, with the host's own
// timing line of the overview.
//
// Usage (after scripts/build demo):
//   node bench/pages/overview_round_trip.mjs build/demo/products/solvenar_app/solvenar-app-host \
//        build/demo/tests/partner_site/partner-site-standin [--calls 40] [--rounds 4]
import os from 'node:os';
import { DEMO_LOGIN, DEMO_PASSWORD, hostCall, shutDown, startHost, startStandin } from '../../tests/e2e/host_session.mjs';

const positional = process.argv.slice(2).filter((arg, i, all) => !arg.startsWith('--') && !all[i - 1]?.startsWith('--'));
const option = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return Number(at > 0 && process.argv[at + 1] ? process.argv[at + 1] : fallback);
};
if (positional.length < 2) {
  console.error('usage: node overview_round_trip.mjs HOST STANDIN [--calls 40] [--rounds 4]');
  process.exit(2);
}
const [hostBinary, standinBinary] = positional;
const CALLS = option('calls', 40);
const ROUNDS = option('rounds', 4);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const site = await startStandin(standinBinary, 'solvenar-overview-bench-');
const host = startHost(hostBinary, site.work);
const address = await host.address;
const loadBefore = os.loadavg().map((v) => v.toFixed(1)).join(' ');
try {
  await hostCall(address, 'start_boot_sequence');
  const sessionToken = (await hostCall(address, 'bootstrap_acim_user')).value;
  const signedIn = await hostCall(address, 'authenticate_wordpress_member', { sessionToken, login: DEMO_LOGIN, password: DEMO_PASSWORD });
  if (!signedIn.ok) throw new Error(`sign-in: ${signedIn.error}`);

  const timed = async (cmd, args) => {
    const start = performance.now();
    const response = await fetch(`${address.base}/ipc`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Solvenar-IPC': address.token },
      body: JSON.stringify({ cmd, args }),
    });
    const head = performance.now() - start;
    const reply = JSON.parse(await response.text());
    if (!reply.ok) throw new Error(`${cmd}: ${reply.error}`);
    return { head, total: performance.now() - start };
  };
  const calls = { get_product_metadata: {}, load_seralune: { sessionToken } };
  const seen = Object.fromEntries(Object.keys(calls).map((cmd) => [cmd, []]));
  for (const [cmd, args] of Object.entries(calls)) await timed(cmd, args);  // warm
  for (let round = 0; round < ROUNDS; round++) {
    for (const [cmd, args] of Object.entries(calls)) {
      for (let i = 0; i < CALLS; i++) seen[cmd].push(await timed(cmd, args));
    }
  }
  const logs = (await hostCall(address, 'get_system_logs_public')).value ?? [];
  const own = logs.map((entry) => String(entry.message ?? '').match(/^Load Seralune cohorts completed in ([\d.]+)\s*ms/))
                  .filter(Boolean).map((m) => Number(m[1]));
  console.log(`load ${loadBefore} at the start, ${os.loadavg().map((v) => v.toFixed(1)).join(' ')} at the end; ${ROUNDS} x ${CALLS} calls each`);
  for (const [cmd, list] of Object.entries(seen)) {
    console.log(`${cmd.padEnd(22)} head ${median(list.map((c) => c.head)).toFixed(2)} ms, whole ${median(list.map((c) => c.total)).toFixed(2)} ms (median)`);
  }
  if (own.length) console.log(`load_seralune's own timing line: median ${median(own).toFixed(2)} ms (${own.length} lines)`);
} finally {
  await shutDown(host, address);
  await site.close();
}
