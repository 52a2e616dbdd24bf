// Generated from the back end's command registry; do not edit.

export const ADD_SERALUNE_COMMENT = 'add_seralune_comment';
export const AUTHENTICATE_SAVED_WORDPRESS_MEMBER = 'authenticate_saved_wordpress_member';
export const AUTHENTICATE_WORDPRESS_MEMBER = 'authenticate_wordpress_member';
export const BOOTSTRAP_ACIM_USER = 'bootstrap_acim_user';
export const CLEAR_SERALUNE_MEMBER_BIO = 'clear_seralune_member_bio';
export const CLEAR_WORDPRESS_MEMBER_CREDENTIALS = 'clear_wordpress_member_credentials';
export const CREATE_LOCAL_USER = 'create_local_user';
export const DELETE_ACIM_ANNOTATION = 'delete_acim_annotation';
export const DELETE_SERALUNE_COMMENT = 'delete_seralune_comment';
export const DELETE_SERALUNE_FEED_POST = 'delete_seralune_feed_post';
export const DELETE_SERALUNE_JOURNAL_ENTRY = 'delete_seralune_journal_entry';
export const DELETE_SERALUNE_RESOURCE = 'delete_seralune_resource';
export const DELETE_SERALUNE_STUDY_GROUP = 'delete_seralune_study_group';
export const FRONTEND_LOG = 'frontend_log';
export const GET_PRODUCT_METADATA = 'get_product_metadata';
export const GET_SYSTEM_LOGS_PUBLIC = 'get_system_logs_public';
export const GET_USER_SETTINGS = 'get_user_settings';
export const GET_YAML_FILES = 'get_yaml_files';
export const GRACEFUL_SHUTDOWN = 'graceful_shutdown';
export const LIST_ACIM_ANNOTATIONS = 'list_acim_annotations';
export const LOAD_ACIM_CATALOG = 'load_acim_catalog';
export const LOAD_SAVED_WORDPRESS_MEMBER_LOGIN = 'load_saved_wordpress_member_login';
export const LOAD_SERALUNE = 'load_seralune';
export const LOAD_SERALUNE_FEED = 'load_seralune_feed';
export const LOAD_SERALUNE_MEMBERS = 'load_seralune_members';
export const LOAD_SERALUNE_MESSAGES = 'load_seralune_messages';
export const LOAD_SERALUNE_RESOURCES = 'load_seralune_resources';
export const LOAD_SERALUNE_STUDY_GROUPS = 'load_seralune_study_groups';
export const LOAD_SERALUNE_WEEK = 'load_seralune_week';
export const LOAD_SOLVENAR_APP_CATALOG = 'load_solvenar_app_catalog';
export const LOAD_SOLVENAR_APP_JOURNAL = 'load_solvenar_app_journal';
export const LOGIN_ACIM_USER = 'login_acim_user';
export const LOGIN_LOCAL_USER = 'login_local_user';
export const LOGOUT_LOCAL_USER = 'logout_local_user';
export const MARK_SERALUNE_MESSAGES_READ = 'mark_seralune_messages_read';
export const OPEN_ACIM_SECTION = 'open_acim_section';
export const OPEN_SERALUNE_EXTERNAL_LINK = 'open_seralune_external_link';
export const OPEN_SERALUNE_ZOOM_MEETING = 'open_seralune_zoom_meeting';
export const OPEN_WORDPRESS_PASSWORD_RESET = 'open_wordpress_password_reset';
export const POLL_INTERVIEW_SIGNALS = 'poll_interview_signals';
export const PREWARM_WORDPRESS_CONNECTION = 'prewarm_wordpress_connection';
export const REPORT_SERALUNE_CONTENT = 'report_seralune_content';
export const SAVE_ACIM_ANNOTATION = 'save_acim_annotation';
export const SAVE_INTERVIEW_RECORDING_CHUNK = 'save_interview_recording_chunk';
export const SAVE_SERALUNE_FEED_POST = 'save_seralune_feed_post';
export const SAVE_SERALUNE_JOURNAL_ENTRY = 'save_seralune_journal_entry';
export const SAVE_SERALUNE_MEETING_VIDEO = 'save_seralune_meeting_video';
export const SAVE_SERALUNE_MEMBER_BIO = 'save_seralune_member_bio';
export const SAVE_SERALUNE_RESOURCE = 'save_seralune_resource';
export const SAVE_SERALUNE_STUDY_GROUP = 'save_seralune_study_group';
export const SAVE_SERALUNE_STUDY_GROUP_ASSIGNMENTS = 'save_seralune_study_group_assignments';
export const SAVE_WORDPRESS_MEMBER_CREDENTIALS = 'save_wordpress_member_credentials';
export const SEARCH_ACIM_SECTIONS = 'search_acim_sections';
export const SEND_INTERVIEW_SIGNAL = 'send_interview_signal';
export const SEND_SERALUNE_MESSAGE = 'send_seralune_message';
export const SET_ACIM_SECTION_STATE = 'set_acim_section_state';
export const SET_SERALUNE_LESSON_COMPLETION = 'set_seralune_lesson_completion';
export const SET_SERALUNE_MEMBER_BLOCKED = 'set_seralune_member_blocked';
export const SET_SERALUNE_MEMBER_MUTED = 'set_seralune_member_muted';
export const START_BOOT_SEQUENCE = 'start_boot_sequence';
export const START_INTERVIEW_ROOM = 'start_interview_room';
export const START_IOS_JOURNAL_VOICE_RECORDING = 'start_ios_journal_voice_recording';
export const STOP_INTERVIEW_ROOM = 'stop_interview_room';
export const STOP_IOS_JOURNAL_VOICE_RECORDING = 'stop_ios_journal_voice_recording';
export const UPDATE_SERALUNE_COMMENT = 'update_seralune_comment';
export const UPDATE_SERALUNE_FEED_POST = 'update_seralune_feed_post';
export const UPDATE_SERALUNE_JOURNAL_ENTRY = 'update_seralune_journal_entry';
export const UPDATE_USER_SETTING = 'update_user_setting';
export const UPDATE_WORDPRESS_MEMBER_AVATAR = 'update_wordpress_member_avatar';

