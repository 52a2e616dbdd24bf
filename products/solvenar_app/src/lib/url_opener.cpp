#include "lib/url_opener.hpp"

#include "support/text.hpp"

namespace solvenar {

bool is_openable_url(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = fellgrove::text::ascii_lowercase(url.substr(0, colon));
  if (scheme == "mailto" || scheme == "tel") return colon + 1 < url.size();
  if (scheme != "http" && scheme != "https") return false;
  return url.substr(colon + 1).starts_with("//") && url.size() > colon + 3;
}

fellgrove::Status open_checked(UrlOpener& opener, std::string_view url) {
  if (!is_openable_url(url))
    return fellgrove::fail(fellgrove::CoreError::validation("Only http, https, mailto and tel addresses can be opened"));
  return opener.open(url);
}

std::string_view url_opener_click_script() {
  return R"JS(
document.addEventListener('click', (event) => {
  if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
  const anchor = event.target instanceof Element ? event.target.closest('a') : null;
  if (!anchor || !anchor.hasAttribute('href')) return;
  if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
  let url;
  try { url = new URL(anchor.href); } catch { return; }
  if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
  event.preventDefault();
  window.__solvenar.invoke('plugin:opener|open_url', { url: url.href }).catch(() => {});
});
)JS";
}

}  // namespace solvenar
