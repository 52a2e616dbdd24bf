/*
 * Gathers the rows of all command families into one table, checks them and looks commands up by
 * name. Each row is checked on its own first; then the table is sorted, which brings equal names
 * together for the duplicate check and makes the binary search in find() possible. A bad row ends
 * the program when the registry is first used, not when the command is called.
 */
#include "lib/command_registry.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands/acim/reader_commands.hpp"
#include "commands/command_args.hpp"
#include "commands/command_label.hpp"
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

namespace {

const ArgSpec* declared_arg(const CommandSpec& row, std::string_view key) {
  for (const ArgSpec& a : row.args) {
    if (a.key == key) return &a;
  }
  return nullptr;
}

}  // namespace

std::string command_row_problem(const CommandSpec& row) {
  for (std::size_t i = 0; i < row.args.size(); ++i) {
    // The lookup returns the first argument with that key, so a different address means an earlier
    // one has it. With keys a, b, a the third finds the first and is reported.
    if (declared_arg(row, row.args[i].key) != &row.args[i]) return "declares " + std::string(row.args[i].key) + " twice";
  }
  if (row.session) {
    // The token must be required text; an optional one would let a protected command be called
    // without it.
    const ArgSpec* token = declared_arg(row, kSessionToken.key);
    if (token == nullptr || token->type != ArgType::Text || token->optional) return "is protected without sessionToken";
  }
  std::string problem;
  // The label's plain text needs no check, so its callback is empty. A choice placeholder needs a
  // boolean, a plain one text or an integer.
  read_command_label(row.label, [](std::string_view) {}, [&](const LabelPlaceholder& placeholder) {
    const ArgSpec* arg = declared_arg(row, placeholder.key);
    const bool fits = arg != nullptr && (placeholder.choice
                                             ? arg->type == ArgType::Boolean
                                             : arg->type == ArgType::Text || arg->type == ArgType::Integer);
    // Keeps the first problem when several placeholders do not fit.
    if (fits || !problem.empty()) return;
    problem = "labels {" + std::string(placeholder.key) + "} without such an argument";
  });
  return problem;
}

CommandRegistry::CommandRegistry(std::vector<CommandSpec> rows) : rows_(std::move(rows)) {
  for (const CommandSpec& row : rows_) {
    if (const std::string problem = command_row_problem(row); !problem.empty()) {
      // A string_view need not end in a null character, so the length is passed along, as the int
      // that printf expects.
      std::fprintf(stderr, "command %.*s %s\n", static_cast<int>(row.name.size()), row.name.data(), problem.c_str());
      std::abort();
    }
  }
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
  // lower_bound gives the first name not less than the one sought, which may be a different name
  // or the end. The end is tested first because it must not be dereferenced.
  if (it == rows_.end() || it->name != name) return nullptr;
  return &*it;
}

const CommandRegistry& command_registry() {
  // A function-local static is initialised once even when several threads arrive together. Later
  // calls return the same object, so pointers from find() stay valid while the program runs.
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

// For example, "get_yaml_files" becomes "get-yaml-files".
std::string kebab_name(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

}  // namespace solvenar
