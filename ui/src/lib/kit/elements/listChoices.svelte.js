// What the member chooses inside the list, each starting from the list's inputs and going back
// to them when those change: the folded branches and the open structure popover (a new
// structure key starts with neither), the settings popover, the chosen columns, and the physics
// switch and tuning. Each choice is a derived value that the member's actions write over.
import { steadyData } from '../steadyData.svelte.js';
import { defaultTuning } from '../motion/physicsMotion.js';
import { moveColumn, seedColumnChoice, toggleColumn } from './universalList.js';

// The folded hierarchy keys, kept for the structure they were folded in.
export class ListFolds {
  #structureKey;

  constructor(structureKey) {
    this.#structureKey = structureKey;
  }

  #key = $derived(this.#structureKey());
  #folds = $derived({ structureKey: this.#key, collapsed: new Set() });

  get collapsed() {
    return this.#folds.collapsed;
  }

  // Folds or unfolds a visible row that has children.
  toggle(row) {
    if (!row.hasChildren) return;
    const collapsed = new Set(this.#folds.collapsed);
    if (collapsed.has(row.hierarchyKey)) collapsed.delete(row.hierarchyKey);
    else collapsed.add(row.hierarchyKey);
    this.#folds = { ...this.#folds, collapsed };
  }
}

// The settings and structure popovers of the context pane: opening one closes the other.
export class ListPopovers {
  settingsOpen = $state(false);
  #structureKey;

  constructor(structureKey) {
    this.#structureKey = structureKey;
  }

  #key = $derived(this.#structureKey());
  #structure = $derived({ structureKey: this.#key, open: false });

  get structureOpen() {
    return this.#structure.open;
  }

  toggleSettings() {
    this.settingsOpen = !this.settingsOpen;
    this.#structure = { ...this.#structure, open: false };
  }

  toggleStructure() {
    this.#structure = { ...this.#structure, open: !this.#structure.open };
    this.settingsOpen = false;
  }

  close() {
    this.settingsOpen = false;
    this.#structure = { ...this.#structure, open: false };
  }
}

// The columns' order and visible set, seeded from the base column ids and the stored order and
// visible ids (`order`, `visible`), and seeded again when any of those holds other data.
export class ColumnChoice {
  #baseIds;
  #seed;

  constructor({ baseIds, order, visible }) {
    this.#baseIds = baseIds;
    this.#seed = steadyData(() => [baseIds(), order() ?? null, visible() ?? null]);
  }

  #choice = $derived(seedColumnChoice(...this.#seed()));

  get order() {
    return this.#choice.order;
  }

  get visible() {
    return this.#choice.visible;
  }

  // The base columns in the chosen order, limited to the visible ones.
  shown(columns) {
    return this.#choice.order
      .filter((id) => this.#choice.visible.includes(id))
      .map((id) => columns.find((c) => c.id === id))
      .filter(Boolean);
  }

  // Every base column visible, in the base order.
  reset() {
    const ids = this.#baseIds();
    this.#choice = { order: [...ids], visible: [...ids] };
  }

  // Hides or shows a column; the last visible one stays.
  toggle(id) {
    this.#choice = { ...this.#choice, visible: toggleColumn(this.#choice.visible, id) };
  }

  move(id, direction) {
    this.#choice = { ...this.#choice, order: moveColumn(this.#choice.order, id, direction) };
  }
}

// The real-physics switch and its four tuning values, from the `physicsMode` input (`mode`) and
// the tuning inputs (`tuning`, by key).
export class PhysicsChoice {
  #mode;
  #tuning;

  constructor({ mode, tuning }) {
    this.#mode = steadyData(mode);
    this.#tuning = steadyData(tuning);
  }

  on = $derived(this.#mode());
  tuning = $derived({ ...this.#tuning() });

  tune(key, value) {
    this.tuning = { ...this.tuning, [key]: value };
  }

  resetTuning() {
    this.tuning = defaultTuning();
  }
}
