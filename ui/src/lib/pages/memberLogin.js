// The sign-in form's rules: password diagnostics for log lines (never the password itself), the
// white-space warning, the failure's cause with the typed password redacted, and the sign-in
// sequence (partner check, then saving the credentials).
import { classifySignInError } from '../shell/signInErrors.js';

const INVISIBLE = /[\u00A0\u1680\u2000-\u200F\u2028-\u202F\u205F\u2060\u3000\uFEFF]/u;
const SURROUNDING = /^\s|\s$/u;
export const REDACTED = '[redacted]';
const UNKNOWN_CAUSE = 'Unknown sign-in failure';

export function passwordDiagnostics(password) {
  const text = String(password ?? '');
  return {
    characterCount: [...text].length,
    utf8ByteCount: new TextEncoder().encode(text).length,
    hasSurroundingWhitespace: SURROUNDING.test(text),
    hasInvisibleCharacters: INVISIBLE.test(text),
  };
}

export function needsWhitespaceWarning(password) {
  const diagnostics = passwordDiagnostics(password);
  return diagnostics.hasSurroundingWhitespace || diagnostics.hasInvisibleCharacters;
}

function nonEmptyText(value) {
  return typeof value === 'string' && value !== '' ? value : '';
}

// The failure's message, else its error field, else its text.
export function failureCause(failure) {
  if (failure && typeof failure === 'object') {
    const own = nonEmptyText(failure.message) || nonEmptyText(failure.error);
    if (own) return own;
    return '';
  }
  return failure === null || failure === undefined ? '' : String(failure);
}

export function redactedCause(failure, password) {
  const cause = failureCause(failure) || UNKNOWN_CAUSE;
  const secret = String(password ?? '');
  return secret ? cause.split(secret).join(REDACTED) : cause;
}

export class SignInFailure extends Error {
  constructor(key, failure) {
    super(key);
    this.key = key;
    this.failure = failure;
  }
}

// Runs the sign-in; resolves with the membership view or rejects with a SignInFailure that carries
// the translation key of its class and the original failure.
export async function signIn(login, password, { authenticate, save }) {
  let reply;
  try {
    reply = await authenticate(login, password);
  } catch (err) {
    throw new SignInFailure(classifySignInError(err), err);
  }
  if (!reply || reply.authenticated === false) throw new SignInFailure(classifySignInError(reply ?? ''), reply);
  try {
    await save(login, password);
  } catch (err) {
    throw new SignInFailure(classifySignInError(err), err);
  }
  return reply;
}

export function isBlankText(value) {
  return String(value ?? '').trim() === '';
}

// The partner calls of one sign-in. Their failure lines go through the same session road as every
// command, with the typed password redacted first: a partner error that echoes it never reaches
// the log.
export function createSignInCalls(password, { createSessionInvoke, base, logger, commands }) {
  const secret = String(password ?? '');
  const redact = (line) => (secret ? String(line).split(secret).join(REDACTED) : String(line));
  const call = createSessionInvoke({
    ...base,
    log: { ...logger, error: (line) => logger.error(redact(line)), warn: (line) => logger.warn(redact(line)), info: (line) => logger.info(redact(line)) },
  });
  return {
    authenticate: (login, pass) => call(commands.AUTHENTICATE_WORDPRESS_MEMBER, { login, password: pass }),
    save: (login, pass) => call(commands.SAVE_WORDPRESS_MEMBER_CREDENTIALS, { login, password: pass }),
  };
}
