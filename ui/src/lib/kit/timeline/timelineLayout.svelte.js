// The timeline's frame: the sidebar's width and whether it is collapsed, and the two scales set in
// its settings (the interface's and the elements'), kept in `storage` under "tl-ui-scale" and
// "tl-timeline-scale". A stored scale that is not a positive number reads as 1.
export const SCALE_KEYS = Object.freeze({ ui: 'tl-ui-scale', elements: 'tl-timeline-scale' });

function readScale(storage, key) {
  try {
    const value = Number(storage.getItem(key) ?? '1');
    return Number.isFinite(value) && value > 0 ? value : 1;
  } catch {
    return 1;
  }
}

export class TimelineLayout {
  sidebarWidth = $state(320);
  sidebarCollapsed = $state(false);
  uiScale;
  elementScale;
  #storage;

  constructor(storage = globalThis.localStorage) {
    this.#storage = storage;
    this.uiScale = $state(readScale(storage, SCALE_KEYS.ui));
    this.elementScale = $state(readScale(storage, SCALE_KEYS.elements));
  }

  setUiScale(value) {
    this.uiScale = value;
    this.#store(SCALE_KEYS.ui, value);
  }

  setElementScale(value) {
    this.elementScale = value;
    this.#store(SCALE_KEYS.elements, value);
  }

  #store(key, value) {
    try {
      this.#storage.setItem(key, String(value));
    } catch {
      // storage may be unavailable
    }
  }
}
