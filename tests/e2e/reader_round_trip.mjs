// The book reader against the real back end: the reader page opened through the component
// harness on the headless host, a paragraph highlighted and another commented, the host stopped
// and started again on the same product folder, and both annotations shown again.
// Usage: node reader_round_trip.mjs PATH/TO/solvenar-app-host UI_DIR
import fs from 'node:fs/promises';

import { checkList, commandLine, hostCall, launchBrowser, limit, localWorkFolder, shutDown, startHost } from './host_session.mjs';

const [hostBinary, uiDir] = commandLine('reader_round_trip.mjs', ['PATH/TO/solvenar-app-host', 'UI_DIR']);
const work = await localWorkFolder('solvenar-reader-e2e-');

// Starts the host on the product folder and runs its boot sequence, as the page does at start.
async function startReaderHost() {
  const host = startHost(hostBinary, work);
  const address = await host.address;
  const boot = await hostCall(address, 'start_boot_sequence');
  if (!boot.ok) throw new Error(`boot failed: ${boot.error}`);
  return {
    url: `${address.base}/?kit-harness=reader&ipc=${address.token}`,
    stop: () => shutDown(host, address),
    kill: () => host.child.exitCode === null && host.child.kill('SIGKILL'),
  };
}

const { check, fail, finish } = checkList();
const NOTE = 'A note that outlives the host';
const { browser, close } = await launchBrowser(uiDir);
let host = null;
try {
  host = await startReaderHost();
  let page = await browser.newPage();
  page.setDefaultTimeout(limit(30000));
  await page.goto(host.url);
  await page.waitForSelector('.acim-section-heading h2');
  const title = await page.locator('.acim-section-heading h2').innerText();
  check('the reader opens the first Text section of a fresh store', (await page.locator('.acim-book-tab[aria-pressed="true"]').innerText()).includes('Text'), title);
  check('the section has paragraphs', (await page.locator('.acim-paragraph').count()) >= 2);
  await page.click('.acim-paragraph[data-anchor="p:0"] .acim-highlight');
  await page.waitForSelector('.acim-paragraph[data-anchor="p:0"] p.is-highlighted');
  await page.click('.acim-paragraph[data-anchor="p:1"] .acim-comment');
  await page.fill('.acim-composer textarea', NOTE);
  await page.click('.acim-save-comment');
  await page.waitForSelector('.acim-paragraph[data-anchor="p:1"] .acim-annotation-note');
  check('highlight and comment show at once', true);
  await page.close();

  check('graceful_shutdown ends the host with exit code 0', (await host.stop()) === 0);
  host = await startReaderHost();
  page = await browser.newPage();
  page.setDefaultTimeout(limit(30000));
  await page.goto(host.url);
  await page.waitForSelector('.acim-section-heading h2');
  check('after the restart the reader opens the last section again', (await page.locator('.acim-section-heading h2').innerText()) === title);
  await page.waitForSelector('.acim-paragraph[data-anchor="p:0"] p.is-highlighted');
  check('after the restart the highlight is still there', true);
  const note = await page.locator('.acim-paragraph[data-anchor="p:1"] .acim-annotation-note').innerText();
  check('after the restart the comment is still there', note === NOTE, note);
  await page.close();
} catch (err) {
  fail(err);
} finally {
  await close();
  if (host) await host.stop().catch(() => host.kill());
  await fs.rm(work, { recursive: true, force: true });
}
finish();
