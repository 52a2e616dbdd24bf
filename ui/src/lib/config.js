// Front-end configuration values with their compiled defaults.

// Member pictures on this service are asked for at a size fit for the page's large avatars.
export const GRAVATAR_DOMAIN = 'gravatar.com';
