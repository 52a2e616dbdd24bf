// The id a member's text goes out under. A send that failed or timed out may still have reached
// the partner site; sending the same unsent text to the same place again reuses the first
// attempt's id, which the site treats as the same record, so it never holds two copies. A changed
// text or another place gets a new id; a send that succeeded forgets its id. Kept in memory for
// the run of the program, so leaving the page and coming back keeps it.
//
// The site's records carry that id as their own, so a place read anew tells whether an unsent
// text did arrive: right after the failure (`findSent`), and whenever a page loads the place
// (`settleDelivered`), the text then counts as sent and its draft is cleared.
import { draftText, keepDraft } from './drafts.svelte.js';

export function createSendIds(newId = () => globalThis.crypto.randomUUID()) {
  const pending = new Map(); // place -> { text, id, draft }
  return {
    // `draft` ({ key, text }): the draft the text was sent from, as it read then.
    idFor(place, text, draft = null) {
      const kept = pending.get(place);
      if (kept && kept.text === text) {
        if (draft) kept.draft = draft;
        return kept.id;
      }
      const id = newId();
      pending.set(place, { text, id, draft });
      return id;
    },
    sent(place) {
      pending.delete(place);
    },
    // The unsent texts whose ids are among `recordIds` (records the site holds) arrived after all:
    // forgotten, and returned ({ place, id, draft }).
    delivered(recordIds) {
      const held = new Set(recordIds);
      const arrived = [];
      for (const [place, entry] of pending) {
        if (!held.has(entry.id)) continue;
        pending.delete(place);
        arrived.push({ place, id: entry.id, draft: entry.draft });
      }
      return arrived;
    },
  };
}

export const sendIds = createSendIds();

// Runs `send` with the place's id for the text; the id is forgotten once the send succeeded. When
// the send fails, `findSent(id)` (given by a page that can read the place anew) answers the record
// the site holds under the id, or null; a record found is the send's reply, else the failure
// stands.
export async function sendOnce(place, text, send, { draft = null, findSent = null, ids = sendIds } = {}) {
  const id = ids.idFor(place, text, draft);
  let result;
  try {
    result = await send(id);
  } catch (err) {
    const found = findSent ? await Promise.resolve().then(() => findSent(id)).catch(() => null) : null;
    if (!found) throw err;
    result = found;
  }
  ids.sent(place);
  return result;
}

// The unsent texts among `records` (anything with an id) arrived: their drafts are cleared unless
// the member changed them since. Answers the arrived sends, for the page to show them as sent.
export function settleDelivered(records, ids = sendIds) {
  const arrived = ids.delivered(records.map((record) => record?.id).filter(Boolean));
  for (const { draft } of arrived) {
    if (draft && draftText(draft.key) === draft.text) keepDraft(draft.key, '');
  }
  return arrived;
}
