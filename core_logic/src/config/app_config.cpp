#include "config/app_config.hpp"

#include "config/boot_config.hpp"

namespace fellgrove {

AppConfig app_config_from(const IniDocument& ini) {
  AppConfig config;
  if (auto pin = ini.get("Reader", "PIN")) config.reader_account_pin = std::string(*pin);
  return config;
}

AppConfig read_app_config() {
  const auto ini = read_app_ini();
  return ini ? app_config_from(*ini) : AppConfig{};
}

}  // namespace fellgrove
