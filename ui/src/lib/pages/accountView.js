// The account page's rules: what it shows of the member's record and which picture files it sends.

export const AVATAR_MAX_BYTES = 2 * 1024 * 1024;
export const AVATAR_ACCEPT = 'image/png,image/jpeg,image/webp';
export const AVATAR_READ_FAILED = 'avatar upload failed';

function firstText(record, names) {
  for (const name of names) {
    const value = record?.[name];
    if (value === null || value === undefined) continue;
    const text = String(value);
    if (text !== '') return text;
  }
  return '';
}

export function memberRecord(access) {
  const user = access?.user;
  return user && typeof user === 'object' ? user : {};
}

export function memberId(user) {
  return firstText(user, ['id', 'ID', 'userId', 'user_id']);
}

export function displayName(user, fallback) {
  return firstText(user, ['displayName', 'display_name', 'email']) || fallback;
}

export function memberEmail(user) {
  return firstText(user, ['email']);
}

export function pictureAddress(user) {
  return firstText(user, ['avatarUrl', 'avatar_url', 'avatar']);
}

export function initials(name) {
  return [...String(name ?? '')].slice(0, 2).join('').trim().toUpperCase();
}

// The translation key of a refused file, or '' when the file may be sent.
export function avatarFileProblem(file) {
  if (!String(file?.type ?? '').startsWith('image/')) return 'orl_account_avatar_invalid';
  if (Number(file?.size ?? 0) > AVATAR_MAX_BYTES) return 'orl_account_avatar_too_large';
  return '';
}

// The Base64 part of a data address: the text after the last comma, the whole text without one.
export function base64Part(dataUrl) {
  const text = String(dataUrl ?? '');
  const comma = text.lastIndexOf(',');
  return comma < 0 ? text : text.slice(comma + 1);
}

export function readAsDataUrl(file, Reader = globalThis.FileReader) {
  return new Promise((resolve, reject) => {
    const reader = new Reader();
    reader.onload = () => resolve(String(reader.result ?? ''));
    reader.onerror = () => reject(reader.error ?? new Error(AVATAR_READ_FAILED));
    reader.readAsDataURL(file);
  });
}
