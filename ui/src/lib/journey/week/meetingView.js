// The Meeting Video and Resources tabs' rules: how the week's meeting address is shown, the
// resource types, the resource action menu, and the week's copy after a save or a delete.
import { isMeetingLink, isVideoFileUrl, toEmbedVideoUrl, webLink } from '../mediaLinks.js';

export const RESOURCE_TYPES = Object.freeze([
  { value: 'link', labelKey: 'orl_journey_resource_type_link' },
  { value: 'article', labelKey: 'orl_journey_resource_type_article' },
  { value: 'video', labelKey: 'orl_journey_resource_type_video' },
  { value: 'audio', labelKey: 'orl_journey_resource_type_audio' },
  { value: 'pdf', labelKey: 'orl_journey_resource_type_pdf' },
]);

const TYPE_VALUES = new Set(RESOURCE_TYPES.map((type) => type.value));

export function knownResourceType(type) {
  const text = String(type ?? '');
  return TYPE_VALUES.has(text) ? text : 'link';
}

// How the tab shows the meeting address: a launch card, a video player, a player's frame, a link
// that opens in the browser (any other web page), or nothing at all (no web address).
export function meetingPresentation(address) {
  const url = String(address ?? '').trim();
  if (!url) return { kind: 'none', src: '' };
  if (isMeetingLink(url)) return { kind: 'meeting', src: url };
  if (isVideoFileUrl(url)) return { kind: 'video', src: url };
  const embed = toEmbedVideoUrl(url);
  if (embed) return { kind: 'embed', src: embed };
  const link = webLink(url);
  return link ? { kind: 'link', src: link } : { kind: 'none', src: '' };
}

export function withMeetingVideo(weekView, reply) {
  const summary = { ...(weekView?.summary ?? {}), hasMeetingVideo: true };
  return {
    ...weekView,
    summary,
    meetingVideoId: String(reply?.id ?? ''),
    meetingVideoTitle: String(reply?.title ?? ''),
    meetingEmbedUrl: String(reply?.videoUrl ?? ''),
  };
}

// A saved resource record as the week's resources hold it.
export function connectionFromResource(resource) {
  return {
    id: resource?.id ?? '',
    label: resource?.title ?? '',
    description: resource?.description ?? '',
    url: resource?.url ?? '',
    resourceType: resource?.resourceType ?? 'link',
    lessonNumber: resource?.lessonNumber ?? 0,
    sortOrder: resource?.sortOrder ?? 0,
    updatedAt: resource?.updatedAt ?? 0,
  };
}

const connectionsOf = (weekView) => (Array.isArray(weekView?.connections) ? weekView.connections : []);

export function withConnectionSaved(weekView, connection) {
  const list = connectionsOf(weekView);
  const exists = list.some((other) => other.id === connection.id);
  return { ...weekView, connections: exists ? list.map((other) => (other.id === connection.id ? connection : other)) : [...list, connection] };
}

export function withConnectionRemoved(weekView, id) {
  return { ...weekView, connections: connectionsOf(weekView).filter((other) => other.id !== id) };
}

// An edited resource keeps its lesson and place; a new one gets lesson 0 and goes last.
export function resourcePlacement(edited, shownCount) {
  const order = Number(edited?.sortOrder);
  return {
    lessonNumber: edited ? Number(edited.lessonNumber) || 0 : 0,
    sortOrder: edited && edited.sortOrder !== null && edited.sortOrder !== '' && Number.isFinite(order) ? order : shownCount,
  };
}

export const RESOURCE_ACTIONS = Object.freeze([
  { actionId: 'update', name: '', labelKey: 'element_action_update', icon: 'edit', group: 'primary' },
  { actionId: 'delete', name: '', labelKey: 'element_action_delete', icon: 'trash-2', group: 'destructive', tone: 'destructive' },
]);
