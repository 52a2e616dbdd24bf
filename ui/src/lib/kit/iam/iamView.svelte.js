// How the visualizer shows its structure: the view mode (the graph, or the wizard for a wizard
// structure), the tree's orientation, the entry stagger, the sidebar's width and collapse, and the
// raw JSON panel's open state.
import { DEFAULT_ORIENTATION, isWizardStructure } from './iamTree.js';

// The view modes a structure offers: a wizard structure the wizard (alone when `wizardOnly`)
// besides the graph, any other the graph.
export function viewModes(structure, wizardOnly) {
  if (!structure || !isWizardStructure(structure)) return ['graph'];
  return wizardOnly ? ['wizard'] : ['graph', 'wizard'];
}

// The mode a newly selected structure opens in: the one asked for when it is offered, with
// "auto" the wizard for a wizard structure; else the first one offered.
export function initialViewMode(structure, { initialViewMode: asked = 'auto', wizardOnly = false } = {}) {
  const modes = viewModes(structure, wizardOnly);
  const wanted = asked === 'auto' ? (structure && isWizardStructure(structure) ? 'wizard' : modes[0]) : asked;
  return modes.includes(wanted) ? wanted : modes[0];
}

export class IamView {
  mode = $state('graph');
  orientation = $state(DEFAULT_ORIENTATION);
  stagger = $state(0);
  sidebarCollapsed = $state(false);
  sidebarWidth = $state(320);
  rawJsonOpen = $state(false);
}
