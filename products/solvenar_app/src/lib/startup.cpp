/*
 * Builds the application context on a thread with a chosen stack size and turns a failure there
 * into a process exit. The caller blocks until that thread ends, so the job and its result can
 * live on the caller's stack. Both exits use _exit, which runs no destructors and flushes no stdio
 * buffers, hence the flushes before it.
 */
#include "lib/startup.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>

namespace solvenar {

void stop_program(std::string_view text) {
  std::fflush(stdout);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
  _exit(kExitFailure);
}

void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

namespace {
void* startup_entry(void* arg) {
  const auto& job = *static_cast<const std::function<void()>*>(arg);
  // An exception that left a thread's entry function would end in std::terminate, without the exit
  // code 101.
  try {
    job();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed to build the application context: %s\n", e.what());
    end_process(kExitFailure);
  } catch (...) {
    std::fprintf(stderr, "failed to build the application context\n");
    end_process(kExitFailure);
  }
  return nullptr;
}
}  // namespace

void run_on_startup_thread(const std::function<void()>& job) {
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kStartupThreadStack) != 0 ||
      pthread_create(&thread, &attr, startup_entry, const_cast<std::function<void()>*>(&job)) != 0) {
    stop_program(kThreadFailureText);
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
}

AppContext build_context_on_startup_thread(const EmbeddedAssetTable& table) {
  std::optional<AppContext> ctx;
  run_on_startup_thread([&] { ctx = build_app_context(table); });
  // Filled by now, since a job that threw has already ended the process.
  return std::move(*ctx);
}

}  // namespace solvenar
