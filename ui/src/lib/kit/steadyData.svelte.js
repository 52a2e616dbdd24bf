// A derived copy of what `compute` answers that changes only when its data does: a new object
// with the same data (by `same`, sameData unless given) keeps the earlier copy, so nothing that
// reads it runs again. The copy is a snapshot, so a value changed in place counts as changed.
// What a component uses to tell a real change of an input from the same input passed anew.
import { sameData } from './sameData.js';

export function steadyData(compute, same = sameData) {
  let kept;
  let first = true;
  const value = $derived.by(() => {
    const next = $state.snapshot(compute());
    if (first || !same(next, kept)) {
      kept = next;
      first = false;
    }
    return kept;
  });
  return () => value;
}
