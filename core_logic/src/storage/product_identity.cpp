/*
 * Derives the names a product is stored under. An identifier is trimmed, lower-cased and checked,
 * then reduced to a slug that ends each of the three namespaces: "com.fellgrove.core" gives
 * "com-fellgrove-core" and so "fellgrove.cloud.com-fellgrove-core". The folder name is made
 * separately from the product's display name.
 */
#include "storage/product_identity.hpp"

#include <fmt/format.h>

#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fellgrove {

namespace {
bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
}  // namespace

std::string namespace_slug(std::string_view lowered_identifier) {
  std::string slug;
  slug.reserve(lowered_identifier.size());
  bool in_run = false;
  for (char c : lowered_identifier) {
    if (is_ascii_alnum(c)) {
      // The dash is written only when a kept character follows, so a run makes one dash and runs
      // at either end make none: ".a--b." gives "a-b".
      if (in_run && !slug.empty()) slug.push_back('-');
      in_run = false;
      slug.push_back(c);
    } else {
      in_run = true;
    }
  }
  return slug;
}

Result<ProductNamespaces> validate_product_identifier(std::string_view identifier) {
  const std::string lowered = text::ascii_lowercase(text::trim(identifier));
  bool allowed = !lowered.empty();
  for (char c : lowered) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) allowed = false;
  }
  // The emptiness check in allowed has to come first, since front and back are undefined on an
  // empty string.
  if (!allowed || lowered.front() == '.' || lowered.back() == '.' || lowered.find("..") != std::string::npos ||
      lowered.find('.') == std::string::npos) {
    return fail(CoreError::validation(fmt::format(
        "Invalid product identifier '{}'. Expected lowercase reverse-DNS style (for example: com.fellgrove.core).",
        identifier)));
  }
  const std::string slug = namespace_slug(lowered);
  return ProductNamespaces{lowered, fmt::format("fellgrove.cloud.{}", slug),
                           fmt::format("fellgrove.decentralized.{}", slug), fmt::format("fellgrove.crdt.{}", slug)};
}

// Forbidden characters become blanks rather than vanish, so the words around them stay apart:
// "A/B: Notes" gives "My A B Notes Files".
std::string product_folder_name(std::string_view product_name) {
  std::string cleaned;
  cleaned.reserve(product_name.size());
  for (char c : product_name) {
    switch (c) {
      case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        cleaned.push_back(' ');
        break;
      default:
        cleaned.push_back(c);
    }
  }
  // Split at Unicode white space and join the pieces with single blanks.
  std::string joined;
  std::size_t pos = 0;
  bool pending_space = false;
  while (pos < cleaned.size()) {
    const std::size_t start = pos;
    const char32_t cp = utf8::next(cleaned, pos);
    if (text::is_white_space(cp)) {
      pending_space = !joined.empty();
      continue;
    }
    if (pending_space) joined.push_back(' ');
    pending_space = false;
    // The character's own bytes are copied, not re-encoded from the decoded code point.
    joined.append(cleaned, start, pos - start);
  }
  if (joined.empty()) return std::string(kDefaultProductFolderName);
  return fmt::format("My {} Files", joined);
}

}  // namespace fellgrove
