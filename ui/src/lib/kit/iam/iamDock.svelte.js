// Where the property inspector stands: docked on a side of the canvas or floating beside its node
// (the settings kept in local storage, the size clamped to the side's bounds), the height the
// floating inspector measures, and the dock handle's drag and arrow keys.
import { clampDockSize, readDockSettings, storeDockSettings } from './iamEditing.js';
import { dockSizeAt, dockSizeStep } from './iamGestures.js';
import { keyOf } from '../keys.js';

// Assumed until the floating inspector is measured.
const INSPECTOR_HEIGHT = 580;

export class IamDock {
  settings = $state(readDockSettings());
  inspectorHeight = $state(INSPECTOR_HEIGHT);
  #pointer = null;

  set(next) {
    this.settings = { ...this.settings, ...next, size: clampDockSize(next.position ?? this.settings.position, next.size ?? this.settings.size) };
    storeDockSettings(this.settings);
  }

  press(event) {
    event.preventDefault();
    this.#pointer = event.pointerId;
    event.currentTarget.setPointerCapture?.(event.pointerId);
  }

  // A move of the pressed pointer; `box()` answers the split's box.
  drag(event, box) {
    if (this.#pointer !== event.pointerId) return;
    this.set({ size: dockSizeAt(this.settings.position, box(), event.clientX, event.clientY) });
  }

  release() {
    this.#pointer = null;
  }

  key(event) {
    const grow = dockSizeStep(this.settings.position, keyOf(event));
    if (grow === null) return;
    event.preventDefault();
    this.set({ size: this.settings.size + grow });
  }
}
