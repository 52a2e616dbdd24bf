// The sign-in page at rest: once the boot screen has gone and the theme has faded in, nothing
// runs an animation or a transition and no script asks for animation frames (nothing is drawn
// while the member reads), and the logo image is sized for the box it fills rather than many
// times larger.
import { test, assert, assertEqual, limit } from '../harness.js';
import { openWithMock, scenario } from '../mockBridge.js';

test('the sign-in page at rest runs no animation and shows a right-sized logo', async ({ page, baseUrl }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.addInitScript(() => {
    window.__frameRequests = 0;
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => {
      window.__frameRequests += 1;
      return request(callback);
    };
  });
  await openWithMock(page, baseUrl, scenario());
  await page.waitForSelector('.member-login-screen');
  await page.waitForSelector('.boot-screen', { state: 'detached' });
  // Every entrance and theme fade is under half a second (however late a busy machine starts it).
  await page.waitForTimeout(limit(1500));
  const running = await page.evaluate(() =>
    document.getAnimations().filter((a) => a.playState === 'running').map((a) => `${a.constructor.name} ${a.animationName ?? a.transitionProperty ?? ''} on ${a.effect?.target?.className ?? ''}`),
  );
  assertEqual(running.length, 0, `running animations ${JSON.stringify(running)}`);
  const before = await page.evaluate(() => window.__frameRequests);
  await page.waitForTimeout(1000);
  assertEqual(await page.evaluate(() => window.__frameRequests), before, 'animation frames asked for at rest');
  const logo = await page.evaluate(() => {
    const img = document.querySelector('.member-login-logo');
    return { natural: img.naturalWidth, shown: img.getBoundingClientRect().width, complete: img.complete };
  });
  assert(logo.complete && logo.natural > 0, `logo loaded ${JSON.stringify(logo)}`);
  // Sharp at twice its size on screen, yet never many times larger than the largest box it fills.
  assert(logo.natural >= 2 * logo.shown && logo.natural <= 320, `logo pixels ${JSON.stringify(logo)}`);
});
