// The member's unsent and unsaved texts, kept for the program's run so that leaving a page (or a
// failed save) loses nothing: a message per conversation, a journal reflection per week and
// lesson, a discussion comment per discussion and reply, the feed post and each feed reply. In
// memory only, never stored; a text is dropped when it is saved or sent, or emptied by the member.
import { SvelteMap } from 'svelte/reactivity';

const kept = new SvelteMap();

// The key of one place a text is written in: its kind and what names the place.
export function draftKey(kind, ...place) {
  return [kind, ...place.map((part) => String(part ?? ''))].join('\u241f');
}

export function draftText(key) {
  return kept.get(key) ?? '';
}

// An empty text drops the draft.
export function keepDraft(key, text) {
  if (text) kept.set(key, text);
  else kept.delete(key);
}

// Every kept text, as when another member signs in.
export function forgetDrafts() {
  kept.clear();
}

// A text field's value bound to the draft of a place that may change (`key` is read each time):
// `bind:value={draft.text}` shows the place's own text and keeps what is typed there.
export class Draft {
  #key;

  constructor(key) {
    this.#key = key;
  }

  get key() {
    return this.#key();
  }

  get text() {
    return draftText(this.#key());
  }

  set text(value) {
    keepDraft(this.#key(), value);
  }
}
