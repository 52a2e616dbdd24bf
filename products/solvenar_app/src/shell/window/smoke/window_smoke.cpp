// The window under a virtual display: its title, size and drawing policy, one command invoked from the page with
// its log line arriving back as a "system_log" event, and closing the window ending the loop
// with exit code 0; its web storage the member's alone. Runs itself again under xvfb-run; skipped
// only when xvfb-run is missing. Beside it, the rule that decides whether a WebDriver session may
// drive the window.

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/startup.hpp"
#include "lib/tests/temp_folder.hpp"
#include "shell/window/automation_opt_in.hpp"
#include "shell/rendering/graphics_device.hpp"
#include "shell/window/window_shell.hpp"
#include "support/file_modes.hpp"

namespace solvenar {
namespace {

struct NoOpener : UrlOpener {
  fellgrove::Status open(std::string_view) override { return {}; }
};

struct Probe {
  WindowShell* shell = nullptr;
  std::string metadata;
  std::string events;
  std::string refused;
  int width = 0, height = 0;
  bool timed_out = false;
  int step = 0;
};

std::string js_result(GObject* view, GAsyncResult* result) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value == nullptr) {
    std::string message = error != nullptr ? std::string("error: ") + error->message : "error";
    g_clear_error(&error);
    return message;
  }
  // Scripts answer JSON text: values passed back from the page do not keep their key order.
  char* json = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  std::string out = json != nullptr ? json : "undefined";
  g_free(json);
  g_object_unref(value);
  return out;
}

void run_script(Probe* probe, const char* body, GAsyncReadyCallback done) {
  webkit_web_view_call_async_javascript_function(probe->shell->view(), body, -1, nullptr, nullptr, nullptr, nullptr,
                                                 done, probe);
}

void after_events(GObject* view, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  probe->events = js_result(view, result);
  gtk_window_close(GTK_WINDOW(probe->shell->window()));
}

void after_refusal(GObject* view, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  probe->refused = js_result(view, result);
  run_script(probe,
             "window.__seen = [];"
             "window.__solvenar.onEvent = (e, p) => { if (e === 'system_log') window.__seen.push([e, p.level, p.message]); };"
             "await window.__solvenar.invoke('frontend_log', {level: 'warn', message: 'smoke'});"
             "for (let i = 0; i < 50 && window.__seen.length === 0; i++) await new Promise(r => setTimeout(r, 20));"
             "return JSON.stringify(window.__seen);",
             after_events);
}

void after_metadata(GObject* view, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  probe->metadata = js_result(view, result);
  run_script(probe, "try { await window.__solvenar.invoke('Get_product_metadata', {}); return 'resolved'; } catch (e) { return JSON.stringify(e); }",
             after_refusal);
}

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  if (event != WEBKIT_LOAD_FINISHED || probe->step++ != 0) return;
  gtk_window_get_size(GTK_WINDOW(probe->shell->window()), &probe->width, &probe->height);
  // The page's own script ran under the served policy (the built interface mounts into #app).
  run_script(probe,
             "for (let i = 0; i < 250 && !document.getElementById('app').innerHTML; i++) await new Promise(r => setTimeout(r, 20));"
             "if (!document.getElementById('app').innerHTML) return 'the page did not render';"
             "return JSON.stringify(await window.__solvenar.invoke('get_product_metadata', {}));",
             after_metadata);
}

// A window shell over the product folder `data`, its web storage and cache kept there too.
std::unique_ptr<WindowShell> window_shell_in(const testing::TempFolder& data) {
  setenv("XDG_DATA_HOME", (data.path() / "xdg").c_str(), 1);
  setenv("XDG_CACHE_HOME", (data.path() / "cache").c_str(), 1);
  std::filesystem::create_directories(data.path() / "cache");
  return std::make_unique<WindowShell>(build_app_context(embedded_front_end()), std::make_unique<NoOpener>(),
                                       testing::services_in(data.path()));
}

