#pragma once
// Keeping the call records (call_record_types.hpp) from growing without bound: the store keeps
// the requests of the last 90 days, and of those at most the latest 20,000, each with its
// response; older requests and their responses are removed together in one transaction.
//
// "Latest" is the order in which the requests were stored (their rows' order), so a clock set
// back never makes new records look old. A request counts as old when its "RequestedAt" lies
// before the age limit; the scan for the first young one starts at the oldest row, so a pass
// reads only the rows it removes and one more. A response goes with its request (both ids end
// in the call's correlation id); a request still waiting for its response is among the latest,
// and stays.
//
// Runs on the caller's thread; other store calls wait for the connection meanwhile. A type
// whose dimension the product does not enable has nothing to prune.

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "storage/storage_state.hpp"
#include "support/core_error.hpp"
#include "support/time.hpp"

namespace fellgrove {

struct CallRecordLimits {
  std::chrono::hours max_age{24 * 90};
  std::size_t max_pairs = 20'000;
};

struct CallRecordPruning {
  std::int64_t requests_removed = 0;
  std::int64_t responses_removed = 0;
};

Result<CallRecordPruning> prune_call_records(StorageState& store, timefmt::Instant now,
                                             const CallRecordLimits& limits = {});

}  // namespace fellgrove
