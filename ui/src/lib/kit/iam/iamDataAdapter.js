// The IAM visualizer's default data adapter over the kit's structure services: load, save nodes,
// create, rename and delete structures, and the element list view. An embedding may replace any
// operation.
import { READ_ELEMENT, UPDATE_ELEMENT, DELETE_ELEMENT } from '../../platform/commands.js';
import { announceStructuresChanged, createStructureServices } from '../elements/structureServices.js';

export const AI_COMMAND_REQUIRED = 'executePersistentGlobalAiCommand service is required';
export const INVOKE_REQUIRED = 'invokeAuthed service is required';

export function createIamDataAdapter({ invokeAuthed = null, executePersistentGlobalAiCommand = null, win = globalThis } = {}) {
  const services = createStructureServices(invokeAuthed);
  const call = (cmd, args) => (typeof invokeAuthed === 'function' ? invokeAuthed(cmd, args) : Promise.reject(new Error(INVOKE_REQUIRED)));
  const reloadAndAnnounce = async (source, structureId) => {
    const structures = await services.listStructures();
    announceStructuresChanged(source, structureId, win);
    return structures;
  };
  return {
    loadStructures: () => services.listStructures(),
    async persistNodes({ structureId, nodes, eventSourceId }) {
      await services.saveStructureNodes({ structureId, nodes });
      return reloadAndAnnounce(eventSourceId, structureId);
    },
    async createStructure({ label, eventSourceId }) {
      if (typeof executePersistentGlobalAiCommand !== 'function') throw new Error(AI_COMMAND_REQUIRED);
      const result = await executePersistentGlobalAiCommand('IAM_ADD_STRUCTURE', { label });
      const structureId = result?.data?.structure_id ?? null;
      return { structureId, structures: await reloadAndAnnounce(eventSourceId, structureId), result };
    },
    async renameStructure({ structureId, label, eventSourceId }) {
      const element = await call(READ_ELEMENT, { elementId: structureId, elementType: 'IAMStructure' });
      if (!element) throw new Error('IAM structure not found');
      await call(UPDATE_ELEMENT, { element: { ...element, element_topic: label, element_revision: String(Date.now()) } });
      return { structureId, structures: await reloadAndAnnounce(eventSourceId, structureId) };
    },
    async deleteStructure({ structureId, eventSourceId }) {
      await call(DELETE_ELEMENT, { elementId: structureId, elementType: 'IAMStructure' });
      return { structureId: null, structures: await reloadAndAnnounce(eventSourceId, null) };
    },
    loadElementListView: ({ structureId, startAddress = '[1]', perspective = 'list' }) => services.loadListView({ structureId, startAddress, perspective }),
  };
}
