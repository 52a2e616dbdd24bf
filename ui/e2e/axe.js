// The accessibility checker for the browser tests and the window's walks: axe-core's source,
// evaluated in the page through the test driver (the page's Content-Security-Policy rightly refuses
// an added script), run with the WCAG 2.0 and 2.1 A and AA rules. Each violation reads as its page,
// rule, impact and node.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { settled } from './harness.js';

export const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
export const WCAG_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

// In the page, with axe loaded: the violations of the rules of `tags`, node by node.
export async function violationsInPage(tags) {
  const result = await window.axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] });
  return result.violations.map(({ id, impact, nodes }) => ({ id, impact, nodes: nodes.map((node) => ({ target: node.target.join(' '), summary: node.failureSummary })) }));
}

// One line per node, each beginning with `where`.
export function violationLines(violations, where) {
  return violations.flatMap(({ id, impact, nodes }) => nodes.map(({ target, summary }) => `${where}: ${id} (${impact}) at ${target}: ${summary.replace(/\s+/g, ' ')}`));
}

// The violations on the page as it stands.
export async function axeViolations(page, where) {
  await settled(page);
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(axeSource);
  return violationLines(await page.evaluate(violationsInPage, WCAG_TAGS), where);
}
