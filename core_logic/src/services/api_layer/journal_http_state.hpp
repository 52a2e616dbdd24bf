#pragma once
// The managed state "journalHttpState": the program's one HTTP client, built once in the setup
// step with a total time limit of 30 seconds per request and, when the configuration names one
// ([Partner] "CA File"), an extra PEM file of trusted roots beside the system's (TLS
// verification is never switched off). Commands take it and hand `client()` to the declarative
// API layer. It lives for the program's lifetime; `client()` is safe from any thread (the client
// is a shared handle built for concurrent use).

#include <chrono>
#include <memory>

#include "config/app_config.hpp"
#include "services/api_layer/http/http_client.hpp"
#include "support/core_error.hpp"

namespace fellgrove::api {

inline constexpr std::chrono::seconds kJournalRequestTimeout{30};

class JournalHttpState {
 public:
  explicit JournalHttpState(http::HttpClient client) : client_(std::move(client)) {}
  const http::HttpClient& client() const { return client_; }

 private:
  http::HttpClient client_;
};

// The client settings that the configuration gives.
http::HttpClientConfig journal_http_client_config(const AppConfig& config);

// Fails (Internal) when the client cannot be set up or the CA file cannot be read.
Result<std::shared_ptr<JournalHttpState>> new_journal_http_state(const AppConfig& config);

}  // namespace fellgrove::api
