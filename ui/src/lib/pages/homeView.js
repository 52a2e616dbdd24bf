// The home page's gateway cards, in order, and the product version its small line shows.
// The same version as the application's build configuration.
export const PRODUCT_VERSION = '1.0.4';

export const GATEWAYS = [
  { id: 'journey', icon: 'calendar', titleKey: 'orl_mode_seralune', art: 'seralune' },
  { id: 'study', icon: 'graduation-cap', titleKey: 'orl_mode_study', art: 'study' },
  { id: 'support', icon: 'message-circle', titleKey: 'orl_mode_support', art: 'support' },
  { id: 'community', icon: 'users', titleKey: 'orl_mode_community', art: 'community' },
  { id: 'library', icon: 'folder', titleKey: 'orl_mode_library', art: 'library' },
];

export const ENABLED_GATEWAYS = new Set(['journey']);

export function isGatewayEnabled(id) {
  return ENABLED_GATEWAYS.has(id);
}
