// The structures the visualizer offers: the list loaded, whether a load runs, and the error of the
// last load (cleared by the next one that succeeds).
export class IamStructures {
  list = $state.raw([]);
  loading = $state(false);
  loadError = $state('');

  find(id) {
    return this.list.find((s) => s.structure_id === id) ?? null;
  }

  // Loads the list with `fetch()` and hands it to `take(list)`; a reply that is no list is none.
  async load(fetch, take) {
    this.loading = true;
    try {
      const list = await fetch();
      this.loadError = '';
      take(Array.isArray(list) ? list : []);
    } catch (error) {
      console.error('Failed to load IAM structures from backend', error?.message ?? error);
      this.loadError = String(error?.message ?? error);
    } finally {
      this.loading = false;
    }
  }

  // Puts `entry` in the list: over the structure of its id, keeping that one's other fields, else first.
  upsert(entry) {
    const at = this.list.findIndex((s) => s.structure_id === entry.structure_id);
    this.list = at >= 0 ? this.list.map((s, i) => (i === at ? { ...s, ...entry } : s)) : [entry, ...this.list];
  }
}
