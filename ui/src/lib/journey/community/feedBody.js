// A feed post's body as tokens: plain text, web links, "#lesson N" references and @mentions.
// The page draws every token as text or as an anchor it builds itself; member text never becomes
// markup, and a link token exists only for an http or https address.
import { parseLinkUrl } from '../mediaLinks.js';

const FIRST_LESSON = 1;
const LAST_LESSON = 365;

// One pass over the body finds, left to right and in any case: web addresses, "www." addresses,
// lesson references (one to three digits) and mentions.
const TOKEN_PATTERN = /(https?:\/\/[^\s<]+|www\.[^\s<]+)|(#lesson\s*)(\d{1,3})|(@[\p{L}\p{N}][\p{L}\p{N}._-]*)/giu;
const TRAILING_PUNCTUATION = /[),.;:!?]+$/;

// Cuts a trailing run of ) , . ; : ! ? off a web match: the sentence's punctuation, not the link's.
export function splitTrailingPunctuation(text) {
  const value = String(text ?? '');
  const trailing = value.match(TRAILING_PUNCTUATION)?.[0] ?? '';
  return { rest: value.slice(0, value.length - trailing.length), trailing };
}

// The address a web match opens: "https://" in front of a lower-case "www." start; only http
// and https addresses count.
export function linkAddress(rest) {
  const url = rest.startsWith('www.') ? `https://${rest}` : rest;
  const parsed = parseLinkUrl(url);
  return parsed && (parsed.protocol === 'https:' || parsed.protocol === 'http:') ? url : '';
}

export function tokenizeFeedBody(body) {
  const text = String(body ?? '');
  const tokens = [];
  const pushText = (value) => {
    if (!value) return;
    const last = tokens[tokens.length - 1];
    if (last?.type === 'text') last.text += value;
    else tokens.push({ type: 'text', text: value });
  };
  let at = 0;
  for (const match of text.matchAll(TOKEN_PATTERN)) {
    pushText(text.slice(at, match.index));
    at = match.index + match[0].length;
    const [whole, web, , digits, mention] = match;
    if (web) {
      const { rest, trailing } = splitTrailingPunctuation(web);
      const url = rest ? linkAddress(rest) : '';
      if (url) tokens.push({ type: 'link', text: rest, url });
      else pushText(rest);
      pushText(trailing);
    } else if (digits) {
      tokens.push({ type: 'lesson', text: whole, lessonNumber: Number(digits) });
    } else if (mention) {
      tokens.push({ type: 'mention', text: mention });
    }
  }
  pushText(text.slice(at));
  return tokens;
}

// A lesson reference opens its lesson only within the Workbook's 365 lessons.
export function isOpenableLesson(number) {
  return Number.isInteger(number) && number >= FIRST_LESSON && number <= LAST_LESSON;
}
