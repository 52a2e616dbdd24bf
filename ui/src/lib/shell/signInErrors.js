// Classification of sign-in failures into the texts the member sees. Order matters: a lock-out
// that also names a wrong password is a security block; "http 401" is a block only when no
// wrong-password code is present.
const RULES = [
  {
    key: 'orl_member_login_security_blocked',
    needles: ['http 429', 'http 403', 'too many', 'rate limit', 'rate_limit', 'temporarily locked', 'locked out', 'lockout', 'wordfence', 'blocked', 'captcha', 'two-factor', 'two factor', '2fa'],
  },
  {
    key: 'orl_member_login_invalid_credentials',
    needles: ['invalid username/email or password', 'incorrect_password', 'invalid_username', 'invalid_email', 'orl_auth_required'],
  },
  { key: 'orl_member_login_security_blocked', needles: ['http 401', 'rest_cannot_access', 'rest_forbidden'] },
  {
    key: 'orl_member_login_service_unavailable',
    needles: ['http 500', 'http 502', 'http 503', 'http 504', 'timed out', 'timeout', 'api request failed', 'endpoint is unavailable', 'network', 'connection'],
  },
];

export function failureText(failure) {
  if (typeof failure === 'string') return failure;
  if (failure && typeof failure === 'object') {
    if (typeof failure.message === 'string' && failure.message) return failure.message;
    if (typeof failure.error === 'string' && failure.error) return failure.error;
  }
  return failure === null || failure === undefined ? '' : String(failure);
}

export function classifySignInError(failure) {
  const text = failureText(failure).toLowerCase();
  for (const rule of RULES) {
    if (rule.needles.some((needle) => text.includes(needle))) return rule.key;
  }
  return 'orl_account_wp_error';
}

// A partner 401 naming credentials it no longer takes: in a session, the member must sign in again.
const REFUSED_CREDENTIALS = ['incorrect_password', 'invalid_username', 'invalid_email'];

export function isCredentialsRefusal(failure) {
  const text = failureText(failure).toLowerCase();
  return /\b401\b/.test(text) && REFUSED_CREDENTIALS.some((code) => text.includes(code));
}

// The saved sign-in's failure text: invalid credentials read as "your saved sign-in no longer
// worked"; every other class keeps its own text.
export function savedSignInFailureKey(failure) {
  const key = classifySignInError(failure);
  return key === 'orl_member_login_invalid_credentials' ? 'orl_member_login_saved_failed' : key;
}
