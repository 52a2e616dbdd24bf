// The page's only road to the back end: invoke a named command, listen to a named event, stop
// listening. The transport is chosen once, when the page's script starts:
//
// 1. The window shell's injected bridge, when present. The shell injects, before any page script
//    runs, an object `window.__solvenar` with:
//
//      invoke(cmd, args) -> Promise
//        cmd:  the command name (text), args: one JSON object of camelCase arguments.
//        Resolves with the command's JSON result (null when it has none); rejects with the
//        command's error text (a plain string, exactly as the back end answered it, including
//        "Command NAME not allowed by ACL" for a refused call). Every call settles exactly once.
//      onEvent
//        A property the page sets to a function (event, payload). The shell delivers every back
//        end event by calling window.__solvenar.onEvent(eventName, payloadJson) on the page's
//        main thread ("system_log", "engine_init_step", "engine_init_element"). Events that
//        arrive while onEvent is not yet set are dropped.
//
//    Subscription to individual events is the page's business: the shell pushes all events.
//
// 2. The headless host, when the page was opened with "?ipc=TOKEN": commands are
//    POST /ipc with the header X-Solvenar-IPC: TOKEN and the body {"cmd", "args"}, answered
//    {"ok":true,"value":...} or {"ok":false,"error":"TEXT"}; events arrive on the event stream
//    GET /events?ipc=TOKEN as `data: {"event":NAME,"payload":JSON}` lines. The token leaves the
//    page's address at start (see takeHostToken); a reload finds it in the tab's session storage.
//
// 3. Neither: every call fails with NO_BRIDGE_MESSAGE (a plain browser without a back end).
//
// Page code never knows which transport serves it. Listeners receive {event, payload}.

export const NO_BRIDGE_MESSAGE = 'Solvenar App back end is not available';

function createEventHub() {
  const handlers = new Map();
  let nextId = 1;
  return {
    add(event, handler) {
      const id = nextId++;
      handlers.set(id, { event, handler });
      return id;
    },
    remove(id) {
      handlers.delete(id);
    },
    get size() {
      return handlers.size;
    },
    dispatch(event, payload) {
      for (const entry of [...handlers.values()]) {
        if (entry.event !== event) continue;
        try {
          entry.handler({ event, payload });
        } catch (err) {
          // One failing handler must not keep the event from the others.
          queueMicrotask(() => {
            throw err;
          });
        }
      }
    },
  };
}

function errorText(value) {
  if (typeof value === 'string') return value;
  if (value instanceof Error) return value.message;
  try {
    return JSON.stringify(value);
  } catch {
    return String(value);
  }
}

export function createInjectedTransport(bridge) {
  const hub = createEventHub();
  bridge.onEvent = (event, payload) => hub.dispatch(event, payload);
  return {
    kind: 'injected',
    invoke(cmd, args = {}) {
      try {
        return Promise.resolve(bridge.invoke(cmd, args ?? {})).catch((err) => {
          throw errorText(err);
        });
      } catch (err) {
        return Promise.reject(errorText(err));
      }
    },
    async listen(event, handler) {
      const id = hub.add(event, handler);
      return async () => hub.remove(id);
    },
  };
}

export function createHostTransport({ token, fetchImpl, EventSourceImpl, origin = '' }) {
  const hub = createEventHub();
  let source = null;
  let opened = null;

  function openStream() {
    if (opened) return opened;
    opened = new Promise((resolve) => {
      source = new EventSourceImpl(`${origin}/events?ipc=${encodeURIComponent(token)}`);
      source.onopen = () => resolve();
      source.onmessage = (message) => {
        let parsed;
        try {
          parsed = JSON.parse(message.data);
        } catch {
          return;
        }
        if (parsed && typeof parsed.event === 'string') hub.dispatch(parsed.event, parsed.payload ?? null);
      };
    });
    return opened;
  }

  return {
    kind: 'host',
    async invoke(cmd, args = {}) {
      let response;
      try {
        response = await fetchImpl(`${origin}/ipc`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Solvenar-IPC': token },
          body: JSON.stringify({ cmd, args: args ?? {} }),
        });
      } catch (err) {
        throw `Command ${cmd} could not reach the back end: ${errorText(err)}`;
      }
      let body = null;
      try {
        body = await response.json();
      } catch {
        body = null;
      }
      if (body && typeof body === 'object' && 'ok' in body) {
        if (body.ok) return body.value ?? null;
        throw typeof body.error === 'string' ? body.error : errorText(body.error);
      }
      throw `Command ${cmd} failed: HTTP ${response.status}`;
    },
    async listen(event, handler) {
      const id = hub.add(event, handler);
      await openStream();
      return async () => hub.remove(id);
    },
  };
}

export function createMissingTransport() {
  return {
    kind: 'none',
    invoke: () => Promise.reject(NO_BRIDGE_MESSAGE),
    listen: () => Promise.reject(NO_BRIDGE_MESSAGE),
  };
}

export const HOST_TOKEN_KEY = 'solvenar.hostToken';

function sessionStorageOf(win) {
  try {
    return win.sessionStorage ?? null;
  } catch {
    return null;
  }
}

// The headless host's token. One in the address moves into the tab's session storage and out of
// the address (history.replaceState), so that no history entry and no Referer header sent to
// another site holds it; without one, a reload's page finds it there. Null when there is none.
export function takeHostToken(win) {
  let url;
  try {
    url = new URL(win.location.href);
  } catch {
    return null;
  }
  const storage = sessionStorageOf(win);
  const fromAddress = url.searchParams.get('ipc');
  if (!fromAddress) {
    try {
      return storage?.getItem(HOST_TOKEN_KEY) || null;
    } catch {
      return null;
    }
  }
  try {
    storage?.setItem(HOST_TOKEN_KEY, fromAddress);
  } catch {
    // Without session storage a reload needs the host's address again; this run still has it.
  }
  url.searchParams.delete('ipc');
  try {
    win.history?.replaceState(win.history.state, '', `${url.pathname}${url.search}${url.hash}`);
  } catch {
    // An address that cannot be replaced keeps the token; the page still works.
  }
  return fromAddress;
}

export function chooseTransport(win) {
  const injected = win?.__solvenar;
  if (injected && typeof injected.invoke === 'function') return createInjectedTransport(injected);
  const token = win ? takeHostToken(win) : null;
  if (token && typeof win.fetch === 'function' && typeof win.EventSource === 'function') {
    return createHostTransport({
      token,
      fetchImpl: win.fetch.bind(win),
      EventSourceImpl: win.EventSource,
    });
  }
  return createMissingTransport();
}

const transport = chooseTransport(typeof window === 'undefined' ? undefined : window);

// True when a back end answers the page (inside the window or the headless host).
export const hasBackend = transport.kind !== 'none';

export function invoke(cmd, args = {}) {
  return transport.invoke(cmd, args);
}

// Resolves with a function that stops listening, once the handler is attached.
export function listen(event, handler) {
  return transport.listen(event, handler);
}

export function unlisten(stop) {
  return typeof stop === 'function' ? stop() : Promise.resolve();
}
