// How the study and library pages answer the resource card and dialog: opening marks the
// resource opened and makes it the open one; the dialog toggles completion and favourite.
import { experienceState } from './experienceState.js';

export function resourceHandlers(setOpen) {
  return {
    open(resource) {
      setOpen(resource);
      experienceState.markOpened(resource.id);
    },
    close: () => setOpen(null),
    complete: (resource) => experienceState.toggleCompleted(resource.id),
    favorite: (resource) => experienceState.toggleFavorite(resource.id),
  };
}
