#pragma once
// The window's files are the member's alone, as the product folder's are. WebKit's network
// process writes the web storage (local storage, caches, cookies) with the umask it was started
// with, later as much as at start, and any of WebKit's processes may be started again at any
// time: so while the window shell lives, the process keeps a umask of 077 (folders 0700, files
// 0600), and what an earlier run left wider in the web storage folders is narrowed at start.
// Where the member's own umask is theirs to keep (a Documents folder made for them, the browser
// or mail program an address is opened in), it is handed back: the umask changes on the main
// thread only, around the setup step, before any command runs.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <system_error>

typedef struct _GError GError;

namespace solvenar {

// While it lives, the process's umask is 077; the member's own comes back when it ends.
class PrivateUmask {
 public:
  PrivateUmask();
  ~PrivateUmask();
  PrivateUmask(const PrivateUmask&) = delete;
  PrivateUmask& operator=(const PrivateUmask&) = delete;

  // The umask the process had before.
  mode_t member() const { return member_; }

 private:
  mode_t member_;
};

// The member's umask for a scope on the main thread, then 077 again.
class MemberUmaskScope {
 public:
  explicit MemberUmaskScope(const PrivateUmask& umask);
  ~MemberUmaskScope();
  MemberUmaskScope(const MemberUmaskScope&) = delete;
  MemberUmaskScope& operator=(const MemberUmaskScope&) = delete;

 private:
  mode_t private_;
};

// Makes `folder` and the folders between `within` (the XDG data or cache folder, left as it is)
// and it 0700, and narrows what lies in it. The first error.
std::error_code make_web_storage_private(const std::filesystem::path& folder, const std::filesystem::path& within);

// Opens `uri` in the default program for its scheme, as GIO's default launch does, the program
// starting with `umask`. False with `error` set when it cannot.
bool launch_default_program(const std::string& uri, mode_t umask, GError** error);

}  // namespace solvenar
