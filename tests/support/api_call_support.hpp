/*
 * A test builds its endpoint from `input` and `definition`, offers it by key through `lookup_of`,
 * and hands that lookup to `run_call`, which returns once the outcome is there. A `MemorySink`
 * holds the records it is given, so the test can read them back afterwards or make an insert fail.
 */
#pragma once
// Helpers for tests of the declarative API layer and its callers: endpoint definitions written
// inline, an in-memory record sink, and running one call to its end on a private io_context.

#include <map>
#include <mutex>
#include <vector>

#include "services/api_layer/calls/api_call.hpp"
#include "support/run_to_end.hpp"

namespace fellgrove::api::test {

inline ApiInput input(std::string name, InputLocation location, bool required = false,
                      std::optional<std::string> default_value = std::nullopt) {
  return ApiInput{std::move(name), location, required, std::nullopt, std::move(default_value)};
}

inline ApiEndpointDefinition definition(std::string method, std::string url, std::vector<ApiInput> inputs,
                                        ApiResponseMode mode = ApiResponseMode::Json) {
  return ApiEndpointDefinition{"test", "endpoint", "A test endpoint", 1, std::move(method), std::move(url),
                               std::move(inputs), mode, std::nullopt};
}

class MemorySink : public ApiCallRecordSink {
 public:
  Status insert_record(const ApiCallRecord& record) override {
    std::lock_guard lock(mutex_);
    // Counts stored records, not attempts: after `fail_on_insert(2)` the first insert is kept, the
    // second finds 1 + 1 == 2 and fails, and as nothing was added, later ones fail too. With 0
    // none fails.
    if (fail_on_ && records_.size() + 1 == *fail_on_) return fail(CoreError::storage("disk full"));
    records_.push_back(record);
    return {};
  }
  void fail_on_insert(std::size_t nth) { fail_on_ = nth; }
  std::vector<ApiCallRecord> records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<ApiCallRecord> records_;
  std::optional<std::size_t> fail_on_;
};

// A registry of the given definitions under their keys.
inline ApiEndpointLookup lookup_of(const std::map<std::string, ApiEndpointDefinition>& definitions) {
  // The map is captured by reference and the answers point into it, so it must outlive the lookup.
  // An unknown key gives a successful result holding null, not an error.
  return [&definitions](std::string_view key) -> Result<const ApiEndpointDefinition*> {
    auto found = definitions.find(std::string(key));
    return found == definitions.end() ? nullptr : &found->second;
  };
}

inline Result<ApiCallOutcome> run_call(ApiCallContext context, const http::HttpClient& client,
                                       ApiEndpointLookup registry, std::string key, ApiInputValues inputs) {
  return fellgrove::testing::run_to_end(
      call_api_endpoint(std::move(context), client, std::move(registry), std::move(key), std::move(inputs)));
}

}  // namespace fellgrove::api::test
