import { test, assert, atRest } from '../harness.js';
import { openSignedIn, openNavigation, MEMBER } from '../mockBridge.js';
import { comment, communityFeed, communityReplies, members, messages, reply, studyGroups, weekReply } from '../journeyFixture.js';

// A text of 2,000 characters and one of 40 lines, as members write them.
const LONG = 'word '.repeat(400).trim().padEnd(2000, 'x');
const LINES = Array.from({ length: 40 }, (_, i) => `line ${i + 1}`).join('\n');
const SIZES = [[1280, 800], [800, 600], [420, 800]];

// For every element the selector finds: how much of it lies hidden, by its own overflow or by an
// ancestor that clips it, up to the nearest scrolling container (which shows the rest by
// scrolling). Every element is first scrolled into view.
async function hiddenParts(page, selector) {
  const count = await page.locator(selector).count();
  const hidden = [];
  for (let i = 0; i < count; i++) {
    await page.locator(selector).nth(i).evaluate((el) => el.scrollIntoView({ block: 'start' }));
    const seen = await atRest(page, ({ selector, i }) => {
      const el = document.querySelectorAll(selector)[i];
      const own = el.scrollHeight - el.clientHeight;
      const box = el.getBoundingClientRect();
      for (let up = el.parentElement; up; up = up.parentElement) {
        const { overflowY } = getComputedStyle(up);
        if (overflowY === 'auto' || overflowY === 'scroll') break;
        if (overflowY === 'visible') continue;
        const outer = up.getBoundingClientRect();
        if (box.bottom > outer.bottom + 1) return { text: el.textContent.slice(0, 12), cut: Math.round(box.bottom - outer.bottom), by: up.className };
      }
      return own > 1 ? { text: el.textContent.slice(0, 12), cut: own, by: 'itself' } : null;
    }, { selector, i });
    if (seen) hidden.push(seen);
  }
  return hidden;
}

async function openJourney(page, baseUrl, entry, overrides, size) {
  await page.setViewportSize({ width: size[0], height: size[1] });
  await openSignedIn(page, baseUrl, { ...communityReplies(overrides), authenticate_saved_wordpress_member: [{ value: MEMBER }] });
  await openNavigation(page);
  await page.click('.shell-navigation-journey-toggle');
  await page.click(`.shell-journey-menu-item:has-text("${entry}")`);
}

