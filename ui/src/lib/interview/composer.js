// Draws one frame of the composed picture: the panel, then the host's and the guest's tiles.
import { LAYOUT_WIDTH, LAYOUT_HEIGHT, tileRects, coverCrop, layoutColours } from './layout.js';

const LABEL_STRIP = 52;
const LABEL_FONT = '600 24px system-ui, sans-serif';

export function readLayoutColours(root = document.documentElement) {
  const style = getComputedStyle(root);
  return layoutColours((name) => style.getPropertyValue(name));
}

function drawTile(ctx, video, [x, y, width, height], label, mirrored, colours) {
  ctx.save();
  ctx.globalAlpha = 0.16;
  ctx.fillStyle = colours.text;
  ctx.fillRect(x, y, width, height);
  ctx.globalAlpha = 1;
  if (video && video.readyState >= 2) {
    const [sx, sy, sw, sh] = coverCrop(video.videoWidth, video.videoHeight, width, height);
    if (mirrored) {
      ctx.translate(x + width, y);
      ctx.scale(-1, 1);
      ctx.drawImage(video, sx, sy, sw, sh, 0, 0, width, height);
      ctx.setTransform(1, 0, 0, 1, 0, 0);
    } else {
      ctx.drawImage(video, sx, sy, sw, sh, x, y, width, height);
    }
  }
  const strip = y + height - LABEL_STRIP;
  ctx.globalAlpha = 0.42;
  ctx.fillStyle = colours.text;
  ctx.fillRect(x, strip, width, LABEL_STRIP);
  ctx.globalAlpha = 1;
  ctx.fillStyle = colours.accent;
  ctx.fillRect(x, strip, 8, LABEL_STRIP);
  ctx.fillStyle = colours.text;
  ctx.font = LABEL_FONT;
  ctx.fillText(label, x + 24, y + height - 19);
  ctx.restore();
}

export function drawLayoutFrame(ctx, frame) {
  const { colours } = frame;
  ctx.fillStyle = colours.panel;
  ctx.fillRect(0, 0, LAYOUT_WIDTH, LAYOUT_HEIGHT);
  ctx.fillStyle = colours.panelAlt;
  ctx.fillRect(18, 18, LAYOUT_WIDTH - 36, LAYOUT_HEIGHT - 36);
  const rects = tileRects(frame.style, frame.hostShare, frame.swap);
  drawTile(ctx, frame.hostVideo, rects.host, frame.hostLabel, frame.mirrorHost, colours);
  drawTile(ctx, frame.guestVideo, rects.guest, frame.guestLabel, false, colours);
}
