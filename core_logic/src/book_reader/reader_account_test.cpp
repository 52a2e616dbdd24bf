// The built-in reader account: the PIN rule, signing in with a PIN, and the bootstrap that
// finds or creates the account, with the one-time seed and its mark on a fresh store.

#include "book_reader/reader_account.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "book_reader/tests/local_seed_fixture.hpp"
#include "security/local_accounts.hpp"
#include "security/local_login.hpp"
#include "security/tests/account_fixture.hpp"
#include "security/tests/store_fixture.hpp"
#include "security/user_profile.hpp"

namespace fellgrove {
namespace {

using testing::FaultyStore;
using testing::TempStore;

using testing::RecordingSeed;

constexpr std::string_view kMark = kLocalProductSeedKey;

// The configuration's defaults: the e-mail and the password length expected below are theirs, so
// changing a default means changing these tests.
AppConfig config() { return AppConfig{}; }

TEST(ReaderPinPassword, FourAsciiDigitsAfterTrimmingMakeTheTemplatesPassword) {
  const std::string_view tmpl = "prefix-{}-suffix";
  auto bare = reader_pin_password("2468", tmpl);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->view(), "prefix-2468-suffix");
  // The em space shows that trimming goes beyond ASCII white space. Its literal is closed before
  // "2468" because a hex escape takes every hex digit that follows, and would swallow the PIN.
  for (const char* pin : {" 2468", "2468\t", "\xE2\x80\x83" "2468\n"}) {  // em space, tab, newline
    auto padded = reader_pin_password(pin, tmpl);
    ASSERT_TRUE(padded) << pin;
    EXPECT_EQ(padded->view(), bare->view());
  }
  // Each entry breaks the rule in its own way. Four blanks have the right length but trim to
  // nothing, and "2 68" keeps its inner blank, since only the ends are trimmed. The last two are
  // four digits each in Unicode but 8 and 12 bytes long, and are not ASCII.
  const char* refused[] = {"246", "24680", "", "    ", "abcd", "24a8", "2 68",
                           "\xD9\xA2\xD9\xA4\xD9\xA6\xD9\xA8",    // Arabic-Indic digits
                           "\xEF\xBC\x92\xEF\xBC\x94\xEF\xBC\x96\xEF\xBC\x98"};  // full-width digits
  for (const char* pin : refused) {
    auto r = reader_pin_password(pin, tmpl);
    ASSERT_FALSE(r) << pin;
    EXPECT_EQ(fmt_core_error(r.error()), "Validation error: Veyrith PIN must contain four digits");
  }
}

TEST(ReaderPinPassword, TheConfiguredTemplateNeverYieldsTheBarePin) {
  auto password = reader_pin_password(config().reader_account_pin, config().reader_password_template);
  ASSERT_TRUE(password);
  EXPECT_NE(password->view(), config().reader_account_pin);
  EXPECT_NE(password->view().find(config().reader_account_pin), std::string_view::npos);
  // Filling the hole adds two characters, so 30 means a default template of 28.
  EXPECT_EQ(password->view().size(), 30u);
}

class ReaderAccount : public ::testing::Test {
 protected:
  // Every bootstrap through the fixture uses the low derivation costs, which keeps the many
  // account creations and logins quick.
  Result<LocalSession> bootstrap(ElementStoreAccess& store) {
    return bootstrap_reader_account(store, seed.hooks(), settings, config(), testing::kFastCosts);
  }
  std::optional<std::string> mark() { return *t.access().get_engine_metadata(kMark); }
  std::size_t users() { return t.access().list_elements_by_type("User")->size(); }

