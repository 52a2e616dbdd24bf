// The look by window size and theme: the home cover's steps, the navigation's labels, the
// programme menu's surface, the account and settings steps, and the theme colours of the slider
// and the scrollbars, read from the laid-out page.
import fs from 'node:fs';
import { test, assert, assertEqual } from '../harness.js';
import { openSignedIn, openNavigation, MEMBER } from '../mockBridge.js';

async function openHome(page, baseUrl, width, height, options = {}) {
  await page.setViewportSize({ width, height });
  await openSignedIn(page, baseUrl, options.overrides ?? {});
  await page.waitForSelector('.home-page .gateway-button');
}

async function openPage(page, label) {
  await openNavigation(page);
  await page.click(`.shell-floating-navigation button[aria-label="${label}"]`);
}

const homeLayout = (page) =>
  page.evaluate(() => {
    const grid = document.querySelector('.gateway-grid');
    const card = document.querySelector('.gateway-item.is-disabled .gateway-button').getBoundingClientRect();
    const art = document.querySelector('.gateway-item.is-disabled .gateway-artwork');
    const artBox = art.getBoundingClientRect();
    const tag = document.querySelector('.gateway-coming-soon');
    const tagBox = tag.getBoundingClientRect();
    const icon = document.querySelector('.gateway-icon');
    return {
      columns: getComputedStyle(grid).gridTemplateColumns.split(' ').length,
      artShown: getComputedStyle(art).display !== 'none',
      artRatio: artBox.width / artBox.height,
      artBesideText: artBox.height > 0 && Math.abs(artBox.height - card.height) < 3 && artBox.width < card.width / 3,
      tagCoversCard: Math.abs(tagBox.width - card.width) < 3 && Math.abs(tagBox.height - card.height) < 3,
      tagUpperCase: getComputedStyle(tag).textTransform === 'uppercase' && Number(getComputedStyle(tag).fontWeight) >= 700,
      iconShown: getComputedStyle(icon).display !== 'none',
    };
  });

test('home at 1280x800: five tiles with 2:1 art, "Coming soon" veils each disabled tile, the title keeps "Solvenar App" together', async ({ page, baseUrl }) => {
  await openHome(page, baseUrl, 1280, 800);
  const layout = await homeLayout(page);
  assertEqual(layout.columns, 5, 'columns');
  assert(layout.artShown && Math.abs(layout.artRatio - 2) < 0.05, `art ratio ${layout.artRatio}`);
  assert(layout.tagCoversCard && layout.tagUpperCase, `veil ${JSON.stringify(layout)}`);
  const sameLine = await page.evaluate(() => {
    const title = document.querySelector('#home-title');
    const text = title.firstChild;
    const top = (word) => {
      const at = text.textContent.indexOf(word);
      const range = document.createRange();
      range.setStart(text, at);
      range.setEnd(text, at + word.length);
      return range.getBoundingClientRect().top;
    };
    return { lines: Math.round(title.getBoundingClientRect().height / parseFloat(getComputedStyle(title).lineHeight)), solvenar: top('Solvenar'), app: top('App') };
  });
  assertEqual(sameLine.solvenar, sameLine.app, `"App" shares the line of "Solvenar" (${JSON.stringify(sameLine)})`);
});

test('home steps by window size: two columns at 900, a 5:2 band at 700 high, no art at 600 high, row strips at 420 wide', async ({ page, baseUrl }) => {
  const cases = [
    [900, 800, (l) => l.columns === 2 && Math.abs(l.artRatio - 2) < 0.05],
    [1280, 700, (l) => l.columns === 5 && Math.abs(l.artRatio - 2.5) < 0.06],
    [1280, 600, (l) => !l.artShown && !l.tagCoversCard],
    [420, 800, (l) => l.columns === 1 && l.artBesideText && !l.iconShown && !l.tagCoversCard],
  ];
  await openHome(page, baseUrl, 1280, 800);
  for (const [width, height, holds] of cases) {
    await page.setViewportSize({ width, height });
    await page.waitForTimeout(150);
    const layout = await homeLayout(page);
    assert(holds(layout), `${width}x${height}: ${JSON.stringify(layout)}`);
  }
});

