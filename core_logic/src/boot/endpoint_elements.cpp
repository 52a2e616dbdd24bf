#include "boot/endpoint_elements.hpp"

namespace fellgrove {

Status ensure_endpoint_elements(StorageState&) { return {}; }

}  // namespace fellgrove
