// The visualizer's edit mode over the graph: the node selected for editing, the property
// inspector's node and form, the inline label editor, the nodes added in this edit whose label is
// still empty (each with the node it came from), and the automatic save, which every change
// restarts and which runs SAVE_DELAY_MS after the last one.
//
// `host` is the visualizer: `json()` and `setJson(text)` its nodes as text, `nodes()` a parsed
// copy of them, `render(options)`, `select(key)` and `selected()` the selected node, `nodeById(key)`
// the laid-out node, `isFolded(key)` and `unfold(key)`, `centre(key, options)`, `focusLabel(key)`
// (the camera over a node's label), `focusInline()`, `remark()` (the selection and search marks),
// `later(fn, ms)`, `confirm(text)`, `definitions()`, `canSave()`, and `persist(nodes)`, which
// saves and answers what follows a saved edit.
import {
  applyForm, changeFormType, deleteConfirmText, editorForm, effectiveDefinition, keysToDelete, newChildKey, newSiblingKey, selectableTypes,
} from './iamEditing.js';
import { keyOf } from '../keys.js';

export const SAVE_DELAY_MS = 2000;
const FIRST_NODE = '[1]';
const TYPING = 'input, textarea, select, [contenteditable="true"]';

export class IamEditor {
  active = $state(false);
  dirty = $state(false);
  saving = $state(false);
  saveError = $state('');
  // The node selected for editing, the inspector's node and its form, the inline editor {key, text}.
  editingKey = $state(null);
  inspectorKey = $state(null);
  form = $state(null);
  inline = $state(null);
  // A new structure's root being named.
  firstNode = $state(false);
  showAddButtons = $state(false);
  #snapshot = '';
  #pendingNew = new Map();
  #saveTimer = null;
  #host;

  constructor(host) {
    this.#host = host;
  }

