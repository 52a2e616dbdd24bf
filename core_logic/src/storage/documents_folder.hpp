#pragma once
// The user's Documents folder on a desktop following the XDG user-directory convention: the
// XDG_DOCUMENTS_DIR entry of "$XDG_CONFIG_HOME/user-dirs.dirs" (default "$HOME/.config"), else
// "$HOME/Documents". Nothing is created here. Reads the environment and one file; safe from any
// thread.

#include <filesystem>
#include <optional>
#include <string>

namespace fellgrove {

struct DocumentsEnvironment {
  std::optional<std::string> home;             // $HOME (or the account's home folder)
  std::optional<std::string> xdg_config_home;  // $XDG_CONFIG_HOME
};

// The process's own environment.
DocumentsEnvironment current_documents_environment();

// Nothing when no home folder is known.
std::optional<std::filesystem::path> documents_folder(const DocumentsEnvironment& env);

// The value of XDG_DOCUMENTS_DIR in the text of a user-dirs.dirs file, "$HOME" expanded; nothing
// when the file does not set it to "$HOME/..." or an absolute path.
std::optional<std::filesystem::path> parse_user_dirs_documents(const std::string& file_text, const std::string& home);

}  // namespace fellgrove
