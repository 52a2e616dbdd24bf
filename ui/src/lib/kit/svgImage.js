// Icon markup that comes from data is drawn as a picture (an SVG data address), never put into the
// page as markup, so nothing in it can run or reach the page.
export function svgDataUrl(markup) {
  let text = String(markup ?? '').trim();
  if (!/^<svg[\s>]/i.test(text)) return '';
  if (!/^<svg[^>]*\sxmlns=/i.test(text)) text = text.replace(/^<svg/i, '<svg xmlns="http://www.w3.org/2000/svg"');
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(text)}`;
}
