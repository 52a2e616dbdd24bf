// Draws one frame of the timeline on a 2D canvas: background, grid, the NOW line, the dated
// elements in lanes and the scale name. Answers the drawn rectangles for hover tests.
import { YEAR, longDate } from './timeScale.js';
import { gridLines } from './timeGrid.js';
import { assignLanes } from './timelineLanes.js';
import { elementTone } from './timelineData.js';

// Style variables the canvas reads, each with the interface colour it falls back to.
export const CANVAS_TOKENS = Object.freeze({
  canvasBg: ['--tl-canvas-bg', '--ui-panel'],
  canvasBgMicro: ['--tl-canvas-bg-micro', '--ui-panel-alt'],
  gridLine: ['--tl-grid-line', '--ui-border'],
  gridText: ['--tl-grid-text', '--ui-text-muted'],
  elementText: ['--tl-element-text', '--ui-text'],
  nowColor: ['--tl-now-color', '--ui-accent'],
  nowGlow: ['--tl-now-glow', '--ui-accent'],
  nowText: ['--tl-now-text', '--ui-text-inverse'],
  nodeHighlight: ['--tl-node-highlight', '--ui-accent'],
  voidTop: ['--tl-void-top', '--ui-panel'],
  voidMid: ['--tl-void-mid', '--ui-panel-alt'],
  voidBottom: ['--tl-void-bottom', '--ui-bg'],
  pastVeilStrong: ['--tl-past-veil-strong', '--ui-overlay-medium'],
  pastVeilMid: ['--tl-past-veil-mid', '--ui-overlay-soft'],
  pastVeilEdge: ['--tl-past-veil-edge', '--ui-bg-hover'],
  futureAuraPrimary: ['--tl-future-aura-primary', '--ui-primary'],
  futureAuraSecondary: ['--tl-future-aura-secondary', '--ui-secondary'],
  gridBandBg: ['--tl-grid-band-bg', '--ui-panel-alt'],
  horizonLine: ['--tl-horizon-line', '--ui-border'],
  nodePastNeutral: ['--tl-node-past-neutral', '--ui-text-muted'],
  nodePastShadow: ['--tl-node-past-shadow', '--ui-overlay-soft'],
  nodeIconFuture: ['--tl-node-icon-future', '--ui-text-inverse'],
  nodeIconPast: ['--tl-node-icon-past', '--ui-text-inverse'],
  nodeLabelPast: ['--tl-node-label-past', '--ui-text-secondary'],
  moment: ['--tl-type-moment', '--ui-primary'],
  event: ['--tl-type-event', '--ui-secondary'],
  frame: ['--tl-type-frame', '--ui-tertiary'],
  muted: ['--ui-text-muted', '--ui-text-muted'],
  warning: ['--ui-warning', '--ui-warning'],
  primary: ['--ui-primary', '--ui-primary'],
  secondary: ['--ui-secondary', '--ui-secondary'],
  tertiary: ['--ui-tertiary', '--ui-tertiary'],
  accent: ['--ui-accent', '--ui-accent'],
  error: ['--ui-error', '--ui-error'],
  success: ['--ui-success', '--ui-success'],
});

const MID_GREY = [128, 128, 128, 1];
const parsed = new Map();
let probe = null;

// A CSS colour as [r, g, b, a]; mid grey when it cannot be read. Cached, the cache emptied
// beyond 1,024 entries.
export function parseColor(text) {
  const key = String(text ?? '').trim();
  if (parsed.has(key)) return parsed.get(key);
  if (parsed.size >= 1024) parsed.clear();
  let value = MID_GREY;
  const hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(key);
  if (hex) {
    const digits = hex[1].length === 3 ? [...hex[1]].map((c) => c + c).join('') : hex[1];
    value = [0, 2, 4].map((i) => parseInt(digits.slice(i, i + 2), 16)).concat(1);
  } else if (key && typeof document !== 'undefined') {
    probe ??= document.createElement('canvas').getContext('2d');
    probe.fillStyle = '#808080';
    probe.fillStyle = key;
    const normal = String(probe.fillStyle);
    const rgb = /rgba?\(([^)]+)\)/.exec(normal);
    if (normal.startsWith('#')) value = parseColor(normal);
    else if (rgb) {
      const parts = rgb[1].split(',').map((p) => Number(p.trim()));
      value = [parts[0], parts[1], parts[2], parts[3] ?? 1];
    }
  }
  parsed.set(key, value);
  return value;
}

export const rgba = (color, alpha = 1) => {
  const [r, g, b, a] = parseColor(color);
  return `rgba(${r}, ${g}, ${b}, ${a * alpha})`;
};

export function readCanvasColors(element) {
  const style = getComputedStyle(element);
  const colors = {};
  for (const [name, [own, fallback]] of Object.entries(CANVAS_TOKENS)) {
    colors[name] = style.getPropertyValue(own).trim() || style.getPropertyValue(fallback).trim() || '#808080';
  }
  return colors;
}

function roundedRect(ctx, x, y, w, h, r) {
  ctx.beginPath();
  ctx.roundRect ? ctx.roundRect(x, y, w, h, r) : ctx.rect(x, y, w, h);
}

