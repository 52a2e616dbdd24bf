// A press on a list row, followed until it ends: the pointer is captured and followed through
// the window, so a drag goes on when the row scrolls away, and other pointers are ignored. A
// press that moves more than `slop` pixels up or down is a drag; one that moves less ends as a
// press. `move(event, next)` answers the drop placement for the gesture as it now stands;
// `end(ended, cancelled)` hears the gesture that ended.
export function createRowGesture({ move, end, slop = 4, target = null }) {
  let gesture = $state.raw(null);
  const events = () => target ?? globalThis;

  const mine = (event) => gesture && (event.pointerId === undefined || event.pointerId === gesture.pointerId);

  function onMove(event) {
    if (!mine(event)) return;
    const delta = event.clientY - gesture.startY;
    const next = { ...gesture, delta, moved: gesture.moved || Math.abs(delta) > slop };
    gesture = { ...next, placement: move(event, next) };
  }

  function finish(event, cancelled) {
    if (!mine(event)) return;
    const ended = gesture;
    detach();
    gesture = null;
    end(ended, cancelled);
  }

  const onEnd = (event) => finish(event, false);
  const onCancel = (event) => finish(event, true);

  function detach() {
    events().removeEventListener('pointermove', onMove);
    events().removeEventListener('pointerup', onEnd);
    events().removeEventListener('pointercancel', onCancel);
    try {
      if (gesture?.target?.hasPointerCapture?.(gesture.pointerId)) gesture.target.releasePointerCapture(gesture.pointerId);
    } catch {
      // the row may have left the page
    }
  }

  return {
    get current() {
      return gesture;
    },
    // Starts following a main-button press with the list's own `fields`; answers whether it did.
    start(event, fields) {
      if (event.button !== 0 || gesture) return false;
      gesture = { ...fields, startY: event.clientY, delta: 0, moved: false, pointerId: event.pointerId, placement: null, target: event.currentTarget };
      try {
        event.currentTarget.setPointerCapture?.(event.pointerId);
      } catch {
        // a synthetic press has no pointer to capture
      }
      events().addEventListener('pointermove', onMove);
      events().addEventListener('pointerup', onEnd);
      events().addEventListener('pointercancel', onCancel);
      return true;
    },
    detach,
  };
}
