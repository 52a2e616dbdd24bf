#include "shell/window/private_window_files.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include "support/private_files.hpp"

namespace solvenar {
namespace {

constexpr mode_t kPrivateUmask = 077;

// In the new program's process, between fork and exec: umask is async-signal-safe.
void set_child_umask(gpointer data) { ::umask(*static_cast<const mode_t*>(data)); }

}  // namespace

PrivateUmask::PrivateUmask() : member_(::umask(kPrivateUmask)) {}

PrivateUmask::~PrivateUmask() { ::umask(member_); }

MemberUmaskScope::MemberUmaskScope(const PrivateUmask& umask) : private_(::umask(umask.member())) {}

MemberUmaskScope::~MemberUmaskScope() { ::umask(private_); }

std::error_code make_web_storage_private(const std::filesystem::path& folder, const std::filesystem::path& within) {
  if (auto made = fellgrove::make_private_folders(folder, within)) return made;
  return fellgrove::narrow_to_private(folder);
}

bool launch_default_program(const std::string& uri, mode_t umask, GError** error) {
  char* scheme = g_uri_parse_scheme(uri.c_str());
  GAppInfo* program = scheme != nullptr ? g_app_info_get_default_for_uri_scheme(scheme) : nullptr;
  g_free(scheme);
  if (program == nullptr || !G_IS_DESKTOP_APP_INFO(program)) {
    // No program of a desktop file (none at all, or a sandbox's portal): GIO's own launch and
    // its own error text.
    if (program != nullptr) g_object_unref(program);
    return g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error);
  }
  GList uris{const_cast<char*>(uri.c_str()), nullptr, nullptr};
  mode_t child_umask = umask;
  const gboolean launched = g_desktop_app_info_launch_uris_as_manager(
      G_DESKTOP_APP_INFO(program), &uris, nullptr, G_SPAWN_SEARCH_PATH, set_child_umask, &child_umask, nullptr,
      nullptr, error);
  g_object_unref(program);
  return launched;
}

}  // namespace solvenar
