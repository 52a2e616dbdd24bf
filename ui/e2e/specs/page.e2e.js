import { test, assertEqual } from '../harness.js';

test('the built page opens with its title', async ({ page, baseUrl }) => {
  await page.goto(baseUrl);
  assertEqual(await page.title(), 'Solvenar App', 'title');
});
