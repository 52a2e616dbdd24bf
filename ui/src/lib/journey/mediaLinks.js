// How the programme pages present a link: its kind (video, audio, a page of the partner site, a
// plain link), whether a video plays inside the page and under which player address, whether a
// meeting link belongs to the video-meeting service; and the small display rules the pages share.
// No function here throws: bad input gives an empty or neutral answer.
import { MEETING_DOMAIN, PARTNER_DOMAIN, VIDEO_HOSTS } from '../config.js';

// The permission list every embedded player carries.
export const PLAYER_PERMISSIONS = 'accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture; fullscreen';
// Players run scripts in their own origin but may never navigate the page itself. A browser
// warns of a flag it does not know (WebKit has no presentation API): only the known ones are asked.
const PLAYER_SANDBOX_FLAGS = ['allow-scripts', 'allow-same-origin', 'allow-presentation'];

function knownSandboxFlag(flag) {
  if (typeof document === 'undefined') return true;
  const tokens = document.createElement('iframe').sandbox;
  return typeof tokens?.supports !== 'function' || tokens.supports(flag);
}

export const playerSandbox = (isKnown = knownSandboxFlag) => PLAYER_SANDBOX_FLAGS.filter((flag) => isKnown(flag)).join(' ');

export const PLAYER_SANDBOX = playerSandbox();

const VIDEO_FILE = /\.(mp4|m4v|webm|mov)(?:$|[?#])/i;
const AUDIO_FILE = /\.(mp3|m4a|aac|wav|ogg|oga)(?:$|[?#])/i;

export function parseLinkUrl(text) {
  const trimmed = String(text ?? '').trim();
  if (!trimmed) return null;
  try {
    return new URL(trimmed);
  } catch {
    return null;
  }
}

const bareHost = (url) => (url ? url.hostname.toLowerCase().replace(/^www\./, '') : '');
const onDomain = (host, domain) => host === domain || host.endsWith(`.${domain}`);
const segments = (url) => url.pathname.split('/').filter((part) => part !== '');
// The parser percent-encodes the path: a segment is decoded before it becomes one component of
// a player address, so it is never encoded twice. A lone "%" stays as it is.
function decodedSegment(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}
const component = (segment) => encodeURIComponent(decodedSegment(segment));

export function isOrlendelLink(text) {
  const url = parseLinkUrl(text);
  return Boolean(url) && onDomain(url.hostname.toLowerCase(), PARTNER_DOMAIN);
}

export function isMeetingLink(text) {
  const url = parseLinkUrl(text);
  return Boolean(url) && url.protocol === 'https:' && onDomain(url.hostname.toLowerCase(), MEETING_DOMAIN) && segments(url).length > 0;
}

export function isVideoFileUrl(text) {
  return VIDEO_FILE.test(String(text ?? ''));
}

export function isAudioFileUrl(text) {
  return AUDIO_FILE.test(String(text ?? ''));
}

export function toEmbedVideoUrl(text) {
  const url = parseLinkUrl(text);
  if (!url) return '';
  const host = bareHost(url);
  const parts = segments(url);
  const main = `https://www.${VIDEO_HOSTS.main}/embed/`;
  if (host === VIDEO_HOSTS.short && parts[0]) return main + component(parts[0]);
  if (host === VIDEO_HOSTS.main || host === VIDEO_HOSTS.mobile) {
    let id = url.searchParams.get('v');
    if (!id && ['embed', 'shorts', 'live'].includes(parts[0]) && parts[1]) id = decodedSegment(parts[1]);
    if (id) return main + encodeURIComponent(id);
  }
  if (host === VIDEO_HOSTS.second) {
    const id = parts.find((part) => /^[0-9]+$/.test(part));
    if (id) return `https://player.${VIDEO_HOSTS.second}/video/${id}`;
  }
  if (host === VIDEO_HOSTS.screen && parts[0] === 'share' && parts[1]) {
    return `https://www.${VIDEO_HOSTS.screen}/embed/${component(parts[1])}`;
  }
  // Only the players' own addresses load in a frame: any other page (one a partner chose) is
  // shown as a link that opens in the browser.
  return '';
}

// A web address (http or https) in its normalised form, or "".
export function webLink(text) {
  const url = parseLinkUrl(text);
  return url && (url.protocol === 'https:' || url.protocol === 'http:') ? url.href : '';
}

const VIDEO_HOST_SET = new Set(Object.values(VIDEO_HOSTS));

export function resourceLinkKind(record) {
  const type = String(record?.resourceType ?? '').toLowerCase();
  const address = String(record?.url ?? '');
  if (type === 'audio' || isAudioFileUrl(address)) return 'audio';
  if (type === 'video' || isVideoFileUrl(address) || VIDEO_HOST_SET.has(bareHost(parseLinkUrl(address)))) return 'video';
  if (isOrlendelLink(address)) return 'orlendel';
  return 'link';
}

const KIND_ICONS = { video: 'video', audio: 'volume-2' };

export function resourceKindIcon(record) {
  return KIND_ICONS[resourceLinkKind(record)] ?? 'link';
}

// A media source the page may load: a data or blob address of its own, or an http(s) address.
export function safeMediaSource(text) {
  const value = String(text ?? '').trim();
  if (/^data:(audio|video)\//i.test(value) || value.startsWith('blob:')) return value;
  return webLink(value);
}

export function collapseWhitespace(text) {
  return String(text ?? '').replace(/\s+/g, ' ').trim();
}

// Initials of a name: its first two characters, or the first letters of its first two words.
export function nameInitials(name, { byWords = false } = {}) {
  const trimmed = String(name ?? '').trim();
  if (!trimmed) return 'M';
  if (!byWords) return Array.from(trimmed).slice(0, 2).join('').toUpperCase();
  return trimmed
    .split(/\s+/)
    .slice(0, 2)
    .map((word) => Array.from(word)[0] ?? '')
    .join('')
    .toUpperCase();
}

const hasTime = (seconds) => Number.isFinite(Number(seconds)) && Number(seconds) > 0;

// One formatter per set of options (the pages pass shared option records): building a formatter
// costs far more than using one, and long lists format hundreds of times.
const formatters = new WeakMap();
const DEFAULT_OPTIONS = {};
export function formatterFor(options = DEFAULT_OPTIONS) {
  let formatter = formatters.get(options);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat(undefined, options);
    formatters.set(options, formatter);
  }
  return formatter;
}

// A partner time (whole seconds since the epoch) in the system's locale; "" for none.
export function formatEpoch(seconds, options) {
  if (!hasTime(seconds)) return '';
  try {
    return formatterFor(options).format(new Date(Number(seconds) * 1000));
  } catch {
    return '';
  }
}

export const SHORT_DATE = { month: 'short', day: 'numeric' };
export const SHORT_DATE_TIME = { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' };

// Resource links without a scheme get "https://" in front.
export function normaliseResourceLink(text) {
  const trimmed = String(text ?? '').trim();
  if (!trimmed || /^[a-z][a-z0-9+.-]*:\/\//i.test(trimmed)) return trimmed;
  return `https://${trimmed}`;
}
