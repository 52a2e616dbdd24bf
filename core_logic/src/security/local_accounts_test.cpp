/*
 * Covers account creation from the request checks to the stored elements, together with the
 * profile and key material helpers it relies on. Most tests create accounts in a temporary store
 * at low Argon2 costs and then read the elements back; some also log in, which proves that the
 * wrapped master key can be recovered from the password. A FaultyStore fails chosen operations to
 * show which errors stop creation, which are merely reported, and what is left in the store
 * afterwards.
 */
#include "security/local_accounts.hpp"

#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/app_config.hpp"
#include "security/local_login.hpp"
#include "support/encoding.hpp"
#include "security/tests/account_fixture.hpp"
#include "security/tests/store_fixture.hpp"
#include "security/user_key_material.hpp"
#include "security/user_profile.hpp"
#include "services/settings_service/setting_definitions_catalogue.hpp"

namespace fellgrove {
namespace {

using testing::create_fast_account;
using testing::error_text;
using testing::FaultyStore;
using testing::kFastCosts;
using testing::TempStore;
using ::testing::HasSubstr;

// Supplies what most tests do not vary: a phone number, the human kind without sponsor or persona,
// and the cheap costs that keep each derivation short.
Result<std::string> create(ElementStoreAccess& store, std::string name, std::string email, std::string_view password,
                           std::optional<std::string> reminder = std::nullopt,
                           std::span<const UserSettingDefinition> defs = {}) {
  LocalAccountRequest request{std::move(name), std::move(email), "+1 555", password, std::move(reminder),
                              "human",         std::nullopt,     std::nullopt};
  return create_local_account(store, request, defs, kFastCosts);
}

TEST(LocalAccounts, CreationChecksRunInOrderWithTheirTexts) {
  TempStore store;
  // Takes the e-mail that the last two cases run into.
  ASSERT_TRUE(create(store.access(), "Ann", "taken@example.org", "pass"));
  struct Case {
    std::string name, email, password, expected;
  };
  // Cases with two faults at once fix the order of the checks: the second has a short password and
  // an empty name and reports the password, the fourth has an empty name and a taken e-mail and
  // reports the name.
  const Case cases[] = {
      {"Bob", "b@example.org", "abc", "Validation error: Password must be at least 4 characters long."},
      {"", "b@example.org", "abc", "Validation error: Password must be at least 4 characters long."},
      {"  \t ", "b@example.org", "abcd", "Validation error: Name cannot be empty"},
      {"", "taken@example.org", "abcd", "Validation error: Name cannot be empty"},
      {"Bob", "  TAKEN@Example.org ", "abcd", "Validation error: A user with that email already exists"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_text(create(store.access(), c.name, c.email, c.password)), c.expected) << c.name << c.email;
  }
  // The one user is Ann, so no refused request left an element behind.
  EXPECT_EQ(store.access().list_elements_by_type("User")->size(), 1u);
}

TEST(LocalAccounts, PasswordLengthIsCountedInCharacters) {
  TempStore store;
  EXPECT_TRUE(create(store.access(), "A", "a@x", "\u00e9\u00e9\u00e9\u00e9"));  // eight bytes, four characters
  // Spaces count as characters, since neither the length check nor the derivation trims the
  // password.
  EXPECT_TRUE(create(store.access(), "B", "b@x", "    "));
  // Three characters in six bytes: a byte count would have let this one through.
  EXPECT_EQ(error_text(create(store.access(), "C", "c@x", "\u00e9\u00e9\u00e9")),
            "Validation error: Password must be at least 4 characters long.");
}

TEST(LocalAccounts, EmptyEmailIsAcceptedOnceAndAnotherActorKindBlocksTheEmail) {
  TempStore store;
  // The empty e-mail is stored and searched like other values. "  " trims down to it, so the
  // second request is a duplicate.
  EXPECT_TRUE(create(store.access(), "A", "", "abcd"));
  EXPECT_EQ(error_text(create(store.access(), "B", "  ", "abcd")),
            "Validation error: A user with that email already exists");

  // This account differs from a person in kind and sponsor, yet "BOT@x" becomes "bot@x" and finds
  // it, because the search goes by e-mail alone.
  LocalAccountRequest agent{"Agent", "bot@x", "", "abcd", std::nullopt, "ai", std::string("sponsor"), std::nullopt};
  ASSERT_TRUE(create_local_account(store.access(), agent, {}, kFastCosts));
  EXPECT_EQ(error_text(create(store.access(), "Person", "BOT@x", "abcd")),
            "Validation error: A user with that email already exists");
}

TEST(LocalAccounts, TheUserElementHoldsTheExactProfileKeyMaterialAndSealedAttributes) {
  TempStore store;
  const std::string password = "correct horse";
  // Name and e-mail both carry outer spaces; the checks below expect them to survive in the name
  // and to be gone from the e-mail.
  auto id = create(store.access(), "  Ann Lee ", "  Ann@Example.ORG ", password, std::string("1"));
  ASSERT_TRUE(id) << error_text(id);
  // The form of a version 4 UUID: the third group starts with 4 and the fourth with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(*id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));

  auto user = store.access().get_element(*id, "User");
  ASSERT_TRUE(user && *user);
  EXPECT_EQ((*user)->element_topic, "");
  EXPECT_FALSE((*user)->element_address);
  // The user has no owner of its own; its settings are the elements that name it as theirs.
  EXPECT_FALSE((*user)->element_owner_id);
  // The reminder is expected in scrambled form, built here with the same helper. The helper's own
  // output is checked in ProfileJsonAndPinReminder.
  EXPECT_EQ((*user)->element_meta_data,
            R"({"actor_kind":"human","email":"ann@example.org","pin_reminder":")" +
                scramble_pin_reminder("1", kPinReminderKey) + R"("})");

