// The interview room's composed picture: the fixed sizes and limits, and where each tile sits.
export const LAYOUT_WIDTH = 1280;
export const LAYOUT_HEIGHT = 720;
export const LAYOUT_STYLES = Object.freeze(['side_by_side', 'stacked', 'host_focus', 'guest_focus']);
export const HOST_SHARE = Object.freeze({ min: 24, max: 76, step: 1, fallback: 50 });
export const FRAME_RATE = Object.freeze({ min: 15, max: 60, step: 5, fallback: 30 });
export const RECORDING_TYPES = Object.freeze(['video/webm;codecs=vp9,opus', 'video/webm;codecs=vp8,opus', 'video/webm']);
export const RECORDING_TRACKS = Object.freeze(['layout', 'host', 'guest']);
export const SIGNAL_POLL_MS = 700;
export const RECORDER_SLICE_MS = 1600;

// A slider's value, or a text holding a number; anything else is no number.
function numberOf(value) {
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && value.trim() !== '') return Number(value);
  return Number.NaN;
}

// The host's share of the picture in percent, kept inside its limits.
export function clampHostShare(value) {
  const share = numberOf(value);
  if (!Number.isFinite(share)) return HOST_SHARE.fallback;
  return Math.min(HOST_SHARE.max, Math.max(HOST_SHARE.min, share));
}

export function frameRateOf(value) {
  const rate = numberOf(value);
  return Number.isFinite(rate) && rate > 0 ? rate : FRAME_RATE.fallback;
}

// The host's and the guest's tiles as [x, y, width, height] on the 1280 by 720 picture. Swapping
// moves the host second in the split layouts; the focus layouts fix who is large.
export function tileRects(style, hostShare, swap) {
  const W = LAYOUT_WIDTH;
  const H = LAYOUT_HEIGHT;
  const s = clampHostShare(hostShare) / 100;
  if (style === 'host_focus' || style === 'guest_focus') {
    const large = [30, 30, W * 0.7 - 42, H - 60];
    const small = [W * 0.7, H * 0.54, W * 0.28 - 30, H * 0.38];
    return style === 'host_focus' ? { host: large, guest: small } : { host: small, guest: large };
  }
  const [first, second] =
    style === 'stacked'
      ? [[30, 30, W - 60, H * s - 40], [30, H * s + 10, W - 60, H - H * s - 40]]
      : [[30, 30, W * s - 40, H - 60], [W * s + 10, 30, W - W * s - 40, H - 60]];
  return swap ? { host: second, guest: first } : { host: first, guest: second };
}

// The part of a video of the given size that fills a tile without distortion, around its centre.
export function coverCrop(videoWidth, videoHeight, tileWidth, tileHeight) {
  const width = videoWidth > 0 ? videoWidth : LAYOUT_WIDTH;
  const height = videoHeight > 0 ? videoHeight : LAYOUT_HEIGHT;
  const tileRatio = tileWidth / tileHeight;
  if (width / height > tileRatio) {
    const cropped = height * tileRatio;
    return [(width - cropped) / 2, 0, cropped, height];
  }
  const cropped = width / tileRatio;
  return [0, (height - cropped) / 2, width, cropped];
}

// The first recording type the browser's recorder takes; empty leaves the choice to the recorder.
export function chooseRecordingType(isTypeSupported) {
  if (typeof isTypeSupported !== 'function') return '';
  return RECORDING_TYPES.find((type) => isTypeSupported(type)) ?? '';
}

// The page theme's colours for the picture, from a reader of the root's custom properties.
export function layoutColours(readProperty) {
  const read = (name) => String(readProperty(name) ?? '').trim();
  const panel = read('--ui-panel') || 'white';
  const text = read('--ui-text') || 'black';
  return { panel, panelAlt: read('--ui-panel-alt') || panel, text, accent: read('--ui-accent') || text };
}