// Runs this program's cases `filter` again on a virtual display of `screen` (WIDTHxHEIGHT).
void run_on_virtual_display(const std::string& screen, const std::string& filter) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) FAIL() << "xvfb-run is not installed (scripts/setup installs it)";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The suppressions cover false vptr reports on WebKit's own shared pointers (see the file).
  // The window runs in a session of its own, as a member's program does: where the kernel
  // shares processor time out by session, the test run's session is shared with every test.
  const std::string command = "SOLVENAR_SMOKE_CHILD=1 ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:"
                              "suppressions='" SOLVENAR_WINDOW_UBSAN_SUPPRESSIONS "' setsid -w xvfb-run -a -s '-screen 0 " +
                              screen + "x24' '" + self + "' --gtest_filter=" + filter;
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(WindowSmoke, OpensTheTitledWindowAnswersThePageAndClosesWithExitCodeZero) {
  if (std::getenv("SOLVENAR_SMOKE_CHILD") == nullptr) {
    run_on_virtual_display("1920x1200", "WindowSmoke.*");
    return;
  }

  testing::TempFolder data;
  std::unique_ptr<WindowShell> opened = window_shell_in(data);
  WindowShell& shell = *opened;
  ASSERT_TRUE(shell.build());
  Probe probe;
  probe.shell = &shell;
  auto ready = shell.create_window_and_setup();
  ASSERT_TRUE(ready.has_value()) << ready.error();
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shell.window())), "Solvenar App");
  // Composited drawing only where a graphics device exists (never under a bare Xvfb).
  const auto policy = webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(shell.view()));
  if (has_graphics_device()) EXPECT_NE(policy, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  else EXPECT_EQ(policy, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(shell.view(), "load-changed", G_CALLBACK(on_load), &probe);
  g_timeout_add_seconds(60, [](gpointer data) -> gboolean {
    auto* p = static_cast<Probe*>(data);
    p->timed_out = true;
    if (p->shell->window() != nullptr) gtk_window_close(GTK_WINDOW(p->shell->window()));
    return G_SOURCE_REMOVE;
  }, &probe);

  EXPECT_EQ(shell.run_loop(), 0);
  EXPECT_FALSE(probe.timed_out);
  EXPECT_EQ(probe.width, 1280);
  EXPECT_EQ(probe.height, 820);
  EXPECT_EQ(probe.metadata,
            R"({"productDisplayName":"Solvenar App","productIdentifier":"com.quorvane.solvenarapp",)"
            R"("sharedSpaceTerminology":{"singularLabel":"shared space","pluralLabel":"shared spaces",)"
            R"("globalDirectoryLabel":"Global User Directory"}})");
  EXPECT_EQ(probe.refused, R"("Command Get_product_metadata not allowed by ACL")");
  EXPECT_EQ(probe.events, R"([["system_log","warning","[UI] smoke"]])");
  EXPECT_EQ(shell.window(), nullptr);
}

// A screen smaller than the configured 1280 by 820: the window opens at the work area (the whole
// screen without a window manager), not past its edges.
TEST(WindowOnASmallScreen, OpensNoLargerThanTheWorkArea) {
  if (std::getenv("SOLVENAR_SMOKE_CHILD") == nullptr) {
    run_on_virtual_display("1024x768", "WindowOnASmallScreen.*");
    return;
  }
  testing::TempFolder data;
  std::unique_ptr<WindowShell> opened = window_shell_in(data);
  WindowShell& shell = *opened;
  ASSERT_TRUE(shell.build());
  Probe probe;
  probe.shell = &shell;
  auto ready = shell.create_window_and_setup();
  ASSERT_TRUE(ready.has_value()) << ready.error();
  g_signal_connect(shell.view(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* p = static_cast<Probe*>(data);
    if (event != WEBKIT_LOAD_FINISHED || p->step++ != 0) return;
    gtk_window_get_size(GTK_WINDOW(p->shell->window()), &p->width, &p->height);
    gtk_window_close(GTK_WINDOW(p->shell->window()));
  }), &probe);
  EXPECT_EQ(shell.run_loop(), 0);
  EXPECT_EQ(probe.width, 1024);
  EXPECT_EQ(probe.height, 768);
}

// Every folder and file below `root` with its permission bits (links left out).
std::map<std::string, int> modes_below(const std::filesystem::path& root) {
  std::map<std::string, int> out;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat found {};
    if (::lstat(it->path().c_str(), &found) != 0 || S_ISLNK(found.st_mode)) continue;
    out[it->path().string()] = static_cast<int>(found.st_mode & 07777);
  }
  return out;
}

