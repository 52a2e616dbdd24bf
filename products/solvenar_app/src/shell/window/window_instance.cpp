/*
 * Ties a product folder to one window through a GApplication id on the session bus. Claimer and
 * asker derive the id from the folder with the same function, so they meet on one name. The
 * claimer keeps its registration and answers "activate" with its callback; the asker activates the
 * name, flushes and lets go.
 */
#include "shell/window/window_instance.hpp"

#include <gio/gio.h>

#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "assets/siphash13.hpp"
#include "identity/product.hpp"

namespace solvenar {
namespace {

// Registered with the bus; null when there is none to register with.
GApplication* registered_application(const std::string& id, GApplicationFlags flags) {
  if (!g_application_id_is_valid(id.c_str())) return nullptr;
  GApplication* app = g_application_new(id.c_str(), flags);
  GError* error = nullptr;
  // GApplication can register without a bus connection, so the connection is tested as well.
  if (!g_application_register(app, nullptr, &error) || g_application_get_dbus_connection(app) == nullptr) {
    g_clear_error(&error);
    g_object_unref(app);
    return nullptr;
  }
  return app;
}

}  // namespace

std::string window_instance_id(const std::filesystem::path& product_folder) {
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(product_folder, ec);
  // Hashing the resolved path gives "/x/./y" and "/x/y" one id; a path that cannot be resolved is
  // hashed as given.
  const Hash128 hash = siphash13_128(0, 0, (ec ? product_folder : canonical).string());
  return fmt::format("{}.f{:016x}{:016x}", product::kIdentifier, hash.h1, hash.h2);
}

std::unique_ptr<WindowInstance> WindowInstance::claim(const std::filesystem::path& product_folder,
                                                      std::function<void()> present) {
  GApplication* app = registered_application(window_instance_id(product_folder), G_APPLICATION_DEFAULT_FLAGS);
  if (app == nullptr) return nullptr;
  if (g_application_get_is_remote(app)) {
    g_object_unref(app);
    return nullptr;
  }
  std::unique_ptr<WindowInstance> instance(new WindowInstance(app, std::move(present)));
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), instance.get());
  return instance;
}

WindowInstance::~WindowInstance() {
  // The handler holds a bare pointer to this object, so it must go first.
  g_signal_handlers_disconnect_by_data(app_, this);
  g_object_unref(app_);
}

void WindowInstance::on_activate(GApplication*, void* self) { static_cast<WindowInstance*>(self)->present_(); }

bool ask_window_forward(const std::filesystem::path& product_folder) {
  // As a launcher, registration fails when no process owns the name, which gives false here.
  GApplication* app = registered_application(window_instance_id(product_folder), G_APPLICATION_IS_LAUNCHER);
  if (app == nullptr) return false;
  g_application_activate(app);
  // The request goes out before the process ends.
  g_dbus_connection_flush_sync(g_application_get_dbus_connection(app), nullptr, nullptr);
  g_object_unref(app);
  return true;
}

}  // namespace solvenar
