// Multiple selection in the list: whether the rows carry selection boxes (`mode` "multiple", any
// case), which ids are ticked (`selected`) and which may be (`selectable`: every id while it is
// not a list, none of an empty list).
export class ListSelection {
  #mode;
  #selected;
  #selectable;

  constructor({ mode, selected, selectable }) {
    this.#mode = mode;
    this.#selected = selected;
    this.#selectable = selectable;
  }

  multiple = $derived(String(this.#mode() ?? '').toLowerCase() === 'multiple');
  #ticked = $derived(new Set(Array.isArray(this.#selected()) ? this.#selected() : []));
  #tickable = $derived(Array.isArray(this.#selectable()) ? new Set(this.#selectable()) : null);

  isTicked(id) {
    return this.#ticked.has(id);
  }

  canTick(id) {
    return this.#tickable === null || this.#tickable.has(id);
  }

  // The ticked ids once `id` is ticked or unticked: the others keep their order, a new one comes last.
  toggled(id, ticked) {
    const next = new Set(this.#ticked);
    if (ticked) next.add(id);
    else next.delete(id);
    return [...next];
  }
}
