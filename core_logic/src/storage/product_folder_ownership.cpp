/*
 * Turns the result of find_foreign_entry into a start-up verdict: a storage error when the search
 * itself failed, a security error when it found an entry, success when it found none. The refusal
 * text depends on how the entry is held and on whether it is the folder itself or something inside
 * it.
 */
#include "storage/product_folder_ownership.hpp"

#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <fmt/format.h>

namespace fellgrove {
namespace {

// "uid 1001, ana", or "uid 1001" for an account this machine does not name.
std::string account_text(uid_t id) {
  // The strings of the passwd entry live in this buffer, so the name is formatted before it goes
  // away. An entry too large for it makes the lookup fail, and the text falls back to the bare
  // uid.
  std::vector<char> buffer(16384);
  passwd account{};
  passwd* found = nullptr;
  if (::getpwuid_r(id, &account, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && *found->pw_name != '\0') {
    return fmt::format("uid {}, {}", id, found->pw_name);
  }
  return fmt::format("uid {}", id);
}

}  // namespace

CoreError foreign_product_entry_error(const std::filesystem::path& product_dir, const ForeignEntry& entry) {
  const bool folder = entry.path == product_dir;
  const std::string named = fmt::format("\"{}\"", entry.path.string());
  // An entry held in another way than by its owner gets the wording about write access below, with
  // the mode in octal: 0775 rather than 509.
  if (entry.hold == ForeignEntry::Hold::owner) {
    return CoreError::security(fmt::format(
        "{} belongs to another account ({}). Nothing in the folder was read or written. Move it away, or give it "
        "to this account ({}) if it is yours, then start again",
        folder ? "The product folder " + named : named + " in the product folder", account_text(entry.owner),
        account_text(::geteuid())));
  }
  return CoreError::security(fmt::format(
      "Other accounts can write {} (mode {:04o}). Nothing in the folder was read or written. Check that {} is "
      "yours as it stands and take their access away (chmod go-w), then start again",
      folder ? "the product folder " + named : named + " in the product folder", entry.mode,
      folder ? "what it holds" : "it"));
}

Status check_product_folder_ownership(const std::filesystem::path& product_dir) {
  auto found = find_foreign_entry(product_dir);
  if (!found) {
    return fail(CoreError::storage(
        fmt::format("Failed to check the product folder \"{}\": {}", product_dir.string(), found.error().message())));
  }
  if (*found) return fail(foreign_product_entry_error(product_dir, **found));
  return {};
}

}  // namespace fellgrove
