import { describe, it, expect, beforeEach } from 'vitest';
import { Draft, draftKey, draftText, forgetDrafts, keepDraft } from './drafts.svelte.js';

describe('unsent texts', () => {
  beforeEach(forgetDrafts);

  it('keep each place its own text while the place a field shows changes', () => {
    let conversation = 'journey-thread-user-11';
    const composer = new Draft(() => draftKey('message', 'cohort-1', conversation));
    composer.text = 'For Grace only';
    conversation = 'journey-thread-user-14';
    expect(composer.text).toBe('');
    composer.text = 'For Zoë';
    conversation = 'journey-thread-user-11';
    expect(composer.text).toBe('For Grace only');
    expect(draftText(draftKey('message', 'cohort-1', 'journey-thread-user-14'))).toBe('For Zoë');
  });

  it.each([
    ['a journal reflection of another lesson', draftKey('journal', 'c', 3, 12), draftKey('journal', 'c', 3, 13)],
    ['a journal reflection of another week', draftKey('journal', 'c', 3, 12), draftKey('journal', 'c', 4, 12)],
    ['a reply to another discussion post', draftKey('comment', 'c', 3, 'p1'), draftKey('comment', 'c', 3, 'p2')],
    ['places whose names run together', draftKey('comment', 'c', '3', '1'), draftKey('comment', 'c', '31', '')],
  ])('never show in %s', (_name, written, other) => {
    keepDraft(written, 'typed');
    expect([draftText(written), draftText(other)]).toEqual(['typed', '']);
  });

  it('are dropped when emptied, and all at once when another member signs in', () => {
    const key = draftKey('feed-reply', 'admin-post-1');
    keepDraft(key, 'half a reply');
    keepDraft(key, '');
    expect(draftText(key)).toBe('');
    keepDraft(key, 'again');
    forgetDrafts();
    expect(draftText(key)).toBe('');
  });
});
