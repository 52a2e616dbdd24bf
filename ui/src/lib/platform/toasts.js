// Toasts and the de-duplication of error toasts: one failure shows one toast even when it arrives
// several times (the page's own line, the back end's echo behind "[UI] ") within ERROR_WINDOW_MS.
// A failed command's own lines (the back end's timing line, the session caller's failure line and
// their echoes) go to the log only: the page that made the call reports the failure in its own
// words, so a member never meets a timing figure, a request name or the same failure twice.
import { writable } from 'svelte/store';

export const ERROR_WINDOW_MS = 5000;
const ERROR_DURATION_MS = 5000;
const DEFAULT_DURATION_MS = 3500;
const PROVIDER_CODES = ['credit_balance_exhausted', 'insufficient_quota', 'rate_limit_exceeded'];

export const toasts = writable([]);

let nextToastId = 1;
const toastTimers = new Map();
// signature -> { shownAt, toastId, timer }
const recentErrors = new Map();

export function showToast({ message, kind = 'info', duration_ms } = {}) {
  const duration = duration_ms ?? (kind === 'error' ? ERROR_DURATION_MS : DEFAULT_DURATION_MS);
  const id = nextToastId++;
  toasts.update((list) => [...list, { id, message: String(message ?? ''), kind, duration_ms: duration }]);
  if (duration > 0) toastTimers.set(id, setTimeout(() => dismissToast(id), duration));
  return id;
}

export function dismissToast(id) {
  const timer = toastTimers.get(id);
  if (timer !== undefined) clearTimeout(timer);
  toastTimers.delete(id);
  toasts.update((list) => list.filter((toast) => toast.id !== id));
}

function stripUiPrefix(text) {
  return text.replace(/^\[UI\]\s*/, '');
}

export function errorSignature(input) {
  const text = stripUiPrefix(String(input ?? '')).trim();
  const tag = /^\[(invoke|retry):([^\]]*)\]/i.exec(text);
  if (tag && text.toLowerCase().includes('not allowed by acl')) {
    return `acl:${tag[2].trim().toLowerCase()}`;
  }
  let rest = text;
  for (;;) {
    const match = /^\[[^\]]*\]\s*/.exec(rest);
    if (!match) break;
    rest = rest.slice(match[0].length);
  }
  rest = rest.split(/\r?\n/, 1)[0];
  rest = rest.replace(/^error:\s*/i, '');
  rest = rest.toLowerCase().replace(/\s+/g, ' ').trim();
  const code = PROVIDER_CODES.find((c) => rest.includes(c));
  return code ? `provider:${code}` : rest.split(' ').map(redactedWord).join(' ');
}

// The back end's log redacts e-mail addresses and long tokens word by word before its lines
// reach the page; a signature does the same, so that the page's own line of a failure and the
// back end's line of it stay alike.
const LONGEST_KEPT_TOKEN = 23;
function redactedWord(word) {
  if (word.includes('@') && word.includes('.')) return '[redacted-email]';
  if (word.length > LONGEST_KEPT_TOKEN && /^[a-z0-9_-]+$/.test(word)) return '[redacted-token]';
  return word;
}

const SESSION_FAILURE_LINE = /^\[(?:invoke|retry|recover):[^\]]*\]/i;
const TIMING_FAILURE_LINE = /^[^\n]*? failed in \d+(?:\.\d+)? ms\b/;

export function isCommandFailureLine(input) {
  const text = stripUiPrefix(String(input ?? '')).trim();
  return SESSION_FAILURE_LINE.test(text) || TIMING_FAILURE_LINE.test(text);
}

export function signaturesAlike(a, b) {
  if (a === b) return true;
  return a.length >= 12 && b.length >= 12 && (a.includes(b) || b.includes(a));
}

function recordSignature(signature, toastId) {
  const previous = recentErrors.get(signature);
  if (previous) clearTimeout(previous.timer);
  const entry = { shownAt: Date.now(), toastId, timer: null };
  entry.timer = setTimeout(() => {
    if (recentErrors.get(signature) === entry) recentErrors.delete(signature);
  }, ERROR_WINDOW_MS);
  recentErrors.set(signature, entry);
}

function recentAlike(signature) {
  const now = Date.now();
  const found = [];
  for (const [key, entry] of recentErrors) {
    if (now - entry.shownAt < ERROR_WINDOW_MS && signaturesAlike(key, signature)) found.push([key, entry]);
  }
  return found;
}

export function showErrorToast(input) {
  const text = stripUiPrefix(String(input ?? ''));
  if (!text.trim() || isCommandFailureLine(text)) return null;
  const signature = errorSignature(text);
  if (recentAlike(signature).length) return null;
  const id = showToast({ message: text, kind: 'error', duration_ms: ERROR_DURATION_MS });
  recordSignature(signature, id);
  return id;
}

// Drops the recent error toasts that show `errorText`, so that a page's own message replaces
// the raw failure line. The failure stays recorded, without a toast, for ERROR_WINDOW_MS: its
// lines that arrive after the reply (the back end's timing line and the echo of the page's
// failure line travel apart from it) are absorbed instead of showing the raw text anew.
export function replaceErrorToasts(errorText) {
  if (errorText === null || errorText === undefined) return;
  const signature = errorSignature(errorText);
  if (!signature) return;
  for (const [key, entry] of recentAlike(signature)) {
    if (entry.toastId !== null) dismissToast(entry.toastId);
    clearTimeout(entry.timer);
    recentErrors.delete(key);
  }
  recordSignature(signature, null);
}

// For tests: forget every toast and signature.
export function resetToastsForTests() {
  for (const timer of toastTimers.values()) clearTimeout(timer);
  toastTimers.clear();
  for (const entry of recentErrors.values()) clearTimeout(entry.timer);
  recentErrors.clear();
  toasts.set([]);
  nextToastId = 1;
}
