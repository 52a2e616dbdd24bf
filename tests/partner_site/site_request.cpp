/*
 * Takes a request target apart into the fields of a SiteRequest and looks up entries by name.
 * Splitting comes before decoding, so an escaped separator stays data inside its segment or pair.
 * Lookups scan in stored order, so the first of several entries with one name wins.
 */
#include "site_request.hpp"

#include <algorithm>

#include "support/url/percent_encoding.hpp"
#include "support/text.hpp"

namespace solvenar::partner_site {

std::optional<std::string> SiteRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (fellgrove::text::ascii_iequals(key, name)) return value;
  }
  return std::nullopt;
}

std::optional<std::string> SiteRequest::query_value(std::string_view name) const {
  for (const auto& [key, value] : query) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// The pointer refers into `parts`, so it holds only while the request lives and `parts` is
// unchanged.
const RecordedPart* SiteRequest::part(std::string_view name) const {
  for (const auto& p : parts) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

std::string decode_component(std::string_view text, bool plus_is_space) {
  std::string spaced(text);
  // Done before decoding, so that an escaped plus survives: "a+b%2Bc" becomes "a b+c".
  if (plus_is_space) std::ranges::replace(spaced, '+', ' ');
  return fellgrove::url::percent_decode(spaced);
}

void split_target(std::string_view target, SiteRequest& request) {
  const auto question = target.find('?');
  const std::string_view path = target.substr(0, question);
  request.path = std::string(path);
  request.segments.clear();
  request.query.clear();
  std::size_t start = path.starts_with('/') ? 1 : 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto piece = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // Only an empty last piece is dropped: "/a//b/" gives "a", "" and "b".
    if (!(piece.empty() && slash == std::string_view::npos)) {
      request.segments.push_back(decode_component(piece, false));
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (question == std::string_view::npos) return;
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const auto pair = query.substr(0, amp);
    if (!pair.empty()) {
      const auto eq = pair.find('=');
      // The first "=" divides the pair: "a=b=c" gives "a" and "b=c", and a bare "a" gets an empty
      // value.
      request.query.emplace_back(decode_component(pair.substr(0, eq), true),
                                 decode_component(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1), true));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
}

}  // namespace solvenar::partner_site
