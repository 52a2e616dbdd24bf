#pragma once
// One refresh of the partner journal: ask the partner site for its 24 newest posts (with the
// saved sign-in's authorization), write them as journal elements, cache their featured images,
// and list the cached entries. When the refresh fails the cached entries still answer, marked as
// cached content; only an empty cache lets the refresh's error through. Runs on the calling
// coroutine's task (the downloads on tasks of their own); keeps no state.

#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "log/log_state.hpp"
#include "services/orlendel_journal_service/journal_posts.hpp"
#include "services/orlendel_wordpress_service/partner_request.hpp"
#include "storage/storage_state.hpp"
#include "support/secret.hpp"

namespace fellgrove::journal {

struct JournalRefreshOutcome {
  std::vector<JournalPostView> entries;
  std::vector<std::string> image_cache_failures;  // in the order the downloads ended
  bool using_cached_content = false;
};

struct SavedPartnerLogin {
  std::string login;
  SecretString password;
};

asio::awaitable<Result<JournalRefreshOutcome>> load_partner_journal(StorageState& storage, LogState& log,
                                                                    wordpress::PartnerClient client,
                                                                    api::ApiCallContext context,
                                                                    SavedPartnerLogin credentials);

}  // namespace fellgrove::journal
