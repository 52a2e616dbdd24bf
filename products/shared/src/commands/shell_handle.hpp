#pragma once
// What a command may ask of the program's shell (the window or the headless host): push an event
// to every page, end the program, hand an address to the system's default handler. Every member
// may be called from any thread and returns without waiting for the shell's loop.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/core_error.hpp"

namespace solvenar {

class ShellHandle {
 public:
  virtual ~ShellHandle() = default;

  // Delivers {event, payload} to every page; a page that is gone is skipped. Never blocks.
  virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;

  // Asks the shell's loop to end; the process then ends with `code`.
  virtual void exit(int code) = 0;

  // Opens an http, https, mailto or tel address in the system's default program.
  virtual fellgrove::Status open_url(std::string_view url) = 0;
};

}  // namespace solvenar