test('at 800x600 the navigation wraps its labels instead of cutting them, and the programme menu is opaque', async ({ page, baseUrl }) => {
  await openHome(page, baseUrl, 800, 600);
  await openNavigation(page);
  const labels = await page.$$eval('.shell-floating-navigation .toolbar-label', (list) =>
    list.map((el) => ({ text: el.textContent, cut: el.scrollWidth > el.clientWidth + 1, overflow: getComputedStyle(el).textOverflow })),
  );
  assert(labels.length >= 8, 'labels');
  const cut = labels.filter((l) => l.cut || l.overflow === 'ellipsis');
  assertEqual(JSON.stringify(cut), '[]', 'cut labels');
  const wrapped = await page.$eval('.shell-floating-navigation button[aria-label="Tools & Materials"] .toolbar-label', (el) =>
    Math.round(el.getBoundingClientRect().height / parseFloat(getComputedStyle(el).lineHeight)),
  );
  assertEqual(wrapped, 2, '"Tools & Materials" on two lines');
  await page.click('.shell-navigation-journey-toggle');
  const surface = await page.$eval('.shell-journey-menu', (el) => getComputedStyle(el).backgroundColor);
  assert(/^rgb\(/.test(surface) || /, 1\)$/.test(surface), `menu surface ${surface}`);
});

// "rgb(r, g, b)" (0 to 255) or "color(srgb r g b)" (0 to 1), as computed styles write colours.
const luminance = (colour) => {
  const scale = colour.startsWith('color(') ? 1 : 255;
  const [r, g, b] = colour.replace(/^color\(srgb/, '').match(/[\d.]+/g).slice(0, 3).map(Number);
  return (0.2126 * r + 0.7152 * g + 0.0722 * b) / scale;
};

test('the slider track and the scrollbars take the theme: light tones in light themes, dark tones in dark ones', async ({ page, baseUrl }) => {
  for (const [themeId, type] of [['light', 'light'], ['orlendel', 'light'], ['dark', 'dark'], ['gold-dark', 'dark']]) {
    await page.addInitScript((id) => localStorage.setItem('theme', id), themeId);
    await openHome(page, baseUrl, 1280, 800);
    await openPage(page, 'Settings');
    await page.waitForSelector('#orl-ui-scale');
    const seen = await page.evaluate(() => {
      const slider = getComputedStyle(document.querySelector('#orl-ui-scale'));
      const colours = slider.backgroundImage.match(/(rgba?|color)\([^)]*\)/g) ?? [];
      const area = getComputedStyle(document.querySelector('.shell-content-area'));
      return {
        appearance: slider.appearance,
        empty: colours.at(-1) ?? '',
        scheme: getComputedStyle(document.documentElement).colorScheme,
        thumb: area.scrollbarColor,
        token: getComputedStyle(document.documentElement).getPropertyValue('--ui-view-scrollbar-thumb').trim(),
      };
    });
    assertEqual(seen.appearance, 'none', `${themeId}: the track is drawn by the page`);
    const lum = luminance(seen.empty);
    assert(type === 'light' ? lum > 0.6 : lum < 0.4, `${themeId}: empty track ${seen.empty} (${lum.toFixed(2)})`);
    assertEqual(seen.scheme, type, `${themeId}: colour scheme`);
    assert(seen.thumb !== 'auto' && seen.thumb.split(' ').length >= 2, `${themeId}: scrollbar colour ${seen.thumb}`);
    await page.evaluate(() => localStorage.clear());
  }
});

