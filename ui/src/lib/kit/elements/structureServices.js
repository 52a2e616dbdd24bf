// The kit's structure services over a command caller that adds the session, and the structures
// store: the loaded list and a loading flag, one load at a time, reloaded whenever any part of
// the page announces "iam:structures-changed".
import { writable } from 'svelte/store';
import { GET_IAM_STRUCTURES, GET_UNIVERSAL_ELEMENT_LIST_VIEW, UPDATE_IAM_STRUCTURE_NODES } from '../../platform/commands.js';
import { createLogger } from '../../platform/log.js';
import { asText, isObject } from './values.js';
import { normalizeListViewReply, normalizeStructure } from './structures.js';

export const STRUCTURES_CHANGED_EVENT = 'iam:structures-changed';
export const INVOKE_AUTHED_REQUIRED = 'invokeAuthed service is required';

const log = createLogger('iamStructuresStore');

export function createStructureServices(invokeAuthed) {
  const call = (cmd, args) => {
    if (typeof invokeAuthed !== 'function') return Promise.reject(new Error(INVOKE_AUTHED_REQUIRED));
    return invokeAuthed(cmd, args);
  };
  return {
    async listStructures() {
      const reply = await call(GET_IAM_STRUCTURES, {});
      return Array.isArray(reply) ? reply.map(normalizeStructure) : [];
    },
    async loadListView({ structureId, startAddress = '[1]', perspective = 'list' } = {}) {
      const args = { structureId: asText(structureId), startAddress: asText(startAddress), perspective: asText(perspective) };
      for (const [name, value] of Object.entries(args)) if (!value) throw new Error(`${name} is required`);
      return normalizeListViewReply(await call(GET_UNIVERSAL_ELEMENT_LIST_VIEW, args));
    },
    async saveStructureNodes({ structureId, nodes }) {
      const normalized = normalizeStructure({ nodes: isObject(nodes) ? nodes : {} }).nodes;
      const revision = await call(UPDATE_IAM_STRUCTURE_NODES, { structureId: asText(structureId), nodes: normalized });
      return { revision, nodes: normalized };
    },
  };
}

export function announceStructuresChanged(source, structureId = null, win = globalThis) {
  if (typeof win?.dispatchEvent !== 'function' || typeof CustomEvent !== 'function') return;
  win.dispatchEvent(new CustomEvent(STRUCTURES_CHANGED_EVENT, { detail: { source, structureId } }));
}

function createStructuresStore(invokeAuthed, win) {
  const services = createStructureServices(invokeAuthed);
  const structures = writable([]);
  const loading = writable(false);
  let running = null;

  function load() {
    if (running) return running;
    loading.set(true);
    running = services
      .listStructures()
      .then((list) => {
        structures.set(list);
        return list;
      })
      .catch((error) => {
        log.error(`Failed to load IAM structures: ${error?.message ?? error}`);
        let kept = [];
        structures.update((last) => (kept = last));
        return kept;
      })
      .finally(() => {
        running = null;
        loading.set(false);
      });
    return running;
  }

  win?.addEventListener?.(STRUCTURES_CHANGED_EVENT, () => load());

  return {
    structures: { subscribe: structures.subscribe },
    loading: { subscribe: loading.subscribe },
    load,
    async saveNodes({ structureId, nodes, source }) {
      const saved = await services.saveStructureNodes({ structureId, nodes });
      await load();
      announceStructuresChanged(source, structureId, win);
      return saved;
    },
  };
}

const stores = new WeakMap();
let defaultStore = null;

// One store per command caller, and one for calls without a caller.
export function structuresStoreFor(invokeAuthed = null, win = globalThis) {
  if (typeof invokeAuthed !== 'function') return (defaultStore ??= createStructuresStore(null, win));
  if (!stores.has(invokeAuthed)) stores.set(invokeAuthed, createStructuresStore(invokeAuthed, win));
  return stores.get(invokeAuthed);
}
