import { describe, it, expect, vi } from 'vitest';
import { clampHostShare, frameRateOf, tileRects, coverCrop, chooseRecordingType, layoutColours } from './layout.js';
import { canStartRecording, statusLineKey, savedLines } from './roomRules.js';
import { joinLinkQrImage, QR_EMPTY_ERROR } from './qrImage.js';
import { createHostSignalling, createSignalPoller } from './hostSignalling.js';
import { createChunkSaver } from './chunkSaver.js';

const close = (actual, expected) => expected.forEach((v, i) => expect(actual[i]).toBeCloseTo(v, 6));

describe('the composed picture', () => {
  it.each([
    [10, 24], [90, 76], [50, 50], [33, 33], ['61', 61], ['', 50], ['wide', 50], [null, 50], [undefined, 50], [Number.NaN, 50],
  ])('host space %j is drawn as %j', (value, share) => expect(clampHostShare(value)).toBe(share));

  it.each([[45, 45], ['20', 20], ['', 30], [null, 30], [0, 30]])('frame rate %j records at %j', (value, rate) =>
    expect(frameRateOf(value)).toBe(rate));

  it.each([
    ['side_by_side', 50, false, [30, 30, 600, 660], [650, 30, 600, 660]],
    ['side_by_side', 50, true, [650, 30, 600, 660], [30, 30, 600, 660]],
    ['side_by_side', 90, false, [30, 30, 932.8, 660], [982.8, 30, 267.2, 660]],
    ['stacked', 50, false, [30, 30, 1220, 320], [30, 370, 1220, 320]],
    ['stacked', 10, true, [30, 182.8, 1220, 507.2], [30, 30, 1220, 132.8]],
    ['host_focus', 50, false, [30, 30, 854, 660], [896, 388.8, 328.4, 273.6]],
    ['host_focus', 30, true, [30, 30, 854, 660], [896, 388.8, 328.4, 273.6]],
    ['guest_focus', 50, false, [896, 388.8, 328.4, 273.6], [30, 30, 854, 660]],
    ['guest_focus', 70, true, [896, 388.8, 328.4, 273.6], [30, 30, 854, 660]],
  ])('%s at %j, swapped %j: host %j, guest %j', (style, share, swap, host, guest) => {
    const rects = tileRects(style, share, swap);
    close(rects.host, host);
    close(rects.guest, guest);
  });

  it.each([
    [1280, 720, 600, 660, [312.7272727, 0, 654.5454545, 720]],
    [640, 480, 1220, 320, [0, 156.0655738, 640, 167.8688525]],
    [0, 0, 1280, 720, [0, 0, 1280, 720]],
  ])('a %jx%j video in a %jx%j tile shows %j', (vw, vh, tw, th, crop) => close(coverCrop(vw, vh, tw, th), crop));

  it.each([
    [['video/webm;codecs=vp9,opus', 'video/webm'], 'video/webm;codecs=vp9,opus'],
    [['video/webm;codecs=vp8,opus', 'video/webm'], 'video/webm;codecs=vp8,opus'],
    [['video/webm'], 'video/webm'],
    [['video/mp4'], ''],
  ])('with %j the recorder records %j', (supported, type) =>
    expect(chooseRecordingType((t) => supported.includes(t))).toBe(type));

  it('takes the theme colours, each falling back in turn', () => {
    expect(layoutColours(() => '')).toEqual({ panel: 'white', panelAlt: 'white', text: 'black', accent: 'black' });
    const theme = { '--ui-panel': ' #111 ', '--ui-text': '#eee' };
    expect(layoutColours((n) => theme[n])).toEqual({ panel: '#111', panelAlt: '#111', text: '#eee', accent: '#eee' });
  });
});