test('account: two columns, one at 560 wide; without a member record a round alert mark takes the picture\'s place', async ({ page, baseUrl }) => {
  await openHome(page, baseUrl, 1280, 800);
  await openPage(page, 'Account');
  await page.waitForSelector('.account-card .profile-avatar');
  const columns = () => page.$eval('.account-card', (el) => getComputedStyle(el).gridTemplateColumns.split(' ').length);
  assertEqual(await columns(), 2, 'two columns');
  await page.setViewportSize({ width: 560, height: 800 });
  await page.waitForTimeout(150);
  assertEqual(await columns(), 1, 'one column');

  const noMember = { ...MEMBER, access: { authenticated: true, isAdmin: false } };
  await openHome(page, baseUrl, 1280, 800, { overrides: { authenticate_saved_wordpress_member: [{ value: noMember }] } });
  await openPage(page, 'Account');
  const mark = await page.waitForSelector('.account-card .account-no-member');
  const box = await mark.boundingBox();
  assert(Math.abs(box.width - 64) < 2 && Math.abs(box.height - 64) < 2, `mark ${JSON.stringify(box)}`);
  assertEqual(await page.locator('.account-card .profile-avatar').count(), 0, 'no picture circle');
});

test('settings: section labels in small spaced capitals, rules between sections, rows stack and pickers form one column at 640 wide', async ({ page, baseUrl }) => {
  await openHome(page, baseUrl, 1280, 800);
  await openPage(page, 'Settings');
  await page.waitForSelector('.settings-section-label');
  const look = () =>
    page.evaluate(() => {
      const label = getComputedStyle(document.querySelector('.settings-section-label'));
      const sections = [...document.querySelectorAll('.settings-section')].map((s) => getComputedStyle(s).borderTopStyle);
      return {
        labelSize: parseFloat(label.fontSize),
        spacing: parseFloat(label.letterSpacing) / parseFloat(label.fontSize),
        upper: label.textTransform,
        rules: sections,
        row: getComputedStyle(document.querySelector('.settings-row')).flexDirection,
        pickers: getComputedStyle(document.querySelector('.settings-color-fields')).gridTemplateColumns.split(' ').length,
      };
    });
  const wide = await look();
  assert(Math.abs(wide.labelSize - 0.76 * 16) < 0.2 && Math.abs(wide.spacing - 0.16) < 0.01 && wide.upper === 'uppercase', JSON.stringify(wide));
  assertEqual(wide.rules[0], 'none', 'no rule above the first section');
  assert(wide.rules.slice(1).every((r) => r === 'solid'), `rules ${wide.rules}`);
  assertEqual(wide.row, 'row', 'label beside its control');
  assertEqual(wide.pickers, 3, 'three pickers in a row');
  await page.setViewportSize({ width: 640, height: 800 });
  await page.waitForTimeout(150);
  const narrow = await look();
  assertEqual(narrow.row, 'column', 'rows stack');
  assertEqual(narrow.pickers, 1, 'pickers in one column');
});

test('every feeling chip and timeline scale symbol has a glyph in the page font, none is drawn as the empty box', async ({ page, baseUrl }) => {
  // The symbols as their modules write them (escapes included), read without importing the page's code.
  const source = (file) => fs.readFileSync(new URL(`../../src/lib/${file}`, import.meta.url), 'utf8');
  const literal = (text) => new Function(`return '${text}';`)();
  const feelings = [...source('journey/week/journalView.js').matchAll(/emoji: '([^']+)'/g)].map((m) => literal(m[1]));
  const scales = [...source('kit/timeline/timeScale.js').matchAll(/^ {2}\[[^,\n]+, '([^']+)', '[a-z]+'\],$|symbol: '([^']+)'/gm)].map((m) => literal(m[1] ?? m[2]));
  const symbols = [...feelings, ...scales];
  await openHome(page, baseUrl, 1280, 800);
  const boxed = await page.evaluate((list) => {
    const canvas = document.createElement('canvas');
    canvas.width = 64;
    canvas.height = 64;
    const ctx = canvas.getContext('2d', { willReadFrequently: true });
    ctx.font = `40px ${getComputedStyle(document.body).fontFamily}`;
    const pixels = (text) => {
      ctx.clearRect(0, 0, 64, 64);
      ctx.fillText(text, 4, 48);
      return ctx.getImageData(0, 0, 64, 64).data.join();
    };
    // A noncharacter: every font draws its empty box for it.
    const box = pixels('\u{10FFFD}');
    return list.filter((symbol) => pixels(symbol) === box);
  }, symbols);
  assertEqual(symbols.length, 12 + 11, 'every symbol checked');
  assertEqual(boxed.join(' '), '', 'drawn as empty boxes');
});
