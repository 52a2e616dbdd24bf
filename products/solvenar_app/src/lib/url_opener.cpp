#include "lib/url_opener.hpp"

#include <algorithm>
#include <string>

#include "support/url/percent_encoding.hpp"
#include "support/url/url.hpp"
#include "support/text.hpp"

namespace solvenar {
namespace {

// The fields of a mail or telephone link that may go on with its address. Any other (an
// attachment, more recipients, a header of its own) would have the mail program do what the
// link's author chose instead of what the member sees.
bool is_passed_field(std::string_view field) {
  const std::string name = fellgrove::text::ascii_lowercase(fellgrove::url::percent_decode(field.substr(0, field.find('='))));
  return name == "subject" || name == "body";
}

// A mailto or tel link as its scheme and address, then its subject and body fields in their order.
std::string address_and_passed_fields(const fellgrove::url::Url& link) {
  std::string out = link.href_without_fragment();
  std::string_view query;
  if (link.query()) {
    query = *link.query();
    out.resize(out.size() - query.size() - 1);  // the serialisation ends in "?" and the query
  }
  char separator = '?';
  while (!query.empty()) {
    const std::string_view field = query.substr(0, query.find('&'));
    query.remove_prefix(std::min(query.size(), field.size() + 1));
    if (field.empty() || !is_passed_field(field)) continue;
    out.append(1, separator).append(field);
    separator = '&';
  }
  return out;
}

}  // namespace

bool is_openable_url(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = fellgrove::text::ascii_lowercase(url.substr(0, colon));
  if (scheme == "mailto" || scheme == "tel") return colon + 1 < url.size();
  if (scheme != "http" && scheme != "https") return false;
  return url.substr(colon + 1).starts_with("//") && url.size() > colon + 3;
}

bool has_control_char(std::string_view text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80)
      return true;
  }
  return false;
}

fellgrove::Status open_checked(UrlOpener& opener, std::string_view url) {
  // The URL parser would drop tabs and line breaks silently; an address that holds one is
  // refused instead, so what the opener receives is what was asked for.
  if (has_control_char(url))
    return fellgrove::fail(fellgrove::CoreError::validation("Addresses with control characters cannot be opened"));
  if (!is_openable_url(url))
    return fellgrove::fail(fellgrove::CoreError::validation("Only http, https, mailto and tel addresses can be opened"));
  auto parsed = fellgrove::url::Url::parse(url);
  if (!parsed) return fellgrove::fail(std::move(parsed.error()));
  if (!is_openable_url(parsed->href()))
    return fellgrove::fail(fellgrove::CoreError::validation("Only http, https, mailto and tel addresses can be opened"));
  // Only the parser's serialisation is handed over: percent-encoded, with a normalised host.
  if (parsed->scheme() == "mailto" || parsed->scheme() == "tel") return opener.open(address_and_passed_fields(*parsed));
  return opener.open(parsed->href());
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