  const std::string material = *(*user)->element_key;
  // The lengths follow from the sizes: 96 hex digits are 48 bytes, the 32-byte master key plus 16
  // added by sealing, and 24 digits are a 12-byte nonce. The salt is Base64 without padding, where
  // 22 characters carry 132 bits, enough for 16 bytes.
  EXPECT_TRUE(std::regex_match(material, std::regex(R"(\{"algorithm":"argon2id","encrypted_master_key":"[0-9a-f]{96}",)"
                                                    R"("nonce":"[0-9a-f]{24}","params":\{"m_cost":64,"p_cost":1,)"
                                                    R"("t_cost":1\},"salt":"[A-Za-z0-9+/]{22}"\})")))
      << material;

  ProductUserSettingsState settings;
  // Logging in recovers the master key from the password and the stored material, which both tests
  // the wrapping and supplies the key for opening the attributes.
  auto session = login_human_user(store.access(), "ann@example.org", password, settings);
  ASSERT_TRUE(session) << error_text(session);
  const auto envelope = testing::opened_json(*(*user)->element_data_blob, session->master_key.span());
  // With no persona or sponsor in the request, the keys `personaId` and `sponsorLocalUserId` are
  // absent, not null.
  EXPECT_EQ(json::canonical_json(envelope),
            R"({"InputSource":"LocalDB","InputSourceLocked":true,"it":{"actorKind":"human",)"
            R"("email":"ann@example.org","name":"  Ann Lee ","phone":"+1 555"}})");
}

