// When the member opens the navigation, the page chosen next most likely reads the partner site:
// the back end opens a connection to it ahead, where none is warm, so that the page's requests
// need not wait for its set-up. Nothing is sent to the site. It is a hint and nothing more: without
// a session nothing is asked, no session is renewed for it, and a refusal is dropped without a
// log line or a toast.
import { get } from 'svelte/store';
import { invoke } from '../platform/bridge.js';
import { PREWARM_WORDPRESS_CONNECTION } from '../platform/commands.js';
import { readerSession } from '../platform/session.js';

export function createPartnerWarmup({ call = invoke, sessionToken = () => get(readerSession).token } = {}) {
  return function warmPartnerConnection() {
    const token = sessionToken();
    if (!token) return;
    Promise.resolve()
      .then(() => call(PREWARM_WORDPRESS_CONNECTION, { sessionToken: token }))
      .catch(() => {});
  };
}

export const warmPartnerConnection = createPartnerWarmup();
