import { describe, it, expect, vi } from 'vitest';
import { createIamDataAdapter, AI_COMMAND_REQUIRED, INVOKE_REQUIRED } from './iamDataAdapter.js';

const STRUCTURE = { structure_id: 'IAM-1', element_topic: 'Plan', nodes: { ' [1] ': { label: 'root' } } };

function fakeWindow() {
  const events = [];
  return { events, dispatchEvent: (event) => events.push(event.detail) };
}

function caller(replies) {
  const calls = [];
  const invoke = vi.fn(async (cmd, args) => {
    calls.push([cmd, args]);
    const reply = replies[cmd];
    if (reply instanceof Error) throw reply;
    return typeof reply === 'function' ? reply(args) : reply;
  });
  return { invoke, calls };
}

describe('the default IAM data adapter', () => {
  it('loads and saves through the structure commands, then announces the change with its source', async () => {
    const win = fakeWindow();
    const { invoke, calls } = caller({ get_iam_structures: [STRUCTURE], update_iam_structure_nodes: 'rev-2' });
    const adapter = createIamDataAdapter({ invokeAuthed: invoke, win });
    expect((await adapter.loadStructures())[0].nodes).toEqual({ '[1]': { label: 'root' } });
    const list = await adapter.persistNodes({ structureId: 'IAM-1', nodes: { '[1]': { label: 'new' } }, eventSourceId: 'iam-visualizer-x' });
    expect(list).toHaveLength(1);
    expect(calls.map(([cmd]) => cmd)).toEqual(['get_iam_structures', 'update_iam_structure_nodes', 'get_iam_structures']);
    expect(calls[1][1]).toEqual({ structureId: 'IAM-1', nodes: { '[1]': { label: 'new' } } });
    expect(win.events).toEqual([{ source: 'iam-visualizer-x', structureId: 'IAM-1' }]);
  });

  it('renames by reading the element and writing it back with the new topic and a revision', async () => {
    const win = fakeWindow();
    const { invoke, calls } = caller({ read_element: { element_id: 'IAM-1', element_type: 'IAMStructure', element_topic: 'Plan' }, update_element: null, get_iam_structures: [STRUCTURE] });
    const adapter = createIamDataAdapter({ invokeAuthed: invoke, win });
    const reply = await adapter.renameStructure({ structureId: 'IAM-1', label: 'Better plan', eventSourceId: 's' });
    expect(reply.structureId).toBe('IAM-1');
    expect(calls[0]).toEqual(['read_element', { elementId: 'IAM-1', elementType: 'IAMStructure' }]);
    expect(calls[1][1].element).toMatchObject({ element_id: 'IAM-1', element_topic: 'Better plan' });
    expect(calls[1][1].element.element_revision).toMatch(/^\d+$/);
    const missing = createIamDataAdapter({ invokeAuthed: caller({ read_element: null }).invoke, win });
    await expect(missing.renameStructure({ structureId: 'IAM-9', label: 'x' })).rejects.toThrow('IAM structure not found');
  });

  it('deletes and announces no structure; creates through the assistant command', async () => {
    const win = fakeWindow();
    const { invoke, calls } = caller({ delete_element: null, get_iam_structures: [] });
    const ai = vi.fn(async () => ({ data: { structure_id: 'IAM-7' } }));
    const adapter = createIamDataAdapter({ invokeAuthed: invoke, executePersistentGlobalAiCommand: ai, win });
    expect(await adapter.deleteStructure({ structureId: 'IAM-1', eventSourceId: 's' })).toEqual({ structureId: null, structures: [] });
    expect(calls[0]).toEqual(['delete_element', { elementId: 'IAM-1', elementType: 'IAMStructure' }]);
    expect((await adapter.createStructure({ label: 'New', eventSourceId: 's' })).structureId).toBe('IAM-7');
    expect(ai).toHaveBeenCalledWith('IAM_ADD_STRUCTURE', { label: 'New' });
    expect(win.events.map((e) => e.structureId)).toEqual([null, 'IAM-7']);
  });

  it('names the missing service, and passes a back-end refusal through unchanged', async () => {
    const bare = createIamDataAdapter({ win: fakeWindow() });
    await expect(bare.loadStructures()).rejects.toThrow(INVOKE_REQUIRED);
    await expect(bare.deleteStructure({ structureId: 'x' })).rejects.toThrow(INVOKE_REQUIRED);
    await expect(bare.createStructure({ label: 'x' })).rejects.toThrow(AI_COMMAND_REQUIRED);
    const refusing = createIamDataAdapter({ invokeAuthed: async (cmd) => Promise.reject(`Command ${cmd} not allowed by ACL`), win: fakeWindow() });
    await expect(refusing.loadStructures()).rejects.toBe('Command get_iam_structures not allowed by ACL');
  });
});
