// The dated elements of the selected timeline and of the audit timeline, each with the range it
// was loaded for. A load is skipped while the loaded range still covers the asked one (unless
// forced); a reply for a timeline that is no longer selected is dropped, and a failure is logged
// and keeps what was shown. `fetch(structureId, range)` answers a structure's elements in a range.
import { loadNeeded } from './timelineData.js';

// The frame loop asks for a load on every frame: one waits this long, and one at a time.
const LOAD_DELAY_MS = 150;

export class TimelineElements {
  main = $state.raw([]);
  audit = $state.raw([]);
  #mainRange = null;
  #auditRange = null;
  #timer = null;
  #fetch;
  #log;

  constructor({ fetch, log }) {
    this.#fetch = fetch;
    this.#log = log;
  }

  // Loads `timelineId` and `auditId` (either may be null) for `range`; `selected()` answers the
  // id of the timeline selected when the reply comes.
  load({ range, timelineId, auditId, force = false, selected }) {
    const jobs = [];
    if (timelineId && (force || loadNeeded(this.#mainRange, range))) {
      this.#mainRange = range;
      jobs.push(
        this.#fetch(timelineId, range)
          .then((list) => timelineId === selected() && (this.main = list))
          .catch((error) => this.#failed(timelineId, error)),
      );
    }
    if (auditId && (force || loadNeeded(this.#auditRange, range))) {
      this.#auditRange = range;
      jobs.push(
        this.#fetch(auditId, range)
          .then((list) => (this.audit = list))
          .catch((error) => this.#failed(auditId, error)),
      );
    }
    return Promise.all(jobs);
  }

  #failed(id, error) {
    this.#log.error(`Timeline: Failed to fetch viewport elements for ${id}: ${error?.message ?? error}`);
  }

  // Runs `load` a moment later, unless one is waiting already.
  schedule(load) {
    if (this.#timer !== null) return;
    this.#timer = setTimeout(() => {
      this.#timer = null;
      load();
    }, LOAD_DELAY_MS);
  }

  // The next load of the selected timeline loads, whatever range it asks.
  forgetMainRange() {
    this.#mainRange = null;
  }

  forgetRanges() {
    this.#mainRange = null;
    this.#auditRange = null;
  }

  // Another timeline is selected: nothing of the earlier one stays.
  restart() {
    this.#mainRange = null;
    this.main = [];
  }

  clear() {
    this.main = [];
    this.audit = [];
  }

  add(element) {
    this.main = [...this.main, element];
  }

  destroy() {
    clearTimeout(this.#timer);
  }
}
