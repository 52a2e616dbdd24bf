/*
 * Decides whether a folder entry really lies in that folder, and reads a text file whole, turning
 * failures into false or nullopt instead of throwing filesystem errors.
 */
#include "support/folder_files.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

#include "support/utf8.hpp"

namespace fellgrove {

namespace fs = std::filesystem;

bool is_file_within_folder(const fs::directory_entry& entry, const fs::path& canonical_folder) {
  std::error_code ec;
  // Looks at the entry itself and not at a link's target; otherwise links would pass as regular
  // files unchecked.
  const auto status = entry.symlink_status(ec);
  if (ec) return false;
  if (fs::is_regular_file(status)) return true;
  if (!fs::is_symlink(status)) return false;
  const auto target = fs::canonical(entry.path(), ec);
  if (ec || !fs::is_regular_file(target, ec)) return false;
  // Compares whole path components: for the folder /a/b, the target /a/bc/x gives ../bc/x and is
  // refused, though a plain prefix test would accept it.
  const auto inside = target.lexically_relative(canonical_folder);
  return !inside.empty() && *inside.begin() != "..";
}

std::optional<std::string> read_utf8_text_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !utf8::is_valid(contents)) return std::nullopt;
  return contents;
}

}  // namespace fellgrove
