/*
 * Exercises sign-in, the creation of missing settings, the e-mail listing and logout against a
 * temporary store in which the fixture creates one account, Ann, for each test. Failures are
 * provoked in two ways: by rewriting stored elements directly, or by wrapping the store in a
 * `FaultyStore` whose callback picks the operations that fail. Refusals are compared by their full
 * text where possible, because giving the same text for different causes is part of what is
 * tested.
 */
#include "security/local_login.hpp"

#include <gtest/gtest.h>

#include <time.h>

#include <array>
#include <chrono>

#include "storage/master_key_cipher.hpp"
#include "security/password_key.hpp"
#include "security/session_check.hpp"
#include "security/session_record.hpp"
#include "security/tests/account_fixture.hpp"
#include "security/tests/store_fixture.hpp"
#include "services/settings_service/user_setting_elements.hpp"

namespace fellgrove {
namespace {

using testing::create_fast_account;
using testing::error_text;
using testing::FaultyStore;
using testing::TempStore;

// The first dereference unwraps the result, the second the optional element, so `id` must name a
// User that exists.
Element stored_user(ElementStoreAccess& store, const std::string& id) { return **store.get_element(id, "User"); }

// Parses the user's key material, lets `change` edit the JSON and writes it back. The assertion
// leaves only this helper; the calling test carries on after a failure.
void rewrite_key_material(ElementStoreAccess& store, const std::string& id,
                          const std::function<void(nlohmann::json&)>& change) {
  Element user = stored_user(store, id);
  auto material = *json::parse_json(*user.element_key);
  change(material);
  user.element_key = json::canonical_json(material);
  ASSERT_TRUE(store.update_element(user));
}

// The order of the members matters: `ann` is created through `store`, so `store` has to be
// declared first.
class LocalLogin : public ::testing::Test {
 protected:
  TempStore store;
  ProductUserSettingsState settings;
  std::string ann = create_fast_account(store.access(), "Ann", "ann@example.org", "pass word");
};

TEST_F(LocalLogin, UnknownEmailsWrongPasswordsAndOtherKindsGiveOneText) {
  // Spaces, a tab and capitals around the e-mail do not matter, as it is normalised before the
  // lookup.
  EXPECT_TRUE(login_human_user(store.access(), "  ANN@Example.org\t", "pass word", settings));
  // Passwords are taken exactly as typed: a doubled inner space or a leading one makes a different
  // password.
  for (const auto& [email, password] : std::vector<std::pair<std::string, std::string>>{
           {"nobody@example.org", "pass word"}, {"ann@example.org", "pass  word"}, {"ann@example.org", " pass word"}}) {
    EXPECT_EQ(error_text(login_human_user(store.access(), email, password, settings)),
              "Security error: Invalid email or password")
        << email << "/" << password;
  }
  // The agent's password below is correct, so the refusal comes from its kind alone.
  LocalAccountRequest agent{"Bot", "bot@x", "", "abcd", std::nullopt, "ai", std::nullopt, std::nullopt};
  ASSERT_TRUE(create_local_account(store.access(), agent, {}, testing::kFastCosts));
  EXPECT_EQ(error_text(login_human_user(store.access(), "bot@x", "abcd", settings)),
            "Security error: Invalid email or password");
  // Succeeds with the same password once the kind is asked for, and shows that "AI" matches an
  // account created as "ai".
  EXPECT_TRUE(authenticate_local_user(store.access(), "bot@x", "abcd", settings, "AI", std::nullopt, std::nullopt));
}

// Process CPU time: what the login computes, whatever else the machine is doing.
std::chrono::nanoseconds process_cpu_time() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

TEST_F(LocalLogin, AnUnknownEmailCostsOneDerivationAtTheDefaultCosts) {
  // Without it a caller could tell which e-mails have an account by how fast the refusal comes.
  const std::array<std::uint8_t, kSaltSize> salt{};
  // One derivation is timed on its own first, as the yardstick for this machine.
  const auto derivation_started = process_cpu_time();
  ASSERT_TRUE(derive_password_key("pass word", salt, kDefaultArgon2Costs));
  const auto derivation = process_cpu_time() - derivation_started;

  const auto refusal_started = process_cpu_time();
  EXPECT_EQ(error_text(login_human_user(store.access(), "nobody@example.org", "pass word", settings)),
            "Security error: Invalid email or password");
  const auto refusal = process_cpu_time() - refusal_started;
  // Half leaves room for noise: if one derivation takes 40 ms, the refusal must take more than 20
  // ms.
  EXPECT_GT(refusal, derivation / 2) << "a refusal without a derivation costs far less";
}

TEST_F(LocalLogin, StoredCostsOutsideTheBoundsAreRefused) {
  struct Case {
    std::int64_t m, t, p;
  };
  // The algorithm's own minimums, then the bounds on memory (1 GiB), passes (16) and lanes (16).
  const Case refused[] = {{7, 1, 1}, {16, 1, 4}, {64, 0, 1}, {64, 1, 0}, {64, 1, 16777216},
                          {1048577, 1, 1}, {64, 17, 1}, {256, 1, 17}};
  for (const Case& c : refused) {
    rewrite_key_material(store.access(), ann, [&](nlohmann::json& k) {
      // Replaces the whole `params` object, so nothing of the previous case is left over.
      k["params"] = {{"m_cost", c.m}, {"t_cost", c.t}, {"p_cost", c.p}};
    });
    EXPECT_EQ(error_text(login_human_user(store.access(), "ann@example.org", "pass word", settings)),
              "Security error: Invalid email or password")
        << c.m << "/" << c.t << "/" << c.p;
  }
  // Of an integer only the low 32 bits count: 2^32 + 64 reads as 64.
  rewrite_key_material(store.access(), ann, [&](nlohmann::json& k) {
    k["params"] = {{"m_cost", (std::int64_t{1} << 32) + 64}, {"t_cost", 1}, {"p_cost", 1}};
  });
  // The key comes out right only with the costs the account was created with, so this also relies
  // on the fixture using 64/1/1.
  EXPECT_TRUE(login_human_user(store.access(), "ann@example.org", "pass word", settings));
}

TEST_F(LocalLogin, MalformedKeyMaterialIsRefused) {
  // Covers a field that is missing, text that does not decode, a wrong length and a wrong JSON
  // type. Dropping two hexadecimal digits from the nonce removes one byte: it still decodes but
  // fails the size check.
  const std::vector<std::function<void(nlohmann::json&)>> damage{
      [](nlohmann::json& k) { k.erase("salt"); },
      [](nlohmann::json& k) { k["salt"] = "abc"; },
      [](nlohmann::json& k) { k["salt"] = std::string(65, 'A'); },
      [](nlohmann::json& k) { k["salt"] = "####"; },
      [](nlohmann::json& k) { k["nonce"] = "zz"; },
      [](nlohmann::json& k) { k["nonce"] = k["nonce"].get<std::string>().substr(2); },
      [](nlohmann::json& k) { k["encrypted_master_key"] = 5; },
  };
  for (std::size_t i = 0; i < damage.size(); ++i) {
    // The intact element is kept and put back after each round, so that each kind of damage is met
    // alone.
    const Element before = stored_user(store.access(), ann);
    rewrite_key_material(store.access(), ann, damage[i]);
    EXPECT_EQ(error_text(login_human_user(store.access(), "ann@example.org", "pass word", settings)),
              "Security error: Invalid email or password")
        << i;
    ASSERT_TRUE(store.access().update_element(before));
  }
  // Upper-case hexadecimal is read as well.
  rewrite_key_material(store.access(), ann, [](nlohmann::json& k) {
    std::string nonce = k["nonce"];
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& ch : nonce) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    k["nonce"] = nonce;
  });
  EXPECT_TRUE(login_human_user(store.access(), "ann@example.org", "pass word", settings));
}

TEST_F(LocalLogin, AnUnreadableUserBlobIsAnInternalError) {
  // A first login supplies the master key, which the test needs to seal its own content.
  auto session = login_human_user(store.access(), "ann@example.org", "pass word", settings);
  ASSERT_TRUE(session);
  Element user = stored_user(store.access(), ann);
  const std::string junk = "not json";
  // The junk is sealed properly, so it decrypts and authenticates and fails only when parsed as
  // JSON.
  user.element_data_blob = *encrypt_with_master_key(
      session->master_key.span(), std::span(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size()));
  ASSERT_TRUE(store.access().update_element(user));
  // Only the beginning is compared, as the rest is the parser's own message.
  EXPECT_TRUE(error_text(login_human_user(store.access(), "ann@example.org", "pass word", settings))
                  .starts_with("Internal error: Invalid profile JSON: "));

  // Too short to be unsealed, so this ends in the credentials text and not in the internal error
  // above.
  user.element_data_blob = Bytes(11, 0);
  ASSERT_TRUE(store.access().update_element(user));
  EXPECT_EQ(error_text(login_human_user(store.access(), "ann@example.org", "pass word", settings)),
            "Security error: Invalid email or password");
}

TEST_F(LocalLogin, ALoginWritesAnEightHourSession) {
  const auto before = timefmt::now();
  auto session = login_human_user(store.access(), "ann@example.org", "pass word", settings);
  ASSERT_TRUE(session) << error_text(session);
  EXPECT_EQ(session->user_id, ann);
  // A UUID in text form has 32 hexadecimal digits and 4 hyphens.
  EXPECT_EQ(session->session_token.size(), 36u);

  auto stored = store.access().find_element_by_topic("Session", session->session_token);
  // Checks both that the lookup worked and that it found an element.
  ASSERT_TRUE(stored && *stored);
  const Element& s = **stored;
  EXPECT_NE(s.element_id, session->session_token);
  EXPECT_EQ(s.element_owner_id, ann);
  // The session blob is parsed as it is stored, without the master key.
  const auto envelope = *json::parse_json(testing::text_of(*s.element_data_blob));
  EXPECT_EQ(envelope["InputSource"], "LocalDB");
  const auto& it = envelope["it"];
  EXPECT_EQ(it["user_id"], ann);
  const std::string created = it["created_at"], expires = it["expires_at"];
  EXPECT_TRUE(created.ends_with("+00:00")) << created;
  // The difference is exact because both times are compared with each other and not with the
  // clock: created at 10:00 means expiring at 18:00.
  EXPECT_EQ(*timefmt::parse_rfc3339(expires) - *timefmt::parse_rfc3339(created), std::chrono::hours(8));
  // A second of slack covers a timestamp written with less precision than the clock has.
  EXPECT_GE(*timefmt::parse_rfc3339(created), before - std::chrono::seconds(1));
  // Position 1 is right after the opening brace, so `created_at` must be the first key.
  EXPECT_EQ(json::canonical_json(it).find("\"created_at\""), 1u);
}

TEST_F(LocalLogin, FailingToStoreTheSessionFailsTheLogin) {
  FaultyStore faulty(store.access(), [](std::string_view op, const Element* e) -> std::optional<CoreError> {
    // The operation is tested first, so the element pointer is read for inserts only. The password
    // check and the settings step run as usual.
    if (op == "insert" && e->element_type == "Session") return CoreError::storage("disk full");
    return std::nullopt;
  });
  EXPECT_EQ(error_text(login_human_user(faulty, "ann@example.org", "pass word", settings)),
            "Storage error: Failed to save session: Storage error: disk full");
}

TEST_F(LocalLogin, ALoginCreatesExactlyTheMissingSettings) {
  // Both lambdas read the store anew at each call, so they show its state at that moment.
  const auto listed = [&] { return *store.access().list_elements_by_owner_and_type(ann, "UserSetting"); };
  const auto structure = [&] { return **store.access().get_element("IAM-USER-SETTINGS-" + ann, "IAMStructure"); };
  ASSERT_EQ(listed().size(), 22u);

  // Nothing missing: nothing created, the tree is left alone.
  const Element tree = structure();
  ASSERT_TRUE(login_human_user(store.access(), "ann@example.org", "pass word", settings));
  EXPECT_EQ(listed().size(), 22u);
  // An unchanged revision shows that the tree was not even rewritten with equal content.
  EXPECT_EQ(structure().element_revision, tree.element_revision);

  // The loop runs over a list fetched beforehand, so deleting from the store does not disturb it.
  for (const auto& s : listed()) {
    const auto name = setting_name_of(*s.element_meta_data);
    if (name == "Theme" || name == "UIScale" || name == "AIModel") {
      ASSERT_TRUE(store.access().delete_element(s.element_id, "UserSetting"));
    }
  }
  // Three of the 22 were deleted.
  ASSERT_EQ(listed().size(), 19u);
  ASSERT_TRUE(login_human_user(store.access(), "ann@example.org", "pass word", settings));
  const auto after = listed();
  EXPECT_EQ(after.size(), 22u);
  // The names form a set, so 22 of them for 22 elements rules out duplicates.
  EXPECT_EQ(stored_setting_names(after).size(), 22u);
  EXPECT_NE(structure().element_revision, tree.element_revision);
}

TEST_F(LocalLogin, AFailedSettingsListingCreatesNoSettings) {
  const auto before = *store.access().list_elements_by_owner_and_type(ann, "UserSetting");
  for (const auto& s : before) {
    if (setting_name_of(*s.element_meta_data) == "Theme") {
      ASSERT_TRUE(store.access().delete_element(s.element_id, "UserSetting"));
    }
  }
  // Only the listing fails; inserts still work, so defaults would be created if the failure were
  // taken for an empty list.
  FaultyStore faulty(store.access(), [](std::string_view op, const Element*) -> std::optional<CoreError> {
    if (op == "list_by_owner") return CoreError::storage("database is locked");
    return std::nullopt;
  });
  EXPECT_TRUE(login_human_user(faulty, "ann@example.org", "pass word", settings));
  // Read through the real store, as the faulty one would refuse the listing. One of 22 was deleted
  // and must still be missing.
  EXPECT_EQ(store.access().list_elements_by_owner_and_type(ann, "UserSetting")->size(), 21u);
}

TEST_F(LocalLogin, HumanEmailsAndLogout) {
  create_fast_account(store.access(), "Bea", "  BEA@x ", "abcd");
  LocalAccountRequest agent{"Bot", "bot@x", "", "abcd", std::nullopt, "ai", std::nullopt, std::nullopt};
  ASSERT_TRUE(create_local_account(store.access(), agent, {}, testing::kFastCosts));
  // Bea's address comes back trimmed and in lower case, and the agent is left out.
  EXPECT_EQ(list_human_user_emails(store.access()), (std::vector<std::string>{"ann@example.org", "bea@x"}));

  auto session = login_human_user(store.access(), "ann@example.org", "pass word", settings);
  ASSERT_TRUE(session);
  EXPECT_TRUE(logout_session(store.access(), session->session_token));
  // The lookup itself succeeds; it is the optional inside that must be empty.
  EXPECT_FALSE(*store.access().find_element_by_topic("Session", session->session_token));
  EXPECT_EQ(error_text(logout_session(store.access(), session->session_token)), "Security error: Session not found");
}

}  // namespace
}  // namespace fellgrove