TEST(LocalAccounts, ProfileJsonAndPinReminder) {
  EXPECT_EQ(build_user_profile("a@x", std::nullopt, "human", std::nullopt, std::nullopt),
            R"({"actor_kind":"human","email":"a@x"})");
  EXPECT_EQ(build_user_profile("a@x", std::string(""), "human", std::nullopt, std::nullopt),
            R"({"actor_kind":"human","email":"a@x"})");
  // Empty texts are treated in two ways: an empty reminder is left out above, as if unset, while
  // an empty sponsor id is written as "".
  EXPECT_EQ(build_user_profile("a@x", std::nullopt, "ai", std::string(""), std::string("p1")),
            R"({"actor_kind":"ai","email":"a@x","persona_id":"p1","sponsor_local_user_id":""})");

  // Pins the length that the wrap-around case depends on: 30 bytes is the shortest reminder that
  // reaches past the end of the key.
  static_assert(kPinReminderKey.size() == 29);
  // Scrambling keeps the length, and Base64 turns each three bytes into four characters: one byte
  // gives two characters and "==", three bytes give four with no padding.
  const std::string one = scramble_pin_reminder("7", kPinReminderKey);
  EXPECT_EQ(one.size(), 4u);
  EXPECT_TRUE(one.ends_with("=="));
  EXPECT_EQ(scramble_pin_reminder("abc", kPinReminderKey).find('='), std::string::npos);
  EXPECT_EQ(scramble_pin_reminder("abc", kPinReminderKey).size(), 4u);
  // Byte i is XOR-ed with key byte i mod 29: byte 29 uses the key's first byte again.
  const std::string long_reminder(30, 'a');
  const std::string key(kPinReminderKey);
  std::string expected(30, '\0');
  for (std::size_t i = 0; i < 30; ++i) expected[i] = static_cast<char>('a' ^ key[i % 29]);
  EXPECT_EQ(scramble_pin_reminder(long_reminder, kPinReminderKey), encoding::base64_encode(expected));
}

