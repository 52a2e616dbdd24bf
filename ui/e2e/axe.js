// The accessibility checker for the browser tests: axe-core's source, evaluated in the page through
// the test driver (the page's Content-Security-Policy rightly refuses an added script), run with the
// WCAG 2.0 and 2.1 A and AA rules. Each violation reads as its page, rule, impact and node.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { settled } from './harness.js';

const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const WCAG_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

// The violations on the page as it stands, one line per node, each line beginning with `where`.
export async function axeViolations(page, where) {
  await settled(page);
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(axeSource);
  const violations = await page.evaluate(async (tags) => {
    const result = await window.axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] });
    return result.violations.map(({ id, impact, nodes }) => ({ id, impact, nodes: nodes.map((node) => ({ target: node.target.join(' '), summary: node.failureSummary })) }));
  }, WCAG_TAGS);
  return violations.flatMap(({ id, impact, nodes }) => nodes.map(({ target, summary }) => `${where}: ${id} (${impact}) at ${target}: ${summary.replace(/\s+/g, ' ')}`));
}
