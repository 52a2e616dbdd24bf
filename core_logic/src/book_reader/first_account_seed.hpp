#pragma once
// The first account on a fresh store. `LocalProductSeed` is what the account operations need of
// the product's one-time local seed: whether the store carries the completion mark, writing the
// product's built-in local content (bound to the product boot contract by whoever builds it),
// setting the mark, and the lock that makes one find-or-create of an account (check, seed,
// creation, mark) run alone. Each member is one call on the caller's task and answers the
// store's or the seed's error unchanged. `seed_content` runs with that lock held, so it must not
// take it again.

#include <expected>
#include <functional>
#include <mutex>

#include "storage/element_store_access.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

struct LocalProductSeed {
  std::function<Result<bool>()> is_seeded;  // the mark holds exactly "true"
  std::function<Status()> seed_content;     // writes the built-in content; may run again
  std::function<Status()> mark_seeded;      // writes the mark "true"
  std::function<std::unique_lock<std::mutex>()> serialise;  // the lock, held while it lives
};

// Where the creation of a first account on a fresh store stopped.
enum class SeededCreationStep { Check, Seed, Create, Mark };

struct SeededCreationFailure {
  SeededCreationStep step;
  CoreError error;
};

// Creates an account through `create_account`, first writing the built-in content when the
// store has neither the mark nor any person's account (`has_human_user`), and setting the mark
// after the account exists only when the content was written in this call. The whole runs under
// `seed.serialise`, so `create_account` may check for the account it is about to create. Nothing is undone
// on a failure: content written stays, and without the mark the next creation seeds again.
std::expected<void, SeededCreationFailure> create_account_on_seeded_store(
    ElementStoreAccess& store, const LocalProductSeed& seed, const std::function<Status()>& create_account);

}  // namespace fellgrove
