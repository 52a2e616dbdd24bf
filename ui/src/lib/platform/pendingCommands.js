// Commands that the page names before the back end's command registry holds them, one constant
// per command, one line each. scripts/refresh-commands removes every one that the registry has
// gained (the generated constants take its place); add a line here only for such a command.

export const CREATE_TIMELINE = 'create_timeline';
export const CREATE_TIMELINE_ELEMENT = 'create_timeline_element';
export const DUPLICATE_TIMELINE = 'duplicate_timeline';
export const GET_ELEMENT_TYPE_DEFINITIONS = 'get_element_type_definitions';
export const GET_IAM_STRUCTURES = 'get_iam_structures';
export const GET_TIMELINE_VIEWPORT_ELEMENTS = 'get_timeline_viewport_elements';
export const GET_UNIVERSAL_ELEMENT_LIST_VIEW = 'get_universal_element_list_view';
export const POLL_INTERVIEW_SIGNALS = 'poll_interview_signals';
export const SAVE_INTERVIEW_RECORDING_CHUNK = 'save_interview_recording_chunk';
export const SEND_INTERVIEW_SIGNAL = 'send_interview_signal';
export const START_INTERVIEW_ROOM = 'start_interview_room';
export const STOP_INTERVIEW_ROOM = 'stop_interview_room';
export const UPDATE_IAM_STRUCTURE_NODES = 'update_iam_structure_nodes';
