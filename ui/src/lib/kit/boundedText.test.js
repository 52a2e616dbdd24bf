import { describe, it, expect } from 'vitest';
import { boundedText, OPENING_CHARS } from './boundedText.js';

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
