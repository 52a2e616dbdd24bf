// The interview room page's small rules: when a recording may start, what the status line says,
// and the saved-file lines.
import { RECORDING_TRACKS } from './layout.js';

export const STATUS_PREFIX = 'orl_interview_status_';
export const SAVED_LABEL_KEYS = Object.freeze({
  layout: 'orl_interview_saved_layout',
  host: 'orl_interview_saved_host',
  guest: 'orl_interview_saved_guest',
});

// A recording needs both pictures, a connected guest and a room; one per room.
export function canStartRecording({ room, localStream, remoteStream, guestConnected, recording, recordingFinished }) {
  return Boolean(room && localStream && remoteStream && guestConnected && !recording && !recordingFinished);
}

export function statusLineKey(statusKey, recording) {
  return recording ? `${STATUS_PREFIX}recording` : statusKey;
}

// One line per track once any file is saved: its label key and its path (empty while pending).
export function savedLines(paths) {
  if (!RECORDING_TRACKS.some((track) => paths?.[track])) return [];
  return RECORDING_TRACKS.map((track) => ({ track, labelKey: SAVED_LABEL_KEYS[track], path: paths[track] ?? '' }));
}
