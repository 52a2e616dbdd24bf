// The visualizer's node context menu: where it opens, which entries a node offers, and what the
// folding entries do. The page runs the editing entries.

// The menu for node `key` at the pointer, in the canvas box's own coordinates.
export function menuAt(key, event, box) {
  return { key, x: event.clientX - box.left, y: event.clientY - box.top, width: box.width, height: box.height };
}

// The entries for laid-out node `d` (key `key`): fold and unfold as its branch allows, "No
// actions" when nothing applies outside edit mode, and in edit mode with changes allowed the
// editing entries after a separator (the last node of a structure cannot be deleted).
export function menuEntries(d, key, { editMode, allowMutations, lastNode, rootKey, tx }) {
  const entries = [];
  if (d?.children?.length) entries.push({ id: 'fold', label: tx('iam_ctx_fold', 'Fold') });
  if (d?.hidden) {
    entries.push({ id: 'unfold', label: tx('iam_ctx_unfold', 'Unfold') });
    entries.push({ id: 'unfold-siblings', label: tx('iam_ctx_unfold_siblings', 'Unfold siblings') });
  }
  if (!entries.length && !editMode) entries.push({ id: 'none', label: tx('iam_ctx_no_actions', 'No actions'), disabled: true });
  if (editMode && allowMutations && key !== rootKey) {
    entries.push({ separator: true });
    entries.push({ id: 'edit', label: 'Edit Node' }, { id: 'child', label: 'Add Child' }, { id: 'sibling', label: 'Add Sibling' });
    entries.push({ id: 'delete', label: 'Delete Node', disabled: key === '[1]' && lastNode, danger: true });
  }
  return entries;
}

// Applies a folding entry to the fold set; answers whether `id` was one.
export function foldByEntry(id, d, key, folded) {
  if (id === 'fold') folded.add(key);
  else if (id === 'unfold') folded.delete(key);
  else if (id === 'unfold-siblings') for (const s of d?.parent?.children ?? [d]) folded.delete(s.data.id);
  else return false;
  return true;
}
