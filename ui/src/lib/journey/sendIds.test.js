import { describe, it, expect, beforeEach } from 'vitest';
import { createSendIds, sendOnce, settleDelivered } from './sendIds.js';
import { draftText, forgetDrafts, keepDraft } from './drafts.svelte.js';

const counted = () => {
  let n = 0;
  return createSendIds(() => `id-${++n}`);
};
const TIMED_OUT = 'Internal error: timed out';
const failing = (seen) => (id) => {
  seen.push(id);
  return Promise.reject(TIMED_OUT);
};

describe('the id a member\'s text goes out under', () => {
  it('a failed send sent again with the same text to the same place keeps its id; a success forgets it', async () => {
    const ids = counted();
    const seen = [];
    await expect(sendOnce('message:7', 'Hello', failing(seen), { ids })).rejects.toBe(TIMED_OUT);
    await expect(sendOnce('message:7', 'Hello', failing(seen), { ids })).rejects.toBeTruthy();
    await sendOnce('message:7', 'Hello', (id) => seen.push(id), { ids });
    await sendOnce('message:7', 'Hello', (id) => seen.push(id), { ids });
    expect(seen).toEqual(['id-1', 'id-1', 'id-1', 'id-2']);
  });

  it.each([
    ['a changed text', 'message:7', 'Hello!'],
    ['another place', 'message:8', 'Hello'],
  ])('%s gets a new id', (_, place, text) => {
    const ids = counted();
    expect(ids.idFor('message:7', 'Hello')).toBe('id-1');
    expect(ids.idFor(place, text)).toBe('id-2');
  });

  it('makes version-4 UUIDs by default', () => {
    expect(createSendIds().idFor('p', 't')).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });
});

describe('an unsent text that reached the site all the same', () => {
  beforeEach(forgetDrafts);

  it.each([
    ['the place read anew holds it: the send counts as made, its id forgotten', (id) => ({ id, body: 'Hello' }), { id: 'id-1', body: 'Hello' }, 'id-2'],
    ['the place does not hold it: the failure stands, the id kept', () => null, TIMED_OUT, 'id-1'],
    ['the place cannot be read: the failure stands, the id kept', () => Promise.reject('Internal error: still away'), TIMED_OUT, 'id-1'],
  ])('after a failed send, when %s', async (_, findSent, outcome, nextId) => {
    const ids = counted();
    const sending = sendOnce('message:7', 'Hello', failing([]), { ids, findSent });
    if (typeof outcome === 'string') await expect(sending).rejects.toBe(outcome);
    else await expect(sending).resolves.toEqual(outcome);
    expect(ids.idFor('message:7', 'Hello')).toBe(nextId);
  });

  it('a page that loads the place clears each arrived text\'s draft, unless the member changed it since', async () => {
    const ids = counted();
    keepDraft('to-grace', 'Hello');
    keepDraft('to-ada', 'Tea?');
    keepDraft('to-alan', 'Lesson 12');
    for (const [place, key] of [['message:11', 'to-grace'], ['message:12', 'to-ada'], ['message:13', 'to-alan']]) {
      await expect(sendOnce(place, draftText(key), failing([]), { ids, draft: { key, text: draftText(key) } })).rejects.toBe(TIMED_OUT);
    }
    keepDraft('to-ada', 'Tea? Or coffee?');
    const arrived = settleDelivered([{ id: 'id-1' }, { id: 'id-2' }, { id: 'someone-else' }], ids);
    expect(arrived.map((send) => send.place)).toEqual(['message:11', 'message:12']);
    expect([draftText('to-grace'), draftText('to-ada'), draftText('to-alan')]).toEqual(['', 'Tea? Or coffee?', 'Lesson 12']);
    expect(settleDelivered([{ id: 'id-1' }], ids)).toEqual([]);
    expect(ids.idFor('message:13', 'Lesson 12')).toBe('id-3');
  });
});
