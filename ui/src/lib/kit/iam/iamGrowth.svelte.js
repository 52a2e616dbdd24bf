// An assistant's addition to a structure: the keys it added or changed are marked fresh for
// FRESH_MS, and the header's status (the command, how many nodes, the structure) shows a little
// longer, until GROWTH_STATUS_MS.
export const FRESH_MS = 4200;
export const GROWTH_STATUS_MS = 5100;

export class IamGrowth {
  status = $state(null);
  // Read while drawing, not by the page: a plain set.
  fresh = new Set();

  // Marks `keys`; `later(fn, ms)` runs each end, `unmark()` takes the marks off the drawing.
  begin({ command, keys, structureId }, later, unmark) {
    this.fresh = new Set(keys);
    this.status = { command, nodeCount: keys.length, structureId };
    later(() => {
      this.fresh = new Set();
      unmark();
    }, FRESH_MS);
    later(() => (this.status = null), GROWTH_STATUS_MS);
  }
}
