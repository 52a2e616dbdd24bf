// Text and marks drawn on or in the theme's brand colours, and on its danger colour, stay readable
// in every theme, at rest, pressed and under the pointer: text at 4.5:1, marks (icons, a switch's
// knob, a box's tick) at 3:1. Worked out from the style sheets themselves, each place's colours as
// the cascade gives them, gradients sampled along their length and translucent fills laid over
// what lies beneath, where a checker in the browser gives up.
import { describe, it, expect } from 'vitest';
import { THEMES } from '../lib/stores/themes.js';
import { APP_SHEETS, styleSheet, cascade, propertiesOf, substitute, colorOf, paintedColors, brightened, leastContrast } from './sheetColors.js';

const TEXT = 4.5;
const MARK = 3;

// The surfaces any of these places can stand on: the page, cards and dialogs, raised panels.
const SURFACES = ['var(--ui-bg)', 'var(--ui-panel)', 'var(--ui-panel-alt)'];
const CARD = ['.card'];

const NAVIGATION = ['.shell-floating-navigation'];
const ENTRY = ['.toolbar-button'];
const CURRENT = [...ENTRY, '.toolbar-button[aria-pressed="true"]'];
const ENTRY_HOVER = '.toolbar-button:hover:not(:disabled)';
const GHOST = ['.btn', '.btn.variant-ghost'];
const GHOST_HOVER = '.btn.variant-ghost:hover:not(:disabled)';
const TOGGLE = [...GHOST, '.btn.shell-navigation-journey-toggle'];
const TOGGLE_PRESSED = [...TOGGLE, '.btn.shell-navigation-journey-toggle[aria-pressed="true"]'];
const FEED_ROW = [...GHOST, '.btn.journey-feed-row'];
const FEED_ROW_PRESSED = [...FEED_ROW, '.btn.journey-feed-row[aria-pressed="true"]'];
const MEMBER_ROW_PRESSED = [...GHOST, '.btn.journey-member-row', '.btn.journey-member-row[aria-pressed="true"]'];
// The muted text of a row, chosen or under the pointer.
const FEED_ROW_MUTED = '.btn.journey-feed-row:is([aria-pressed="true"], :hover) :is(.feed-row-preview, .feed-row-meta)';
const MEMBER_ROW_MUTED = '.btn:is(.journey-member-row, .journey-thread-row):is([aria-pressed="true"], :hover) :is(.journey-row-preview, .journey-row-date, .journey-row-action)';
const WEEK = ['.journey-week-entry'];
const WEEK_OPEN = [...WEEK, '.journey-week-entry.is-active'];
const DRAWER = ['.journey-week-drawer'];
const MY_BUBBLE = ['.message-bubble', '.message-row.mine .message-bubble'];
const TILE = ['.btn', '.btn.variant-ghost', '.gateway-item .btn.gateway-button'];
const TILE_HOVER = [...TILE, GHOST_HOVER, '.gateway-item .btn.gateway-button:hover:not(:disabled)'];
const CHOOSER = ['.gateway-chooser'];

