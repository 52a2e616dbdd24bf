// Loads that the member can start again before the last one answered carry increasing numbers:
// only the newest reply may change the page, an older one is dropped.
export function createLoadSequence() {
  let latest = 0;
  return {
    begin() {
      latest += 1;
      return latest;
    },
    isLatest: (ticket) => ticket === latest,
  };
}