function glyph(ctx, type, x, y, size, color) {
  ctx.save();
  ctx.strokeStyle = color;
  ctx.fillStyle = color;
  ctx.lineWidth = Math.max(1, size / 9);
  const s = size;
  if (type === 'Event') {
    ctx.strokeRect(x, y + s * 0.15, s, s * 0.8);
    ctx.fillRect(x, y + s * 0.15, s, s * 0.22);
  } else if (type === 'Frame') {
    ctx.strokeRect(x + s * 0.1, y + s * 0.1, s * 0.8, s * 0.8);
  } else {
    ctx.beginPath();
    ctx.arc(x + s / 2, y + s / 2, s * 0.3, 0, Math.PI * 2);
    ctx.fill();
  }
  ctx.restore();
}

function fitted(ctx, text, room) {
  if (room <= 0) return '';
  if (ctx.measureText(text).width <= room) return text;
  let low = 0;
  let high = text.length;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (ctx.measureText(`${text.slice(0, mid)}…`).width <= room) low = mid;
    else high = mid - 1;
  }
  return low ? `${text.slice(0, low)}…` : '';
}

// Thickness of the NOW marks: 0 at 10^6 years per pixel, 1 at a millisecond per pixel.
function nowFineness(secondsPerPixel) {
  const low = Math.log10(0.001);
  const high = Math.log10(1e6 * YEAR);
  return 1 - Math.min(1, Math.max(0, (Math.log10(secondsPerPixel) - low) / (high - low)));
}

