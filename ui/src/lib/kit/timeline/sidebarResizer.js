// The sidebar width handle shared by the timeline and the IAM visualizer: the stored width within
// the bounds of the style variables, and the pointer drag that changes it.
export const SIDEBAR_WIDTH_KEYS = Object.freeze({ timeline: 'view.sidebar.timeline.width', iam: 'view.sidebar.iam.width' });

const number = (text, fallback) => {
  const value = parseFloat(String(text ?? ''));
  return Number.isFinite(value) ? value : fallback;
};

export function sidebarBounds(style) {
  const read = (name) => (style ? style.getPropertyValue(name) : '');
  return {
    min: number(read('--ui-view-sidebar-width-min'), 260),
    max: number(read('--ui-view-sidebar-width-max'), 640),
    defaultWidth: number(read('--ui-view-sidebar-width-default'), 320),
  };
}

const clampWidth = (width, { min, max }) => Math.min(max, Math.max(min, width));

export function loadSidebarWidth(storage, key, bounds) {
  if (!storage) return clampWidth(bounds.defaultWidth, bounds);
  const stored = Number(storage.getItem(key));
  const raw = storage.getItem(key);
  return clampWidth(raw !== null && raw.trim() !== '' && Number.isFinite(stored) ? stored : bounds.defaultWidth, bounds);
}

// `layout()` the layout element, `collapsed()` the collapsed flag, `getWidth`/`setWidth` the width.
export function createSidebarResizer({ storageKey, layout, collapsed, getWidth, setWidth, win = globalThis }) {
  let drag = null;
  const bounds = () => sidebarBounds(layout() && win.getComputedStyle ? win.getComputedStyle(layout()) : null);

  function stop() {
    if (!drag) return;
    const { target, pointerId } = drag;
    try {
      if (target.hasPointerCapture?.(pointerId)) target.releasePointerCapture(pointerId);
    } catch {
      // the handle may have left the page
    }
    layout()?.classList.remove('is-resizing');
    win.removeEventListener('pointermove', move);
    win.removeEventListener('pointerup', stop);
    win.removeEventListener('pointercancel', stop);
    win.removeEventListener('blur', stop);
    drag = null;
    try {
      win.localStorage?.setItem(storageKey, String(Math.round(getWidth())));
    } catch {
      // storage may be unavailable
    }
  }

  function move(event) {
    if (!drag || event.pointerId !== drag.pointerId) return;
    const box = layout()?.getBoundingClientRect();
    if (box) setWidth(clampWidth(event.clientX - box.left, drag.bounds));
  }

  return {
    load() {
      let storage = null;
      try {
        storage = win.localStorage ?? null;
      } catch {
        storage = null;
      }
      const width = loadSidebarWidth(storage, storageKey, bounds());
      setWidth(width);
      return width;
    },
    start(event) {
      if (event.button !== 0 || collapsed()) return;
      event.preventDefault();
      stop();
      drag = { target: event.currentTarget, pointerId: event.pointerId, bounds: bounds() };
      layout()?.classList.add('is-resizing');
      try {
        event.currentTarget.setPointerCapture?.(event.pointerId);
      } catch {
        // a synthetic press has no pointer to capture
      }
      win.addEventListener('pointermove', move);
      win.addEventListener('pointerup', stop);
      win.addEventListener('pointercancel', stop);
      win.addEventListener('blur', stop);
    },
    destroy: stop,
  };
}
