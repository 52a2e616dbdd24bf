// The support page's three feeds and nine modules, their text keys and the page's state changes.

const module = (id, icon, stem) => ({ id, icon, stem });

export const SUPPORT_FEEDS = [
  {
    id: 'mindtraining',
    icon: 'compass',
    modules: [
      module('mindtraining-wrong-way', 'compass', 'wrong_way'),
      module('mindtraining-fixed-meaning', 'eye', 'fixed_meaning'),
      module('mindtraining-practice-pressure', 'refresh-cw', 'practice_pressure'),
    ],
  },
  {
    id: 'sharing',
    icon: 'shield',
    modules: [
      module('sharing-unsafe', 'shield', 'unsafe'),
      module('sharing-receiving', 'check-circle', 'receiving'),
      module('sharing-residue', 'wand-sparkles', 'residue'),
    ],
  },
  {
    id: 'healer',
    icon: 'clipboard-list',
    modules: [
      module('healer-identity', 'check-circle', 'identity'),
      module('healer-guidance', 'wand-sparkles', 'guidance'),
      module('healer-integration', 'zap', 'integration'),
    ],
  },
];

export const feedKey = (feed, part) => `orl_support_feed_${feed.id}_${part}`;

// A module's keys: "_title", "_body", "_prompt", "_alt", and the five made from its title key.
export function moduleKey(mod, part) {
  const title = `orl_support_module_${mod.stem}_title`;
  if (part === 'title') return title;
  return title.replace(/_title$/, `_${part}`);
}

export const noticeKey = (moduleId) => `support-${moduleId}`;

export function initialSupportState() {
  return {
    selectedFeedId: 'mindtraining',
    selectedModuleId: 'mindtraining-wrong-way',
    previewFeedId: '',
    previewModuleId: '',
    spaceFeedId: '',
    spaceModuleId: '',
    reflection: '',
    reflectionError: '',
  };
}

export const findFeed = (id) => SUPPORT_FEEDS.find((feed) => feed.id === id) ?? null;
export const findModule = (feed, id) => feed?.modules.find((mod) => mod.id === id) ?? null;

// The selected feed and module as shown: a module outside the feed gives way to its first.
export function selection(state) {
  const feed = findFeed(state.selectedFeedId) ?? SUPPORT_FEEDS[0];
  return { feed, module: findModule(feed, state.selectedModuleId) ?? feed.modules[0] };
}

export function preview(state) {
  const feed = findFeed(state.previewFeedId);
  const mod = findModule(feed, state.previewModuleId);
  return feed && mod ? { feed, module: mod } : null;
}

export function space(state) {
  const feed = findFeed(state.spaceFeedId);
  const mod = findModule(feed, state.spaceModuleId);
  return feed && mod ? { feed, module: mod } : null;
}

const noReflection = { reflection: '', reflectionError: '' };
const noSpace = { spaceFeedId: '', spaceModuleId: '' };
const noPreview = { previewFeedId: '', previewModuleId: '' };

export const exploreFeed = (state, feedId) => ({
  ...state,
  selectedFeedId: feedId,
  selectedModuleId: findFeed(feedId)?.modules[0]?.id ?? '',
  ...noSpace,
  ...noReflection,
});

export const previewModule = (state, feedId, moduleId) => ({
  ...state,
  selectedFeedId: feedId,
  selectedModuleId: moduleId,
  previewFeedId: feedId,
  previewModuleId: moduleId,
});

export function openSpace(state) {
  const shown = preview(state);
  if (!shown) return state;
  return { ...state, spaceFeedId: shown.feed.id, spaceModuleId: shown.module.id, ...noPreview, ...noReflection };
}

export const closePreview = (state) => ({ ...state, ...noPreview });
export const closeSpace = (state) => ({ ...state, ...noSpace, ...noReflection });

// "Hold this reflection": the error when the text is blank, else the notice key to set.
export function holdReflection(state) {
  if (String(state.reflection).trim() === '') {
    return { state: { ...state, reflectionError: 'orl_support_reflection_required' }, notice: null };
  }
  const moduleId = space(state)?.module.id ?? selection(state).module.id;
  return { state: { ...state, reflectionError: '' }, notice: noticeKey(moduleId) };
}