describe('the room page rules', () => {
  const ready = { room: {}, localStream: {}, remoteStream: {}, guestConnected: true, recording: false, recordingFinished: false };
  it.each([
    [{}, true], [{ room: null }, false], [{ remoteStream: null }, false], [{ guestConnected: false }, false],
    [{ recording: true }, false], [{ recordingFinished: true }, false],
  ])('with %j a recording may start: %j', (change, allowed) => expect(canStartRecording({ ...ready, ...change })).toBe(allowed));

  it('shows Recording while recording, else the status', () => {
    expect(statusLineKey('orl_interview_status_live', true)).toBe('orl_interview_status_recording');
    expect(statusLineKey('orl_interview_status_live', false)).toBe('orl_interview_status_live');
  });

  it('lists the three tracks once any file is saved', () => {
    expect(savedLines({})).toEqual([]);
    expect(savedLines({ host: '/h/calls/x/x-host.webm' }).map((l) => [l.track, l.labelKey, l.path])).toEqual([
      ['layout', 'orl_interview_saved_layout', ''],
      ['host', 'orl_interview_saved_host', '/h/calls/x/x-host.webm'],
      ['guest', 'orl_interview_saved_guest', ''],
    ]);
  });
});

describe('the join link QR picture', () => {
  it.each([[''], ['   '], [null]])('refuses the empty link %j without loading the library', async (link) => {
    const load = vi.fn();
    await expect(joinLinkQrImage(link, load)).rejects.toThrow(QR_EMPTY_ERROR);
    expect(load).not.toHaveBeenCalled();
  });

  it('draws the trimmed link as a PNG', async () => {
    const toDataURL = vi.fn(async () => 'data:image/png;base64,AAA');
    expect(await joinLinkQrImage('  http://10.0.0.2:5000/join?code=004211 ', async () => ({ toDataURL }))).toBe('data:image/png;base64,AAA');
    expect(toDataURL).toHaveBeenCalledWith('http://10.0.0.2:5000/join?code=004211', { errorCorrectionLevel: 'M', margin: 3, width: 640 });
  });

  it('draws a real link with the qrcode library', async () => {
    expect(await joinLinkQrImage('http://192.168.1.4:41000/join?code=000042')).toMatch(/^data:image\/png;base64,/);
  });
});

function fakePeer({ failRemote = false, failCandidate = false } = {}) {
  const log = [];
  return {
    log,
    localDescription: null,
    async setRemoteDescription(d) {
      if (failRemote) throw new Error('bad offer');
      log.push(['remote', d.sdp]);
    },
    async createAnswer() { return { type: 'answer', sdp: 'answer-sdp' }; },
    async setLocalDescription(d) { this.localDescription = { ...d, toJSON: () => d }; log.push(['local', d.sdp]); },
    async addIceCandidate(c) {
      if (failCandidate) throw new Error('unusable');
      log.push(['candidate', c.candidate]);
    },
  };
}

