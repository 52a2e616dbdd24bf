import { describe, it, expect, vi } from 'vitest';
import { createHostTransport, createInjectedTransport, chooseTransport } from './bridge.js';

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
