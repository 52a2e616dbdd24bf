/*
 * Hosts the front end in one GTK window and joins it to ShellCore. Page loads come in through the
 * scheme handler, which serves embedded assets with the policy built in the constructor. Page
 * calls arrive as script messages, are checked for nonce and address, go to the core, and are
 * answered through a task on the main thread; emitted events travel the other way as evaluated
 * script. The order is constructor, build, create_window_and_setup, run_loop. The window and view
 * pointers are cleared when the window is destroyed, and a shared alive flag tells queued events
 * that it is gone.
 */
#include "shell/window/window_shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include <algorithm>

#include "assets/content_security_policy.hpp"
#include "identity/product.hpp"
#include "lib/setup_hook.hpp"
#include "shell/rendering/graphics_device.hpp"
#include "shell/rendering/page_drawing.hpp"
#include "support/encoding.hpp"
#include "support/random.hpp"

namespace solvenar {
namespace {

std::string new_nonce() {
  std::array<std::uint8_t, 16> bytes{};
  (void)fellgrove::random::fill(bytes);
  return fellgrove::encoding::hex_encode(bytes);
}

// Turns text into a quoted literal that can be pasted into script: a"b becomes "a\"b". Non-ASCII
// characters are written as escapes, and invalid UTF-8 is replaced instead of making dump throw.
std::string js_string(std::string_view s) {
  return nlohmann::json(std::string(s)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

bool is_app_uri(const char* uri) {
  if (uri == nullptr) return false;
  std::string_view u = uri;
  return u.starts_with(std::string(kAppOrigin) + "/") || u == kAppOrigin;
}

// Runs `fn` once on the GTK main thread.
void on_main_thread(std::function<void()> fn) {
  // The function is moved to the heap because it may run after this call has returned; the destroy
  // callback below frees it once GLib is done with it. A caller that already owns the main context
  // gets it run at once, before the call returns.
  auto* boxed = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Anything else would make GLib call the function again.
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

GdkPixbuf* icon_pixbuf(const WindowIcon& icon) {
  auto* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  // The pixels are 8-bit RGBA without row padding, hence four bytes per pixel as the row stride.
  // The pixbuf keeps its own reference to the bytes, so ours can be dropped; the caller owns the
  // returned pixbuf.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, WindowIcon::kSize,
                                                WindowIcon::kSize, WindowIcon::kSize * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

// The monitor a new window opens on: the primary one, else the first.
GdkMonitor* opening_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return nullptr;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  return monitor != nullptr ? monitor : gdk_display_get_monitor(display, 0);
}

}  // namespace

WindowSize initial_window_size(WindowSize configured, WindowSize work_area) {
  // Width and height are cut independently: 1200x900 configured on a 1366x728 work area opens at
  // 1200x728. Zero sizes mean that no monitor was found.
  if (work_area.width <= 0 || work_area.height <= 0) return configured;
  return {std::min(configured.width, work_area.width), std::min(configured.height, work_area.height)};
}

std::string bridge_script(std::string_view nonce) {
  // Doubled braces are literal braces for fmt; the two single pairs take the nonce literal and the
  // click script. The nonce stays in the closure and is not a property of the bridge, and the
  // bridge itself is defined so that page code can neither replace nor reconfigure it.
  return fmt::format(R"JS((() => {{
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.solvenar;
  if (!handler) return;
  const nonce = {};
  const post = handler.postMessage.bind(handler);
  const bridge = {{
    invoke(cmd, args) {{
      // The reply travels as JSON text so the result keeps its key order.
      return post({{ nonce, cmd: String(cmd), args: args ?? {{}} }}).then((text) => {{
        const reply = JSON.parse(text);
        return reply.ok ? (reply.value ?? null) : Promise.reject(reply.error);
      }});
    }},
    onEvent: null,
  }};
  Object.defineProperty(bridge, '__deliver', {{
    value(event, payload) {{
      if (typeof bridge.onEvent === 'function') bridge.onEvent(event, payload);
    }},
  }});
  Object.defineProperty(window, '__solvenar', {{ value: bridge, writable: false, configurable: false }});
}})();
{})JS",
                     js_string(nonce), url_opener_click_script());
}

