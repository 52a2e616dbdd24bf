#pragma once
// A stand-in partner site for tests: a TLS loopback server at "https://localhost:PORT" whose
// certificate comes from a throw-away test CA that the client trusts through its extra-CA
// setting (verification stays on), the program's built-in endpoint definitions re-based on it,
// and the partner client over both. Each test scripts the answers; requests are recorded with their
// arrival time.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "services/api_layer/registry/api_endpoint_registry.hpp"
#include "services/orlendel_wordpress_service/partner_request.hpp"
#include "support/api_call_support.hpp"
#include "support/loopback_http_server.hpp"
#include "support/run_to_end.hpp"
#include "support/temp_folder.hpp"
#include "support/test_certificates.hpp"

namespace fellgrove::wordpress::testing {

using fellgrove::testing::RecordedRequest;
using fellgrove::testing::ScriptedResponse;

inline ScriptedResponse json_reply(int status, std::string body) {
  ScriptedResponse response;
  response.status = status;
  response.body = std::move(body);
  response.headers = {{"Content-Type", "application/json"}};
  return response;
}

using fellgrove::testing::run_to_end;

class PartnerTestSite {
 public:
  using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

  PartnerTestSite()
      : ca_file_(ca_.write_ca_file(folder_.path())),
        server_([this](const RecordedRequest& request) { return answer_request(request); },
                ca_.issue({"localhost"}, {"127.0.0.1"})),
        http_(*http::HttpClient::create({.extra_ca_file = ca_file_})),
        definitions_(builtin_definitions()) {
    for (auto& [key, definition] : definitions_) {
      definition.url = api::with_site_address(definition.url, kPlaceholderAddress, base_url());
    }
  }

  // Every request from now on is answered by `handler` (on the server's threads).
  void answer(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  // The listed replies in turn, the last one repeated.
  void answer_in_turn(std::vector<ScriptedResponse> replies) {
    auto next = std::make_shared<std::size_t>(0);
    answer([replies = std::move(replies), next](const RecordedRequest&) {
      const std::size_t at = std::min(*next, replies.size() - 1);
      ++*next;
      return replies[at];
    });
  }

  std::string base_url() const { return "https://localhost:" + std::to_string(server_.port()); }
  std::string url(std::string_view path) const { return base_url() + std::string(path); }
  std::vector<RecordedRequest> requests() const { return server_.requests(); }
  std::vector<std::chrono::steady_clock::time_point> arrivals() const {
    std::lock_guard lock(mutex_);
    return arrivals_;
  }

  PartnerClient client() const {
    return PartnerClient{http_, api::api_endpoint_lookup(definitions_), *partner_site_from_address(base_url())};
  }
  const http::HttpClient& http() const { return http_; }
  const std::filesystem::path& ca_file() const { return ca_file_; }
  const fellgrove::testing::TestCertificateAuthority& ca() const { return ca_; }
  api::ApiEndpointRegistry& definitions() { return definitions_; }

 private:
  // Reading and checking the built-in definitions is slow in a sanitizer build: done once, at an
  // address that each site then replaces with its own.
  static constexpr std::string_view kPlaceholderAddress = "https://localhost:1";
  static const api::ApiEndpointRegistry& builtin_definitions() {
    static const api::ApiEndpointRegistry registry = *api::embedded_api_endpoint_registry(kPlaceholderAddress);
    return registry;
  }

  ScriptedResponse answer_request(const RecordedRequest& request) {
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      arrivals_.push_back(std::chrono::steady_clock::now());
      handler = handler_;
    }
    return handler ? handler(request) : json_reply(200, "{}");
  }

  fellgrove::testing::TestCertificateAuthority ca_;
  fellgrove::testing::TempFolder folder_;
  std::filesystem::path ca_file_;
  mutable std::mutex mutex_;
  Handler handler_;
  std::vector<std::chrono::steady_clock::time_point> arrivals_;
  fellgrove::testing::LoopbackHttpServer server_;
  http::HttpClient http_;
  api::ApiEndpointRegistry definitions_;  // the built-in definitions, addressed to this site
};

}  // namespace fellgrove::wordpress::testing
