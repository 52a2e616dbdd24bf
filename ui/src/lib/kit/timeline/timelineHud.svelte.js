// What the heads-up panel over the canvas and the audit lanes beneath it show, written once per
// frame from the camera: the date under the centre (now while following it), the scale's name,
// the visible span, the drift of now and the count in view; the audit items placed in their lanes
// and where now stands among them (null outside the view).
import { inViewText, longDate, nowDriftText, scaleName, visibleSpanText } from './timeScale.js';
import { auditLayout } from './timelineLanes.js';

const UNMEASURED_WIDTH = 800;

export class TimelineHud {
  texts;
  audit = $state({ placed: [], hidden: 0, count: 0, nowX: null });

  constructor(secondsPerPixel) {
    this.texts = $state({ now: '', scale: scaleName(UNMEASURED_WIDTH * secondsPerPixel), span: '', drift: '', count: '', follow: true });
  }

  show({ now, centre, secondsPerPixel, follow, scale, span, drawn, t }) {
    this.texts = {
      now: longDate(follow ? now : centre),
      scale,
      span: visibleSpanText(span, t, follow),
      drift: nowDriftText(secondsPerPixel, t),
      count: inViewText(drawn, t),
      follow,
    };
  }

  showAudit(items, { centre, secondsPerPixel, width, nowX }) {
    this.audit = { ...auditLayout(items, { centre, secondsPerPixel, width }), nowX: nowX >= 0 && nowX <= width ? nowX : null };
  }
}
