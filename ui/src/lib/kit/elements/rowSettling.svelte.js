// The settle of the list's rows: whenever the visible rows change (their signature of count, first
// id and last id differs from the last one seen) and they move at all, the rows are marked
// settling for ROW_SETTLE.periodMs; a later change starts the period again, a gesture ends it.
import { ROW_SETTLE } from '../motion/rowMotion.js';

export class RowSettling {
  active = $state(false);
  #signature = null;
  #timer = null;

  see(signature, moving) {
    if (signature === this.#signature) return;
    this.#signature = signature;
    if (!moving) return;
    this.active = true;
    clearTimeout(this.#timer);
    this.#timer = setTimeout(() => (this.active = false), ROW_SETTLE.periodMs);
  }

  stop() {
    this.active = false;
  }

  destroy() {
    clearTimeout(this.#timer);
  }
}