// The umask of each process this one started (WebKit's), by its name, from /proc.
std::map<std::string, std::string> child_umasks() {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream status(entry.path() / "status");
    std::string line, name, umask;
    bool ours = false;
    while (std::getline(status, line)) {
      if (line.starts_with("Name:")) name = line.substr(line.find_first_not_of(" \t", 5));
      if (line.starts_with("Umask:")) umask = line.substr(line.find_first_not_of(" \t", 6));
      if (line.starts_with("PPid:")) ours = std::stol(line.substr(5)) == ::getpid();
    }
    if (ours) out[name] = umask;
  }
  return out;
}

struct StorageProbe {
  WindowShell* shell = nullptr;
  std::filesystem::path data;  // WebKit's data folder
  std::string stored;
  std::map<std::string, std::string> umasks;
  bool timed_out = false;
  int step = 0;
  int polls = 0;
};

// A file below `root` whose name says it holds the page's local storage.
bool holds_local_storage(const std::filesystem::path& root) {
  for (const auto& [path, mode] : modes_below(root)) {
    std::string lower = path;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("localstorage") != std::string::npos && std::filesystem::is_regular_file(path)) return true;
  }
  return false;
}

// The web storage folders and what WebKit writes there while the window runs are the member's
// alone under a member's umask of 022, and what an earlier run left wider is narrowed; WebKit's
// processes start with a umask of 077, so what they write later is too. A folder the setup step
// makes for the member (the user data folder) keeps the member's umask.
TEST(WindowWebStorage, IsTheMembersAloneUnderAUmaskOf022AndWhatAnEarlierRunLeftIsNarrowed) {
  if (std::getenv("SOLVENAR_SMOKE_CHILD") == nullptr) {
    run_on_virtual_display("1280x1024", "WindowWebStorage.*");
    return;
  }
  namespace fs = std::filesystem;
  testing::TempFolder data;
  fellgrove::testing::ScopedUmask member_umask(022);
  const fs::path web_data = data.path() / "xdg" / "com.quorvane.solvenarapp" / "webview";
  const fs::path web_cache = data.path() / "cache" / "com.quorvane.solvenarapp" / "webview";
  // What an earlier run left with the umask's modes.
  for (const fs::path& folder : {web_data / "earlier", web_cache / "earlier"}) {
    fs::create_directories(folder);
    std::ofstream(folder / "left") << "x";
  }
  setenv("XDG_DATA_HOME", (data.path() / "xdg").c_str(), 1);
  setenv("XDG_CACHE_HOME", (data.path() / "cache").c_str(), 1);
  const fs::path user_data = data.path() / "shared";  // made by the setup step
  WindowShell shell(build_app_context(embedded_front_end()), std::make_unique<NoOpener>(),
                    testing::services_in(user_data));
  ASSERT_TRUE(shell.build());
  StorageProbe probe;
  probe.shell = &shell;
  probe.data = web_data;
  auto ready = shell.create_window_and_setup();
  ASSERT_TRUE(ready.has_value()) << ready.error();
  g_signal_connect(shell.view(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* p = static_cast<StorageProbe*>(data);
    if (event != WEBKIT_LOAD_FINISHED || p->step++ != 0) return;
    webkit_web_view_call_async_javascript_function(
        p->shell->view(), "localStorage.setItem('probe', 'x'.repeat(4096)); return localStorage.getItem('probe').length;",
        -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          auto* p = static_cast<StorageProbe*>(data);
          p->stored = js_result(view, result);
          // WebKit writes the page's storage on a timer of its own: wait until it has.
          g_timeout_add(100, [](gpointer data) -> gboolean {
            auto* p = static_cast<StorageProbe*>(data);
            if (!holds_local_storage(p->data) && ++p->polls < 600) return G_SOURCE_CONTINUE;
            p->timed_out = p->polls >= 600;
            p->umasks = child_umasks();
            gtk_window_close(GTK_WINDOW(p->shell->window()));
            return G_SOURCE_REMOVE;
          }, p);
        },
        p);
  }), &probe);
  EXPECT_EQ(shell.run_loop(), 0);
  EXPECT_EQ(probe.stored, "4096");
  EXPECT_FALSE(probe.timed_out) << "no local storage file appeared below " << web_data;

  EXPECT_FALSE(probe.umasks.empty()) << "WebKit's processes were not found";
  for (const auto& [name, umask] : probe.umasks) EXPECT_EQ(umask, "0077") << name;
  for (const fs::path& root : {web_data.parent_path(), web_cache.parent_path()}) {
    EXPECT_EQ(fellgrove::testing::mode_of(root), 0700) << root;
    const auto modes = modes_below(root);
    EXPECT_GT(modes.size(), 2u) << root;
    for (const auto& [path, mode] : modes) EXPECT_EQ(mode, fs::is_directory(path) ? 0700 : 0600) << path;
  }
  EXPECT_EQ(fellgrove::testing::mode_of(user_data), 0755) << "the folder made for the member keeps their umask";
  EXPECT_EQ(fellgrove::testing::mode_of(user_data / "My Solvenar App Files"), 0700);
}