  TempStore t;
  ProductUserSettingsState settings;
  // Declared after `t`, whose store it points to: members are built in order of declaration and
  // destroyed in reverse.
  RecordingSeed seed{&t.access()};
};

TEST_F(ReaderAccount, AFreshStoreIsSeededOnceTheAccountCreatedMarkedAndSignedIn) {
  auto session = bootstrap(t.access());
  ASSERT_TRUE(session) << fmt_core_error(session.error());
  EXPECT_EQ(seed.runs, 1);
  // The mark is read from the store itself, so it proves the last step of the creation and not
  // just the hook's call.
  EXPECT_EQ(mark(), "true");
  EXPECT_EQ(session->session_token.size(), 36u);
  EXPECT_EQ(session->master_key.size(), 32u);
  auto user = t.access().get_element(session->user_id, "User");
  ASSERT_TRUE(user && *user);
  auto profile = json::parse_json(*(*user)->element_meta_data);
  ASSERT_TRUE(profile);
  EXPECT_EQ((*profile)["email"], "reader@veyrith.local");
  EXPECT_EQ((*profile)["actor_kind"], "human");
  // The whole list is compared, so a second person's account would fail here as well as a wrong
  // e-mail.
  EXPECT_EQ(*list_human_user_emails(t.access()), std::vector<std::string>{"reader@veyrith.local"});

  // A second bootstrap only signs in: no seed, no account, a new token of the same account.
  auto again = bootstrap(t.access());
  ASSERT_TRUE(again) << fmt_core_error(again.error());
  EXPECT_EQ(seed.runs, 1);
  EXPECT_EQ(users(), 1u);
  EXPECT_EQ(again->user_id, session->user_id);
  EXPECT_NE(again->session_token, session->session_token);
}

// Takes the two reasons for not seeding one at a time: a store with a person and no mark, then a
// store with the mark and no person. In the first the mark stays unset, because it is written only
// by a call that also seeded.
TEST_F(ReaderAccount, APersonsAccountOrTheMarkMeansNoSeedAndThePersonsAccountLeavesTheMarkUnset) {
  testing::create_fast_account(t.access(), "Ada", "ada@example.org", "correct horse");
  ASSERT_TRUE(bootstrap(t.access()));
  EXPECT_EQ(seed.runs, 0);
  EXPECT_EQ(mark(), std::nullopt);

  // A second store is needed, as the first now holds two people's accounts and could no longer
  // show what the mark does alone.
  TempStore marked;
  ASSERT_TRUE(marked.access().set_engine_metadata(kMark, "true"));
  RecordingSeed other{&marked.access()};
  ASSERT_TRUE(bootstrap_reader_account(marked.access(), other.hooks(), settings, config(), testing::kFastCosts));
  EXPECT_EQ(other.runs, 0);
}

// Eight bootstraps started together, at costs that keep the derivation long beside the checks.
std::vector<Result<LocalSession>> bootstraps_at_once(ElementStoreAccess& store, const LocalProductSeed& seed,
                                                     ProductUserSettingsState& settings) {
  constexpr int kCount = 8;
  constexpr Argon2Costs kSlowerCosts{8192, 1, 1};
  // Each thread writes only its own slot and the vector is not resized meanwhile, so the results
  // need no lock.
  std::vector<std::optional<Result<LocalSession>>> slots(kCount);
  // Holds every thread until all eight have arrived; otherwise the first could finish its creation
  // before the last was started, and nothing would be contended.
  std::latch start(kCount);
  {
    // The jthreads join when this block ends, so every slot is filled before it is read below.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kCount; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        slots[i] = bootstrap_reader_account(store, seed, settings, config(), kSlowerCosts);
      });
    }
  }
  std::vector<Result<LocalSession>> out;
  for (auto& slot : slots) out.push_back(std::move(*slot));
  return out;
}

// Covers both branches of the locked sequence. On the fresh store the eight must share one seed
// run and one account; on the other, Ada's account rules the seed out and the reader's makes two
// users.
TEST_F(ReaderAccount, BootstrapsAtOnceLeaveOneReaderAccountAndAllSignIn) {
  TempStore with_person;
  testing::create_fast_account(with_person.access(), "Ada", "ada@example.org", "correct horse");
  RecordingSeed person_seed{&with_person.access()};
  struct Case {
    const char* name;
    TempStore& store;
    RecordingSeed& seed;
    std::size_t users;
    int seed_runs;
  } cases[] = {{"fresh store", t, seed, 1, 1}, {"store with a person", with_person, person_seed, 2, 0}};
  for (auto& c : cases) {
    const auto results = bootstraps_at_once(c.store.access(), c.seed.hooks(), settings);
    // Eight sessions must collapse to a single id here: a set larger than one would mean that two
    // bootstraps each made an account.
    std::set<std::string> user_ids;
    for (const auto& r : results) {
      ASSERT_TRUE(r) << c.name << ": " << fmt_core_error(r.error());
      user_ids.insert(r->user_id);
    }
    EXPECT_EQ(user_ids.size(), 1u) << c.name;
    auto emails = list_human_user_emails(c.store.access());
    ASSERT_TRUE(emails);
    EXPECT_EQ(std::count(emails->begin(), emails->end(), "reader@veyrith.local"), 1) << c.name;
    // Counts the users whatever their e-mail, so it also catches a stray account that the count
    // above would miss.
    EXPECT_EQ(c.store.access().list_elements_by_type("User")->size(), c.users) << c.name;
    // One run for eight bootstraps: those that come after the first find the account, either
    // before the lock or once they hold it.
    EXPECT_EQ(c.seed.runs, c.seed_runs) << c.name;
  }
}

