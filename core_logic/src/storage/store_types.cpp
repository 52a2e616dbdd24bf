/*
 * Answers each question about element types from the registry handed to the store, or from the
 * process-wide functions when none was handed over. Each method makes that choice from the same
 * pointer, so one object does not mix the two sources.
 */
#include "storage/store_types.hpp"

namespace fellgrove {

const ElementTypeSchemas& StoreTypes::schemas() const {
  return registry_ ? registry_->schemas() : element_type_schemas();
}

const ElementTypeSchema* StoreTypes::schema(std::string_view element_type) const {
  return registry_ ? registry_->type_schema(element_type) : type_schema(element_type);
}

std::optional<std::string> StoreTypes::dimension(std::string_view element_type) const {
  return registry_ ? registry_->type_dimension(element_type) : type_dimension(element_type);
}

const StringHashMap<std::string>& StoreTypes::dimensions() const {
  return registry_ ? registry_->dimensions() : type_dimensions();
}

bool StoreTypes::requires_encryption(std::string_view element_type) const {
  return registry_ ? registry_->type_requires_encryption(element_type) : type_requires_encryption(element_type);
}

}  // namespace fellgrove
