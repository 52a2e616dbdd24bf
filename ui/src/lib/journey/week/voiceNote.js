// The journal's voice note: records the microphone with the webview's media recorder in slices,
// at most five minutes, and turns the clip into the data URL the back end stores; optionally
// transcribes live into the reflection. An iOS host records natively through two plain commands.
// The window's WebKitGTK records audio/mp4 only, so that type is asked for first.
//
// The recorder reports through `events`: status(key), recording(flag), recorded(dataUrl),
// preview(objectUrl), transcript(text). Status values are language keys. A recording that cannot
// start or end is presented to the member in the page's words (`env.present(key, detail)`: one
// toast, the raw error in the log only); a transcription that fails only changes the status, so
// it is logged as a warning.

export const VOICE_NOTE_LIMIT_MS = 300_000;
export const RECORDER_SLICE_MS = 1_000;
export const FALLBACK_RECORDING_TYPE = 'audio/webm';
const PREFERRED_TYPES = ['audio/mp4', 'audio/webm;codecs=opus', 'audio/webm'];

export const VOICE_STATUS = Object.freeze({
  recording: 'orl_journey_voice_recording',
  ready: 'orl_journey_voice_ready',
  error: 'orl_journey_voice_error',
  noMicrophone: 'orl_journey_voice_no_microphone',
  limitReached: 'orl_journey_voice_limit_reached',
  transcriptionUnavailable: 'orl_journey_voice_transcription_unavailable',
});

export function isIosHost(win = globalThis) {
  const nav = win?.navigator;
  if (!nav || !win.__solvenar) return false;
  const agent = String(nav.userAgent ?? '');
  return /iPad|iPhone|iPod/.test(agent) || (nav.platform === 'MacIntel' && Number(nav.maxTouchPoints) > 1);
}

// A recorder that can say which types it records must record one of the clip types: WebKitGTK
// without GStreamer's transcoder and AAC encoder offers a MediaRecorder that records nothing.
export function canRecordVoice(win = globalThis) {
  if (isIosHost(win)) return true;
  const Recorder = win?.MediaRecorder;
  if (typeof win?.navigator?.mediaDevices?.getUserMedia !== 'function' || typeof Recorder !== 'function') return false;
  return typeof Recorder.isTypeSupported !== 'function' || recordingType(Recorder) !== '';
}

export function recordingType(Recorder) {
  if (typeof Recorder?.isTypeSupported !== 'function') return '';
  return PREFERRED_TYPES.find((type) => Recorder.isTypeSupported(type)) ?? '';
}

export function speechRecogniserClass(win = globalThis) {
  return win?.SpeechRecognition ?? win?.webkitSpeechRecognition ?? null;
}

// The final transcripts of one result event, from its first changed result on.
export function finalTranscript(event) {
  const results = event?.results ?? [];
  const parts = [];
  for (let i = Number(event?.resultIndex ?? 0); i < results.length; i += 1) {
    const result = results[i];
    const text = result?.isFinal ? String(result[0]?.transcript ?? '').trim() : '';
    if (text) parts.push(text);
  }
  return parts.join(' ');
}

export function appendTranscript(body, text) {
  const addition = String(text ?? '').trim();
  if (!addition) return body;
  const reflection = String(body ?? '').trim();
  return reflection ? `${reflection} ${addition}` : addition;
}

export function releasableUrl(url) {
  return typeof url === 'string' && url.startsWith('blob:');
}

