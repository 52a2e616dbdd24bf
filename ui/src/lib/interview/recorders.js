// The three recorders of an interview: the composed canvas with both voices mixed, the host's
// own stream and the guest's stream as received. Each hands over a chunk every time slice.
import { RECORDER_SLICE_MS, chooseRecordingType, frameRateOf } from './layout.js';

// Both streams' sound as one track, when the browser offers an audio context.
function mixAudio(streams) {
  const AudioContextClass = globalThis.AudioContext ?? globalThis.webkitAudioContext;
  if (typeof AudioContextClass !== 'function') return null;
  const context = new AudioContextClass();
  const destination = context.createMediaStreamDestination();
  for (const stream of streams) {
    if (stream && stream.getAudioTracks().length > 0) context.createMediaStreamSource(stream).connect(destination);
  }
  return { context, track: destination.stream.getAudioTracks()[0] ?? null };
}

// Starts the recorders; a stream without tracks gets none. On a failure the recorders already
// started are stopped and the error is thrown on.
export function startRecorders({ canvas, frameRate, localStream, remoteStream, onChunk, onRecorderError }) {
  const type = chooseRecordingType(globalThis.MediaRecorder?.isTypeSupported?.bind(globalThis.MediaRecorder));
  const started = { recorders: [], audio: null, canvasStream: null };
  try {
    const canvasStream = canvas.captureStream(frameRateOf(frameRate));
    started.canvasStream = canvasStream;
    started.audio = mixAudio([localStream, remoteStream]);
    if (started.audio?.track) canvasStream.addTrack(started.audio.track);
    const sources = [
      ['layout', canvasStream, true],
      ['host', localStream, false],
      ['guest', remoteStream, false],
    ];
    for (const [track, stream, owned] of sources) {
      if (!stream || stream.getTracks().length === 0) continue;
      const recorder = new MediaRecorder(stream, type ? { mimeType: type } : undefined);
      recorder.ondataavailable = (event) => {
        if (event.data && event.data.size > 0) onChunk(track, event.data);
      };
      recorder.onerror = (event) => onRecorderError(event.error ?? event);
      started.recorders.push({ track, recorder, stream, owned });
      recorder.start(RECORDER_SLICE_MS);
    }
    return started;
  } catch (err) {
    stopRecorders(started);
    throw err;
  }
}

function stopped(recorder) {
  if (recorder.state === 'inactive') return Promise.resolve();
  return new Promise((resolve) => {
    recorder.addEventListener('stop', () => resolve(), { once: true });
    recorder.stop();
  });
}

// Waits until every recorder has stopped (its last chunk handed over), then ends what the
// recording owns: the canvas stream and the mixing context.
export async function stopRecorders(started) {
  await Promise.all(started.recorders.map(async ({ recorder, stream, owned }) => {
    await stopped(recorder);
    if (owned) stream.getTracks().forEach((track) => track.stop());
  }));
  started.canvasStream?.getTracks().forEach((track) => track.stop());
  await started.audio?.context.close().catch(() => {});
}