export const COMMANDS = Object.freeze([
  Object.freeze({ name: 'add_seralune_comment', session: true, args: Object.freeze(['sessionToken', 'cohortId', 'weekNumber', 'body', 'parentId', 'clientId']) }),
  Object.freeze({ name: 'authenticate_saved_wordpress_member', session: true, args: Object.freeze(['sessionToken']) }),
  Object.freeze({ name: 'authenticate_wordpress_member', session: true, args: Object.freeze(['sessionToken', 'login', 'password']) }),
  Object.freeze({ name: 'bootstrap_acim_user', session: false, args: Object.freeze([]) }),
  Object.freeze({ name: 'clear_seralune_member_bio', session: true, args: Object.freeze(['sessionToken', 'cohortId', 'memberId']) }),
  Object.freeze({ name: 'clear_wordpress_member_credentials', session: true, args: Object.freeze(['sessionToken']) }),
  Object.freeze({ name: 'create_local_user', session: false, args: Object.freeze(['name', 'email', 'phone', 'password', 'pinReminder']) }),
  Object.freeze({ name: 'delete_acim_annotation', session: true, args: Object.freeze(['sessionToken', 'annotationId']) }),
  Object.freeze({ name: 'delete_seralune_comment', session: true, args: Object.freeze(['sessionToken', 'commentId']) }),
  Object.freeze({ name: 'delete_seralune_feed_post', session: true, args: Object.freeze(['sessionToken', 'feedPostId']) }),
  Object.freeze({ name: 'delete_seralune_journal_entry', session: true, args: Object.freeze(['sessionToken', 'entryId']) }),
  Object.freeze({ name: 'delete_seralune_resource', session: true, args: Object.freeze(['sessionToken', 'resourceId']) }),
  Object.freeze({ name: 'delete_seralune_study_group', session: true, args: Object.freeze(['sessionToken', 'cohortId', 'groupId']) }),
  Object.freeze({ name: 'frontend_log', session: false, args: Object.freeze(['level', 'message']) }),
  Object.freeze({ name: 'get_product_metadata', session: false, args: Object.freeze([]) }),
  Object.freeze({ name: 'get_system_logs_public', session: false, args: Object.freeze([]) }),
  Object.freeze({ name: 'get_user_settings', session: true, args: Object.freeze(['sessionToken']) }),
  Object.freeze({ name: 'get_yaml_files', session: false, args: Object.freeze([]) }),
  Object.freeze({ name: 'graceful_shutdown', session: false, args: Object.freeze([]) }),
  Object.freeze({ name: 'list_acim_annotations', session: true, args: Object.freeze(['sessionToken', 'sectionId']) }),
  Object.freeze({ name: 'load_acim_catalog', session: true, args: Object.freeze(['sessionToken']) }),
  Object.freeze({ name: 'load_saved_wordpress_member_login', session: true, args: Object.freeze(['sessionToken']) }),
  Object.freeze({ name: 'load_seralune', session: true, args: Object.freeze(['sessionToken']) }),
  Object.freeze({ name: 'load_seralune_feed', session: true, args: Object.freeze(['sessionToken', 'cohortId', 'currentWeekNumber', 'limit', 'recentUploadLimit']) }),
  Object.freeze({ name: 'load_seralune_members', session: true, args: Object.freeze(['sessionToken', 'cohortId']) }),
  Object.freeze({ name: 'load_seralune_messages', session: true, args: Object.freeze(['sessionToken', 'cohortId']) }),
  Object.freeze({ name: 'load_seralune_resources', session: true, args: Object.freeze(['sessionToken', 'cohortId']) }),
  Object.freeze({ name: 'load_seralune_study_groups', session: true, args: Object.freeze(['sessionToken', 'cohortId']) }),
  Object.freeze({ name: 'load_seralune_week', session: true, args: Object.freeze(['sessionToken', 'cohortId', 'weekNumber']) }),
  Object.freeze({ name: 'load_solvenar_app_catalog', session: false, args: Object.freeze([]) }),
  Object.freeze({ name: 'load_solvenar_app_journal', session: true, args: Object.freeze(['sessionToken']) }),
  Object.freeze({ name: 'login_acim_user', session: false, args: Object.freeze(['pin']) }),
  Object.freeze({ name: 'login_local_user', session: false, args: Object.freeze(['email', 'password']) }),
  Object.freeze({ name: 'logout_local_user', session: true, args: Object.freeze(['sessionToken']) }),
  Object.freeze({ name: 'mark_seralune_messages_read', session: true, args: Object.freeze(['sessionToken', 'cohortId', 'partnerId']) }),
  Object.freeze({ name: 'open_acim_section', session: true, args: Object.freeze(['sessionToken', 'sectionId']) }),
  Object.freeze({ name: 'open_seralune_external_link', session: true, args: Object.freeze(['sessionToken', 'url']) }),
  Object.freeze({ name: 'open_seralune_zoom_meeting', session: true, args: Object.freeze(['sessionToken', 'url']) }),
  Object.freeze({ name: 'open_wordpress_password_reset', session: false, args: Object.freeze([]) }),
  Object.freeze({ name: 'poll_interview_signals', session: false, args: Object.freeze(['peer']) }),
  Object.freeze({ name: 'prewarm_wordpress_connection', session: true, args: Object.freeze(['sessionToken']) }),
  Object.freeze({ name: 'report_seralune_content', session: true, args: Object.freeze(['sessionToken', 'targetKind', 'targetId', 'cohortId', 'weekNumber', 'reason', 'context']) }),
  Object.freeze({ name: 'save_acim_annotation', session: true, args: Object.freeze(['sessionToken', 'input']) }),
  Object.freeze({ name: 'save_interview_recording_chunk', session: false, args: Object.freeze(['callId', 'track', 'chunk']) }),
  Object.freeze({ name: 'save_seralune_feed_post', session: true, args: Object.freeze(['sessionToken', 'cohortId', 'tag', 'title', 'body']) }),
  Object.freeze({ name: 'save_seralune_journal_entry', session: true, args: Object.freeze(['sessionToken', 'cohortId', 'weekNumber', 'lessonNumber', 'body', 'emotion', 'audioDataUrl', 'isPublic', 'clientId']) }),
  Object.freeze({ name: 'save_seralune_meeting_video', session: true, args: Object.freeze(['sessionToken', 'cohortId', 'weekNumber', 'title', 'videoUrl']) }),
  Object.freeze({ name: 'save_seralune_member_bio', session: true, args: Object.freeze(['sessionToken', 'cohortId', 'memberId', 'bio']) }),
  Object.freeze({ name: 'save_seralune_resource', session: true, args: Object.freeze(['sessionToken', 'resourceId', 'cohortId', 'weekNumber', 'lessonNumber', 'title', 'description', 'url', 'resourceType', 'sortOrder']) }),
  Object.freeze({ name: 'save_seralune_study_group', session: true, args: Object.freeze(['sessionToken', 'cohortId', 'groupId', 'name']) }),
  Object.freeze({ name: 'save_seralune_study_group_assignments', session: true, args: Object.freeze(['sessionToken', 'cohortId', 'groupId', 'studentIds', 'leaderIds']) }),
  Object.freeze({ name: 'save_wordpress_member_credentials', session: true, args: Object.freeze(['sessionToken', 'login', 'password']) }),
  Object.freeze({ name: 'search_acim_sections', session: true, args: Object.freeze(['sessionToken', 'query', 'books']) }),
  Object.freeze({ name: 'send_interview_signal', session: false, args: Object.freeze(['target', 'payload']) }),
  Object.freeze({ name: 'send_seralune_message', session: true, args: Object.freeze(['sessionToken', 'cohortId', 'recipientId', 'studyGroupId', 'body', 'clientId']) }),
  Object.freeze({ name: 'set_acim_section_state', session: true, args: Object.freeze(['sessionToken', 'sectionId', 'completed', 'bookmarked']) }),
  Object.freeze({ name: 'set_seralune_lesson_completion', session: true, args: Object.freeze(['sessionToken', 'cohortId', 'lessonNumber', 'completed']) }),
  Object.freeze({ name: 'set_seralune_member_blocked', session: true, args: Object.freeze(['sessionToken', 'cohortId', 'memberId', 'blocked']) }),
  Object.freeze({ name: 'set_seralune_member_muted', session: true, args: Object.freeze(['sessionToken', 'cohortId', 'memberId', 'muted']) }),
  Object.freeze({ name: 'start_boot_sequence', session: false, args: Object.freeze([]) }),
  Object.freeze({ name: 'start_interview_room', session: false, args: Object.freeze([]) }),
  Object.freeze({ name: 'start_ios_journal_voice_recording', session: false, args: Object.freeze([]) }),
  Object.freeze({ name: 'stop_interview_room', session: false, args: Object.freeze([]) }),
  Object.freeze({ name: 'stop_ios_journal_voice_recording', session: false, args: Object.freeze([]) }),
  Object.freeze({ name: 'update_seralune_comment', session: true, args: Object.freeze(['sessionToken', 'commentId', 'body']) }),
  Object.freeze({ name: 'update_seralune_feed_post', session: true, args: Object.freeze(['sessionToken', 'feedPostId', 'tag', 'title', 'body']) }),
  Object.freeze({ name: 'update_seralune_journal_entry', session: true, args: Object.freeze(['sessionToken', 'entryId', 'body', 'emotion', 'audioDataUrl', 'isPublic']) }),
  Object.freeze({ name: 'update_user_setting', session: true, args: Object.freeze(['sessionToken', 'settingName', 'settingValue']) }),
  Object.freeze({ name: 'update_wordpress_member_avatar', session: true, args: Object.freeze(['sessionToken', 'fileName', 'contentType', 'avatarBase64']) }),
]);
