// The list's keyboard, after the grid pattern: the whole list is one Tab stop (a roving tab
// index). ArrowDown and ArrowUp move to the next and the previous row, Home and End to the first
// and the last, Page Down and Page Up by a viewport of rows; ArrowRight and ArrowLeft move between
// the controls of a row; Enter and Space are the focused control's own (they open the row). The
// list renders only a window of its rows, so a move to a row outside it first scrolls the row in
// (`reveal`). The row in the Tab order is the one last focused while it is drawn, else the first
// row in sight. Rows are the viewport's elements marked with their index (`data-uel-index`).
import { giveTabStop, rovingMembers, rovingTarget } from '../roving.js';
import { keyOf, withCommandModifier } from '../keys.js';
import { focusByKey } from '../focusable.js';

const ROW = '[data-uel-index]';
const TYPING = 'input:not([type="checkbox"]):not([type="radio"]), textarea, select, [contenteditable]:not([contenteditable="false"])';

// The controls of a row in order; a row without any is focused on its cell, so that the keyboard
// still reads it.
function rowStops(row) {
  const stops = rovingMembers(row);
  if (stops.length) return stops;
  const cell = row.querySelector('[role="gridcell"]');
  if (!cell) return [];
  giveTabStop([cell], null);
  return [cell];
}

const indexOf = (row) => Number(row.getAttribute('data-uel-index'));

export class ListKeyboard {
  #count;
  #pageRows;
  #reveal;
  #viewport = null;
  #active = -1;
  #column = 0;

  // `count()`: the number of rows; `pageRows()`: the rows a Page Down passes; `reveal(index)`:
  // scrolls the row in and resolves with its element once drawn (null when it cannot be).
  constructor({ count, pageRows, reveal }) {
    this.#count = count;
    this.#pageRows = pageRows;
    this.#reveal = reveal;
  }

  #rows() {
    return this.#viewport ? [...this.#viewport.querySelectorAll(ROW)] : [];
  }

  #rowAt(index) {
    return this.#viewport?.querySelector(`[data-uel-index="${index}"]`) ?? null;
  }

  // The row that holds the Tab stop: the focused one, the last focused while drawn, else the first
  // one in sight.
  #stopRow(rows) {
    const focused = rows.find((row) => row.contains(document.activeElement));
    if (focused) return focused;
    const last = rows.find((row) => indexOf(row) === this.#active);
    if (last) return last;
    const top = this.#viewport.getBoundingClientRect().top;
    return rows.filter((row) => row.getBoundingClientRect().bottom > top).sort((a, b) => indexOf(a) - indexOf(b))[0] ?? null;
  }

  arrange = () => {
    const rows = this.#rows();
    if (!rows.length) return;
    const stopRow = this.#stopRow(rows);
    for (const row of rows) {
      const stops = rowStops(row);
      const focused = stops.find((el) => el === document.activeElement);
      giveTabStop(stops, row === stopRow ? focused ?? stops[Math.min(this.#column, stops.length - 1)] : null);
    }
  };

  async #focusRow(index) {
    const row = this.#rowAt(index) ?? (await this.#reveal(index));
    if (!row) return;
    this.#active = index;
    const stops = rowStops(row);
    focusByKey(stops[Math.min(this.#column, stops.length - 1)]);
  }

  #onKeydown = (event) => {
    if (withCommandModifier(event) || event.defaultPrevented) return;
    if (event.target instanceof Element && event.target.closest(TYPING)) return;
    const row = event.target instanceof Element ? event.target.closest(ROW) : null;
    if (!row || !this.#viewport.contains(row)) return;
    const key = keyOf(event);
    const stops = rowStops(row);
    const column = Math.max(0, stops.findIndex((el) => el === event.target || el.contains(event.target)));
    if (key === 'ArrowRight' || key === 'ArrowLeft') {
      const next = rovingTarget(key, column, stops.length, { orientation: 'horizontal' });
      if (next === column) return;
      event.preventDefault();
      this.#column = next;
      focusByKey(stops[next]);
      return;
    }
    const index = indexOf(row);
    const target = rovingTarget(key, index, this.#count(), { pageSize: Math.max(1, this.#pageRows()) });
    if (target === null) return;
    // At either end the key stays in the list rather than scrolling the page.
    event.preventDefault();
    if (target === index) return;
    this.#column = column;
    this.#focusRow(target);
  };

  #onFocusIn = (event) => {
    const row = event.target instanceof Element ? event.target.closest(ROW) : null;
    if (row) {
      this.#active = indexOf(row);
      const column = rowStops(row).indexOf(event.target);
      if (column >= 0) this.#column = column;
    }
    this.arrange();
  };

  // Svelte action for the viewport.
  attach = (viewport) => {
    this.#viewport = viewport;
    let queued = false;
    // Rows drawn or removed as the list scrolls get their tab index once the update is done.
    const watch = new MutationObserver(() => {
      if (queued) return;
      queued = true;
      queueMicrotask(() => {
        queued = false;
        this.arrange();
      });
    });
    watch.observe(viewport, { childList: true, subtree: true });
    viewport.addEventListener('keydown', this.#onKeydown);
    viewport.addEventListener('focusin', this.#onFocusIn);
    this.arrange();
    return {
      destroy: () => {
        watch.disconnect();
        viewport.removeEventListener('keydown', this.#onKeydown);
        viewport.removeEventListener('focusin', this.#onFocusIn);
        this.#viewport = null;
      },
    };
  };
}
