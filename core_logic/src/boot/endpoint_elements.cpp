#include "boot/endpoint_elements.hpp"

#include "services/api_layer/store/api_endpoint_elements.hpp"

namespace fellgrove {

Status ensure_endpoint_elements(StorageState& store) {
  // The boot and the seed only need the elements present; the list itself is not used.
  auto ensured = api::ensure_embedded_api_endpoint_elements(store);
  if (!ensured) return fail(std::move(ensured.error()));
  return {};
}

}  // namespace fellgrove
