// How long the browser tests and the walks wait. Waits are for events; their limits say how late an
// event may come before it counts as missing. A machine busy with other work, or with fewer cores
// than it has work, is slower by about its load per core, and the limits grow with it.
// SOLVENAR_TEST_SLOWNESS sets the least factor: a run that starts a build beside its tests knows
// the machine will be busier than it is when they start.
import os from 'node:os';

const least = Math.max(1, Number(process.env.SOLVENAR_TEST_SLOWNESS) || 1);

// The factor now: other work can begin or end while a run goes on, so each wait reads the load
// when it starts.
export function slowness() {
  return Math.min(8, Math.max(least, Math.ceil(os.loadavg()[0] / os.availableParallelism())));
}
export const limit = (ms) => ms * slowness();

// Whether `condition` (which may be async) comes to hold within `ms`, asked every `every` ms: for
// what a test can only see from outside the page, such as a dialog it raised or a server's record.
export async function cameTrueWithin(condition, ms, every) {
  const deadline = Date.now() + ms;
  for (;;) {
    if (await condition()) return true;
    if (Date.now() > deadline) return false;
    await new Promise((resolve) => setTimeout(resolve, every));
  }
}
