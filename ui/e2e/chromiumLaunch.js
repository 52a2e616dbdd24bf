// How every browser test and benchmark starts Debian's Chromium: headless, with nothing that
// reaches out of the machine or works in the background while a page is measured.
export const CHROMIUM_PATH = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';

export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-quic',
  '--no-first-run',
  '--disable-component-update',
  '--disable-sync',
  // Each window would otherwise preload the address bar's pop-up pages: a renderer of its own that
  // takes a core while the tests run.
  '--disable-features=WebUIOmniboxPopup,WebUIOmniboxAimPopup',
];

// Launch options for playwright-core's chromium.launch or launchPersistentContext.
export const chromiumLaunchOptions = (extraArgs = []) => ({
  executablePath: CHROMIUM_PATH,
  headless: true,
  args: [...CHROMIUM_ARGS, ...extraArgs],
});
