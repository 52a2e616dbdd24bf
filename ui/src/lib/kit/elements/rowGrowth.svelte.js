// Rows that grow to their content: a row's height is the larger of the height its presentation
// gives and what its content measures, so a long text is never cut. The list lays rows out from
// these heights; a viewport that was scrolled to its end stays there while rows grow.
import { tick } from 'svelte';

// Whether a viewport shows its last pixel (within a rounding pixel).
export function scrolledToEnd(viewport) {
  return viewport.scrollTop + viewport.clientHeight >= viewport.scrollHeight - 1;
}

export class RowGrowth {
  // representation id -> the whole row's measured height in pixels (content plus the frame's padding)
  heights = $state.raw(new Map());
  #observer = null;
  #viewport = null;

  // `viewport` gives the list's scrolling element, or nothing before it exists.
  constructor(viewport) {
    this.#viewport = viewport;
  }

  heightOf(id, declared) {
    return Math.max(declared, this.heights.get(id) ?? 0);
  }

  // Svelte action for a row's content element inside its frame; the element carries the row's
  // representation id in "data-element-representation-id".
  observe = (node) => {
    if (typeof ResizeObserver !== 'function') return {};
    this.#observer ??= new ResizeObserver((entries) => this.#measured(entries));
    this.#observer.observe(node);
    return { destroy: () => this.#observer?.unobserve(node) };
  };

  #measured(entries) {
    let next = null;
    for (const { target } of entries) {
      const id = target.dataset.elementRepresentationId;
      const frame = target.parentElement;
      if (!id || !frame) continue;
      const style = getComputedStyle(frame);
      const height = Math.ceil(target.offsetHeight + parseFloat(style.paddingTop) + parseFloat(style.paddingBottom));
      if (Math.abs((this.heights.get(id) ?? 0) - height) < 1) continue;
      next ??= new Map(this.heights);
      next.set(id, height);
    }
    if (!next) return;
    const viewport = this.#viewport();
    const pinned = viewport ? scrolledToEnd(viewport) : false;
    this.heights = next;
    if (pinned) tick().then(() => (viewport.scrollTop = viewport.scrollHeight));
  }

  destroy() {
    this.#observer?.disconnect();
    this.#observer = null;
  }
}
