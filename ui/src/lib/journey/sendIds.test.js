import { describe, it, expect } from 'vitest';
import { createSendIds, sendOnce } from './sendIds.js';

const counted = () => {
  let n = 0;
  return createSendIds(() => `id-${++n}`);
};

describe('the id a member\'s text goes out under', () => {
  it('a failed send sent again with the same text to the same place keeps its id; a success forgets it', async () => {
    const ids = counted();
    const seen = [];
    const failing = (id) => {
      seen.push(id);
      return Promise.reject('Internal error: timed out');
    };
    await expect(sendOnce('message:7', 'Hello', failing, ids)).rejects.toBe('Internal error: timed out');
    await expect(sendOnce('message:7', 'Hello', failing, ids)).rejects.toBeTruthy();
    await sendOnce('message:7', 'Hello', (id) => seen.push(id), ids);
    await sendOnce('message:7', 'Hello', (id) => seen.push(id), ids);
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
