/*
 * Pins the exact text that fmt_core_error gives for an error: a prefix chosen by its kind, then
 * the message unchanged, even when the message is empty. Errors built from other errors are
 * covered too, where the inner one has already become text when the outer prefix is added.
 */
#include "support/core_error.hpp"

#include <gtest/gtest.h>

namespace fellgrove {
namespace {

TEST(CoreErrorDisplay, EachKindHasItsPrefixFollowedByTheMessage) {
  struct Case {
    CoreError error;
    std::string_view text;
  };
  const Case cases[] = {
      {CoreError::validation("Name cannot be empty"), "Validation error: Name cannot be empty"},
      {CoreError::storage("disk I/O error"), "Storage error: disk I/O error"},
      {core_error_security("Session expired. Please log in again."),
       "Security error: Session expired. Please log in again."},
      {core_error_internal("Missing default SQLite connection"), "Internal error: Missing default SQLite connection"},
      {CoreError::storage(""), "Storage error: "},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt_core_error(c.error), c.text);
}

TEST(CoreErrorDisplay, AWrappedCauseKeepsItsOwnPrefix) {
  const CoreError cause = CoreError::storage("database is locked");
  // The cause is joined to the new message as formatted text, so its kind can still be read after
  // the outer kind has changed.
  const CoreError wrapped = wrap_error(ErrorKind::Security, "Failed to save cloud credentials", cause);
  EXPECT_EQ(fmt_core_error(wrapped), "Security error: Failed to save cloud credentials: Storage error: database is locked");

  // Here the formatted error serves as a plain message, and fmt::format must agree with
  // fmt_core_error.
  const CoreError nested = CoreError::storage(fmt_core_error(core_error_security("Invalid session token")));
  EXPECT_EQ(fmt::format("{}", nested), "Storage error: Security error: Invalid session token");
}

}  // namespace
}  // namespace fellgrove
