/*
 * Runs a refresh and then lists the store whatever came of it. refresh_from_partner requests the
 * posts, checks the reply, writes the elements and caches the images, stopping at the first error;
 * load_partner_journal turns that error into the cached-content flag, or returns it when there is
 * nothing to list.
 */
#include "services/orlendel_journal_service/partner_journal.hpp"

#include "services/orlendel_journal_service/featured_image_cache.hpp"
#include "services/orlendel_wordpress_service/partner_authorization.hpp"

namespace fellgrove::journal {
namespace {

// Steps that fetch and write: the failure texts of the image pass, or the refresh's error.
asio::awaitable<Result<std::vector<std::string>>> refresh_from_partner(StorageState& storage, LogState& log,
                                                                      wordpress::PartnerClient client,
                                                                      api::ApiCallContext context,
                                                                      SavedPartnerLogin credentials) {
  api::ApiInputValues inputs;
  inputs.insert(wordpress::partner_authorization_header(credentials.login, credentials.password.view()));
  // The header has been built from the password by now, and wiping before the first co_await keeps
  // this copy out of the coroutine frame during the network wait.
  credentials.password.wipe();
  inputs.emplace("per_page", api::TextValue{"24"});
  // Copied out before client is moved into the request, because the image pass still needs both.
  const http::HttpClient http = client.http;
  const std::string domain = client.site.domain;
  auto reply = co_await wordpress::execute_partner_request(std::move(client), std::move(context),
                                                           std::string(kPostsEndpoint), std::move(inputs));
  if (!reply) co_return fail(reply.error());
  auto posts = check_posts_reply(std::move(*reply));
  if (!posts) co_return fail(posts.error());
  auto addresses = refresh_journal_posts(storage, *posts, log);
  if (!addresses) co_return fail(addresses.error());
  co_return co_await cache_featured_images(storage, http, std::move(*addresses), domain);
}

}  // namespace

asio::awaitable<Result<JournalRefreshOutcome>> load_partner_journal(StorageState& storage, LogState& log,
                                                                    wordpress::PartnerClient client,
                                                                    api::ApiCallContext context,
                                                                    SavedPartnerLogin credentials) {
  auto refreshed = co_await refresh_from_partner(storage, log, std::move(client), std::move(context),
                                                 std::move(credentials));
  auto listed = list_journal_entries(storage);
  if (!listed) co_return fail(listed.error());
  if (listed->empty()) {
    // A refresh can succeed and leave nothing to list, as when the posts were skipped as
    // unreadable; that case needs an error of its own.
    if (!refreshed) co_return fail(refreshed.error());
    co_return fail(CoreError::validation("Orlendel journal returned no published posts"));
  }
  JournalRefreshOutcome outcome;
  outcome.entries = std::move(*listed);
  // Failed image downloads arrive as texts inside a successful result, so they do not mark the
  // entries as cached.
  outcome.using_cached_content = !refreshed.has_value();
  if (refreshed) outcome.image_cache_failures = std::move(*refreshed);
  co_return outcome;
}

}  // namespace fellgrove::journal
