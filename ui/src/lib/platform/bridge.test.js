import { describe, it, expect, vi } from 'vitest';
import { createHostTransport, createInjectedTransport, chooseTransport, takeHostToken, HOST_TOKEN_KEY } from './bridge.js';

class FakeEventSource {
  static last = null;
  constructor(url) {
    this.url = url;
    FakeEventSource.last = this;
    setTimeout(() => this.onopen?.(), 0);
  }
  push(data) {
    this.onmessage?.({ data });
  }
}

const reply = (status, body) => ({ status, json: async () => (body === undefined ? Promise.reject(new Error('no body')) : body) });

describe('headless host transport', () => {
  it('posts commands with the token header and maps the replies', async () => {
    const fetchImpl = vi
      .fn()
      .mockResolvedValueOnce(reply(200, { ok: true, value: { a: 1 } }))
      .mockResolvedValueOnce(reply(200, { ok: false, error: 'Invalid session token' }))
      .mockResolvedValueOnce(reply(403, undefined));
    const host = createHostTransport({ token: 'T0K', fetchImpl, EventSourceImpl: FakeEventSource });
    await expect(host.invoke('get_user_settings', { sessionToken: 's' })).resolves.toEqual({ a: 1 });
    const [url, init] = fetchImpl.mock.calls[0];
    expect(url).toBe('/ipc');
    expect(init.headers['X-Solvenar-IPC']).toBe('T0K');
    expect(JSON.parse(init.body)).toEqual({ cmd: 'get_user_settings', args: { sessionToken: 's' } });
    await expect(host.invoke('x')).rejects.toBe('Invalid session token');
    await expect(host.invoke('y')).rejects.toBe('Command y failed: HTTP 403');
  });

  it('delivers stream events to the listeners of that event once the stream is open', async () => {
    const host = createHostTransport({ token: 'a b', fetchImpl: vi.fn(), EventSourceImpl: FakeEventSource });
    const seen = [];
    const stop = await host.listen('engine_init_step', (event) => seen.push(event));
    expect(FakeEventSource.last.url).toBe('/events?ipc=a%20b');
    FakeEventSource.last.push('{"event":"engine_init_step","payload":{"step_id":"core","status":"started"}}');
    FakeEventSource.last.push('{"event":"system_log","payload":{}}');
    FakeEventSource.last.push('not json');
    await stop();
    FakeEventSource.last.push('{"event":"engine_init_step","payload":{}}');
    expect(seen).toEqual([{ event: 'engine_init_step', payload: { step_id: 'core', status: 'started' } }]);
  });
});

describe('injected bridge transport', () => {
  it('passes calls through, turns rejections into texts and routes pushed events', async () => {
    const bridge = { invoke: vi.fn(async (cmd) => (cmd === 'bad' ? Promise.reject(new Error('boom')) : 'ok')) };
    const transport = createInjectedTransport(bridge);
    await expect(transport.invoke('good', { a: 1 })).resolves.toBe('ok');
    await expect(transport.invoke('bad')).rejects.toBe('boom');
    const seen = [];
    await transport.listen('system_log', (event) => seen.push(event.payload.message));
    bridge.onEvent('system_log', { message: 'hello' });
    bridge.onEvent('engine_init_step', { message: 'other' });
    expect(seen).toEqual(['hello']);
  });

  it('is preferred over the host, which needs ?ipc=', () => {
    const base = { fetch: () => {}, EventSource: FakeEventSource };
    expect(chooseTransport({ ...base, __solvenar: { invoke() {} }, location: { href: 'http://x/?ipc=t' } }).kind).toBe('injected');
    expect(chooseTransport({ ...base, location: { href: 'http://x/?ipc=t' } }).kind).toBe('host');
    expect(chooseTransport({ ...base, location: { href: 'http://x/' } }).kind).toBe('none');
  });
});

// A tab: its address, its history (the addresses it was replaced with) and its session storage.
function tab(href, stored = {}, { storageFails = false } = {}) {
  const items = new Map(Object.entries(stored));
  const win = {
    location: { href },
    replaced: [],
    history: {
      state: { kept: true },
      replaceState(state, _title, address) {
        win.replaced.push({ state, address });
        win.location.href = new URL(address, win.location.href).href;
      },
    },
  };
  Object.defineProperty(win, 'sessionStorage', {
    get() {
      if (storageFails) throw new Error('SecurityError');
      return { getItem: (key) => items.get(key) ?? null, setItem: (key, value) => items.set(key, String(value)) };
    },
  });
  win.stored = items;
  return win;
}

describe('the host token', () => {
  it.each([
    ['in the address: kept for reloads, the address replaced without it', 'http://h/?ipc=T1', {}, {}, 'T1', 'http://h/', 'T1'],
    ['beside other parameters and a fragment, which stay', 'http://h/index.html?a=1&ipc=T2&b=2#x', {}, {}, 'T2', 'http://h/index.html?a=1&b=2#x', 'T2'],
    ['a reload, the address without it: from session storage', 'http://h/', { [HOST_TOKEN_KEY]: 'T3' }, {}, 'T3', 'http://h/', 'T3'],
    ['a new token in the address wins over a stored one', 'http://h/?ipc=T4', { [HOST_TOKEN_KEY]: 'old' }, {}, 'T4', 'http://h/', 'T4'],
    ['neither: none', 'http://h/', {}, {}, null, 'http://h/', undefined],
    ['no session storage: the address still loses it', 'http://h/?ipc=T5', {}, { storageFails: true }, 'T5', 'http://h/', undefined],
  ])('%s', (_, href, stored, options, token, address, kept) => {
    const win = tab(href, stored, options);
    expect(takeHostToken(win)).toBe(token);
    expect(win.location.href).toBe(address);
    expect(win.stored.get(HOST_TOKEN_KEY)).toBe(kept);
    for (const { state } of win.replaced) expect(state).toEqual({ kept: true });
  });

  it('is what the host transport sends after a reload', async () => {
    const fetchImpl = vi.fn().mockResolvedValue(reply(200, { ok: true, value: null }));
    const reloaded = tab('http://h/', { [HOST_TOKEN_KEY]: 'T6' });
    const transport = chooseTransport(Object.assign(reloaded, { fetch: fetchImpl, EventSource: FakeEventSource }));
    expect(transport.kind).toBe('host');
    await transport.invoke('get_product_metadata');
    expect(fetchImpl.mock.calls[0][1].headers['X-Solvenar-IPC']).toBe('T6');
  });
});
