// The product's wrappers for the reader, catalogue, journal and membership commands.
import { invoke } from './bridge.js';
import { invokeWithSession } from './session.js';
import * as C from './commands.js';

const listOrEmpty = (value) => (Array.isArray(value) ? value : []);

export const bootstrapReaderSession = () => invoke(C.BOOTSTRAP_ACIM_USER);
export const loadAcimCatalog = () => invokeWithSession(C.LOAD_ACIM_CATALOG);
export const openAcimSection = (sectionId) => invokeWithSession(C.OPEN_ACIM_SECTION, { sectionId });
export const setAcimSectionState = (sectionId, completed, bookmarked) =>
  invokeWithSession(C.SET_ACIM_SECTION_STATE, { sectionId, completed, bookmarked });
export const listAcimAnnotations = (sectionId = null) => invokeWithSession(C.LIST_ACIM_ANNOTATIONS, { sectionId });
export const saveAcimAnnotation = (input) => invokeWithSession(C.SAVE_ACIM_ANNOTATION, { input });
export const deleteAcimAnnotation = (annotationId) => invokeWithSession(C.DELETE_ACIM_ANNOTATION, { annotationId });
export const getUserSettings = () => invokeWithSession(C.GET_USER_SETTINGS);

export async function loadStudyCatalog() {
  const reply = await invoke(C.LOAD_SOLVENAR_APP_CATALOG);
  return { paths: listOrEmpty(reply?.paths), resources: listOrEmpty(reply?.resources) };
}

export async function loadPartnerJournal() {
  const reply = await invokeWithSession(C.LOAD_SOLVENAR_APP_JOURNAL);
  const entries = Array.isArray(reply) ? reply : listOrEmpty(reply?.entries);
  return { entries, usingCachedContent: reply?.usingCachedContent === true };
}

export const authenticateMember = (login, password) =>
  invokeWithSession(C.AUTHENTICATE_WORDPRESS_MEMBER, { login, password });
export const saveMemberCredentials = (login, password) =>
  invokeWithSession(C.SAVE_WORDPRESS_MEMBER_CREDENTIALS, { login, password });
export const authenticateSavedMember = () => invokeWithSession(C.AUTHENTICATE_SAVED_WORDPRESS_MEMBER);
export const loadSavedMemberLogin = () => invokeWithSession(C.LOAD_SAVED_WORDPRESS_MEMBER_LOGIN);
export const clearMemberCredentials = () => invokeWithSession(C.CLEAR_WORDPRESS_MEMBER_CREDENTIALS);
export const updateMemberAvatar = (fileName, contentType, avatarBase64) =>
  invokeWithSession(C.UPDATE_WORDPRESS_MEMBER_AVATAR, { fileName, contentType, avatarBase64 });
export const openPasswordReset = () => invoke(C.OPEN_WORDPRESS_PASSWORD_RESET);
