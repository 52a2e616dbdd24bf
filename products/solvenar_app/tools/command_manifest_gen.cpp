// Build step: writes what the front end and a reader need from the command registry.
//
//   command_manifest_gen OUT_DIR
//
// OUT_DIR/commands.generated.js: one exported constant per command (NAME = 'name') and the list
// COMMANDS; OUT_DIR/permissions.generated.json: the manifests, the capability and the resolved
// table. Both come from the same rows the dispatcher matches, so they cannot drift apart.

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "lib/command_registry.hpp"
#include "lib/permissions.hpp"

namespace {

void write_if_changed(const std::filesystem::path& p, const std::string& content) {
  std::ifstream in(p, std::ios::binary);
  if (in && std::string(std::istreambuf_iterator<char>(in), {}) == content) return;
  std::ofstream(p, std::ios::binary) << content;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: command_manifest_gen OUT_DIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  const auto& registry = solvenar::command_registry();

  std::ostringstream js;
  js << "// Generated from the back end's command registry; do not edit.\n\n";
  for (const auto& row : registry.rows()) {
    std::string constant(row.name);
    for (char& c : constant) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    js << "export const " << constant << " = '" << row.name << "';\n";
  }
  js << "\nexport const COMMANDS = Object.freeze([\n";
  for (const auto& row : registry.rows()) {
    js << "  Object.freeze({ name: '" << row.name << "', session: " << (row.session ? "true" : "false")
       << ", args: Object.freeze([";
    bool first = true;
    for (const auto& a : row.args) {
      js << (first ? "" : ", ") << "'" << a.key << "'";
      first = false;
    }
    js << "]) }),\n";
  }
  js << "]);\n";
  write_if_changed(out / "commands.generated.js", js.str());
  write_if_changed(out / "permissions.generated.json", solvenar::permissions_document(registry).dump(2) + "\n");
  return 0;
}
