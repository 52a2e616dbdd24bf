#pragma once
// The product's identity as the store holds it: the identifier checked as lower-case reverse-DNS
// and the three namespaces derived from its slug, and the name of the product folder. Pure
// functions.

#include <string>
#include <string_view>

#include "support/core_error.hpp"

namespace fellgrove {

struct ProductNamespaces {
  std::string identifier;  // trimmed, ASCII lower-cased
  std::string cloud_namespace;
  std::string decentralized_namespace;
  std::string crdt_namespace;

  friend bool operator==(const ProductNamespaces&, const ProductNamespaces&) = default;
};

// Validation "Invalid product identifier '{}'. Expected ..." (the identifier as passed) for an
// identifier that is empty, not made of a-z, 0-9, "-" and ".", without a dot, with a dot at an
// end or two dots in a row.
Result<ProductNamespaces> validate_product_identifier(std::string_view identifier);

// ASCII letters and digits kept, each run of other characters one "-", "-" trimmed at both ends.
std::string namespace_slug(std::string_view lowered_identifier);

// "My {} Files" with the product name cleaned of the characters that file names may not hold;
// "My Fellgrove Files" when nothing is left.
std::string product_folder_name(std::string_view product_name);

inline constexpr std::string_view kDefaultProductFolderName = "My Fellgrove Files";

}  // namespace fellgrove
