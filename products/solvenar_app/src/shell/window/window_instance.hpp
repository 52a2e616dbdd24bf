#pragma once
// One window per product folder on the desktop: the window that holds a folder also owns a name
// on the session bus (an application id made from the folder), and comes forward when a later
// start for that folder asks it to. Without a session bus nothing is owned and nothing is asked;
// the folder's lock (the setup step's) still keeps the second program out. Main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

typedef struct _GApplication GApplication;

namespace solvenar {

// The product identifier followed by ".f" and a hash of the folder's path.
std::string window_instance_id(const std::filesystem::path& product_folder);

class WindowInstance {
 public:
  // Owns the folder's name; `present` runs on the main thread when another start asks. Nothing
  // when the name cannot be owned (no session bus, or another owner).
  static std::unique_ptr<WindowInstance> claim(const std::filesystem::path& product_folder,
                                               std::function<void()> present);
  ~WindowInstance();
  WindowInstance(const WindowInstance&) = delete;
  WindowInstance& operator=(const WindowInstance&) = delete;

 private:
  WindowInstance(GApplication* app, std::function<void()> present) : app_(app), present_(std::move(present)) {}
  static void on_activate(GApplication*, void* self);

  GApplication* app_;
  std::function<void()> present_;
};

// Asks the window that owns the folder's name to come forward; false when no one was asked.
bool ask_window_forward(const std::filesystem::path& product_folder);

}  // namespace solvenar
