// Races a call against a time limit; the call itself is not cancelled and its late result is
// ignored.
export function withTimeLimit(promise, ms, label) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${label} timed out`)), ms);
  });
  return Promise.race([Promise.resolve(promise), limit]).finally(() => clearTimeout(timer));
}

// Attaches a listener, waiting at most `ms` for it; a listener attached later still receives
// events, and one stopped before it attached detaches the moment it attaches.
export function attachWithLimit(attach, ms, onError) {
  let stopped = false;
  let stopFn = null;
  const attached = Promise.resolve()
    .then(attach)
    .then(
      (stop) => {
        if (stopped) {
          stop?.();
          return;
        }
        stopFn = stop;
      },
      (err) => onError?.(err),
    );
  const stop = () => {
    stopped = true;
    if (stopFn) {
      const fn = stopFn;
      stopFn = null;
      fn();
    }
  };
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(stop), ms);
    attached.then(() => {
      clearTimeout(timer);
      resolve(stop);
    });
  });
}
