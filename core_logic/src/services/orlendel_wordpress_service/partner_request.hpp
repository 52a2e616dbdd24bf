#pragma once
// The one road of every partner call. `execute_partner_request` runs one "wordpress/orlendel-..."
// endpoint of the API layer with the caller's named inputs (the caller adds the authorization
// input), repeats the call once after 400 ms, on a fresh connection, when the first failure's
// text marks it as transient (or, for a request the site would keep twice, as never sent), and
// wraps every failure in one Internal error naming the endpoint key. It writes no log line. The
// request reaches the site at most twice: the HTTP client never repeats one by itself.
//
// The call is an asio coroutine: it suspends its task while a request is on the network and
// during the pause (an asio timer), so no worker thread waits. It keeps its own copy of the
// inputs for the retry and wipes it before it returns. It holds no lock and keeps no state;
// any number of calls may run at once over the one shared client.

#include <chrono>
#include <string>

#include <asio/awaitable.hpp>

#include "services/api_layer/calls/api_call.hpp"
#include "config/app_config.hpp"
#include "support/core_error.hpp"

namespace fellgrove::wordpress {

inline constexpr std::chrono::milliseconds kPartnerRetryDelay{400};

// What a partner call runs on: the shared HTTP client, the endpoint registry and the site that
// its definitions address (the configured partner site). Cheap to copy; copies share the client.
struct PartnerClient {
  http::HttpClient http;
  api::ApiEndpointLookup endpoints;
  PartnerSite site;
};

// When the one automatic repeat goes out. A request that makes a record the site cannot match to
// an earlier copy (a new feed post carries no id of its own) repeats only when its first attempt
// never reached the site: after a time-out, a cut connection or a 5xx answer the site may hold it
// already, and a repeat would make a second record.
enum class PartnerRepeat { AfterTransientFailure, OnlyWhenUnsent };

asio::awaitable<Result<api::ApiCallOutcome>> execute_partner_request(
    PartnerClient client, api::ApiCallContext context, std::string endpoint_key, api::ApiInputValues inputs,
    PartnerRepeat repeat = PartnerRepeat::AfterTransientFailure);

}  // namespace fellgrove::wordpress
