/*
 * Works out the Documents folder from values gathered beforehand. The environment is read into a
 * plain struct, the struct gives the path of the user-dirs file, and that file's text goes through
 * the parser. A file that does not open or holds no usable entry leads to the fixed folder under
 * home.
 */
#include "storage/documents_folder.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "support/text.hpp"

namespace fellgrove {

DocumentsEnvironment current_documents_environment() {
  DocumentsEnvironment env;
  // An empty HOME counts as unset and leads to the account database.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    env.home = home;
  } else {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, so `found` is tested too. `pw_dir`
    // points into `buffer`, hence the copy into `env.home`.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && *found->pw_dir != '\0') {
      env.home = found->pw_dir;
    }
  }
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0') {
    env.xdg_config_home = config;
  }
  return env;
}

std::optional<std::filesystem::path> parse_user_dirs_documents(const std::string& file_text, const std::string& home) {
  std::optional<std::filesystem::path> found;
  std::istringstream lines(file_text);
  std::string line;
  while (std::getline(lines, line)) {
    std::string_view l = text::trim(line);
    if (l.empty() || l.front() == '#') continue;
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR";
    if (!l.starts_with(kKey)) continue;
    l.remove_prefix(kKey.size());
    l = text::trim(l);
    // A longer name with the same beginning passes the prefix test above, but is dropped here
    // because no '=' follows.
    if (l.empty() || l.front() != '=') continue;
    l.remove_prefix(1);
    l = text::trim(l);
    if (l.size() < 2 || l.front() != '"') continue;
    const std::size_t close = l.find('"', 1);
    if (close == std::string_view::npos) continue;
    std::string value;
    // Backslash escapes inside the quotes, as the convention's writer produces them.
    for (std::size_t i = 1; i < close; ++i) {
      if (l[i] == '\\' && i + 1 < close) ++i;
      value.push_back(l[i]);
    }
    if (value.starts_with("$HOME")) {
      const std::string rest = value.substr(5);
      // With home "/home/a", "$HOME/Docs" gives "/home/a/Docs", while "$HOMEX/Docs" leaves the
      // rest "X/Docs" and is skipped.
      if (!rest.empty() && rest.front() != '/') continue;
      found = std::filesystem::path(home + rest);
    } else if (!value.empty() && value.front() == '/') {
      found = std::filesystem::path(value);
    }
  }
  // The last usable entry wins; an unusable line after it does not clear it.
  return found;
}

std::optional<std::filesystem::path> documents_folder(const DocumentsEnvironment& env) {
  if (!env.home) return std::nullopt;
  const std::filesystem::path config =
      env.xdg_config_home ? std::filesystem::path(*env.xdg_config_home) : std::filesystem::path(*env.home) / ".config";
  std::ifstream in(config / "user-dirs.dirs", std::ios::binary);
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    if (auto documents = parse_user_dirs_documents(text.str(), *env.home)) return documents;
  }
  return std::filesystem::path(*env.home) / "Documents";
}

}  // namespace fellgrove