for (const size of SIZES) {
  const at = `${size[0]}x${size[1]}`;

  test(`at ${at} a long private message shows whole: its bubble grows and the conversation scrolls`, async ({ page, baseUrl }) => {
    const base = messages();
    const [fromGrace, mine] = base.messages;
    const inbox = {
      ...base,
      messages: [
        ...base.messages,
        { ...fromGrace, id: 'm5', body: LONG, createdAt: fromGrace.createdAt + 4000 },
        { ...mine, id: 'm6', body: LINES, createdAt: fromGrace.createdAt + 4100 },
        { ...fromGrace, id: 'm7', body: 'two\nlines', createdAt: fromGrace.createdAt + 4200 },
      ],
    };
    await openJourney(page, baseUrl, 'Messages', { load_seralune_messages: [{ value: inbox }], mark_seralune_messages_read: [{ value: { readAt: 0 } }] }, size);
    await page.click('.journey-thread-row:has-text("Grace Hopper")');
    await page.waitForSelector('.message-row[data-message-id="m7"]');
    const end = await atRest(page, () => {
      const viewport = document.querySelector('.conversation-messages .uel-viewport');
      return { scrolls: viewport.scrollHeight > viewport.clientHeight, atEnd: viewport.scrollTop + viewport.clientHeight >= viewport.scrollHeight - 1 };
    });
    assert(end.scrolls && end.atEnd, `the conversation scrolls and opens at its end: ${JSON.stringify(end)}`);
    const hidden = await hiddenParts(page, '.message-body');
    assert(!hidden.length, `messages cut: ${JSON.stringify(hidden)}`);
  });

  test(`at ${at} a study group's conversation row keeps its long name on the first line, cut, and its badge whole on one line`, async ({ page, baseUrl }) => {
    const name = 'The Thursday Evening Circle of Friends Who Read Together';
    const base = messages();
    const inbox = { ...base, messages: base.messages.map((m) => (m.recipientType === 'group' ? { ...m, studyGroupName: name } : m)) };
    const groups = studyGroups();
    groups.groups = groups.groups.map((g) => (g.id === 'g1' ? { ...g, customName: name } : g));
    await openJourney(page, baseUrl, 'Messages', { load_seralune_messages: [{ value: inbox }], load_seralune_study_groups: [{ value: groups }] }, size);
    await page.waitForSelector('.journey-thread-row .badge');
    const row = await atRest(page, () => {
      // The lines a badge's words take (none where it is not shown).
      const lineCount = (el) => {
        const tops = new Set();
        for (const node of el ? el.childNodes : []) {
          if (node.nodeType !== Node.TEXT_NODE || !node.textContent.trim()) continue;
          const range = document.createRange();
          range.selectNodeContents(node);
          for (const rect of range.getClientRects()) tops.add(Math.round(rect.top));
        }
        return tops.size;
      };
      const badge = document.querySelector('.journey-thread-row .badge');
      const title = badge.closest('.journey-thread-row').querySelector('strong');
      const line = title.closest('.journey-row-line');
      const badgeBox = badge.getBoundingClientRect();
      return {
        badgeLines: lineCount(badge),
        // The open conversation's head (beside the list from 641 pixels) names the group too.
        headBadgeLines: lineCount(document.querySelector('.conversation-head > .badge')),
        badgeCut: badge.scrollWidth > badge.clientWidth + 1 || badgeBox.right > line.getBoundingClientRect().right + 1,
        nameCut: title.scrollWidth > title.clientWidth,
        nameShare: Math.round((100 * title.clientWidth) / line.clientWidth),
      };
    });
    assert(row.badgeLines === 1 && row.headBadgeLines <= 1 && !row.badgeCut && row.nameCut && row.nameShare >= 50, `the group's row: ${JSON.stringify(row)}`);
  });

  test(`at ${at} a long bio, feed reply and discussion comment show whole`, async ({ page, baseUrl }) => {
    const withBios = members().map((m) => (m.id === 11 ? { ...m, bio: LONG } : m.id === 12 ? { ...m, bio: LINES, bioLines: [] } : m));
    const feed = communityFeed();
    feed.items[0].replies = [reply('r1', { body: LONG }), reply('r2', { body: LINES })];
    const posts = [comment('c1', { body: LONG, replies: [comment('c1r', { parentId: 'c1', body: LINES })] }), comment('c2', { body: LINES })];
    await openJourney(page, baseUrl, 'Students', { load_seralune_members: [{ value: withBios }], load_seralune_feed: [{ value: feed }], load_seralune_week: [{ value: weekReply(3, { comments: posts }) }] }, size);
    for (const name of ['Grace Hopper', 'Linus']) {
      await page.click(`.journey-member-row:has-text("${name}")`);
      const hidden = await hiddenParts(page, '.member-bio');
      assert(!hidden.length, `${name}'s bio cut: ${JSON.stringify(hidden)}`);
      if (await page.isVisible('.mobile-detail-back')) await page.click('.mobile-detail-back');
    }
    await page.click('.journey-community-nav-button >> nth=2');
    await page.click('.journey-feed-row >> nth=0');
    await page.waitForSelector('.feed-reply[data-reply-id="r2"]');
    const replies = await hiddenParts(page, '.feed-reply-body');
    assert(!replies.length, `feed replies cut: ${JSON.stringify(replies)}`);
    await page.click('.journey-community-nav-button >> nth=0');
    await page.waitForSelector('.journey-week:not([hidden])');
    await page.click('.weekly-support-tabs button[aria-label="Discuss"]');
    await page.waitForSelector('[data-discussion-comment-id="c1r"]');
    const comments = await hiddenParts(page, '.comment-body');
    assert(!comments.length, `discussion comments cut: ${JSON.stringify(comments)}`);
  });
}
