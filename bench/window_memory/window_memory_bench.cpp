// The window's memory beside a bare WebKitGTK window, in the same run and on the same virtual
// display: each is started under Xvfb in a throw-away folder, left to settle, and measured as
// the proportional set size (PSS) of its whole process tree (the program and the web, network
// and GPU processes it starts). Prints the totals, the ratio and the goal; beside each PSS figure
// the anonymous part (what the processes allocated themselves: heaps, script, drawing buffers),
// which other programs running at the same time cannot shift as they do the shared libraries'.
//   bench_window_memory PATH/TO/solvenar-app [SETTLE_SECONDS]
// The program starts with nothing saved, so it settles on the sign-in page. Needs Xvfb.
// The bare window draws as the window does, like for like: without the compositor where the
// machine has no graphics device (Xvfb on such a machine), with it otherwise.

#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "shell/rendering/graphics_device.hpp"

namespace {

namespace fs = std::filesystem;

constexpr double kGoalMegabytes = 300.0;
constexpr double kGoalRatio = 1.25;

// The bare window: one WebKitGTK view showing about:blank, the floor of any WebKitGTK program,
// drawn with the compositor only where the window would be.
int run_bare_window(int argc, char** argv) {
  const bool without_compositor = !solvenar::has_graphics_device();
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GtkWidget* view = webkit_web_view_new();
  if (without_compositor) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ...": comm may hold blanks, so read after the last ')'.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    out[std::stoi(name)] = ppid;
  }
  return out;
}

struct Kilobytes {
  long pss = 0;
  long anonymous = 0;
};

Kilobytes kilobytes_of(pid_t pid) {
  std::ifstream rollup(fmt::format("/proc/{}/smaps_rollup", pid));
  std::string key;
  Kilobytes out;
  long value = 0;
  while (rollup >> key) {
    if (key == "Pss:" && rollup >> value) out.pss = value;
    if (key == "Anonymous:" && rollup >> value) out.anonymous = value;
    rollup.ignore(1 << 12, '\n');
  }
  return out;
}

struct Megabytes {
  double pss = 0;
  double anonymous = 0;
};

std::string command_name(pid_t pid) {
  std::ifstream comm(fmt::format("/proc/{}/comm", pid));
  std::string name;
  std::getline(comm, name);
  return name;
}

// The memory of `root` and every process below it; each process's share is printed under `what`.
Megabytes tree_megabytes(pid_t root, const std::string& what) {
  const auto tree = parents();
  Kilobytes total;
  for (const auto& [pid, ppid] : tree) {
    for (pid_t up = pid; up > 1; up = tree.contains(up) ? tree.at(up) : 0) {
      if (up == root) {
        const Kilobytes kb = kilobytes_of(pid);
        std::printf("  %s: %-24s %7.1f MB PSS, %7.1f MB anonymous\n", what.c_str(), command_name(pid).c_str(),
                    kb.pss / 1024.0, kb.anonymous / 1024.0);
        total.pss += kb.pss;
        total.anonymous += kb.anonymous;
        break;
      }
    }
  }
  return {total.pss / 1024.0, total.anonymous / 1024.0};
}

pid_t spawn(const std::vector<std::string>& args, const fs::path& folder, const std::string& display) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setpgid(0, 0);
  fs::current_path(folder);
  setenv("DISPLAY", display.c_str(), 1);
  setenv("HOME", folder.c_str(), 1);
  setenv("XDG_DATA_HOME", (folder / "xdg").c_str(), 1);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

void stop(pid_t pid) {
  kill(-pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// Starts `args` in a fresh folder, waits `settle`, measures its tree, stops it.
Megabytes measure(const std::string& what, const std::vector<std::string>& args, const std::string& display,
               std::chrono::seconds settle, const std::string& ini) {
  const fs::path folder = fs::temp_directory_path() / fmt::format("solvenar-memory-{}-{}", getpid(), rand());
  fs::create_directories(folder / "data");
  std::ofstream(folder / "app.ini") << fmt::format(fmt::runtime(ini), (folder / "data").string());
  const pid_t pid = spawn(args, folder, display);
  std::this_thread::sleep_for(settle);
  const Megabytes megabytes = tree_megabytes(pid, what);
  stop(pid);
  fs::remove_all(folder);
  return megabytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--bare-window") return run_bare_window(argc - 1, argv + 1);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_window_memory PATH/TO/solvenar-app [SETTLE_SECONDS]\n");
    return 2;
  }
  const std::string program = fs::absolute(argv[1]).string();
  const std::chrono::seconds settle{argc >= 3 ? std::atoi(argv[2]) : 30};
  const std::string display = fmt::format(":{}", 90 + getpid() % 400);
  const pid_t xvfb = spawn({"Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
                           fs::temp_directory_path(), display);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const std::string self = fs::canonical("/proc/self/exe").string();
  const std::string ini = "[System]\nUser Data Folder = {}\n";
  const char* drawing = solvenar::has_graphics_device() ? "with the compositor" : "without the compositor";
  const Megabytes bare = measure("bare", {self, "--bare-window"}, display, settle, ini);
  const Megabytes window = measure("window", {program}, display, settle, ini);
  stop(xvfb);
  const auto line = [](const std::string& what, const Megabytes& m) {
    std::printf("%-58s %6.1f MB PSS (%.1f MB anonymous)\n", what.c_str(), m.pss, m.anonymous);
  };
  line(fmt::format("bare WebKitGTK window (about:blank, {}):", drawing), bare);
  line(fmt::format("Solvenar App window (sign-in page, {}):", drawing), window);
  const double ratio = bare.pss > 0 ? window.pss / bare.pss : 0;
  const double anonymous_ratio = bare.anonymous > 0 ? window.anonymous / bare.anonymous : 0;
  std::printf("ratio %.2f PSS, %.2f anonymous (goal: at most %.0f MB and %.2f)\n", ratio, anonymous_ratio,
              kGoalMegabytes, kGoalRatio);
  return window.pss <= kGoalMegabytes && ratio <= kGoalRatio ? 0 : 1;
}
