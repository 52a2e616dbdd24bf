#pragma once
// The program's configuration: what "app.ini" and the compiled defaults give, read once by the
// setup step and then handed to every part that needs it (the store's folder, the boot, the
// endpoint registry and the HTTP client, the reader account commands, the partner site). A file
// that changes while the program runs changes nothing until it starts again. A plain value; safe
// from any thread.

#include <optional>

#include "config/app_config.hpp"
#include "config/boot_config.hpp"
#include "config/ini_document.hpp"

namespace fellgrove {

struct Configuration {
  BootConfig boot;   // the System and Window sections
  AppConfig values;  // the configuration values with their overrides

  friend bool operator==(const Configuration&, const Configuration&) = default;
};

// From a parsed "app.ini" (the defaults alone without one), or the refusal of a value.
Result<Configuration> configuration_from(const std::optional<IniDocument>& ini);

// The one reading of "app.ini" (found as read_app_ini() finds it).
Result<Configuration> read_configuration();

}  // namespace fellgrove