fellgrove::Status GioUrlOpener::open(std::string_view url) {
  GError* error = nullptr;
  const std::string u(url);
  if (!launch_default_program(u, program_umask_, &error)) {
    // The system's own description: each caller puts its text in front of it.
    std::string message = error != nullptr ? error->message : "unknown error";
    // The message was copied out first, because clearing the error frees its text; a null error is
    // fine here.
    g_clear_error(&error);
    return fellgrove::fail(fellgrove::CoreError::internal(std::move(message)));
  }
  return {};
}

struct WindowShell::Impl {
  // Answers each request on the app scheme from the embedded assets, or finishes it with a
  // not-found error. Whichever way it ends, the request has to be finished, or the page would wait
  // for it.
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<WindowShell*>(data);
    // Despite its name this is the whole URI, which the prefix test below needs in order to see
    // the host.
    const char* host_part = webkit_uri_scheme_request_get_uri(request);
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    std::string path = raw_path != nullptr ? raw_path : "/";
    // The bare origin serves the front end's start page.
    if (path.empty() || path == "/") path = "/index.html";
    std::optional<std::string> file;
    // The scheme is registered without regard to host, so a URI with another host also arrives
    // here; it leaves the file empty and ends as not found.
    if (host_part != nullptr && std::string_view(host_part).starts_with(std::string(kAppOrigin) + "/"))
      file = self->core_->context().assets.get(path);
    if (!file) {
      GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s", path.c_str());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    // The memory stream reads this buffer without copying it, so the string must live as long as
    // the stream. Attaching it as object data frees it with the stream's last reference, which is
    // why the stream's own free callback does nothing.
    auto* owned = new std::string(std::move(*file));
    GInputStream* stream = g_memory_input_stream_new_from_data(
        owned->data(), static_cast<gssize>(owned->size()), [](gpointer) {});
    g_object_set_data_full(G_OBJECT(stream), "bytes", owned, [](gpointer p) { delete static_cast<std::string*>(p); });
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(owned->size()));
    const std::string mime(mime_type_for(path));
    const auto semi = mime.find(';');
    // Only the bare type goes here: "text/html; charset=utf-8" gives "text/html". Without a
    // semicolon find returns npos and substr keeps the whole string. The full value goes into the
    // header below.
    webkit_uri_scheme_response_set_content_type(response, mime.substr(0, semi).c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", mime.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", self->csp_.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    // The response takes ownership of the headers, so they are not released here.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
  }

  // Unpacks a page call and passes it to the core. A malformed message is passed on too, with an
  // empty name and marked as not local, so that the page's promise is still settled by the core's
  // reply.
  static void on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                         gpointer data) {
    auto* self = static_cast<WindowShell*>(data);
    char* text = jsc_value_to_json(message, 0);
    // With exceptions off, bad JSON gives a discarded value, which is not an object; every check
    // below then falls to its default.
    nlohmann::json call = nlohmann::json::parse(text != nullptr ? text : "null", nullptr, false);
    g_free(text);
    std::string name = call.is_object() && call.contains("cmd") && call["cmd"].is_string() ? call["cmd"].get<std::string>() : "";
    nlohmann::json args = call.is_object() && call.contains("args") ? call["args"] : nlohmann::json::object();
    const bool nonce_ok = call.is_object() && call.contains("nonce") && call["nonce"] == self->nonce_;
    // A call counts as local only when it carries this window's nonce and the view is on the app
    // origin at the moment the message arrives.
    const bool local = nonce_ok && is_app_uri(webkit_web_view_get_uri(self->view_));

    // The answer may come long after this handler returns, so the reply and the script context
    // each get an extra reference. The callback below drops both, which means it has to run
    // exactly once per call.
    webkit_script_message_reply_ref(reply);
    JSCContext* js = jsc_value_get_context(message);
    g_object_ref(js);
    auto alive = self->alive_;
    self->core_->handle_call(name, std::move(args), local, "main", [reply, js, alive](Reply r) {
      // The envelope is built on the thread that replies; only the finished text crosses over,
      // because the JavaScriptCore and WebKit objects belong to the main thread.
      on_main_thread([reply, js, alive, envelope = r.envelope()] {
        JSCValue* value = jsc_value_new_string(js, envelope.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
      });
    });
  }

  // Returning TRUE tells WebKit that the decision was made here; FALSE leaves it to the default
  // handling, as for response decisions. Navigations in subframes come through here as well, which
  // is why the player sources and the about: pages are listed.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string_view u = uri != nullptr ? uri : "";
    bool allowed = is_app_uri(uri) || u == "about:blank" || u == "about:srcdoc";
    // The page's sandboxed video-player frames.
    for (auto source : kPlayerFrameSources) {
      if (u.starts_with(std::string(source) + "/")) allowed = true;
    }
    if (allowed) webkit_policy_decision_use(decision);
    else webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  // Capture requests are judged by the address the view shows, and every other kind of permission
  // is denied. Returning TRUE keeps WebKit's default handler from deciding.
  static gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) && is_app_uri(webkit_web_view_get_uri(view))) {
      webkit_permission_request_allow(request);
    } else {
      webkit_permission_request_deny(request);
    }
    return TRUE;
  }

  // The driver asks for a browsing context: the window's one view, created controlled.
  static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<WindowShell*>(data)->view_;
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(product::kName).c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // Passing the shell along as data lets the session's handler find the existing view instead of
    // making a second one.
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), data);
  }

  // The driver closed the browsing context (or ended its session).
  static void on_close(WebKitWebView*, gpointer data) {
    auto* self = static_cast<WindowShell*>(data);
    // Destroying the window emits "destroy", so on_destroy does the remaining cleanup and stops
    // the loop.
    if (self->window_ != nullptr) gtk_widget_destroy(self->window_);
  }

  // Common end of the window, however it was closed. The flag goes down first so that queued
  // events are dropped, and the pointers are cleared so that the destructor does not destroy the
  // window again. Quitting is only valid while a GTK loop runs, hence the check.
  static void on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<WindowShell*>(data);
    self->alive_->store(false);
    self->window_ = nullptr;
    self->view_ = nullptr;
    if (self->loop_running_) gtk_main_quit();
  }
};

