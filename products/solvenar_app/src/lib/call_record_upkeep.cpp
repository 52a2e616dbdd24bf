/*
 * Removes old call records in passes that re-arm themselves. The constructor posts the first pass
 * to a strand; each pass prunes, then sets a timer whose handler runs the next. The pending
 * handlers share ownership of the pass object, so it can outlive the upkeep that made it. The
 * destructor only posts the stop and does not wait for it.
 */
#include "lib/call_record_upkeep.hpp"

#include <system_error>
#include <utility>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include "support/core_error.hpp"
#include "support/time.hpp"

namespace solvenar {

// Lives as long as a pass or a wait for one may still run; every step runs on its strand, so the
// timer is never touched from two threads at once.
struct CallRecordUpkeep::Pass : std::enable_shared_from_this<Pass> {
  Pass(asio::any_io_executor executor, std::weak_ptr<fellgrove::StorageState> store,
       std::shared_ptr<fellgrove::LogState> log, std::chrono::milliseconds interval, fellgrove::CallRecordLimits limits)
      : strand(asio::make_strand(std::move(executor))),
        timer(strand),
        store(std::move(store)),
        log(std::move(log)),
        interval(interval),
        limits(limits) {}

  void run() {
    // Cancelling cannot call back a timer handler that is already queued with success, so the flag
    // ends that one here.
    if (stopped) return;
    // The store is held only for the length of the pruning, not while the timer waits.
    if (auto held = store.lock()) {
      auto pruned = fellgrove::prune_call_records(*held, fellgrove::timefmt::now(), limits);
      if (!pruned && log) {
        log->append(fellgrove::LogLevel::Warning,
                    "Could not remove old API call records: " + fellgrove::fmt_core_error(pruned.error()));
      }
    }
    // The interval counts from the end of a pass, so the start times drift by the length of each
    // pass.
    timer.expires_after(interval);
    timer.async_wait([self = shared_from_this()](const std::error_code& error) {
      // A cancelled wait arrives with an error; not running again lets go of the last handler's
      // hold on the pass.
      if (!error) self->run();
    });
  }

  asio::strand<asio::any_io_executor> strand;
  asio::steady_timer timer;
  std::weak_ptr<fellgrove::StorageState> store;
  std::shared_ptr<fellgrove::LogState> log;
  std::chrono::milliseconds interval;
  fellgrove::CallRecordLimits limits;
  bool stopped = false;
};

CallRecordUpkeep::CallRecordUpkeep(asio::any_io_executor executor, std::weak_ptr<fellgrove::StorageState> store,
                                   std::shared_ptr<fellgrove::LogState> log, std::chrono::milliseconds interval,
                                   fellgrove::CallRecordLimits limits)
    : pass_(std::make_shared<Pass>(std::move(executor), std::move(store), std::move(log), interval, limits)) {
  asio::post(pass_->strand, [pass = pass_] { pass->run(); });
}

CallRecordUpkeep::~CallRecordUpkeep() {
  asio::post(pass_->strand, [pass = pass_] {
    pass->stopped = true;
    pass->timer.cancel();
  });
}

}  // namespace solvenar
