// The host's side of the connection set-up. The guest always offers; the host answers the first
// offer only, and keeps the guest's candidates until the offer is applied, since a candidate
// cannot be added before the remote description is set.

function descriptionJson(description) {
  return { type: description.type, sdp: description.sdp };
}

export function candidateJson(candidate) {
  return typeof candidate?.toJSON === 'function' ? candidate.toJSON() : candidate;
}

// `peer()` gives the peer connection (made on first need); `send(message)` posts to the guest;
// `onAnswered()` runs once the answer is on its way.
export function createHostSignalling({ peer, send, onAnswered = () => {} }) {
  let offerTaken = false;
  let remoteSet = false;
  let waiting = [];

  async function addCandidate(connection, candidate) {
    try {
      await connection.addIceCandidate(candidate);
    } catch {
      // A candidate the connection cannot use is of no further concern.
    }
  }

  async function answerOffer(connection, description) {
    offerTaken = true;
    try {
      await connection.setRemoteDescription(description);
    } catch (err) {
      offerTaken = false; // the offer could not be used: a later one may
      throw err;
    }
    remoteSet = true;
    const queued = waiting;
    waiting = [];
    for (const candidate of queued) await addCandidate(connection, candidate);
    await connection.setLocalDescription(await connection.createAnswer());
    await send({ type: 'answer', description: descriptionJson(connection.localDescription) });
    onAnswered();
  }

  // Handles one message of the host's mailbox; messages of other kinds are ignored.
  async function handle(message) {
    if (message === null || typeof message !== 'object') return;
    if (message.type === 'offer') {
      if (offerTaken || !message.description) return;
      await answerOffer(peer(), message.description);
    } else if (message.type === 'candidate') {
      if (!message.candidate) return;
      if (!remoteSet) waiting.push(message.candidate);
      else await addCandidate(peer(), message.candidate);
    }
  }

  return { handle, get answered() { return remoteSet; }, get waitingCandidates() { return waiting.length; } };
}

// Polls the host's mailbox at once and then every `periodMs`, one poll at a time: a tick that
// finds the previous poll still running is skipped. Each message is handled in order.
export function createSignalPoller({ poll, handle, periodMs, onError, timers = globalThis }) {
  let timer = null;
  let busy = false;

  async function tick() {
    if (busy) return;
    busy = true;
    try {
      const messages = await poll();
      for (const message of Array.isArray(messages) ? messages : []) await handle(message);
    } catch (err) {
      onError(err);
    } finally {
      busy = false;
    }
  }

  return {
    start() {
      this.stop();
      timer = timers.setInterval(tick, periodMs);
      return tick();
    },
    stop() {
      if (timer !== null) timers.clearInterval(timer);
      timer = null;
    },
    get running() { return timer !== null; },
  };
}
