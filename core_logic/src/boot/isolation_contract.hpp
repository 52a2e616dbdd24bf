#pragma once
// Which product this program is: its public identity (`ProductMetadata`, the get_product_metadata
// answer) and the check that the element store, once opened, works under the product's own
// identifier and its own cloud, decentralized and CRDT namespaces. Pure functions; safe on any
// thread.

#include <string>
#include <string_view>

#include "storage/product_identity.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

struct SharedSpaceTerminology {
  std::string singular_label;
  std::string plural_label;
  std::string global_directory_label;

  friend bool operator==(const SharedSpaceTerminology&, const SharedSpaceTerminology&) = default;
};

struct ProductMetadata {
  std::string product_display_name;
  std::string product_identifier;
  SharedSpaceTerminology shared_space_terminology;

  friend bool operator==(const ProductMetadata&, const ProductMetadata&) = default;
};

ProductMetadata new_app_identity(std::string_view display_name, std::string_view identifier,
                                 SharedSpaceTerminology terminology);

// Compares the store's identifier, then its cloud, decentralized and CRDT namespaces with the
// expected texts, byte for byte. The first pair that differs fails as Validation, e.g.
// "Product identifier mismatch. Expected '{expected}', found '{found}'".
Status check_isolation_contract(const ProductNamespaces& found, std::string_view identifier,
                                std::string_view cloud_namespace, std::string_view decentralized_namespace,
                                std::string_view crdt_namespace);

}  // namespace fellgrove