// The browser (or mail program) that an address opens in is the member's own program: it starts
// with the member's umask, not the window's 077.
TEST(WindowUrlOpener, TheProgramAnAddressOpensInStartsWithTheMembersUmask) {
  if (std::getenv("SOLVENAR_SMOKE_CHILD") == nullptr) {
    run_on_virtual_display("640x480", "WindowUrlOpener.*");
    return;
  }
  namespace fs = std::filesystem;
  testing::TempFolder home;
  // A desktop whose only https handler writes the umask it started with beside itself.
  const fs::path probe = home.path() / "probe-browser";
  std::ofstream(probe) << "#!/bin/sh\numask > \"$0.umask\"\n";
  ::chmod(probe.c_str(), 0755);
  fs::create_directories(home.path() / "data" / "applications");
  std::ofstream(home.path() / "data" / "applications" / "probe-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Probe\nExec=" << probe.string()
      << " %u\nMimeType=x-scheme-handler/https;\n";
  fs::create_directories(home.path() / "config");
  std::ofstream(home.path() / "config" / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/https=probe-browser.desktop\n";
  setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
  setenv("XDG_DATA_DIRS", (home.path() / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (home.path() / "config").c_str(), 1);

  fellgrove::testing::ScopedUmask member_umask(022);
  const PrivateUmask window_umask;
  GioUrlOpener opener(window_umask.member());
  const auto opened = opener.open("https://www.orlendel.example/my-account/");
  ASSERT_TRUE(opened) << opened.error().message;
  const fs::path written = probe.string() + ".umask";
  std::string umask;
  for (int i = 0; i < 200 && umask.empty(); ++i) {
    std::ifstream(written) >> umask;
    if (umask.empty()) g_usleep(50'000);
  }
  EXPECT_EQ(umask, "0022");
}

TEST(InitialWindowSize, TheConfiguredSizeWhereItFitsElseTheWorkArea) {
  struct Case {
    WindowSize work_area;
    int width, height;
  } cases[] = {
      {{1920, 1200}, 1280, 820}, {{1280, 820}, 1280, 820}, {{1280, 800}, 1280, 800},
      {{1024, 768}, 1024, 768},  {{800, 1000}, 800, 820},  {{0, 0}, 1280, 820},
  };
  for (const Case& c : cases) {
    const WindowSize size = initial_window_size({1280, 820}, c.work_area);
    EXPECT_EQ(size.width, c.width) << c.work_area.width << "x" << c.work_area.height;
    EXPECT_EQ(size.height, c.height) << c.work_area.width << "x" << c.work_area.height;
  }
}

// WebDriver may drive the window only when started with its flag and the test's opt-in; the flag
// alone is refused, and without the flag the opt-in changes nothing.
TEST(AutomationOptIn, OnlyTheFlagWithTheOptInLetsADriverIn) {
  struct Case {
    std::vector<const char*> args;
    const char* opt_in;
    AutomationMode mode;
  };
  const Case cases[] = {
      {{}, nullptr, AutomationMode::off},
      {{}, "1", AutomationMode::off},
      {{"--automations"}, "1", AutomationMode::off},
      {{"--automation"}, nullptr, AutomationMode::refused},
      {{"--automation"}, "", AutomationMode::refused},
      {{"--automation"}, "true", AutomationMode::refused},
      {{"--automation"}, "1", AutomationMode::on},
      {{"--other", "--automation"}, "1", AutomationMode::on},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(automation_mode(c.args, c.opt_in), c.mode) << (c.args.empty() ? "" : c.args.back()) << " / "
                                                         << (c.opt_in != nullptr ? c.opt_in : "unset");
  }
}

}  // namespace
}  // namespace solvenar
