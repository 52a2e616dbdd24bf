#pragma once
// The daily pass that keeps the call records within their limits (storage/call_record_pruning.hpp):
// once when the program starts and then once a day for as long as it runs, on the runtime's pool
// for blocking work, so no command waits for it beyond the connection lock the pass holds while
// it removes rows. A failed pass is logged as a warning; the next one tries again.
//
// Holds the store weakly: a pass due after the store is gone does nothing. Destroying the upkeep
// stops it (a pass already running ends first on its own thread); it must be destroyed before the
// pool whose executor it was given.

#include <chrono>
#include <memory>

#include <asio/any_io_executor.hpp>

#include "log/log_state.hpp"
#include "storage/call_record_pruning.hpp"
#include "storage/storage_state.hpp"

namespace solvenar {

class CallRecordUpkeep {
 public:
  static constexpr std::chrono::hours kInterval{24};

  CallRecordUpkeep(asio::any_io_executor executor, std::weak_ptr<fellgrove::StorageState> store,
                   std::shared_ptr<fellgrove::LogState> log, std::chrono::milliseconds interval = kInterval,
                   fellgrove::CallRecordLimits limits = {});
  CallRecordUpkeep(const CallRecordUpkeep&) = delete;
  CallRecordUpkeep& operator=(const CallRecordUpkeep&) = delete;
  ~CallRecordUpkeep();

 private:
  struct Pass;
  std::shared_ptr<Pass> pass_;
};

}  // namespace solvenar
