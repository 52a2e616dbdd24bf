// The wizard's path over the tree while the wizard view shows: the current question's node, the
// nodes visited on the way, and the round (a new one starts the wizard again from its first
// question). Every other node is inactive; a link is visited when both its ends are, and current
// when it leads from a visited node to the current one.
export class IamWizardTrail {
  current = $state(null);
  visited = $state.raw([]);
  round = $state(0);
  #visitedSet = $derived(new Set(this.visited));

  follow({ currentNodeKey, visitedNodeKeys }) {
    this.current = currentNodeKey;
    this.visited = visitedNodeKeys ?? [];
  }

  restart() {
    this.round += 1;
  }

  // 'current', 'visited' or 'inactive'.
  nodeMark(id) {
    if (id === this.current) return 'current';
    return this.#visitedSet.has(id) ? 'visited' : 'inactive';
  }

  linkMarks(sourceId, targetId) {
    const from = this.#visitedSet.has(sourceId);
    return { visited: from && this.#visitedSet.has(targetId), current: from && targetId === this.current };
  }
}
