// Creating, renaming and deleting structures from the visualizer: the structure dialog's state
// (its mode "create" or "rename", the name typed, its error, busy while its call runs), and the
// deletion's busy flag and error. A name of spaces is refused in the dialog; renaming to the same
// name closes it without a call. A failed call shows its error's message, else the fallback text.
import { format } from '../../stores/language.js';
import { structureDisplayLabel } from './iamTree.js';

const CLOSED = Object.freeze({ mode: null, name: '', error: '', submitting: false });
const messageOf = (error) => String(error?.message ?? '');

export class IamStructureActions {
  dialog = $state({ ...CLOSED });
  deleting = $state(false);
  actionError = $state('');

  // Opens the dialog for a new structure, or to rename `structure` when it may be renamed.
  open(mode, structure) {
    if (mode === 'rename' && !structure?.is_renamable) return;
    this.dialog = { mode, name: mode === 'rename' ? structureDisplayLabel(structure) : '', error: '', submitting: false };
  }

  close() {
    if (!this.dialog.submitting) this.dialog = { ...this.dialog, mode: null };
  }

  // Submits the dialog for `structure` (the selected one). `create(name)` and `rename(name)` make
  // the call and take its reply; each answers what follows once the dialog has closed.
  async submit({ structure, create, rename, tx }) {
    const name = this.dialog.name.trim();
    if (!name) {
      this.dialog = { ...this.dialog, error: tx('iam_structure_name_required', 'Enter a name for the structure.') };
      return;
    }
    const creating = this.dialog.mode === 'create';
    if (!creating && name === structureDisplayLabel(structure)) {
      this.dialog = { ...this.dialog, mode: null };
      return;
    }
    this.dialog = { ...this.dialog, submitting: true, error: '' };
    try {
      if (!creating && !structure?.is_renamable) throw new Error(tx('iam_structure_not_found', 'Structure not found'));
      const then = creating ? await create(name) : await rename(name);
      this.dialog = { ...CLOSED };
      then?.();
    } catch (error) {
      console.error('Failed to submit IAM structure dialog', error?.message ?? error);
      const fallback = creating ? tx('iam_structure_create_failed', 'Could not create the structure.') : tx('iam_structure_rename_failed', 'Could not rename the structure.');
      this.dialog = { ...this.dialog, submitting: false, error: messageOf(error) || fallback };
    }
  }

  // Deletes `structure` when it may be deleted and `confirm(question)` agrees; `remove(name)`
  // makes the call and takes its reply.
  async remove({ structure, confirm, remove, tx }) {
    if (!structure?.is_deletable) return;
    const name = structureDisplayLabel(structure);
    if (!confirm(format(tx('iam_structure_delete_confirm', 'Delete {name}?'), { name }))) return;
    this.deleting = true;
    this.actionError = '';
    try {
      await remove(name);
    } catch (error) {
      console.error('Failed to delete IAM structure', error?.message ?? error);
      this.actionError = messageOf(error) || tx('iam_structure_delete_failed', 'Could not delete the structure.');
    } finally {
      this.deleting = false;
    }
  }
}
