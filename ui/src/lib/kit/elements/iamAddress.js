// IAM addresses: a sequence of segments in square brackets ("[1.2]", "[TL][A][5.1]"), their
// parsed and written forms, ancestry, depth, children and order.

const ADDRESS = /^(?:\s*\[[^\]]*\]\s*)+$/;
const SEGMENT = /\[([^\]]*)\]/g;
const NUMERIC = /^\d+(?:\.\d+)*$/;
const INTEGER = /^-?\d+$/;

export function addressSegments(text) {
  const value = String(text ?? '');
  if (!ADDRESS.test(value)) return null;
  return [...value.matchAll(SEGMENT)].map((m) => m[1].trim());
}

// {timeline, domain, addr} of an address, or null for a text that is not one.
export function parseAddress(text) {
  const segments = addressSegments(text);
  if (!segments || !segments.length) return null;
  if (segments.length === 1) return { timeline: '', domain: '', addr: segments[0] };
  if (segments.length >= 3 && (!NUMERIC.test(segments[0]) || !NUMERIC.test(segments[1]))) {
    return { timeline: segments[0], domain: segments[1], addr: segments.slice(2).join('.') };
  }
  return { timeline: '', domain: '', addr: segments.join('.') };
}

export function writeAddress({ timeline = '', domain = '', addr = '' } = {}) {
  if (timeline && domain) return `[${timeline}][${domain}][${addr}]`;
  return addr ? `[${addr}]` : '';
}

// Parses and writes an address; a text without segments is only trimmed.
export function normalizeAddress(text) {
  const parsed = parseAddress(text);
  return parsed ? writeAddress(parsed) : String(text ?? '').trim();
}

// "D"/"DIGITAL" is D, "V"/"VIRTUAL" is V, anything else A.
export function domainLetter(value) {
  const text = String(value ?? '').trim().toUpperCase();
  if (text === 'D' || text === 'DIGITAL') return 'D';
  if (text === 'V' || text === 'VIRTUAL') return 'V';
  return 'A';
}

// The written addresses from the top down to the address itself.
export function addressAncestry(text) {
  const parsed = parseAddress(text);
  if (!parsed || !parsed.addr) return [];
  if (parsed.timeline && parsed.domain) return [`[${parsed.timeline}]`, writeAddress(parsed)];
  const parts = parsed.addr.split('.');
  return parts.map((_, i) => `[${parts.slice(0, i + 1).join('.')}]`);
}

export function addressParent(text) {
  const ancestry = addressAncestry(text);
  return ancestry.length >= 2 ? ancestry[ancestry.length - 2] : '';
}

export function addressDepth(text) {
  return Math.max(0, addressAncestry(text).length - 1);
}

// The keys that are direct children of `parentKey` within its timeline and domain (top level
// for an empty parent).
export function childAddressKeys(keys, parentKey = '') {
  const parent = parentKey ? parseAddress(parentKey) : { timeline: '', domain: '', addr: '' };
  if (!parent) return [];
  const depth = parent.addr ? parent.addr.split('.').length : 0;
  return keys.filter((key) => {
    const node = parseAddress(key);
    if (!node || node.timeline !== parent.timeline || node.domain !== parent.domain) return false;
    const parts = node.addr.split('.');
    if (parts.length !== depth + 1) return false;
    return !parent.addr || node.addr.startsWith(`${parent.addr}.`);
  });
}

const natural = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

function orderParts(text) {
  const segments = addressSegments(text);
  const pieces = segments ? segments : [String(text ?? '')];
  return pieces.flatMap((segment) => segment.split('.'));
}

// Address order: part by part, integers by value, other parts naturally ignoring case; a missing
// part sorts first.
export function compareAddresses(a, b) {
  const left = orderParts(a);
  const right = orderParts(b);
  for (let i = 0; i < Math.max(left.length, right.length); i++) {
    if (i >= left.length) return -1;
    if (i >= right.length) return 1;
    const x = left[i];
    const y = right[i];
    if (INTEGER.test(x) && INTEGER.test(y)) {
      const diff = Number(x) - Number(y);
      if (diff !== 0) return diff < 0 ? -1 : 1;
      continue;
    }
    const order = natural.compare(x, y);
    if (order !== 0) return order;
  }
  return natural.compare(String(a ?? ''), String(b ?? ''));
}

// True when `address` is `start` or lies under it (no start: every address).
export function isAtOrUnder(address, start) {
  if (!start) return true;
  return addressAncestry(address).includes(start);
}
