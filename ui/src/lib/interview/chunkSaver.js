// Sends a recording's chunks, each track's in the order the recorder handed them over: a track's
// next save waits for the reply to its previous one, since the back end appends in arrival order.
// Tracks do not wait for each other.
export function createChunkSaver({ save, onSaved, onFailed }) {
  const chains = new Map();
  let failures = 0;

  function push(track, chunk) {
    const previous = chains.get(track) ?? Promise.resolve();
    const next = previous.then(() => save(track, chunk)).then(
      (path) => onSaved(track, path),
      (err) => {
        failures += 1;
        onFailed(track, err);
      },
    );
    chains.set(track, next);
    return next;
  }

  // Resolves once every save pushed so far has its reply: true when all of them succeeded.
  async function settled() {
    for (;;) {
      const seen = [...chains.values()];
      await Promise.all(seen);
      const now = [...chains.values()];
      if (now.length === seen.length && now.every((chain, i) => chain === seen[i])) return failures === 0;
    }
  }

  return { push, settled, get failures() { return failures; } };
}

// A recorder's chunk as the command takes it: its bytes as a list of numbers.
export async function chunkBytes(blob) {
  return Array.from(new Uint8Array(await blob.arrayBuffer()));
}
