// The timeline's filters over the loaded elements (`main` and `audit` give them): the domains
// shown (all three at first), the element types shown, the time frame typed as a lowest and a
// highest year, and the text that narrows the sidebar's list of types. Every type starts shown,
// also one first met in a later load (a jump to another age); a type the member switched off
// stays off.
import { distinctTypes, shownElements } from './timelineData.js';
import { timeFrame } from './timeScale.js';

export class TimelineFilters {
  domains = $state({ A: true, D: true, V: true });
  types = $state(new Set());
  minYear = $state('');
  maxYear = $state('');
  typeSearch = $state('');
  #seen = new Set();
  #main;
  #audit;

  constructor({ main, audit }) {
    this.#main = main;
    this.#audit = audit;
  }

  frame = $derived(timeFrame(this.minYear, this.maxYear));
  activeDomains = $derived(Object.entries(this.domains).filter(([, on]) => on).map(([letter]) => letter));
  allTypes = $derived(distinctTypes(this.#main(), this.#audit()));
  typeCounts = $derived(Object.fromEntries(this.allTypes.map((type) => [type, [...this.#main(), ...this.#audit()].filter((e) => e.element_type === type).length])));
  visibleTypes = $derived(this.allTypes.filter((type) => type.toLowerCase().includes(this.typeSearch.trim().toLowerCase())));
  shown = $derived(shownElements(this.#main(), this.types, this.frame));
  shownAudit = $derived(shownElements(this.#audit(), this.types, this.frame));

  // Shows the types among `types` that were never met before.
  meet(types) {
    const fresh = types.filter((type) => !this.#seen.has(type));
    if (!fresh.length) return;
    for (const type of fresh) this.#seen.add(type);
    this.types = new Set([...this.types, ...fresh]);
  }

  showType(type) {
    this.types = new Set([...this.types, type]);
  }

  toggleType(type) {
    const next = new Set(this.types);
    if (next.has(type)) next.delete(type);
    else next.add(type);
    this.types = next;
  }

  showAllTypes() {
    this.types = new Set(this.allTypes);
  }

  hideAllTypes() {
    this.types = new Set();
  }

  toggleDomain(letter) {
    this.domains = { ...this.domains, [letter]: !this.domains[letter] };
  }

  clearFrame() {
    this.minYear = '';
    this.maxYear = '';
  }
}
