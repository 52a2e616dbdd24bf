// The id a member's text goes out under. A send that failed or timed out may still have reached
// the partner site; sending the same unsent text to the same place again reuses the first
// attempt's id, which the site treats as the same record, so it never holds two copies. A changed
// text or another place gets a new id; a send that succeeded forgets its id. Kept in memory for
// the run of the program, so leaving the page and coming back keeps it.

export function createSendIds(newId = () => globalThis.crypto.randomUUID()) {
  const pending = new Map(); // place -> { text, id }
  return {
    idFor(place, text) {
      const kept = pending.get(place);
      if (kept && kept.text === text) return kept.id;
      const id = newId();
      pending.set(place, { text, id });
      return id;
    },
    sent(place) {
      pending.delete(place);
    },
  };
}

export const sendIds = createSendIds();

// Runs `send` with the place's id for the text; the id is forgotten once the send succeeded.
export async function sendOnce(place, text, send, ids = sendIds) {
  const result = await send(ids.idFor(place, text));
  ids.sent(place);
  return result;
}
