// A loader that succeeds at most once: while it runs, further calls share its promise; after a
// failure the next call tries again.
export function createOnceLoader(load) {
  let done = false;
  let running = null;
  return function run() {
    if (done) return Promise.resolve();
    if (!running) {
      running = (async () => {
        try {
          await load();
          done = true;
        } finally {
          running = null;
        }
      })();
    }
    return running;
  };
}
