// Front-end configuration values with their compiled defaults.

// Member pictures on this service are asked for at a size fit for the page's large avatars.
export const GRAVATAR_DOMAIN = 'gravatar.com';

// The partner site's domain (its pages show with the product's mark) and the video-meeting
// service's domain, the same one the back end's meeting-link check uses.
export const PARTNER_DOMAIN = 'orlendel.example';
export const MEETING_DOMAIN = 'zoom.us';

// The video services whose links play inside the page: the main video host, its mobile form, its
// short-link host, a second host whose player lives on "player.", and a screen-recording host.
export const VIDEO_HOSTS = Object.freeze({
  main: 'youtube.com',
  mobile: 'm.youtube.com',
  short: 'youtu.be',
  second: 'vimeo.com',
  screen: 'loom.com',
});
