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
export const UPDATE_IAM_STRUCTURE_NODES = 'update_iam_structure_nodes';
export const DELETE_ELEMENT = 'delete_element';
export const READ_ELEMENT = 'read_element';
export const UPDATE_ELEMENT = 'update_element';
