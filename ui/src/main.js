// The page's start: the console is captured first (the first import), then the context-menu
// guard, the log bridge, and the app shell mounted into "app".
import './lib/platform/console.js';
import { mount } from 'svelte';
import { installContextMenuGuard } from './lib/shell/contextMenuGuard.js';
import { installLogBridge } from './lib/platform/log.js';
import AppShell from './lib/shell/AppShell.svelte';
import './styles/index.css';

installContextMenuGuard(document);
installLogBridge(window);
mount(AppShell, { target: document.getElementById('app') });
