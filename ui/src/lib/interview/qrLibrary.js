// The qrcode library behind a module of the page's own, so its script has a name that says what it is.
export { toDataURL } from 'qrcode';
