// The open state of one list's item action menu: where it opened and for which item.
import { menuAnchor } from './menuAnchor.js';

export function createItemMenu() {
  let state = $state({ open: false, x: 0, y: 0, item: null });
  return {
    get open() {
      return state.open;
    },
    get x() {
      return state.x;
    },
    get y() {
      return state.y;
    },
    get item() {
      return state.item;
    },
    show(event, item) {
      state = { open: true, ...menuAnchor(event), item };
    },
    close() {
      state = { ...state, open: false };
    },
    // Closes the menu and gives the item it was opened for.
    take() {
      const { item } = state;
      state = { ...state, open: false };
      return item;
    },
    isOpenFor(id) {
      return state.open && state.item?.id === id;
    },
  };
}
