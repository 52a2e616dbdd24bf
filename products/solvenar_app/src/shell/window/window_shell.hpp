#pragma once
// The window: GTK 3 with one WebKitGTK view showing the embedded front end on the app scheme
// solvenar://localhost/ (secure, CORS-enabled, served with the program's Content-Security-
// Policy). The page reaches the back end through window.__solvenar.invoke(cmd, args), a script
// message with a reply that settles exactly once; events arrive through
// window.__solvenar.onEvent(event, payload), delivered on the GTK main thread.
//
// Navigation stays on the app scheme (video-player frames aside), pop-ups are refused, a dropped
// file never navigates, camera and microphone are granted to the app's page only, and web
// storage lives under the user's XDG data and cache folders, the member's alone. All GTK work
// happens on the main thread; emit, exit and replies may be called from any thread and only
// queue work for it.
//
// Automation (WebDriver) stays off unless allow_automation() was called before build(): then the
// web context accepts an automation session, the one view is created as controlled by it and is
// handed to the session when the driver asks for a browsing context, closing that context closes
// the window, the page's media capture sees WebKit's mock camera and microphone, and the page's
// console messages are written to standard error.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "commands/shell_handle.hpp"
#include "lib/shell_core.hpp"
#include "lib/url_opener.hpp"
#include "shell/window/private_window_files.hpp"
#include "shell/window/window_instance.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace solvenar {

inline constexpr std::string_view kAppScheme = "solvenar";
inline constexpr std::string_view kAppOrigin = "solvenar://localhost";

// Hands addresses to GIO's default handler for their scheme, the program starting with
// `program_umask` (the member's).
class GioUrlOpener : public UrlOpener {
 public:
  explicit GioUrlOpener(mode_t program_umask) : program_umask_(program_umask) {}
  fellgrove::Status open(std::string_view url) override;

 private:
  mode_t program_umask_;
};

class WindowShell : public ShellHandle {
 public:
  // `opener`: null for the system's default handler.
  WindowShell(AppContext context, std::unique_ptr<UrlOpener> opener = nullptr,
              SetupServices services = default_setup_services());
  ~WindowShell() override;

  // Lets a WebDriver session drive the window (see above). Before build().
  void allow_automation() { automation_ = true; }

  // GTK initialisation and the web context; false when there is no display.
  bool build();

  // Creates the main window (its page starts loading), runs the setup step and shows the window;
  // the error is the step's text, and the window stays hidden then. Main thread.
  std::expected<void, std::string> create_window_and_setup();

  // Runs the GTK loop until exit() or the window closes; returns the exit code.
  int run_loop();

  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  void exit(int code) override;
  fellgrove::Status open_url(std::string_view url) override;

  // For tests: the window and its view (main thread), and running script in the page.
  GtkWidget* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  ShellCore& core() { return *core_; }

  struct Impl;

 private:
  PrivateUmask umask_;  // first: the files of everything below are the member's alone
  std::unique_ptr<ShellCore> core_;
  std::unique_ptr<UrlOpener> opener_;
  std::string nonce_;
  std::string csp_;  // the served policy, naming the app origin beside 'self'

  WebKitWebContext* web_context_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::shared_ptr<std::atomic<bool>> alive_;
  std::atomic<int> exit_code_ = 0;
  bool loop_running_ = false;
  bool automation_ = false;
  std::unique_ptr<WindowInstance> instance_;  // the folder's name on the session bus
};

// The script injected at document start into the app page's top frame: the bridge object and
// the URL opener's click handler. `nonce` ties messages to this script.
// A window's size in logical pixels.
struct WindowSize {
  int width = 0;
  int height = 0;
};

// The size the main window opens at: the configured one where the monitor's work area holds it,
// else cut to the work area in each direction; an unknown (empty) work area changes nothing.
WindowSize initial_window_size(WindowSize configured, WindowSize work_area);

std::string bridge_script(std::string_view nonce);

}  // namespace solvenar
