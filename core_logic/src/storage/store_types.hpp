#pragma once
// The type registry that a store reads: the process-wide one built from the dimension files, or
// one handed to the store when it is built (tools and tests that bring their own definitions).
// Read-only; safe from any thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "element/element_type_registry.hpp"

namespace fellgrove {

class StoreTypes {
 public:
  // Null: the process-wide registry.
  explicit StoreTypes(std::shared_ptr<const TypeRegistry> registry = nullptr) : registry_(std::move(registry)) {}

  const ElementTypeSchemas& schemas() const;
  const ElementTypeSchema* schema(std::string_view element_type) const;
  std::optional<std::string> dimension(std::string_view element_type) const;
  // Every declared type and its dimension name.
  const StringHashMap<std::string>& dimensions() const;
  bool requires_encryption(std::string_view element_type) const;

 private:
  std::shared_ptr<const TypeRegistry> registry_;
};

}  // namespace fellgrove
