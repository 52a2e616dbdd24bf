// The visualizer's label search: the text typed, the laid-out nodes whose label holds it (in tree
// order) and which of them is current. A new search starts at the first result; a new drawing
// keeps the current result where it is still found; next and previous wrap around.
import { searchResults, stepResult } from './iamTree.js';

export class IamSearch {
  text = $state('');
  results = $state.raw([]);
  index = $state(-1);

  get active() {
    return Boolean(this.text.trim());
  }

  get current() {
    return this.results[this.index] ?? null;
  }

  matches() {
    return new Set(this.results.map((d) => d.data.id));
  }

  // Searches `nodes` afresh; answers the current result, or null.
  run(nodes) {
    const term = this.text.trim();
    this.results = term ? searchResults(nodes, term) : [];
    this.index = this.results.length ? 0 : -1;
    return this.current;
  }

  // The same search over a new drawing's nodes.
  refresh(nodes) {
    if (!this.active) return;
    const currentId = this.current?.data.id;
    this.results = searchResults(nodes, this.text);
    this.index = this.results.length ? Math.max(0, this.results.findIndex((d) => d.data.id === currentId)) : -1;
  }

  // Moves the current result by `step`; answers it, or null without results.
  step(step) {
    if (!this.results.length) return null;
    this.index = stepResult(this.index, step, this.results.length);
    return this.current;
  }

  clear() {
    this.text = '';
    this.results = [];
    this.index = -1;
  }
}
