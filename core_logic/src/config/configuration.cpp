#include "config/configuration.hpp"

namespace fellgrove {

Result<Configuration> configuration_from(const std::optional<IniDocument>& ini) {
  if (!ini) return Configuration{};
  auto values = app_config_from(*ini);
  if (!values) return fail(std::move(values.error()));
  return Configuration{boot_config_from(*ini), std::move(*values)};
}

Result<Configuration> read_configuration() { return configuration_from(read_app_ini()); }

}  // namespace fellgrove