// `env`: { win, iosHost, startNative, stopNative, present, log, setTimer, clearTimer }.
export function createVoiceRecorder(env, events) {
  const win = env.win ?? globalThis;
  const setTimer = env.setTimer ?? ((fn, ms) => win.setTimeout(fn, ms));
  const clearTimer = env.clearTimer ?? ((id) => win.clearTimeout(id));
  let stream = null;
  let recorder = null;
  let recogniser = null;
  let limitTimer = null;
  let native = false;
  let gone = false;
  let limitReached = false;
  let previewUrl = '';

  function setPreview(url) {
    if (releasableUrl(previewUrl)) win.URL?.revokeObjectURL?.(previewUrl);
    previewUrl = url;
    events.preview(url);
  }

  function startLimit() {
    limitTimer = setTimer(() => {
      limitTimer = null;
      limitReached = true;
      events.status(VOICE_STATUS.limitReached);
      stop();
    }, VOICE_NOTE_LIMIT_MS);
  }

  function stopRecogniser() {
    const active = recogniser;
    recogniser = null;
    try {
      active?.stop?.();
    } catch {
      // A recogniser that already ended has nothing to stop.
    }
  }

  function startTranscription() {
    const Recogniser = speechRecogniserClass(win);
    if (!Recogniser) return false;
    try {
      recogniser = new Recogniser();
      recogniser.continuous = true;
      recogniser.interimResults = false;
      recogniser.onresult = (event) => {
        const text = finalTranscript(event);
        if (text && !gone) events.transcript(text);
      };
      recogniser.onerror = (event) => {
        env.log.warn(`Workbook journal transcription failed: ${event?.error ?? 'unknown'}`);
        if (!gone) events.status(VOICE_STATUS.transcriptionUnavailable);
      };
      recogniser.start();
      return true;
    } catch (err) {
      env.log.warn(`Workbook journal transcription failed: ${err}`);
      recogniser = null;
      return false;
    }
  }

  function readClip(chunks, mimeType) {
    if (gone) return;
    const type = mimeType || chunks[0]?.type || FALLBACK_RECORDING_TYPE;
    const clip = new win.Blob(chunks, { type });
    if (clip.size === 0) {
      events.status(VOICE_STATUS.error);
      return;
    }
    setPreview(win.URL.createObjectURL(clip));
    const reader = new win.FileReader();
    reader.onload = () => {
      if (gone) return;
      const dataUrl = typeof reader.result === 'string' ? reader.result : '';
      events.recorded(dataUrl);
      if (!dataUrl) events.status(VOICE_STATUS.error);
      else if (!limitReached) events.status(VOICE_STATUS.ready);
    };
    reader.onerror = () => {
      if (!gone) events.status(VOICE_STATUS.error);
    };
    reader.readAsDataURL(clip);
  }

  async function start({ transcribe = false } = {}) {
    events.status('');
    setPreview('');
    events.recorded('');
    limitReached = false;
    if (env.iosHost) {
      try {
        await env.startNative();
      } catch (err) {
        env.present(VOICE_STATUS.noMicrophone, `Workbook journal voice recording failed: ${err}`);
        events.status(VOICE_STATUS.error);
        return;
      }
      native = true;
      events.recording(true);
      events.status(transcribe ? VOICE_STATUS.transcriptionUnavailable : VOICE_STATUS.recording);
      startLimit();
      return;
    }
    try {
      stream = await win.navigator.mediaDevices.getUserMedia({ audio: true });
      if (gone) {
        stopTracks();
        return;
      }
      const type = recordingType(win.MediaRecorder);
      const active = type ? new win.MediaRecorder(stream, { mimeType: type }) : new win.MediaRecorder(stream);
      const chunks = [];
      active.ondataavailable = (event) => {
        if (event?.data && event.data.size > 0) chunks.push(event.data);
      };
      active.onstop = () => readClip(chunks, active.mimeType);
      recorder = active;
      active.start(RECORDER_SLICE_MS);
      const transcribing = transcribe && startTranscription();
      events.status(transcribe && !transcribing ? VOICE_STATUS.transcriptionUnavailable : VOICE_STATUS.recording);
      events.recording(true);
      startLimit();
    } catch (err) {
      env.present(VOICE_STATUS.noMicrophone, `Workbook journal voice recording failed: ${err}`);
      events.status(VOICE_STATUS.error);
      stop();
    }
  }

  function stopTracks() {
    for (const track of stream?.getTracks?.() ?? []) track.stop();
    stream = null;
  }

  async function stop() {
    stopRecogniser();
    if (limitTimer !== null) clearTimer(limitTimer);
    limitTimer = null;
    if (native) {
      native = false;
      events.recording(false);
      try {
        const dataUrl = await env.stopNative();
        if (gone) return;
        const text = typeof dataUrl === 'string' ? dataUrl : '';
        events.recorded(text);
        if (!text) events.status(VOICE_STATUS.error);
        else if (!limitReached) events.status(VOICE_STATUS.ready);
      } catch (err) {
        env.present(VOICE_STATUS.error, `iOS journal voice recording failed to stop: ${err}`);
        if (!gone) events.status(VOICE_STATUS.error);
      }
      return;
    }
    const active = recorder;
    recorder = null;
    if (active && active.state === 'recording') active.stop();
    stopTracks();
    events.recording(false);
  }

  // Releases the preview of a saved note.
  function clear() {
    setPreview('');
    events.recorded('');
    events.status('');
  }

  // The page is leaving: stop, ignore every late result, release the preview.
  function dispose() {
    gone = true;
    stop();
    if (releasableUrl(previewUrl)) win.URL?.revokeObjectURL?.(previewUrl);
    previewUrl = '';
  }

  return { start, stop, clear, dispose };
}
