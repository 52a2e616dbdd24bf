// The page's start: the console is captured first (the first import), then the context-menu
// guard, the log bridge, and the app shell mounted into "app". The browser tests open the kit's
// component harness instead with "?kit-harness=NAME"; it loads as a script of its own.
import './lib/platform/console.js';
import { mount } from 'svelte';
import { installContextMenuGuard } from './lib/shell/contextMenuGuard.js';
import { installLogBridge } from './lib/platform/log.js';
import AppShell from './lib/shell/AppShell.svelte';
import './styles/index.css';

installContextMenuGuard(document);
installLogBridge(window);
const target = document.getElementById('app');
const harness = new URLSearchParams(window.location.search).get('kit-harness');
if (harness === null) mount(AppShell, { target });
else import('./harness/kitHarness.js').then(({ mountKitHarness }) => mountKitHarness(target, harness));