  definition = $derived(this.form ? effectiveDefinition(this.#host.definitions(), this.form.selectedType) : null);
  typeEntries = $derived(this.form ? selectableTypes(this.#host.definitions(), this.form.typeSearch) : []);

  // Starts an edit; a structure just created without nodes gets its root, whose editor opens.
  enter({ created = false } = {}) {
    const host = this.#host;
    this.#snapshot = host.json();
    this.active = true;
    host.select(null);
    this.closeEditor();
    this.dirty = false;
    this.saveError = '';
    this.inline = null;
    this.#pendingNew = new Map();
    if (created && !Object.keys(host.nodes()).length) {
      host.setJson(JSON.stringify({ [FIRST_NODE]: { elementType: 'ROOT', label: '' } }, null, 2));
      this.#pendingNew.set(FIRST_NODE, null);
      this.firstNode = true;
      host.render({ skipOverlay: true });
      host.later(() => {
        host.centre(FIRST_NODE, { force: true });
        this.openEditor(FIRST_NODE);
      }, 300);
    } else host.render({ skipOverlay: true, fit: false });
  }

  // Ends the edit; a pending save is dropped, and `discard` puts the nodes back as they were.
  leave({ discard = false } = {}) {
    clearTimeout(this.#saveTimer);
    this.#saveTimer = null;
    if (discard) this.#host.setJson(this.#snapshot);
    this.active = false;
    this.closeEditor();
    this.inline = null;
    this.firstNode = false;
    this.#pendingNew = new Map();
    this.showAddButtons = false;
    this.dirty = false;
    this.#host.render({ skipOverlay: true, fit: false });
  }

  async saveAndLeave() {
    clearTimeout(this.#saveTimer);
    await this.persist();
    this.leave();
  }

  changeNodes(nodes) {
    this.#host.setJson(JSON.stringify(nodes, null, 2));
    this.dirty = true;
    clearTimeout(this.#saveTimer);
    this.#saveTimer = setTimeout(() => this.persist(), SAVE_DELAY_MS);
    this.#host.render({ skipOverlay: true, fit: false });
  }

  async persist() {
    this.#saveTimer = null;
    if (!this.#host.canSave()) return;
    this.saving = true;
    try {
      const saved = await this.#host.persist(this.#host.nodes());
      this.dirty = false;
      this.saveError = '';
      saved();
    } catch (error) {
      console.error('Failed to save IAM nodes', error?.message ?? error);
      this.saveError = String(error?.message ?? '') || 'Save failed';
    } finally {
      this.saving = false;
    }
  }

  selectForEdit(key) {
    this.editingKey = key;
    this.showAddButtons = false;
    this.#host.later(() => (this.showAddButtons = this.editingKey === key), 60);
    this.#host.remark();
  }

  openEditor(key, { withInline = true } = {}) {
    const node = this.#host.nodes()[key];
    if (!node) return;
    this.editingKey = key;
    this.inspectorKey = key;
    this.#host.select(key);
    this.form = editorForm(node, this.#host.definitions());
    if (withInline) this.#host.later(() => this.openInline(key), 40);
  }

  closeEditor() {
    this.inspectorKey = null;
    this.form = null;
  }

  changeType(type) {
    this.form = changeFormType(this.form, this.#host.nodes()[this.inspectorKey], this.#host.definitions(), type);
  }

  // Applies the inspector's form to its node; invalid values keep the form open with their errors.
  applyEditor() {
    if (!this.inspectorKey || !this.form) return;
    const nodes = this.#host.nodes();
    const result = applyForm(nodes[this.inspectorKey] ?? {}, this.form, this.#host.definitions());
    if (result.errors) {
      this.form = { ...this.form, errors: result.errors };
      return;
    }
    nodes[this.inspectorKey] = result.node;
    if (result.node.label) this.#pendingNew.delete(this.inspectorKey);
    this.firstNode = false;
    this.changeNodes(nodes);
  }

  openInline(key) {
    const node = this.#host.nodes()[key];
    if (!node || !this.active) return;
    this.inline = { key, text: String(node.label ?? '') };
    this.#host.focusLabel(key);
    this.#host.focusInline();
  }

  inlineTyped(value) {
    this.inline = { ...this.inline, text: value };
    if (this.form && this.inspectorKey === this.inline.key) this.form = { ...this.form, label: value };
  }

  // A new node left without a label goes (back to the node it came from); one given a label gets
  // a sibling at once; any other node takes the text as its label.
  confirmInline() {
    if (!this.inline) return;
    const { key } = this.inline;
    const text = this.inline.text.trim();
    this.inline = null;
    const nodes = this.#host.nodes();
    if (!nodes[key]) return;
    if (this.#pendingNew.has(key)) {
      const origin = this.#pendingNew.get(key);
      if (!text) {
        this.#removeKeys(nodes, key);
        this.changeNodes(nodes);
        if (origin && nodes[origin]) this.openEditor(origin, { withInline: false });
        else this.closeEditor();
        return;
      }
      nodes[key] = { ...nodes[key], label: text };
      this.#pendingNew.delete(key);
      this.firstNode = false;
      this.changeNodes(nodes);
      if (this.form && this.inspectorKey === key) this.form = { ...this.form, label: text };
      this.addNode(key, 'sibling', nodes);
      return;
    }
    nodes[key] = { ...nodes[key], label: text };
    if (this.form && this.inspectorKey === key) this.form = { ...this.form, label: text };
    this.changeNodes(nodes);
  }

  cancelInline() {
    const key = this.inline?.key;
    this.inline = null;
    if (key) this.openEditor(key, { withInline: false });
  }

  #removeKeys(nodes, key) {
    for (const k of keysToDelete(Object.keys(nodes), key)) {
      delete nodes[k];
      this.#pendingNew.delete(k);
    }
  }

  // Adds a child or a sibling of `fromKey` to `given` (else the current nodes) and opens it.
  addNode(fromKey, relation, given = null) {
    const host = this.#host;
    const nodes = given ?? host.nodes();
    const keys = Object.keys(nodes);
    const key = relation === 'child' ? newChildKey(keys, fromKey) : newSiblingKey(keys, fromKey);
    if (relation === 'child') host.unfold(fromKey);
    nodes[key] = { elementType: 'NODE', label: '' };
    this.#pendingNew.set(key, fromKey);
    this.changeNodes(nodes);
    host.select(key);
    this.editingKey = key;
    host.later(() => this.openEditor(key), 80);
  }

  // Deletes a node and everything under it once the member confirms.
  deleteNode(key) {
    const host = this.#host;
    const nodes = host.nodes();
    if (!nodes[key]) return;
    const removed = new Set(keysToDelete(Object.keys(nodes), key));
    if (!host.confirm(deleteConfirmText(nodes[key], key, removed.size > 1))) return;
    this.#removeKeys(nodes, key);
    if (removed.has(this.editingKey)) this.editingKey = null;
    if (removed.has(this.inspectorKey)) this.closeEditor();
    if (removed.has(host.selected())) host.select(null);
    this.changeNodes(nodes);
  }

  moveSelection(key) {
    if (!key) return;
    this.#host.select(key);
    this.selectForEdit(key);
    this.#host.centre(key, { duration: 280 });
  }

  // A click on the empty canvas applies an open inspector and clears the selection.
  canvasClicked() {
    if (this.inspectorKey) this.applyEditor();
    this.editingKey = null;
    this.showAddButtons = false;
    this.#host.select(null);
  }

  nodeClicked(key) {
    if (this.inline && this.inline.key !== key) this.confirmInline();
    this.selectForEdit(key);
  }

  // The edit mode's keys over the graph (none while the inline editor is open).
  keydown(event) {
    if (!this.active || this.inline) return;
    const typing = event.target?.closest?.(TYPING);
    const pressed = keyOf(event);
    if (this.inspectorKey) {
      if (pressed === 'Enter' && !event.shiftKey && !typing) {
        event.preventDefault();
        this.applyEditor();
      } else if (pressed === 'Escape') this.closeEditor();
      return;
    }
    if (typing) return;
    if (pressed === 'Escape') return this.leave();
    const host = this.#host;
    const key = this.editingKey ?? host.selected();
    const d = key ? host.nodeById(key) : null;
    if (!d) return;
    const siblings = d.parent?.children ?? [];
    const at = siblings.indexOf(d);
    const handled = {
      Enter: () => this.openInline(key),
      Delete: () => this.deleteNode(key),
      Backspace: () => this.deleteNode(key),
      ArrowUp: () => this.moveSelection((siblings[at - 1] ?? d.parent)?.data.id),
      ArrowDown: () => this.moveSelection((siblings[at + 1] ?? d.children?.[0])?.data.id),
      ArrowLeft: () => this.moveSelection(d.parent?.data.id),
      ArrowRight: () => {
        if (d.children?.length) return this.moveSelection(d.children[0].data.id);
        if (host.isFolded(key)) {
          host.unfold(key);
          host.render({ skipOverlay: true, fit: false });
          host.later(() => this.moveSelection(host.nodeById(key)?.children?.[0]?.data.id), 100);
        }
      },
      Tab: () => this.addNode(key, 'sibling'),
    }[pressed];
    if (handled) {
      event.preventDefault();
      handled();
    }
  }

  destroy() {
    clearTimeout(this.#saveTimer);
  }
}
