import { describe, it, expect } from 'vitest';
import { boundedText, failureNotice, noticeParts, noticeWords, OPENING_CHARS } from './boundedText.js';
import { fieldState } from './field.js';

const CHAIN =
  "Internal error: Orlendel WordPress request 'wordpress/orlendel-journey-feed' failed after one automatic retry. " +
  "First attempt: Internal error: API request failed for 'https://localhost:48581/wp-json/orl/v1/app/journey/feed': Failed to connect " +
  "Retry: Internal error: API request failed for 'https://localhost:48581/wp-json/orl/v1/app/journey/feed': Failed to connect";
const PAGE = `Internal error: HTTP 503 Service Unavailable: <!DOCTYPE html><html><body>${'<p>Down for maintenance.</p>'.repeat(200)}</body></html>`;

describe('a long error in bounds', () => {
  it.each([
    ['a short text stays whole', 'The site is busy.', 'The site is busy.', ''],
    ['a second line goes behind the disclosure', 'Could not save.\nstack line 1\nstack line 2', 'Could not save.', 'stack line 1\nstack line 2'],
    ['a retry chain opens with its first sentence', CHAIN, "Internal error: Orlendel WordPress request 'wordpress/orlendel-journey-feed' failed after one automatic retry.", CHAIN.slice(110).trim()],
    ['a page of markup opens with its status', PAGE, 'Internal error: HTTP 503 Service Unavailable:', PAGE.slice(46).trim()],
    ['a text without blanks is cut at the bound', 'x'.repeat(400), 'x'.repeat(OPENING_CHARS), 'x'.repeat(400 - OPENING_CHARS)],
  ])('%s', (_, text, opening, rest) => {
    expect(boundedText(text)).toEqual({ opening, rest });
  });

  it('keeps every character of the text between its two parts', () => {
    for (const text of [CHAIN, PAGE]) {
      const { opening, rest } = boundedText(text);
      expect(opening.length).toBeLessThanOrEqual(OPENING_CHARS);
      expect(`${opening} ${rest}`).toBe(text);
    }
  });
});

describe('a failed call\'s notice', () => {
  const HINT = 'Trying again in a moment may help.';

  it.each([
    ['opens with the page\'s sentence and the hint, the whole error text behind it', failureNotice('The Seralune feed could not be loaded.', CHAIN),
      { opening: `The Seralune feed could not be loaded. ${HINT}`, rest: CHAIN }],
    ['keeps a page of markup whole behind it', failureNotice('Your private message could not be sent.', PAGE),
      { opening: `Your private message could not be sent. ${HINT}`, rest: PAGE }],
    ['has nothing behind it when the error says no more than the words', failureNotice('Students could not be loaded.', ' Students could not be loaded. '),
      { opening: `Students could not be loaded. ${HINT}`, rest: '' }],
    ['has nothing behind it for an error without text', failureNotice('Students could not be loaded.', ''), { opening: `Students could not be loaded. ${HINT}`, rest: '' }],
    ['shows nothing without words', failureNotice('  ', CHAIN), { opening: '', rest: '' }],
    ['bounds a plain text as before, without the hint', CHAIN, boundedText(CHAIN)],
  ])('%s', (_, value, parts) => {
    expect(noticeParts(value, HINT)).toEqual(parts);
  });

  it.each([
    ['a failure', failureNotice('Could not save.', 'Internal error: offline'), 'Could not save.', true],
    ['a failure without words', failureNotice('', 'Internal error: offline'), '', false],
    ['a check\'s text', ' Write something first. ', 'Write something first.', true],
    ['blanks', '   ', '', false],
  ])('puts a field in error for %s', (_, error, words, inError) => {
    expect(noticeWords(error)).toBe(words);
    const state = fieldState('f', error, 'a hint');
    expect([state.inError, state.variant, state.messageId]).toEqual([inError, inError ? 'error' : 'hint', 'f-message']);
    expect(state.message).toBe(inError ? error : 'a hint');
  });
});
