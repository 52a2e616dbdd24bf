// While a dialog is open nothing behind it takes a click or the focus, and a screen reader reads
// only the dialog: everything outside the kept elements is made inert. The kept elements are the
// dialog itself and what stands above every dialog (the toasts, marked `data-above-dialogs`), with
// their ancestors left as they are. Gives the function that undoes exactly what it changed.
export const ABOVE_DIALOGS = '[data-above-dialogs]';

export function inertOutside(dialog) {
  const doc = dialog.ownerDocument;
  const kept = [dialog, ...doc.querySelectorAll(ABOVE_DIALOGS)];
  const changed = [];
  const visit = (parent) => {
    for (const child of parent.children) {
      if (kept.includes(child)) continue;
      if (kept.some((el) => child.contains(el))) visit(child);
      else if (!child.inert && !['SCRIPT', 'STYLE', 'LINK', 'TEMPLATE'].includes(child.tagName)) {
        child.inert = true;
        changed.push(child);
      }
    }
  };
  visit(doc.body);
  return () => {
    for (const el of changed) el.inert = false;
  };
}