// Each place: the rules that colour its text or mark (`text`; `property` when the mark is drawn
// by another property than the colour, `color` when the text inherits it), the elements whose
// backgrounds lie behind it, nearest first (`behind`), and the component whose own style sheet
// adds to the application's (`sheet`).
const PLACES = [
  { place: 'the current page in the navigation', text: CURRENT, behind: [CURRENT, NAVIGATION], need: TEXT },
  { place: 'the current page in the navigation under the pointer', text: [...CURRENT, ENTRY_HOVER], behind: [[...CURRENT, ENTRY_HOVER], NAVIGATION], need: TEXT },
  { place: 'an entry of the navigation under the pointer', text: [...ENTRY, ENTRY_HOVER], behind: [[...ENTRY, ENTRY_HOVER], NAVIGATION], need: TEXT },
  { place: 'the journey menu toggle, pressed', text: TOGGLE_PRESSED, behind: [TOGGLE_PRESSED, NAVIGATION], need: MARK },
  { place: 'the journey menu toggle, pressed, under the pointer', text: [...TOGGLE_PRESSED, GHOST_HOVER], behind: [[...TOGGLE_PRESSED, GHOST_HOVER], NAVIGATION], need: MARK },
  { place: 'a ticked box', text: ['.checkbox-field input:checked + .checkbox-mark::after'], property: 'border', behind: [['.checkbox-mark', '.checkbox-field input:checked + .checkbox-mark']], need: MARK },
  { place: 'the knob of a switch turned on', text: ['.switch .slider::before', '.switch input:checked + .slider::before'], property: 'background', behind: [['.switch .slider', '.switch input:checked + .slider']], need: MARK },
  { place: 'an accent badge', text: ['.badge', '.badge.variant-accent'], behind: [['.badge', '.badge.variant-accent']], need: TEXT },
  { place: 'an info badge', text: ['.badge', '.badge.variant-info'], behind: [['.badge', '.badge.variant-info']], need: TEXT },
  { place: 'an accent badge in a chosen feed row', text: ['.badge', '.badge.variant-accent'], behind: [['.badge', '.badge.variant-accent'], FEED_ROW_PRESSED], need: TEXT },
  { place: 'an info badge in a chosen feed row', text: ['.badge', '.badge.variant-info'], behind: [['.badge', '.badge.variant-info'], FEED_ROW_PRESSED], need: TEXT },
  { place: 'an accent badge in a chosen member row', text: ['.badge', '.badge.variant-accent'], behind: [['.badge', '.badge.variant-accent'], MEMBER_ROW_PRESSED], need: TEXT },
  { place: 'a danger button', text: ['.btn', '.btn.variant-danger'], behind: [['.btn', '.btn.variant-danger']], need: TEXT },
  { place: 'a danger button under the pointer', text: ['.btn', '.btn.variant-danger', '.btn.variant-danger:hover:not(:disabled)'], behind: [['.btn', '.btn.variant-danger', '.btn.variant-danger:hover:not(:disabled)']], need: TEXT },
  { place: 'the info toast\'s icon', text: ['.toast.kind-info .toast-icon'], behind: [['.toast']], need: MARK },
  { place: 'the chosen feeling', text: ['.journal-feeling', '.journal-feeling.is-chosen'], behind: [['.journal-feeling', '.journal-feeling.is-chosen'], CARD], need: TEXT },
  { place: 'the question tag of a post', text: ['.feed-tag-chip', '.feed-tag-chip--question'], behind: [['.feed-tag-chip', '.feed-tag-chip--question'], CARD], need: TEXT },
  { place: 'the reflection tag of a post', text: ['.feed-tag-chip', '.feed-tag-chip--reflection'], behind: [['.feed-tag-chip', '.feed-tag-chip--reflection'], CARD], need: TEXT },
  { place: 'a link in a post', text: ['.feed-link'], behind: [CARD], need: TEXT },
  { place: 'a lesson link in a post', text: ['.feed-lesson-link'], behind: [CARD], need: TEXT },
  { place: 'a mention in a post', text: ['.feed-mention'], behind: [CARD], need: TEXT },
  { place: 'the kind mark of the open post', text: ['.feed-reader-kind'], behind: [CARD], need: MARK },
  { place: 'the kind mark of a feed row', text: ['.feed-row-kind'], behind: [['.feed-row-kind'], FEED_ROW_PRESSED, CARD], need: MARK },
  { place: 'the text of a chosen feed row', text: FEED_ROW_PRESSED, behind: [FEED_ROW_PRESSED, CARD], need: TEXT },
  { place: 'the preview of a chosen feed row', text: ['.feed-row-preview', FEED_ROW_MUTED], behind: [FEED_ROW_PRESSED, CARD], need: TEXT },
  { place: 'the date of a chosen feed row', text: ['.feed-row-meta', FEED_ROW_MUTED], behind: [FEED_ROW_PRESSED, CARD], need: TEXT },
  { place: 'the preview of a feed row under the pointer', text: ['.feed-row-preview', FEED_ROW_MUTED], behind: [[...FEED_ROW, GHOST_HOVER], CARD], need: TEXT },
  { place: 'the preview of a chosen member or conversation row', text: ['.journey-row-preview', MEMBER_ROW_MUTED], behind: [MEMBER_ROW_PRESSED, CARD], need: TEXT },
  { place: 'the date of a chosen member or conversation row', text: ['.journey-row-date', MEMBER_ROW_MUTED], behind: [MEMBER_ROW_PRESSED, CARD], need: TEXT },
  { place: 'the mark of a chosen member or conversation row', text: ['.journey-row-action', MEMBER_ROW_MUTED], behind: [MEMBER_ROW_PRESSED, CARD], need: MARK },
  { place: 'the preview of a member or conversation row under the pointer', text: ['.journey-row-preview', MEMBER_ROW_MUTED], behind: [[...GHOST, '.btn.journey-member-row', GHOST_HOVER], CARD], need: TEXT },
  { place: 'my own message', color: 'var(--ui-text)', behind: [MY_BUBBLE, CARD], need: TEXT },
  { place: 'the time of my own message', text: ['.message-time', '.message-row.mine .message-time'], behind: [MY_BUBBLE, CARD], need: TEXT },
  { place: 'the current week in the syllabus', text: [...WEEK, '.journey-week-entry.is-current .journey-week-entry-title'], behind: [WEEK, DRAWER], need: TEXT },
  { place: 'the current week in the syllabus, open', text: [...WEEK, '.journey-week-entry.is-current .journey-week-entry-title'], behind: [WEEK_OPEN, DRAWER], need: TEXT },
  { place: 'the open week in the syllabus', text: WEEK_OPEN, behind: [WEEK_OPEN, DRAWER], need: TEXT },
  { place: 'the date of the open week in the syllabus', text: ['.journey-week-entry-date', '.journey-week-entry.is-active .journey-week-entry-date'], behind: [WEEK_OPEN, DRAWER], need: TEXT },
  { place: 'the note of the open week in the syllabus', text: ['.journey-week-entry-note', '.journey-week-entry.is-active .journey-week-entry-note'], behind: [WEEK_OPEN, DRAWER], need: TEXT },
  { place: 'the mark of a programme page', text: ['.journey-page-header-mark'], behind: [['.journey-page-header-mark']], need: MARK },
  { place: 'the icon of a dashboard card', text: ['.journey-dashboard-card-icon'], behind: [['.journey-dashboard-card-icon'], CARD], need: MARK },
  { place: 'the initials on a dashboard entry', text: ['.journey-dashboard-avatar'], behind: [['.journey-dashboard-avatar'], ['.journey-dashboard-entry', '.journey-dashboard-entry:hover'], CARD], need: TEXT },
  { place: 'the kind mark of a dashboard entry', text: ['.feed-preview-kind'], behind: [['.journey-dashboard-entry', '.journey-dashboard-entry:hover'], CARD], need: MARK },
  { place: 'the kind mark of an administrator\'s dashboard entry', text: ['.feed-preview-kind', '.feed-preview-kind--admin'], behind: [['.journey-dashboard-entry', '.journey-dashboard-entry:hover'], CARD], need: MARK },
  { place: 'the voice note mark while recording', text: ['.journal-voice-mark', '.journal-voice-mark.recording-pulse'], behind: [['.journal-voice-mark', '.journal-voice-mark.recording-pulse']], need: MARK },
  { place: 'the voice note mark', text: ['.journal-voice-mark'], behind: [['.journal-voice-mark'], ['.journal-voice-panel'], CARD], need: MARK },
  { place: 'the icon of a journal entry', text: ['.journal-entry-icon'], behind: [CARD], need: MARK },
  { place: 'the icon of the meeting card', text: ['.card.zoom-meeting-launch > svg'], behind: [CARD], need: MARK },
  { place: 'the icon of a week resource', text: ['.connection-icon'], behind: [['.connection-icon'], ['.connection-card-main', '.connection-card-main:hover'], CARD], need: MARK },
  { place: 'the audio mark of a week resource', text: ['.connection-audio'], behind: [CARD], need: MARK },
  { place: 'the icon of a chosen resource', text: ['.journey-resource-icon'], behind: [['.journey-resource-icon'], ['.journey-resource-row', '.journey-resource-row.is-selected'], CARD], need: MARK },
  { place: 'the sign-in status', color: 'var(--ui-text)', behind: [['.member-login-status'], CARD], need: TEXT },
  { place: 'the icon of a home card', sheet: 'pages/HomePage.svelte', text: ['.gateway-icon'], behind: [['.gateway-icon'], TILE, CHOOSER], need: MARK },
  { place: 'the icon of a home card under the pointer', sheet: 'pages/HomePage.svelte', text: ['.gateway-icon'], behind: [['.gateway-icon'], TILE_HOVER, CHOOSER], need: MARK },
  { place: 'the title of a home card under the pointer', sheet: 'pages/HomePage.svelte', text: TILE_HOVER, behind: [TILE_HOVER, CHOOSER], need: TEXT },
  { place: 'the mark of an account page without a member', sheet: 'pages/AccountPage.svelte', text: ['.account-no-member'], behind: [['.account-no-member'], CARD], need: MARK },
  { place: 'the initials of the member\'s picture', sheet: 'pages/AccountPage.svelte', color: 'var(--ui-text)', behind: [['.profile-avatar'], CARD], need: TEXT },
];

