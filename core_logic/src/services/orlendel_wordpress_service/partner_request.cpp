/*
 * Sends one partner call and repeats it at most once, after a pause. The first attempt gets a copy
 * of the inputs so that the originals remain for the second, and the guard wipes what is left on
 * every way out. The text of the first error, read according to the repeat mode, decides whether
 * the second attempt happens.
 */
#include "services/orlendel_wordpress_service/partner_request.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "services/orlendel_wordpress_service/partner_errors.hpp"

namespace fellgrove::wordpress {

asio::awaitable<Result<api::ApiCallOutcome>> execute_partner_request(PartnerClient client,
                                                                     api::ApiCallContext context,
                                                                     std::string endpoint_key,
                                                                     api::ApiInputValues inputs,
                                                                     PartnerRepeat repeat) {
  // Declared before the first co_await, so its destructor also runs when the coroutine is
  // destroyed while suspended.
  struct WipeOnExit {
    api::ApiInputValues& values;
    ~WipeOnExit() { api::wipe_input_values(values); }
  } wipe_kept{inputs};

  api::ApiInputValues first_inputs = inputs;  // the call wipes what it is given
  auto first = co_await api::call_api_endpoint(context, client.http, client.endpoints, endpoint_key,
                                               std::move(first_inputs));
  if (first) co_return first;
  const std::string first_text = fmt_core_error(first.error());
  // With OnlyWhenUnsent an "HTTP 503" is not repeated, as the site has seen the request, but
  // "Connection refused" is. In the other mode the 503 is repeated.
  const bool repeatable = repeat == PartnerRepeat::OnlyWhenUnsent ? never_reached_partner(first_text)
                                                                  : is_transient_partner_error(first_text);
  if (!repeatable) {
    co_return fail(CoreError::internal(
        fmt::format("Orlendel WordPress request '{}' failed: {}", endpoint_key, first_text)));
  }

  asio::steady_timer pause(co_await asio::this_coro::executor, kPartnerRetryDelay);
  // as_tuple returns the wait's error code instead of throwing it. The timer suspends this
  // coroutine without blocking its thread.
  co_await pause.async_wait(asio::experimental::as_tuple(asio::use_awaitable));

  // The first attempt's connection may have been one of several that the site closed while they
  // idled in the pool: the repeat opens its own.
  auto second = co_await api::call_api_endpoint(context, client.http, client.endpoints, endpoint_key,
                                                std::move(inputs), http::ConnectionUse::Fresh);
  if (second) co_return second;
  co_return fail(CoreError::internal(
      fmt::format("Orlendel WordPress request '{}' failed after one automatic retry. First attempt: {}. Retry: {}",
                  endpoint_key, first_text, fmt_core_error(second.error()))));
}

}  // namespace fellgrove::wordpress