// The seed comes before the creation, so its failure must leave neither account nor mark, and the
// store then still looks fresh to the next bootstrap.
TEST_F(ReaderAccount, AFailedSeedCreatesNoAccountAndTheNextBootstrapSeedsAgain) {
  seed.seed_fails = CoreError::storage("disk full");
  auto failed = bootstrap(t.access());
  ASSERT_FALSE(failed);
  EXPECT_EQ(fmt_core_error(failed.error()), "Storage error: disk full");
  EXPECT_EQ(users(), 0u);
  EXPECT_EQ(mark(), std::nullopt);
  seed.seed_fails.reset();
  ASSERT_TRUE(bootstrap(t.access()));
  // Two, because the failed run is counted too.
  EXPECT_EQ(seed.runs, 2);
  EXPECT_EQ(mark(), "true");
}

// The mark is the last step, so the account is already in the store when it fails. The next
// bootstrap finds that account on its first look and never reaches the seed, which is why the mark
// stays unset.
TEST_F(ReaderAccount, AFailedMarkKeepsTheAccountAndTheNextBootstrapOnlySignsIn) {
  // Wraps the fixture's store and refuses only the metadata write; an empty answer lets an
  // operation through, so content and account do land in `t`.
  FaultyStore no_mark(t.access(), [](std::string_view op, const Element*) -> std::optional<CoreError> {
    if (op == "set_meta") return CoreError::storage("read-only");
    return std::nullopt;
  });
  RecordingSeed faulty_seed{&no_mark};
  auto failed = bootstrap_reader_account(no_mark, faulty_seed.hooks(), settings, config(), testing::kFastCosts);
  ASSERT_FALSE(failed);
  EXPECT_EQ(fmt_core_error(failed.error()), "Storage error: read-only");
  EXPECT_EQ(users(), 1u);
  ASSERT_TRUE(bootstrap(t.access()));
  // This is the fixture's own recorder, unused until the second bootstrap; the first one seeded
  // through `faulty_seed`.
  EXPECT_EQ(seed.runs, 0);
  EXPECT_EQ(mark(), std::nullopt);
}

// An absent account and a wrong PIN give the same message, so the answer does not tell whether the
// account exists. A malformed PIN is stopped earlier by the PIN rule and gets a validation error
// instead.
TEST_F(ReaderAccount, SignInRefusesAnAbsentAccountAWrongPinAndAMalformedOneAlike) {
  auto absent = reader_sign_in(t.access(), config().reader_account_pin, settings, config());
  ASSERT_FALSE(absent);
  EXPECT_EQ(fmt_core_error(absent.error()), "Security error: Invalid email or password");
  ASSERT_TRUE(bootstrap(t.access()));
  // Four digits, so the PIN rule passes it and the refusal comes from the login.
  auto wrong = reader_sign_in(t.access(), "1357", settings, config());
  ASSERT_FALSE(wrong);
  EXPECT_EQ(fmt_core_error(wrong.error()), "Security error: Invalid email or password");
  auto malformed = reader_sign_in(t.access(), "13a7", settings, config());
  ASSERT_FALSE(malformed);
  EXPECT_EQ(fmt_core_error(malformed.error()), "Validation error: Veyrith PIN must contain four digits");
  // GCC 12 takes the standard library's inlined copy in "literal" + string for an overlapping one
  // (a false -Wrestrict of that compiler).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  auto padded = reader_sign_in(t.access(), " " + config().reader_account_pin + " ", settings, config());
#pragma GCC diagnostic pop
  EXPECT_TRUE(padded) << fmt_core_error(padded.error());
}

}  // namespace
}  // namespace fellgrove