export function drawTimeline(ctx, view) {
  const { width: w, height: h, centre, secondsPerPixel: spp, now, shown, colors, elementScale = 1, dragging = false, scale, t, nowLabel = 'NOW', avoid = null } = view;
  const toX = (seconds) => (seconds - centre) / spp + w / 2;
  const left = centre - (w / 2) * spp;
  const right = centre + (w / 2) * spp;
  const nowX = toX(now);

  // 1. background
  if (spp < 0.1) ctx.fillStyle = colors.canvasBgMicro;
  else {
    const gradient = ctx.createLinearGradient(0, 0, 0, h);
    gradient.addColorStop(0, colors.voidTop);
    gradient.addColorStop(0.55, colors.voidMid);
    gradient.addColorStop(1, colors.voidBottom);
    ctx.fillStyle = gradient;
  }
  ctx.fillRect(0, 0, w, h);
  const veilEnd = Math.min(w, Math.max(0, nowX));
  if (veilEnd > 0) {
    const veil = ctx.createLinearGradient(0, 0, veilEnd, 0);
    veil.addColorStop(0, rgba(colors.pastVeilStrong, 0.5));
    veil.addColorStop(0.7, rgba(colors.pastVeilMid, 0.35));
    veil.addColorStop(1, rgba(colors.pastVeilEdge, 0.1));
    ctx.fillStyle = veil;
    ctx.fillRect(0, 0, veilEnd, h);
  }
  if (nowX < w) {
    const ax = Math.max(0, nowX) + Math.min(w, 360) * 0.35;
    const aura = ctx.createRadialGradient(ax, h * 0.4, 0, ax, h * 0.4, Math.max(w, h) * 0.6);
    aura.addColorStop(0, rgba(colors.futureAuraPrimary, 0.12));
    aura.addColorStop(0.5, rgba(colors.futureAuraSecondary, 0.06));
    aura.addColorStop(1, rgba(colors.futureAuraSecondary, 0));
    ctx.fillStyle = aura;
    ctx.fillRect(Math.max(0, nowX), 0, w - Math.max(0, nowX), h);
  }
  ctx.strokeStyle = rgba(colors.horizonLine, 0.5);
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.moveTo(0, Math.round(h * 0.28) + 0.5);
  ctx.lineTo(w, Math.round(h * 0.28) + 0.5);
  ctx.stroke();

  // 2. grid
  const grid = gridLines({ centre, secondsPerPixel: spp, width: w, dragging });
  const band = Math.max(22, grid.fontSize + 12);
  ctx.fillStyle = rgba(colors.gridBandBg, 0.85);
  ctx.fillRect(0, h - band, w, band);
  ctx.font = `${grid.fontSize}px ui-monospace, SFMono-Regular, Menlo, monospace`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  let labelled = 0;
  for (const line of grid.lines) {
    const x = Math.round(line.x) + 0.5;
    ctx.strokeStyle = rgba(colors.gridLine, line.label ? 0.9 : 0.45);
    ctx.beginPath();
    ctx.moveTo(x, 0);
    ctx.lineTo(x, h - band);
    ctx.stroke();
    if (line.label && line.x >= 0 && line.x <= w) {
      ctx.fillStyle = colors.gridText;
      ctx.fillText(line.label, x, h - band / 2);
      labelled += 1;
    }
  }
  if (!labelled) {
    ctx.font = `bold ${grid.fontSize + 1}px ui-monospace, monospace`;
    ctx.fillStyle = colors.gridText;
    ctx.fillText(longDate(centre), w / 2, h - band / 2);
  }

  // 3. now
  if (nowX >= -20 && nowX <= w + 20) {
    const fine = nowFineness(spp);
    const pulse = 0.5 + 0.5 * Math.sin(now * 4);
    ctx.save();
    ctx.shadowColor = rgba(colors.nowGlow, 0.6);
    ctx.shadowBlur = 6 + 10 * fine * pulse;
    ctx.strokeStyle = colors.nowColor;
    ctx.lineWidth = 1.5 + 1.5 * fine;
    ctx.setLineDash([8, 8]);
    ctx.lineDashOffset = -((now * 36) % 16);
    ctx.beginPath();
    ctx.moveTo(nowX, 0);
    ctx.lineTo(nowX, h - band);
    ctx.stroke();
    ctx.restore();
    const size = 8 + 4 * fine;
    // The badge moves below the heads-up display when now lies under it.
    const badgeTop = avoid && nowX <= avoid.right + 20 ? avoid.bottom + 4 : 4;
    ctx.font = `bold ${size}px system-ui, sans-serif`;
    const textWidth = ctx.measureText(nowLabel).width;
    ctx.fillStyle = colors.nowColor;
    roundedRect(ctx, nowX - textWidth / 2 - 6, badgeTop, textWidth + 12, size + 8, (size + 8) / 2);
    ctx.fill();
    ctx.fillStyle = colors.nowText;
    ctx.textAlign = 'center';
    ctx.fillText(nowLabel, nowX, badgeTop + (size + 8) / 2);
  }

  // 4. elements
  const boxH = Math.round(26 * elementScale);
  const radius = Math.min(boxH / 2, 8);
  const icon = 14 * elementScale;
  const gap = 6 * elementScale;
  const font = `${Math.round(12 * elementScale)}px system-ui, sans-serif`;
  ctx.font = font;
  const visible = shown.filter((e) => e.time_end >= left && e.time_start <= right);
  const boxes = visible.map((element) => {
    const x1 = toX(element.time_start);
    const x2 = toX(element.time_end);
    const label = String(element.label ?? '');
    if (element.element_type === 'Moment' || x2 - x1 < 2) {
      const width = Math.min(140 * elementScale, icon + gap * 3 + ctx.measureText(label).width);
      return { element, x: x1 - width / 2, width, label };
    }
    return { element, x: x1, width: Math.max(32 * elementScale, x2 - x1), label };
  });
  const lanes = assignLanes(boxes, { secondsPerPixel: spp });
  const laneStep = (boxH + 6) * (spp / YEAR > 1000 ? 1 : 1.3);
  const rects = [];
  ctx.textAlign = 'left';
  boxes.forEach((box, i) => {
    const y = Math.round(h * 0.3 + lanes[i] * laneStep);
    if (y > h - band - boxH) return;
    const tone = elementTone(box.element);
    const base = tone.color ?? colors[tone.tone] ?? colors.accent;
    const past = box.element.time_end < now;
    const future = box.element.time_start > now;
    ctx.save();
    if (future) {
      ctx.shadowColor = rgba(base, 0.55);
      ctx.shadowBlur = 10;
    } else if (past) {
      ctx.shadowColor = rgba(colors.nodePastShadow, 0.4);
      ctx.shadowBlur = 4;
    }
    ctx.fillStyle = past ? rgba(base, 0.55) : rgba(base, 0.92);
    roundedRect(ctx, box.x, y, box.width, boxH, radius);
    ctx.fill();
    if (past) {
      ctx.fillStyle = rgba(colors.nodePastNeutral, 0.25);
      ctx.fill();
    }
    if (future) {
      ctx.shadowBlur = 0;
      ctx.strokeStyle = rgba(colors.nodeIconFuture, 0.7);
      ctx.lineWidth = 1;
      ctx.stroke();
    }
    ctx.restore();
    const inner = Math.max(box.x, 0);
    glyph(ctx, box.element.element_type, inner + gap, y + (boxH - icon) / 2, icon, past ? colors.nodeIconPast : colors.nodeIconFuture);
    const room = box.x + box.width - (inner + gap * 2 + icon) - gap;
    const text = fitted(ctx, box.label, room);
    if (text) {
      ctx.fillStyle = past ? colors.nodeLabelPast : colors.nodeIconFuture;
      ctx.font = font;
      ctx.textBaseline = 'middle';
      ctx.fillText(text, inner + gap * 2 + icon, y + boxH / 2);
    }
    rects.push({ x: box.x, y, width: box.width, height: boxH, element: box.element });
  });

  // 5. scale name
  ctx.font = `600 ${Math.max(10, grid.fontSize)}px system-ui, sans-serif`;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'bottom';
  ctx.fillStyle = colors.gridText;
  ctx.fillText(`${scale.symbol} ${t(scale.key)}`, 10, h - band - 6);

  return { rects, drawn: rects.length };
}

// The drawn element under a point, with 5 pixels of slack on each side.
export function hitTest(rects, x, y) {
  for (let i = rects.length - 1; i >= 0; i--) {
    const r = rects[i];
    if (x >= r.x - 5 && x <= r.x + r.width + 5 && y >= r.y - 5 && y <= r.y + r.height + 5) return r.element;
  }
  return null;
}
