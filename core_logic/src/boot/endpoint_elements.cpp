#include "boot/endpoint_elements.hpp"

#include "services/api_layer/store/api_endpoint_elements.hpp"

namespace fellgrove {

std::function<Status(StorageState&)> endpoint_elements_step(std::shared_ptr<const api::ApiEndpointRegistry> endpoints) {
  return [endpoints = std::move(endpoints)](StorageState& store) -> Status {
    if (!endpoints) return fail(api::registry_read_before_configuration());
    // The boot and the seed only need the elements present; the list itself is not used.
    auto ensured = api::ensure_api_endpoint_elements(store, *endpoints);
    if (!ensured) return fail(std::move(ensured.error()));
    return {};
  };
}

}  // namespace fellgrove