WindowShell::WindowShell(AppContext context, std::unique_ptr<UrlOpener> opener, SetupServices services)
    : opener_(opener ? std::move(opener) : std::make_unique<GioUrlOpener>(umask_.member())),
      nonce_(new_nonce()),
      alive_(std::make_shared<std::atomic<bool>>(false)) {
  // The policy needs the script hashes, so it is built before the context is moved into the core
  // on the next line. The core comes last because it receives a pointer to this object, whose
  // other members are set up by then.
  csp_ = content_security_policy(context.assets.script_hashes, kAppOrigin);
  core_ = std::make_unique<ShellCore>(std::move(context), this, std::move(services));
}

// Destroying the window runs on_destroy while this object is still whole. Members are released
// only after this body, so the callbacks it triggers can still use them.
WindowShell::~WindowShell() {
  alive_->store(false);
  if (window_ != nullptr) gtk_widget_destroy(window_);
  if (web_context_ != nullptr) g_object_unref(web_context_);
}

bool WindowShell::build() {
  // Unlike gtk_init, this returns without a display instead of ending the process.
  if (!gtk_init_check(nullptr, nullptr)) return false;
  const std::string id(product::kIdentifier);
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), id.c_str(), "webview", nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), id.c_str(), "webview", nullptr);
  // As the product folder: a folder that cannot be made private is no reason not to start.
  (void)make_web_storage_private(data_dir, g_get_user_data_dir());
  (void)make_web_storage_private(cache_dir, g_get_user_cache_dir());
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                                   "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // The handler and the scheme's security traits must be in place before a view loads the page.
  // Being secure is what lets the page use camera and microphone capture.
  webkit_web_context_register_uri_scheme(web_context_, std::string(kAppScheme).c_str(), Impl::on_scheme_request, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAppScheme).c_str());
  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(Impl::on_automation_started), this);
  }
  gtk_window_set_default_icon(icon_pixbuf(core_->context().icon));
  return true;
}