describe('the host side of the connection set-up', () => {
  const offer = (sdp) => ({ type: 'offer', description: { type: 'offer', sdp } });
  const candidate = (c) => ({ type: 'candidate', candidate: { candidate: c, sdpMid: '0' } });

  it('answers the first offer only and adds candidates that came early after it', async () => {
    const pc = fakePeer();
    const sent = [];
    const onAnswered = vi.fn();
    const signalling = createHostSignalling({ peer: () => pc, send: async (m) => sent.push(m), onAnswered });
    for (const m of [candidate('c1'), { type: 'candidate' }, { type: 'hello' }, null, 7, offer('o1'), candidate('c2'), offer('o2')]) {
      await signalling.handle(m);
    }
    expect(pc.log).toEqual([['remote', 'o1'], ['candidate', 'c1'], ['local', 'answer-sdp'], ['candidate', 'c2']]);
    expect(sent).toEqual([{ type: 'answer', description: { type: 'answer', sdp: 'answer-sdp' } }]);
    expect(onAnswered).toHaveBeenCalledTimes(1);
  });

  it('ignores a candidate the connection refuses', async () => {
    const pc = fakePeer({ failCandidate: true });
    const signalling = createHostSignalling({ peer: () => pc, send: async () => {} });
    await signalling.handle(offer('o1'));
    await expect(signalling.handle(candidate('c1'))).resolves.toBeUndefined();
  });

  it('takes a later offer when the first could not be applied', async () => {
    let pc = fakePeer({ failRemote: true });
    const sent = [];
    const signalling = createHostSignalling({ peer: () => pc, send: async (m) => sent.push(m) });
    await expect(signalling.handle(offer('broken'))).rejects.toThrow('bad offer');
    pc = fakePeer();
    await signalling.handle(offer('o2'));
    expect(sent).toHaveLength(1);
    expect(signalling.answered).toBe(true);
  });

  it('polls at once, then on each tick, never two at a time, and carries on after a failure', async () => {
    vi.useFakeTimers();
    try {
      const replies = [];
      const poll = vi.fn(() => new Promise((resolve, reject) => replies.push({ resolve, reject })));
      const handled = [];
      const onError = vi.fn();
      const poller = createSignalPoller({ poll, handle: async (m) => handled.push(m), periodMs: 700, onError });
      poller.start();
      expect(poll).toHaveBeenCalledTimes(1);
      await vi.advanceTimersByTimeAsync(2100);
      expect(poll).toHaveBeenCalledTimes(1);
      replies[0].resolve([{ type: 'a' }, { type: 'b' }]);
      await vi.advanceTimersByTimeAsync(700);
      expect(handled).toEqual([{ type: 'a' }, { type: 'b' }]);
      expect(poll).toHaveBeenCalledTimes(2);
      replies[1].reject(new Error('down'));
      await vi.advanceTimersByTimeAsync(700);
      expect(onError).toHaveBeenCalledTimes(1);
      expect(poll).toHaveBeenCalledTimes(3);
      poller.stop();
      replies[2].resolve([]);
      await vi.advanceTimersByTimeAsync(2800);
      expect(poll).toHaveBeenCalledTimes(3);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('saving a recording', () => {
  function deferredSave() {
    const calls = [];
    const save = (track, chunk) => new Promise((resolve, reject) => calls.push({ track, chunk, resolve, reject }));
    return { calls, save };
  }

  it('sends one track\'s chunks one after the other and the tracks side by side', async () => {
    const { calls, save } = deferredSave();
    const saved = [];
    const saver = createChunkSaver({ save, onSaved: (track, path) => saved.push([track, path]), onFailed: () => {} });
    saver.push('host', 1);
    saver.push('host', 2);
    saver.push('guest', 1);
    await Promise.resolve();
    await Promise.resolve();
    expect(calls.map((c) => [c.track, c.chunk])).toEqual([['host', 1], ['guest', 1]]);
    calls[0].resolve('/calls/x/x-host.webm');
    await vi.waitFor(() => expect(calls).toHaveLength(3));
    expect([calls[2].track, calls[2].chunk]).toEqual(['host', 2]);
    let done = false;
    const all = saver.settled().then((ok) => { done = true; return ok; });
    calls[2].resolve('/calls/x/x-host.webm');
    await Promise.resolve();
    expect(done).toBe(false);
    calls[1].resolve('/calls/x/x-guest.webm');
    expect(await all).toBe(true);
    expect(saved).toEqual([['host', '/calls/x/x-host.webm'], ['host', '/calls/x/x-host.webm'], ['guest', '/calls/x/x-guest.webm']]);
  });

  it('goes on after a failed chunk and reports the recording as not fully saved', async () => {
    const failed = [];
    let n = 0;
    const saver = createChunkSaver({
      save: async () => { n += 1; if (n === 1) throw new Error('disk full'); return '/p'; },
      onSaved: () => {},
      onFailed: (track, err) => failed.push([track, err.message]),
    });
    saver.push('layout', 1);
    saver.push('layout', 2);
    expect(await saver.settled()).toBe(false);
    expect(n).toBe(2);
    expect(failed).toEqual([['layout', 'disk full']]);
  });
});
