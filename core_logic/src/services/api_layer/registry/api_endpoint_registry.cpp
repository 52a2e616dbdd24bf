/*
 * Turns the embedded definition texts into a lookup map and hands out read access to it. Each text
 * is parsed, given the configured site address and checked, then stored under its key, and the
 * first failure ends the build with no map. The configured form wraps the finished map in a shared
 * pointer to const, and the lookup borrows entries from that map without copying them.
 */
#include "services/api_layer/registry/api_endpoint_registry.hpp"

#include <fmt/format.h>

#include "config/app_config.hpp"
#include "services/api_layer/registry/api_endpoint_checks.hpp"

namespace fellgrove::api {

namespace {

// The address is swapped before the check, so the check sees the url that will really be called.
Result<ApiEndpointDefinition> read_rebased_definition(std::string_view text, std::string_view site_address) {
  auto definition = read_endpoint_definition_text(text);
  if (!definition) return definition;
  definition->url = with_site_address(definition->url, kDefaultPartnerSiteAddress, site_address);
  if (auto ok = check_api_endpoint_definition(*definition, &type_schema); !ok) return fail(ok.error());
  return std::move(*definition);
}

}  // namespace

std::string with_site_address(std::string_view url, std::string_view compiled_address,
                              std::string_view site_address) {
  if (!url.starts_with(compiled_address)) return std::string(url);
  const std::string_view rest = url.substr(compiled_address.size());
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::string(url);
  return fmt::format("{}{}", site_address, rest);
}

Result<ApiEndpointRegistry> build_api_endpoint_registry(std::span<const EmbeddedFile> files,
                                                        std::string_view partner_site_address) {
  ApiEndpointRegistry registry;
  for (const EmbeddedFile& file : files) {
    auto definition = read_rebased_definition(file.bytes, partner_site_address);
    if (!definition) {
      return fail(CoreError::validation(
          fmt::format("Invalid embedded API endpoint '{}': {}", file.path, fmt_core_error(definition.error()))));
    }
    // Taken before the definition is moved into the map below, since the key is computed from it.
    std::string key = definition->key();
    // Tested explicitly because emplace would keep the first entry and drop the second without an
    // error.
    if (registry.contains(key)) {
      return fail(CoreError::validation(fmt::format("Duplicate embedded API endpoint key: '{}'", key)));
    }
    registry.emplace(std::move(key), std::move(*definition));
  }
  return registry;
}

Result<ApiEndpointRegistry> embedded_api_endpoint_registry(std::string_view partner_site_address) {
  return build_api_endpoint_registry(embedded::embedded_api_endpoint_files(), partner_site_address);
}

// GCC 12 takes the error's text, destroyed with the result on the way out, for a pointer to an
// object never allocated (a false -Wfree-nonheap-object of that compiler in an optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
Result<std::shared_ptr<const ApiEndpointRegistry>> configured_api_endpoint_registry(const AppConfig& config) {
  auto registry = embedded_api_endpoint_registry(config.partner_site_address);
  if (!registry) return fail(std::move(registry.error()));
  return std::make_shared<const ApiEndpointRegistry>(std::move(*registry));
}
#pragma GCC diagnostic pop

CoreError registry_read_before_configuration() {
  return CoreError::internal("The API endpoint registry was read before the configuration was known");
}

ApiEndpointLookup api_endpoint_lookup(const ApiEndpointRegistry& registry) {
  // An unknown key is a success holding a null pointer, not an error, so callers must test both.
  // The pointer refers into the map and lives only as long as it does.
  return [&registry](std::string_view key) -> Result<const ApiEndpointDefinition*> {
    auto it = registry.find(key);
    return it == registry.end() ? nullptr : &it->second;
  };
}

}  // namespace fellgrove::api
