// The interview room's commands. They take no session token: the plain call.
import { invoke } from '../platform/bridge.js';
import * as C from '../platform/commands.js';

export const startInterviewRoom = () => invoke(C.START_INTERVIEW_ROOM);
export const stopInterviewRoom = () => invoke(C.STOP_INTERVIEW_ROOM);
export const pollHostSignals = () => invoke(C.POLL_INTERVIEW_SIGNALS, { peer: 'host' });
export const sendGuestSignal = (payload) => invoke(C.SEND_INTERVIEW_SIGNAL, { target: 'guest', payload });
export const saveRecordingChunk = (callId, track, chunk) =>
  invoke(C.SAVE_INTERVIEW_RECORDING_CHUNK, { callId, track, chunk });
