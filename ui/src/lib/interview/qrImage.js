// The join link as a QR picture. The qrcode library loads on first use, as a script of its own.
export const QR_EMPTY_ERROR = 'INTERVIEW_QR_EMPTY';
export const QR_OPTIONS = Object.freeze({ errorCorrectionLevel: 'M', margin: 3, width: 640 });

const loadQrLibrary = () => import('./qrLibrary.js');

// Resolves with a PNG data URL; an empty link is refused before the library is asked.
export async function joinLinkQrImage(joinUrl, load = loadQrLibrary) {
  const link = String(joinUrl ?? '').trim();
  if (link === '') throw new Error(QR_EMPTY_ERROR);
  const qrcode = await load();
  return qrcode.toDataURL(link, { ...QR_OPTIONS });
}
