#pragma once
// One request as the stand-in partner site received it, as tests inspect it afterwards: the
// method, the raw target, the decoded path and query, every header (in name order), the body
// (empty for a multipart body) and the multipart parts in their order. Plain values.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace solvenar::partner_site {

struct RecordedPart {
  std::string name;
  std::string filename;      // empty for a text part
  std::string content_type;  // empty when the part declared none
  std::string content;
};

struct SiteRequest {
  std::string method;
  std::string target;  // as sent: "/wp-json/orl/v1/app/journey/week?cohort_id=..."
  std::string path;    // the target's path, undecoded
  std::vector<std::string> segments;  // the path's segments, percent-decoded
  std::vector<std::pair<std::string, std::string>> query;  // decoded, "+" read as a space
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::vector<RecordedPart> parts;
  std::string route;  // the name of the route that answered ("orlendel-journey-week"); empty: none
  int status = 0;     // the status it was answered with

  std::optional<std::string> header(std::string_view name) const;  // ASCII case ignored
  std::optional<std::string> query_value(std::string_view name) const;
  const RecordedPart* part(std::string_view name) const;
};

// One path segment or query component percent-decoded (a malformed escape stays as written);
// "+" becomes a space only when `plus_is_space`, as in a form-encoded query.
std::string decode_component(std::string_view text, bool plus_is_space);

// Splits `target` into its path, its decoded segments and its decoded query pairs.
void split_target(std::string_view target, SiteRequest& request);

}  // namespace solvenar::partner_site
