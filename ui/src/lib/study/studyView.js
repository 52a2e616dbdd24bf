// The study page's rules: the chosen path, its teachings and the session progress through them,
// and the reader card's section to open.

export function listOf(value) {
  return Array.isArray(value) ? value : [];
}

export const pathNumber = (sortOrder) => String(sortOrder ?? '').padStart(2, '0');

// The selected path id: the chosen one, else the first path's.
export function selectedPathId(paths, chosenId) {
  if (chosenId) return chosenId;
  return listOf(paths)[0]?.id ?? '';
}

export function selectedPath(paths, id) {
  const list = listOf(paths);
  return list.find((path) => path.id === id) ?? list[0] ?? null;
}

// The path's resource ids mapped to catalogue resources in order; unknown ids dropped.
export function pathResources(path, resources) {
  const byId = new Map(listOf(resources).map((resource) => [resource.id, resource]));
  return listOf(path?.resourceIds).map((id) => byId.get(id)).filter(Boolean);
}

export function pathProgress(steps, completedIds) {
  const complete = steps.filter((resource) => completedIds.includes(resource.id)).length;
  const total = steps.length;
  return {
    complete,
    total,
    percent: total === 0 ? 0 : Math.round((complete / total) * 100),
    next: steps.find((resource) => !completedIds.includes(resource.id)) ?? steps[0] ?? null,
  };
}