// The least contrast of the place's text or mark on everything behind it in `theme`.
function leastContrastAt({ sheet, text, property = 'color', color, behind }, theme) {
  const css = sheet ? `${APP_SHEETS}\n${styleSheet(sheet)}` : APP_SHEETS;
  const properties = propertiesOf(theme);
  const drawn = color ?? cascade(css, text)[property];
  if (!drawn) throw new Error(`no ${property} for ${text.join(' ')}`);
  const label = colorOf(substitute(drawn.replace(/^solid\s+/, ''), properties));
  expect(label[3], 'the text is opaque').toBe(1);
  const backgrounds = behind.map((selectors) => substitute(cascade(css, selectors).background ?? 'transparent', properties));
  const fills = paintedColors(backgrounds, SURFACES.map((surface) => substitute(surface, properties)));
  // A brightness filter on the nearest element (an opaque button here) scales its label and fill alike.
  const factor = Number(/^brightness\(([\d.]+)\)$/.exec(substitute(cascade(css, behind[0]).filter ?? '', properties))?.[1] ?? 1);
  return leastContrast(brightened(label, factor), fills.map((fill) => brightened(fill, factor)));
}

describe('text and marks on and in the brand colours', () => {
  const cases = PLACES.flatMap((place) => THEMES.map((theme) => [place.place, theme.id, place, theme]));
  it.each(cases)('%s reads in %s', (_, __, place, theme) => {
    expect(leastContrastAt(place, theme)).toBeGreaterThanOrEqual(place.need);
  });

  it('measures the navigation\'s current page along its whole gradient, where white on Orlendel\'s tertiary colour reads at 1.47:1', () => {
    const orlendel = THEMES.find((theme) => theme.id === 'orlendel');
    const white = { place: '', color: 'white', behind: [CURRENT, NAVIGATION] };
    expect(leastContrastAt(white, orlendel)).toBeLessThan(1.5);
  });
});
