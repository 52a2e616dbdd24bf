/*
 * Exercises the session check on a TempStore and a SecurityState. Stored sessions come from
 * build_session_element, in the form a login writes, or from session_with, where the test chooses
 * the attributes. The expiry and malformed-record tests call validate_stored_session with an
 * explicit instant, so they do not depend on the clock. The tests that go through require_session
 * read the real clock and need both a stored session and an active one.
 */
#include "security/session_check.hpp"

#include <gtest/gtest.h>

#include "security/local_login.hpp"
#include "security/session_record.hpp"
#include "security/tests/account_fixture.hpp"
#include "security/tests/store_fixture.hpp"

namespace fellgrove {
namespace {

using testing::error_text;
using testing::TempStore;

// The check compares only the token and the user id, so the key can be any filler of the usual 32
// bytes.
LocalSession fake_session(std::string token, std::string user_id) {
  return LocalSession{std::move(token), SecretBytes(std::vector<std::uint8_t>(32, 7)), std::move(user_id)};
}

// The id is derived from the token, so sessions with different tokens can share a store. The owner
// is given apart from the user_id inside `it`, which lets a test make the two disagree.
Element session_with(std::string_view token, std::string_view owner, const nlohmann::json& it) {
  Element e = new_element("sid-" + std::string(token), "Session", std::nullopt, it);
  e.element_topic = std::string(token);
  e.element_owner_id = std::string(owner);
  return e;
}

TEST(SessionTimes, TheFewestFractionDigitsThatShowTheInstant) {
  using namespace std::chrono;
  const timefmt::Instant base{seconds(1'700'000'000)};
  EXPECT_EQ(session_time_text(base), "2023-11-14T22:13:20+00:00");
  EXPECT_EQ(session_time_text(base + milliseconds(500)), "2023-11-14T22:13:20.500+00:00");
  EXPECT_EQ(session_time_text(base + microseconds(1)), "2023-11-14T22:13:20.000001+00:00");
  EXPECT_EQ(session_time_text(base + nanoseconds(1)), "2023-11-14T22:13:20.000000001+00:00");

  // Eight hours after 22:13:20 falls past midnight, at 06:13:20 on the 15th. The members come out
  // in alphabetical order although the builder sets user_id first, because nlohmann's default
  // object sorts its keys.
  const Element session = build_session_element("id-1", "tok", "user-1", base);
  EXPECT_EQ(testing::text_of(*session.element_data_blob),
            R"({"InputSource":"LocalDB","InputSourceLocked":true,"it":{"created_at":"2023-11-14T22:13:20+00:00",)"
            R"("expires_at":"2023-11-15T06:13:20+00:00","user_id":"user-1"}})");
  EXPECT_EQ(session.element_topic, "tok");
  EXPECT_EQ(session.element_owner_id, "user-1");
}

class SessionCheck : public ::testing::Test {
 protected:
  TempStore store;
  SecurityState security;
  const timefmt::Instant created{std::chrono::seconds(1'700'000'000)};

  // ASSERT_TRUE returns from this helper only, so a calling test runs on after a failed insert.
  void put_session(std::string_view token, std::string_view user) {
    ASSERT_TRUE(store.access().insert_element(build_session_element("sid-" + std::string(token), token, user, created)));
  }
};

TEST_F(SessionCheck, ExpiryIsAtOrAfterEightHoursThenTheTokenIsInvalid) {
  put_session("tok", "u1");
  const auto expires = created + kSessionLifetime;
  EXPECT_EQ(validate_stored_session(store.access(), "tok", expires - std::chrono::nanoseconds(1)), "u1");
  EXPECT_EQ(error_text(validate_stored_session(store.access(), "tok", expires)),
            "Security error: Session expired. Please log in again.");
  // The expired answer above also deleted the element, so the same call at the same instant now
  // fails as an unknown token.
  EXPECT_FALSE(*store.access().find_element_by_topic("Session", "tok"));
  EXPECT_EQ(error_text(validate_stored_session(store.access(), "tok", expires)),
            "Security error: Invalid session token");
}

TEST_F(SessionCheck, OffsetsAreComparedAsInstants) {
  // 06:13:20 UTC written two ways.
  for (const std::string expires : {"2023-11-15T06:13:20Z", "2023-11-15T08:13:20+02:00"}) {
    // Index 19 is the character just after the seconds, "Z" or "+", so the two rounds use the
    // tokens "tok-Z" and "tok-+" and their elements do not collide.
    const std::string token = "tok-" + expires.substr(19, 1);
    ASSERT_TRUE(store.access().insert_element(session_with(token, "u1", {{"user_id", "u1"}, {"expires_at", expires}})));
    const auto at = *timefmt::parse_rfc3339("2023-11-15T06:13:20+00:00");
    EXPECT_EQ(validate_stored_session(store.access(), token, at - std::chrono::seconds(1)), "u1") << expires;
    EXPECT_EQ(error_text(validate_stored_session(store.access(), token, at)),
              "Security error: Session expired. Please log in again.")
        << expires;
  }
}

TEST_F(SessionCheck, MalformedStoredSessionsAreInvalid) {
  // One hour after creation is well before the 2099 expiry used below, so a refusal here comes
  // from the malformed part and not from the time.
  const auto later = created + std::chrono::hours(1);
  const nlohmann::json good{{"user_id", "u1"}, {"expires_at", "2099-01-01T00:00:00+00:00"}};
  Element no_owner = session_with("a", "u1", good);
  no_owner.element_owner_id.reset();
  Element no_blob = session_with("b", "u1", good);
  no_blob.element_data_blob.reset();
  Element not_json = session_with("c", "u1", good);
  not_json.element_data_blob = Bytes{'{', 'x'};
  Element bad_time = session_with("d", "u1", {{"user_id", "u1"}, {"expires_at", "tomorrow"}});
  Element other_user = session_with("e", "u1", {{"user_id", "u2"}, {"expires_at", "2099-01-01T00:00:00+00:00"}});
  Element no_user = session_with("f", "u1", {{"expires_at", "2099-01-01T00:00:00+00:00"}});
  // The null attributes do not matter, since the blob is replaced by hand below.
  Element bare = session_with("g", "u1", nullptr);
  const std::string bare_json = R"({"user_id":"u1","expires_at":"2099-01-01T00:00:00+00:00"})";
  bare.element_data_blob = Bytes(bare_json.begin(), bare_json.end());  // no envelope: read as it stands
  // The expiry must be text; a number is refused whatever instant it might mean.
  Element time_number = session_with("h", "u1", {{"user_id", "u1"}, {"expires_at", 4102444800}});
  Element user_number = session_with("i", "", {{"user_id", 5}, {"expires_at", "2099-01-01T00:00:00+00:00"}});
  // Here `it` is present but is text, beside outer members that would pass by themselves. They are
  // not used as a fallback, unlike in "g", which has no `it` at all, so this session is refused.
  Element it_text = session_with("j", "u1", nullptr);
  const std::string it_text_json = R"({"it":"u1","user_id":"u1","expires_at":"2099-01-01T00:00:00+00:00"})";
  it_text.element_data_blob = Bytes(it_text_json.begin(), it_text_json.end());
  for (const Element& e : {no_owner, no_blob, not_json, bad_time, other_user, no_user, bare, time_number, user_number,
                           it_text}) {
    ASSERT_TRUE(store.access().insert_element(e));
  }
  // The empty and the blank token are refused without a lookup, while "missing" is looked up and
  // not found.
  for (const char* token : {"a", "b", "c", "d", "e", "f", "h", "j", "", "  ", "missing"}) {
    EXPECT_EQ(error_text(validate_stored_session(store.access(), token, later)), "Security error: Invalid session token")
        << token;
  }
  EXPECT_EQ(validate_stored_session(store.access(), "g", later), "u1");
  // A user id that is no text counts as the empty one, which this session's owner is.
  EXPECT_EQ(validate_stored_session(store.access(), "i", later), "");
}

TEST_F(SessionCheck, TheTokenMustBeTheActiveSessions) {
  // With no active session the error comes from current(), before the token is looked at, so even
  // an empty token gets this answer and not the invalid-token one.
  EXPECT_EQ(error_text(require_session(store.access(), security, "")), "Security error: User not authenticated");
  EXPECT_EQ(error_text(require_session(store.access(), security, "tok")), "Security error: User not authenticated");

  // require_session uses the real clock, so these sessions must start now; the fixture's `created`
  // lies in 2023 and would give expired ones.
  const auto now = timefmt::now();
  ASSERT_TRUE(store.access().insert_element(build_session_element("s1", "tok-a", "u1", now)));
  // "tok-b" is stored and unexpired, so its refusal below is due only to "tok-a" being the active
  // token.
  ASSERT_TRUE(store.access().insert_element(build_session_element("s2", "tok-b", "u1", now)));
  ASSERT_TRUE(store_active_session(security, fake_session("tok-a", "u1")));
  EXPECT_EQ(error_text(require_session(store.access(), security, "")), "Security error: Invalid session token");
  EXPECT_EQ(error_text(require_session(store.access(), security, "tok-b")), "Security error: Invalid session token");
  auto copy = require_session(store.access(), security, "tok-a");
  ASSERT_TRUE(copy) << error_text(copy);
  EXPECT_EQ(copy->user_id, "u1");
  EXPECT_EQ(copy->master_key.size(), 32u);

  // A later login replaces the active session: the earlier token, still stored, no longer passes.
  ASSERT_TRUE(store_active_session(security, fake_session("tok-b", "u1")));
  EXPECT_EQ(error_text(require_session(store.access(), security, "tok-a")), "Security error: Invalid session token");
  EXPECT_TRUE(require_session(store.access(), security, "tok-b"));

  // The stored session of another user than the active one's does not pass either.
  ASSERT_TRUE(store.access().insert_element(build_session_element("s3", "tok-c", "u2", now)));
  // The token matches and the stored session is well formed for "u2", so it is the last
  // comparison, "u2" against the active "u1", that refuses it.
  ASSERT_TRUE(store_active_session(security, fake_session("tok-c", "u1")));
  EXPECT_EQ(error_text(require_session(store.access(), security, "tok-c")), "Security error: Invalid session token");
}

TEST_F(SessionCheck, ClearingTouchesOnlyTheSessionThatWasChecked) {
  ASSERT_TRUE(store_active_session(security, fake_session("tok-a", "u1")));
  // True says only that the lock was taken, not that something was cleared, so the state itself is
  // looked at after each call.
  EXPECT_TRUE(security.clear_if("tok-other"));
  EXPECT_TRUE(current_session(security));
  EXPECT_TRUE(security.clear_if("tok-a"));
  EXPECT_EQ(error_text(current_session(security)), "Security error: User not authenticated");
}

TEST_F(SessionCheck, ARealLoginPassesTheCheck) {
  ProductUserSettingsState settings;
  testing::create_fast_account(store.access(), "Ann", "ann@x", "abcd");
  auto session = login_human_user(store.access(), "ann@x", "abcd", settings);
  ASSERT_TRUE(session);
  // The login is not given the security state, so its session must be made active here; without
  // this step the check would answer "User not authenticated".
  ASSERT_TRUE(store_active_session(security, *session));
  auto copy = require_session(store.storage(), security, session->session_token);
  ASSERT_TRUE(copy) << error_text(copy);
  EXPECT_EQ(copy->master_key, session->master_key);
}

}  // namespace
}  // namespace fellgrove