TEST(LocalAccounts, ProfileMatching) {
  // A profile matches when kind, sponsor and persona all agree, and an id that is missing on one
  // side only is a mismatch.
  struct Case {
    std::optional<std::string> profile;
    std::string kind;
    std::optional<std::string> sponsor, persona;
    bool expected;
  };
  // In a JSON profile the kind is compared without regard to case, but the sponsor id exactly: "s"
  // does not match "S". An object without a kind, or JSON that is no object, counts as human. Text
  // that is not JSON counts as human too, but there the wanted kind must be spelled "human"
  // exactly, so "Human" fails.
  const Case cases[] = {
      {R"({"actor_kind":"Human"})", "human", {}, {}, true},
      {R"({"email":"a"})", "human", {}, {}, true},
      {R"([1,2])", "human", {}, {}, true},
      {R"({"actor_kind":"ai"})", "human", {}, {}, false},
      {R"({"actor_kind":"ai","sponsor_local_user_id":"s"})", "AI", std::string("s"), {}, true},
      {R"({"actor_kind":"ai","sponsor_local_user_id":"s"})", "ai", std::string("S"), {}, false},
      {R"({"actor_kind":"ai","persona_id":"p"})", "ai", {}, std::string("p"), true},
      {R"({"actor_kind":"ai"})", "ai", {}, std::string("p"), false},
      {"not json", "human", {}, {}, true},
      {"not json", "Human", {}, {}, false},
      {std::nullopt, "human", {}, {}, true},
      {std::nullopt, "human", std::string("s"), {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(user_profile_matches(c.profile, c.kind, c.sponsor, c.persona), c.expected)
        << c.profile.value_or("(none)") << " " << c.kind;
  }
}

TEST(LocalAccounts, ProfileEmail) {
  Element user;
  EXPECT_EQ(user_profile_email(user), std::nullopt);
  // Metadata that is not JSON is taken as the e-mail itself, whereas an object without an `email`
  // field gives none.
  user.element_meta_data = "bare@example.org";
  EXPECT_EQ(user_profile_email(user), "bare@example.org");
  user.element_meta_data = R"({"actor_kind":"human"})";
  EXPECT_EQ(user_profile_email(user), std::nullopt);
  user.element_meta_data = R"({"email":"a@x"})";
  EXPECT_EQ(user_profile_email(user), "a@x");
}

TEST(LocalAccounts, HasHumanUser) {
  TempStore store;
  EXPECT_EQ(has_human_user(store.access()), false);
  // Built by hand because `create_local_account` writes a kind into the profile; this user has
  // none and still counts as human.
  Element bare;
  bare.element_id = "u1";
  bare.element_type = "User";
  bare.element_meta_data = R"({"email":"x"})";
  ASSERT_TRUE(store.access().insert_element(bare));
  EXPECT_EQ(has_human_user(store.access()), true);

  FaultyStore faulty(store.access(), [](std::string_view op, const Element*) -> std::optional<CoreError> {
    if (op == "list_by_type") return CoreError::storage("disk I/O error");
    return std::nullopt;
  });
  // The whole error is compared, which shows that it is passed on without a wrapping text.
  EXPECT_EQ(has_human_user(faulty).error(), CoreError::storage("disk I/O error"));
}

TEST(LocalAccounts, StoreFailuresAreWrappedWithTheirTexts) {
  TempStore store;
  // The duplicate search comes before anything is written, so its failure ends creation with an
  // empty store.
  FaultyStore search_fails(store.access(), [](std::string_view op, const Element*) -> std::optional<CoreError> {
    if (op == "find_by_meta") return CoreError::storage("database is locked");
    return std::nullopt;
  });
  EXPECT_EQ(error_text(create(search_fails, "A", "a@x", "abcd")),
            "Storage error: Failed to check for existing user: Storage error: database is locked");

  // Also looks at the element type, so that this failure belongs to the User insert and not to a
  // setting or a tree element.
  FaultyStore user_insert_fails(store.access(), [](std::string_view op, const Element* e) -> std::optional<CoreError> {
    if (op == "insert" && e->element_type == "User") return CoreError::storage("disk full");
    return std::nullopt;
  });
  EXPECT_EQ(error_text(create(user_insert_fails, "A", "a@x", "abcd")), "Storage error: Storage failed: Storage error: disk full");
  EXPECT_TRUE(store.access().list_elements_by_type("User")->empty());

  // Lets the user and its settings through and fails at the root of the tree, which is written
  // last.
  FaultyStore tree_fails(store.access(), [](std::string_view op, const Element* e) -> std::optional<CoreError> {
    if (op == "insert" && e->element_type == "IAMStructure") return CoreError::storage("disk full");
    return std::nullopt;
  });
  EXPECT_EQ(error_text(create(tree_fails, "A", "a@x", "abcd")),
            "Storage error: Failed to seed user settings IAM structure: Storage error: disk full");
  // Nothing is rolled back: the account stays and the e-mail is taken.
  EXPECT_EQ(store.access().list_elements_by_type("User")->size(), 1u);
  // The retry uses the working store and is refused because the first attempt's user already holds
  // the e-mail.
  EXPECT_EQ(error_text(create(store.access(), "A", "a@x", "abcd")), "Validation error: A user with that email already exists");
}

TEST(LocalAccounts, ADerivationThatFailsNamesTheLibrarysReason) {
  TempStore store;
  LocalAccountRequest request{"A", "a@x", "", "abcd", std::nullopt, "human", std::nullopt, std::nullopt};
  // A memory cost of 1 KiB is below Argon2's minimum of 8 KiB per lane, so the library refuses
  // before it derives anything. The User insert comes later, hence the empty store.
  EXPECT_EQ(error_text(create_local_account(store.access(), request, {}, Argon2Costs{1, 1, 1})),
            "Internal error: Argon2 error: Memory cost is too small");
  EXPECT_TRUE(store.access().list_elements_by_type("User")->empty());
}

TEST(LocalAccounts, ASettingThatCannotBeStoredIsReportedAndSkipped) {
  TempStore store;
  FaultyStore theme_fails(store.access(), [](std::string_view op, const Element* e) -> std::optional<CoreError> {
    // The setting is picked out by its metadata, because the name is in plain text there while the
    // content is sealed.
    if (op == "insert" && e->element_type == "UserSetting" && e->element_meta_data == R"({"setting_name":"Theme"})") {
      return CoreError::storage("constraint failed");
    }
    return std::nullopt;
  });
  ::testing::internal::CaptureStdout();
  LocalAccountRequest request{"A", "a@x", "", "abcd", std::nullopt, "human", std::nullopt, std::nullopt};
  auto id = create_local_account(theme_fails, request, {}, kFastCosts);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The account is created in spite of the lost setting; the printed line is the only sign of it.
  ASSERT_TRUE(id) << error_text(id);
  EXPECT_EQ(out, "CoreLogic: Failed to create default setting Theme: Storage error: constraint failed\n");
  // Without product definitions the catalogue gives 22 settings, so losing one leaves 21.
  EXPECT_EQ(store.access().list_elements_by_owner_and_type(*id, "UserSetting")->size(), 21u);
}

TEST(LocalAccounts, DefaultSettingsFollowTheMergedCatalogue) {
  TempStore store;
  // Theme shares its name with a built-in definition and replaces it, while LastACIMLocation is
  // new and is added. That makes 22 + 1 = 23 settings, not 24.
  UserSettingDefinition theme{std::nullopt, "Theme", "Colour scheme", "", "Looks", "Dark", "Select",
                              std::vector<std::string>{"Dark"}};
  UserSettingDefinition extra{std::nullopt, "LastACIMLocation", "Last location", "", "ACIM Reader", "", "Readonly",
                              std::nullopt};
  const std::vector<UserSettingDefinition> defs{theme, extra};
  const std::string id = create_fast_account(store.access(), "A", "a@x", "abcd", defs);
  auto settings = store.access().list_elements_by_owner_and_type(id, "UserSetting");
  ASSERT_TRUE(settings);
  ASSERT_EQ(settings->size(), 23u);
  std::vector<std::string> names;
  for (const auto& s : *settings) {
    EXPECT_EQ(s.element_topic, "User");
    names.push_back(*s.element_meta_data);
  }
  EXPECT_EQ(names.front(), R"({"setting_name":"Theme"})");
  EXPECT_EQ(names.back(), R"({"setting_name":"LastACIMLocation"})");
  // A count of one shows that the built-in Theme was not stored next to the product's.
  EXPECT_EQ(std::count(names.begin(), names.end(), R"({"setting_name":"Theme"})"), 1);

  // The product's Theme (group "Looks") is the one stored: its group element exists.
  auto looks = store.access().find_owned_setting_element(id, "UserSettingsGroup", "Looks");
  ASSERT_TRUE(looks);
  EXPECT_TRUE(looks->has_value());
  // The id of the tree's root is a fixed prefix followed by the user id, so it can be fetched
  // directly and differs for each user.
  auto structure = store.access().get_element("IAM-USER-SETTINGS-" + id, "IAMStructure");
  ASSERT_TRUE(structure && *structure);
  EXPECT_EQ((*structure)->element_owner_id, id);
}

TEST(LocalAccounts, CreateHumanUserAnswersAFixedTextAtTheRealCosts) {
  TempStore store;
  // Runs at the default costs, 65536 KiB (64 MiB) of memory in 4 lanes and 3 passes, because
  // `create_human_user` offers no way to lower them. This makes it far slower than the tests at
  // kFastCosts.
  auto answer = create_human_user(store.access(), "Ann", "ann@x", "", "secret-pass", std::nullopt, {});
  ASSERT_TRUE(answer) << error_text(answer);
  EXPECT_EQ(*answer, "User created successfully");
  auto users = store.access().list_elements_by_type("User");
  ASSERT_EQ(users->size(), 1u);
  EXPECT_EQ(users->front().element_meta_data, R"({"actor_kind":"human","email":"ann@x"})");
  auto material = parse_user_key_material(*users->front().element_key);
  ASSERT_TRUE(material);
  EXPECT_EQ(material->costs, kDefaultArgon2Costs);
  // The costs must be in the stored text itself, since the same ones are needed to derive the key
  // again at login.
  EXPECT_THAT(*users->front().element_key, HasSubstr(R"("params":{"m_cost":65536,"p_cost":4,"t_cost":3})"));

  ProductUserSettingsState settings;
  // The e-mail is given in another case than at creation and still finds the account.
  auto session = login_human_user(store.access(), "ANN@x", "secret-pass", settings);
  ASSERT_TRUE(session) << error_text(session);
  EXPECT_EQ(session->user_id, users->front().element_id);
  EXPECT_EQ(session->master_key.size(), 32u);
}

}  // namespace
}  // namespace fellgrove
