#include "lib/command_registry.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands/acim/reader_commands.hpp"
#include "commands/auth/reader_account_commands.hpp"
#include "commands/interview/interview_commands.hpp"
#include "commands/journal/journal_commands.hpp"
#include "commands/journey/journey_community_commands.hpp"
#include "commands/journey/journey_content_commands.hpp"
#include "commands/membership/membership_commands.hpp"
#include "commands/settings/user_settings_commands.hpp"
#include "commands/system/boot_commands.hpp"
#include "commands/system/product_metadata.hpp"
#include "commands/system/system_commands.hpp"

namespace solvenar {

CommandRegistry::CommandRegistry(std::vector<CommandSpec> rows) : rows_(std::move(rows)) {
  std::sort(rows_.begin(), rows_.end(), [](const CommandSpec& a, const CommandSpec& b) { return a.name < b.name; });
  for (std::size_t i = 1; i < rows_.size(); ++i) {
    if (rows_[i].name == rows_[i - 1].name) {
      std::fprintf(stderr, "command %.*s is registered twice\n", static_cast<int>(rows_[i].name.size()),
                   rows_[i].name.data());
      std::abort();
    }
  }
}

const CommandSpec* CommandRegistry::find(std::string_view name) const {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), name,
                             [](const CommandSpec& row, std::string_view n) { return row.name < n; });
  if (it == rows_.end() || it->name != name) return nullptr;
  return &*it;
}

const CommandRegistry& command_registry() {
  static const CommandRegistry registry = [] {
    std::vector<CommandSpec> rows;
    // One line per family of commands.
    for (auto family : {shared_system_commands(), product_system_commands(), user_settings_commands(),
                        product_boot_commands(),
                        account_commands(),
                        reader_commands(),
                        membership_commands(), journal_commands(), interview_commands(),
                        journey_content_commands(), journey_community_commands()}) {
      rows.insert(rows.end(), family.begin(), family.end());
    }
    return CommandRegistry(std::move(rows));
  }();
  return registry;
}

std::string kebab_name(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

}  // namespace solvenar