std::expected<void, std::string> WindowShell::create_window_and_setup() {
  // The configuration must hold at least one window; only the first is used.
  const WindowConfig& config = core_->context().config.windows.front();
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), config.title.c_str());
  // On a screen smaller than the configured size the window would reach past its lower edge,
  // and the page's menu trigger with it.
  WindowSize work_area;
  // Without a monitor the work area stays 0x0, and the configured size is used unchanged.
  if (GdkMonitor* monitor = opening_monitor()) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    work_area = {area.width, area.height};
  }
  const WindowSize size = initial_window_size({config.width, config.height}, work_area);
  gtk_window_set_default_size(GTK_WINDOW(window_), size.width, size.height);
  GdkGeometry hints{};
  hints.min_width = config.min_width;
  // The hint sets both directions at once; 1 leaves the height practically unlimited while the
  // width keeps its configured minimum.
  hints.min_height = 1;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  GdkPixbuf* icon = icon_pixbuf(core_->context().icon);
  gtk_window_set_icon(GTK_WINDOW(window_), icon);
  g_object_unref(icon);

  // Without a graphics device, composited drawing runs on Mesa's software rasteriser: it keeps
  // GPU-style tile buffers and compiled shaders worth some 150 MB in the web process for a page
  // that the CPU draws just as fast directly. Backdrop blurs need the compositor: the page is
  // told, so that its see-through panels turn opaque.
  const bool composited = has_graphics_device();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string allow = std::string(kAppOrigin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  // Scripts run at document start, so the bridge exists before the page's own scripts look for it.
  // They go to the top frame of app pages only, so the player frames get no bridge. An empty
  // drawing script is skipped.
  for (const std::string& script : {bridge_script(nonce_), page_drawing_script(composited)}) {
    if (script.empty()) continue;
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  }
  // The name must match both the signal detail below and the handler that the bridge script looks
  // up. No view exists yet, so no message can arrive between registering and connecting.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "solvenar", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::solvenar", G_CALLBACK(Impl::on_message), this);

  // These properties can only be set while the view is constructed, so the scripts, the handler
  // and the automation choice must be ready by now.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                       content, "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  if (!composited)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (automation_) {
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    // The page's console messages (WebKit writes them to standard error), for the driving test.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    g_signal_connect(view_, "close", G_CALLBACK(Impl::on_close), this);
  }
  g_signal_connect(view_, "decide-policy", G_CALLBACK(Impl::on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(Impl::on_create), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(Impl::on_permission), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(Impl::on_destroy), this);
  // The container takes over the new view's floating reference. From here the view lives and dies
  // with the window, and view_ is only a borrowed pointer.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // Events emitted from here on, including those during the setup step, reach the view; earlier
  // ones are dropped.
  alive_->store(true);
  const std::string page = std::string(kAppOrigin) + "/" + config.page;
  webkit_web_view_load_uri(view_, page.c_str());

  // The window shows once the setup step succeeded: a start that fails there shows nothing, and
  // one that finds the folder held by another window asks that window to come forward instead.
  // A Documents folder the step makes is the member's to share as they like.
  auto ready = [&] {
    // The lambda limits the scope object to the setup call, so it has ended before anything below
    // runs.
    MemberUmaskScope member(umask_);
    return core_->setup(std::string(product::kName));
  }();
  if (!ready) {
    // The error text itself marks this case. The caller still gets the error, whether or not the
    // other window could be asked.
    if (ready.error() == kAlreadyRunningText) ask_window_forward(core_->product_folder());
    return ready;
  }
  // Claimed only after setup succeeded, so a start that failed never answers for the folder. A
  // null result is accepted: the window works, but later starts cannot bring it forward. The
  // callback tests window_ because the claim outlasts a closed window.
  instance_ = WindowInstance::claim(core_->product_folder(), [this] {
    if (window_ != nullptr) gtk_window_present(GTK_WINDOW(window_));
  });
  gtk_widget_show_all(window_);
  return {};
}

int WindowShell::run_loop() {
  loop_running_ = true;
  gtk_main();
  loop_running_ = false;
  // Reached both when the window closes and when exit ends the loop; the code stays 0 unless exit
  // set another.
  core_->record_clean_stop();
  return exit_code_.load();
}

void WindowShell::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  // emit("saved", {"n":1}) becomes window.__solvenar && window.__solvenar.__deliver("saved",
  // {"n":1}); and the first half makes it do nothing on a page without the bridge.
  std::string script = fmt::format("window.__solvenar && window.__solvenar.__deliver({}, {});", js_string(event),
                                   payload.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
  on_main_thread([this, alive = alive_, script = std::move(script)] {
    // The task holds its own share of the flag and tests it first, so view_ is not read once the
    // shell is gone.
    if (!alive->load() || view_ == nullptr) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

void WindowShell::exit(int code) {
  // Stored before the quit is requested, so that run_loop finds the code when the loop returns.
  exit_code_.store(code);
  on_main_thread([this] {
    if (loop_running_) gtk_main_quit();
  });
}

fellgrove::Status WindowShell::open_url(std::string_view url) { return open_checked(*opener_, url); }

}  // namespace solvenar
