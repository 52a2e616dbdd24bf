// Generated from the back end's command registry; do not edit.

export const FRONTEND_LOG = 'frontend_log';
export const GET_PRODUCT_METADATA = 'get_product_metadata';
export const GET_SYSTEM_LOGS_PUBLIC = 'get_system_logs_public';
export const GET_USER_SETTINGS = 'get_user_settings';
export const GRACEFUL_SHUTDOWN = 'graceful_shutdown';
export const START_IOS_JOURNAL_VOICE_RECORDING = 'start_ios_journal_voice_recording';
export const STOP_IOS_JOURNAL_VOICE_RECORDING = 'stop_ios_journal_voice_recording';
export const UPDATE_USER_SETTING = 'update_user_setting';

export const COMMANDS = Object.freeze([
  Object.freeze({ name: 'frontend_log', session: false, args: Object.freeze(['level', 'message']) }),
  Object.freeze({ name: 'get_product_metadata', session: false, args: Object.freeze([]) }),
  Object.freeze({ name: 'get_system_logs_public', session: false, args: Object.freeze([]) }),
  Object.freeze({ name: 'get_user_settings', session: true, args: Object.freeze(['sessionToken']) }),
  Object.freeze({ name: 'graceful_shutdown', session: false, args: Object.freeze([]) }),
  Object.freeze({ name: 'start_ios_journal_voice_recording', session: false, args: Object.freeze([]) }),
  Object.freeze({ name: 'stop_ios_journal_voice_recording', session: false, args: Object.freeze([]) }),
  Object.freeze({ name: 'update_user_setting', session: true, args: Object.freeze(['sessionToken', 'settingName', 'settingValue']) }),
]);
