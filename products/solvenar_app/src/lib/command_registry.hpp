#pragma once
// The one table of the program's commands, sorted by name. The dispatcher matches against it,
// the permission table and the front end's constants are generated from it. A family of commands
// contributes its rows through one function listed in command_registry.cpp.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_spec.hpp"

namespace solvenar {

class CommandRegistry {
 public:
  // Rows from all families; duplicate names and rows with a problem (below) are programming
  // errors (the constructor aborts).
  explicit CommandRegistry(std::vector<CommandSpec> rows);

  // Exact, case-sensitive match; null when the name is not in the table.
  const CommandSpec* find(std::string_view name) const;

  std::span<const CommandSpec> rows() const { return rows_; }

 private:
  std::vector<CommandSpec> rows_;
};

// Empty when the row's arguments hold together; else what is wrong: a key declared twice, a
// protected row without its "sessionToken" text, or an activity label whose "{key}" names no
// declared text or integer (or whose "{key?yes|no}" names no declared boolean).
std::string command_row_problem(const CommandSpec& row);

// The program's registry, built once on first use (thread-safe).
const CommandRegistry& command_registry();

// "allow-"/"deny-" suffix of a command: its name with every "_" turned into "-".
std::string kebab_name(std::string_view command);

}  // namespace solvenar
