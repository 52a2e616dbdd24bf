// Commands that the page names before the back end's command registry holds them, one constant
// per command, one line each. scripts/refresh-commands removes every one that the registry has
// gained (the generated constants take its place); add a line here only for such a command.

export const ADD_SERALUNE_COMMENT = 'add_seralune_comment';
export const CLEAR_SERALUNE_MEMBER_BIO = 'clear_seralune_member_bio';
export const CREATE_TIMELINE = 'create_timeline';
export const CREATE_TIMELINE_ELEMENT = 'create_timeline_element';
export const DELETE_SERALUNE_COMMENT = 'delete_seralune_comment';
export const DELETE_SERALUNE_FEED_POST = 'delete_seralune_feed_post';
export const DELETE_SERALUNE_STUDY_GROUP = 'delete_seralune_study_group';
export const DUPLICATE_TIMELINE = 'duplicate_timeline';
export const GET_ELEMENT_TYPE_DEFINITIONS = 'get_element_type_definitions';
export const GET_IAM_STRUCTURES = 'get_iam_structures';
export const GET_TIMELINE_VIEWPORT_ELEMENTS = 'get_timeline_viewport_elements';
export const GET_UNIVERSAL_ELEMENT_LIST_VIEW = 'get_universal_element_list_view';
export const LOAD_SERALUNE_FEED = 'load_seralune_feed';
export const LOAD_SERALUNE_MEMBERS = 'load_seralune_members';
export const LOAD_SERALUNE_MESSAGES = 'load_seralune_messages';
export const LOAD_SERALUNE_STUDY_GROUPS = 'load_seralune_study_groups';
export const MARK_SERALUNE_MESSAGES_READ = 'mark_seralune_messages_read';
export const REPORT_SERALUNE_CONTENT = 'report_seralune_content';
export const SAVE_SERALUNE_FEED_POST = 'save_seralune_feed_post';
export const SAVE_SERALUNE_MEMBER_BIO = 'save_seralune_member_bio';
export const SAVE_SERALUNE_STUDY_GROUP = 'save_seralune_study_group';
export const SAVE_SERALUNE_STUDY_GROUP_ASSIGNMENTS = 'save_seralune_study_group_assignments';
export const SEND_SERALUNE_MESSAGE = 'send_seralune_message';
export const SET_SERALUNE_MEMBER_BLOCKED = 'set_seralune_member_blocked';
export const SET_SERALUNE_MEMBER_MUTED = 'set_seralune_member_muted';
export const UPDATE_IAM_STRUCTURE_NODES = 'update_iam_structure_nodes';
export const UPDATE_SERALUNE_COMMENT = 'update_seralune_comment';
export const UPDATE_SERALUNE_FEED_POST = 'update_seralune_feed_post';
