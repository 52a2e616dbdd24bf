/*
 * Runs check, seed, create and mark as one sequence under the seed's lock. The first error ends it
 * and comes back with the step that it belongs to.
 */
#include "book_reader/first_account_seed.hpp"

#include "security/local_accounts.hpp"

namespace fellgrove {

std::expected<void, SeededCreationFailure> create_account_on_seeded_store(
    ElementStoreAccess& store, const LocalProductSeed& seed, const std::function<Status()>& create_account) {
  auto stop = [](SeededCreationStep step, CoreError error) {
    return std::unexpected(SeededCreationFailure{step, std::move(error)});
  };
  // Declared before every store call, so the lock is released only on return, after the mark is
  // written or a step has failed.
  const auto held = seed.serialise();
  bool seeded_now = false;
  auto marked = seed.is_seeded();
  if (!marked) return stop(SeededCreationStep::Check, std::move(marked.error()));
  if (!*marked) {
    auto someone = has_human_user(store);
    if (!someone) return stop(SeededCreationStep::Check, std::move(someone.error()));
    if (!*someone) {
      if (auto written = seed.seed_content(); !written) return stop(SeededCreationStep::Seed, std::move(written.error()));
      // Remembered across the creation: a person's store without the mark also skips seeding, and
      // must not be marked as seeded.
      seeded_now = true;
    }
  }
  if (auto created = create_account(); !created) return stop(SeededCreationStep::Create, std::move(created.error()));
  if (seeded_now) {
    if (auto mark = seed.mark_seeded(); !mark) return stop(SeededCreationStep::Mark, std::move(mark.error()));
  }
  return {};
}

}  // namespace fellgrove
