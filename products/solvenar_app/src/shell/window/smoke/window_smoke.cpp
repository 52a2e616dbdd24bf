// The window under a virtual display: its title, size and drawing policy, one command invoked from the page with
// its log line arriving back as a "system_log" event, and closing the window ending the loop
// with exit code 0. Runs itself again under xvfb-run; skipped only when xvfb-run is missing.
// Beside it, the rule that decides whether a WebDriver session may drive the window.

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "lib/startup.hpp"
#include "lib/tests/temp_folder.hpp"
#include "shell/window/automation_opt_in.hpp"
#include "shell/rendering/graphics_device.hpp"
#include "shell/window/window_shell.hpp"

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
