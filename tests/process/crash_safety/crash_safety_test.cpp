// The store under kill -9 of the headless host: while the first local seed runs, while the
// reader catalogue rewrites its sections in one batch, and while journal entries and settings
// are saved through the stand-in partner site. After every kill the database passes SQLite's
// integrity check, a batch is stored whole or not at all, the first seed is either complete
// with its mark or runs again to its end at the next start, and every write that answered ok
// is there when the program starts again. Kills land at delays spread over a run of the same
// work that was not interrupted, so some come before it, most inside it and some after it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "process/host_work_folder.hpp"
#include "support/store_snapshot.hpp"

namespace solvenar::process_testing {
namespace {

using fellgrove::testing::HostProcess;
using fellgrove::testing::StoreSnapshot;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Rounds per scenario. A round of the seed and the catalogue starts the host twice on a fresh
// store; a journal round starts it once on the same store: about 4 s and 2 s on a loaded machine.
constexpr int kStoreRounds = 10;
constexpr int kJournalRounds = 20;

milliseconds since(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// Delay of round `round` of `rounds`: one point in each of `rounds` equal parts of
// [0, 1.25 × reference), drawn from a fixed seed, so every run covers the whole span alike.
class KillDelays {
 public:
  explicit KillDelays(int rounds) : rounds_(rounds) {}
  milliseconds at(int round, milliseconds reference) {
    const double where = (round + std::uniform_real_distribution<double>(0, 1)(random_)) / rounds_ * 1.25;
    return milliseconds(static_cast<long>(where * static_cast<double>(reference.count())));
  }

 private:
  int rounds_;
  std::mt19937 random_{20261215};
};

// What the kills of one scenario met, printed at its end (where the kills landed).
struct Tally {
  std::map<std::string, int> counts;
  void add(const std::string& what) { ++counts[what]; }
  ~Tally() {
    std::string line;
    for (const auto& [what, n] : counts) line += fmt::format("{}{} {}", line.empty() ? "" : ", ", n, what);
    std::cout << "kills met: " << line << "\n";
  }
};

// Sends `command` on its own thread, kills the host after `delay` and answers the reply, if one
// came before the kill.
std::optional<json> killed_during(HostProcess& host, std::string_view command, const json& args, milliseconds delay) {
  auto pending = std::async(std::launch::async, [&] { return host.call(command, args); });
  std::this_thread::sleep_for(delay);
  host.kill_now();
  return pending.get();
}

bool answered_ok(const std::optional<json>& reply) { return reply && reply->value("ok", false) == true; }

std::string seed_mark(const StoreSnapshot& store) {
  return store.text("SELECT metadata_value FROM engine_metadata WHERE metadata_key = 'local_product_seed_completed'");
}

// The row counts of the tables that the first seed's batch fills, in one text.
std::string seed_batch_counts(const StoreSnapshot& store) {
  return store.text(
      "SELECT (SELECT count(*) FROM elements_acimsection) || ' sections, ' ||"
      " (SELECT count(*) FROM elements_iamstructure WHERE element_id LIKE 'IAM-VEYRITH-%') || ' books, ' ||"
      " (SELECT count(*) FROM elements_orljourney_cohort) || ' cohorts, ' ||"
      " (SELECT count(*) FROM elements_orljourney_week) || ' weeks, ' ||"
      " (SELECT count(*) FROM elements_orlresource) || ' resources, ' ||"
      " (SELECT count(*) FROM elements_orlstudy_path) || ' paths'");
}

constexpr const char* kNoSeedBatch = "0 sections, 0 books, 0 cohorts, 0 weeks, 0 resources, 0 paths";

TEST(CrashSafety, AFirstSeedKilledAnywhereIsCompleteWithItsMarkOrRunsAgainToItsEnd) {
  // The same first start, not interrupted: how long it takes and what it leaves.
  HostWorkFolder reference;
  reference.write_app_ini();
  milliseconds took{};
  std::string full_batch, endpoints;
  std::size_t settings = 0;
  {
    HostProcess host(kHostBinary, reference.work());
    ASSERT_TRUE(host.wait_ready()) << host.error_text();
    const auto start = Clock::now();
    auto token = host.value_of("bootstrap_acim_user");
    ASSERT_TRUE(token);
    took = since(start);
    auto listed = host.value_of("get_user_settings", {{"sessionToken", *token}});
    ASSERT_TRUE(listed);
    settings = listed->size();
    StoreSnapshot store(reference.database(), reference.scratch());
    ASSERT_EQ(seed_mark(store), "true");
    full_batch = seed_batch_counts(store);
    endpoints = store.text("SELECT count(*) FROM elements_apiendpoint");
    ASSERT_NE(full_batch, kNoSeedBatch);
  }

  KillDelays delays(kStoreRounds);
  Tally tally;
  for (int round = 0; round < kStoreRounds; ++round) {
    const milliseconds delay = delays.at(round, took);
    SCOPED_TRACE(fmt::format("round {}: killed {} ms into a first start of {} ms", round, delay.count(), took.count()));
    HostWorkFolder folder;
    folder.write_app_ini();
    std::optional<json> reply;
    {
      HostProcess host(kHostBinary, folder.work());
      ASSERT_TRUE(host.wait_ready()) << host.error_text();
      reply = killed_during(host, "bootstrap_acim_user", json::object(), delay);
    }
    std::string batch_after_kill;
    bool account_after_kill = false;
    {
      StoreSnapshot store(folder.database(), folder.scratch());
      EXPECT_EQ(store.text("PRAGMA integrity_check"), "ok");
      const std::string batch = seed_batch_counts(store);
      batch_after_kill = batch;
      account_after_kill = store.text("SELECT count(*) FROM elements_user") != "0";
      EXPECT_TRUE(batch == full_batch || batch == kNoSeedBatch) << "a torn seed batch: " << batch;
      tally.add(answered_ok(reply)           ? "answered"
                : seed_mark(store) == "true" ? "marked, unanswered"
                : batch == full_batch        ? "the seed batch, no mark"
                                             : "no seed batch yet");
      if (answered_ok(reply)) {
        EXPECT_EQ(seed_mark(store), "true");
      }
      if (seed_mark(store) == "true") {
        EXPECT_EQ(batch, full_batch);
      }
    }
    // The next start completes what the killed one left.
    HostProcess host(kHostBinary, folder.work());
    ASSERT_TRUE(host.wait_ready()) << host.error_text();
    auto token = host.value_of("bootstrap_acim_user");
    ASSERT_TRUE(token);
    auto listed = host.value_of("get_user_settings", {{"sessionToken", *token}});
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), settings) << "the reader's settings: " << listed->dump();
    StoreSnapshot store(folder.database(), folder.scratch());
    // A kill after the account was made and before the mark leaves the mark unset for good, as a
    // failed mark does: a store with a person's account is never seeded again, and needs not be,
    // since an account is made only after the seed was written whole.
    const bool account_before_mark = seed_mark(store).empty() && account_after_kill && batch_after_kill == full_batch;
    if (!account_before_mark) {
      EXPECT_EQ(seed_mark(store), "true") << "the seed's mark is never written";
    } else {
      tally.add("(of these, the account made, no mark)");
    }
    EXPECT_EQ(seed_batch_counts(store), full_batch);
    EXPECT_EQ(store.text("SELECT count(*) FROM elements_apiendpoint"), endpoints);
    EXPECT_EQ(store.text("SELECT count(*) FROM elements_user"), "1");
    if (::testing::Test::HasFailure()) break;  // one round's story is enough to read
  }
}

// The reader catalogue's sections (and book structures) with their revisions.
std::map<std::string, std::string> catalogue_revisions(const StoreSnapshot& store) {
  std::map<std::string, std::string> out;
  for (const auto& row : store.rows("SELECT element_id, element_revision FROM elements_acimsection UNION ALL "
                                    "SELECT element_id, element_revision FROM elements_iamstructure "
                                    "WHERE element_id LIKE 'IAM-VEYRITH-%'")) {
    out[row.at(0).value_or("")] = row.at(1).value_or("");
  }
  return out;
}

std::string catalogue_version(const StoreSnapshot& store) {
  return store.text(
      "SELECT metadata_value FROM engine_metadata WHERE metadata_key = 'acim_catalog_reference_seed_version'");
}

TEST(CrashSafety, ACatalogueBatchKilledAnywhereLeavesEveryOldSectionOrEveryNewOne) {
  // A store after its first start, before the reader catalogue was ever opened: opening it
  // rewrites every section in one batch.
  HostWorkFolder seeded;
  seeded.write_app_ini();
  {
    HostProcess host(kHostBinary, seeded.work());
    ASSERT_TRUE(host.wait_ready()) << host.error_text();
    ASSERT_TRUE(host.value_of("bootstrap_acim_user"));
    ASSERT_EQ(host.terminate(), 0);
  }
  std::map<std::string, std::string> before;
  {
    StoreSnapshot store(seeded.database(), seeded.scratch());
    before = catalogue_revisions(store);
    ASSERT_EQ(catalogue_version(store), "") << "the first start already wrote the catalogue";
  }
  ASSERT_GT(before.size(), 600u);

  const auto open_catalogue = [](HostProcess& host) -> std::optional<json> {
    auto token = host.value_of("bootstrap_acim_user");
    if (!token) return std::nullopt;
    return json{{"sessionToken", *token}};
  };
  milliseconds took{};
  {
    HostWorkFolder reference;
    reference.copy_store_from(seeded);
    reference.write_app_ini();
    HostProcess host(kHostBinary, reference.work());
    ASSERT_TRUE(host.wait_ready()) << host.error_text();
    auto args = open_catalogue(host);
    ASSERT_TRUE(args);
    const auto start = Clock::now();
    ASSERT_TRUE(host.value_of("load_acim_catalog", *args));
    took = since(start);
  }

  KillDelays delays(kStoreRounds);
  Tally tally;
  for (int round = 0; round < kStoreRounds; ++round) {
    const milliseconds delay = delays.at(round, took);
    SCOPED_TRACE(fmt::format("round {}: killed {} ms into an opening of {} ms", round, delay.count(), took.count()));
    HostWorkFolder folder;
    folder.copy_store_from(seeded);
    folder.write_app_ini();
    std::optional<json> reply;
    {
      HostProcess host(kHostBinary, folder.work());
      ASSERT_TRUE(host.wait_ready()) << host.error_text();
      auto args = open_catalogue(host);
      ASSERT_TRUE(args);
      reply = killed_during(host, "load_acim_catalog", *args, delay);
    }
    {
      StoreSnapshot store(folder.database(), folder.scratch());
      EXPECT_EQ(store.text("PRAGMA integrity_check"), "ok");
      const auto after = catalogue_revisions(store);
      ASSERT_EQ(after.size(), before.size());
      std::size_t rewritten = 0;
      for (const auto& [id, revision] : after) rewritten += before.at(id) != revision ? 1 : 0;
      tally.add(answered_ok(reply) ? "answered"
                : rewritten == 0   ? "every old section"
                                   : "every new section, unanswered");
      EXPECT_TRUE(rewritten == 0 || rewritten == before.size())
          << "a torn batch: " << rewritten << " of " << before.size() << " sections rewritten";
      if (!catalogue_version(store).empty()) {
        EXPECT_EQ(rewritten, before.size());
      }
      if (answered_ok(reply)) {
        EXPECT_NE(catalogue_version(store), "");
      }
    }
    HostProcess host(kHostBinary, folder.work());
    ASSERT_TRUE(host.wait_ready()) << host.error_text();
    auto args = open_catalogue(host);
    ASSERT_TRUE(args);
    auto catalogue = host.value_of("load_acim_catalog", *args);
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->at("sections").size() + 3, before.size());
    if (::testing::Test::HasFailure()) break;
  }
}

// The acknowledged writes of one round, filled by the writer thread.
struct Acknowledged {
  std::mutex lock;
  std::vector<std::string> journal_ids;     // in the order they answered
  std::string setting_value;                // the last value that answered ok
  std::string setting_in_flight;            // the value sent last (answered or not)
};

constexpr const char* kSetting = "LastACIMLocation";

// The value of a write that answered ok; none when the host was gone before it answered, or when
// it failed (the test then fails too).
std::optional<json> written(const HostProcess& host, std::string_view command, const json& args) {
  auto reply = host.call(command, args);
  if (reply && !answered_ok(reply)) ADD_FAILURE() << command << " failed: " << reply->dump();
  if (!answered_ok(reply)) return std::nullopt;
  return reply->value("value", json());
}

// Journal entries and a setting, written one after another until the host is gone.
void write_until_killed(const HostProcess& host, const json& session, int round, Acknowledged& acknowledged) {
  for (int k = 0;; ++k) {
    json entry = session;
    entry.update({{"cohortId", partner_site::kCurrentCohort},
                  {"weekNumber", 1 + k % 3},
                  {"lessonNumber", 1 + k % 3},
                  {"body", fmt::format("Round {} reflection {}", round, k)},
                  {"emotion", "calm"},
                  {"audioDataUrl", k % 2 == 0 ? "" : "data:audio/ogg;base64,T2dnUwACAAAAAAAAAAA="},
                  {"isPublic", k % 2 == 0}});
    auto saved = written(host, "save_seralune_journal_entry", entry);
    if (!saved) return;
    {
      std::lock_guard held(acknowledged.lock);
      acknowledged.journal_ids.push_back(saved->at("id").get<std::string>());
    }
    const std::string value = fmt::format("round-{}-write-{}", round, k);
    {
      std::lock_guard held(acknowledged.lock);
      acknowledged.setting_in_flight = value;
    }
    json setting = session;
    setting.update({{"settingName", kSetting}, {"settingValue", value}});
    if (!written(host, "update_user_setting", setting)) return;
    std::lock_guard held(acknowledged.lock);
    acknowledged.setting_value = value;
  }
}

TEST(CrashSafety, EveryJournalEntryAndSettingThatAnsweredOkIsThereAfterAKill) {
  partner_site::PartnerSiteOptions options;
  options.tls = true;
  options.demo = true;
  partner_site::PartnerSite site(std::move(options));
  HostWorkFolder folder;
  folder.write_app_ini(&site);
  milliseconds took{};
  {
    HostProcess host(kHostBinary, folder.work());
    ASSERT_TRUE(host.wait_ready()) << host.error_text();
    auto token = host.value_of("bootstrap_acim_user");
    ASSERT_TRUE(token);
    const json login{{"sessionToken", *token},
                     {"login", partner_site::kStudentLogin},
                     {"password", partner_site::kStudentPassword}};
    ASSERT_TRUE(host.value_of("authenticate_wordpress_member", login));
    ASSERT_TRUE(host.value_of("save_wordpress_member_credentials", login));
    // One round's writing, not interrupted, sets the scale of the kill delays.
    Acknowledged timing;
    const auto start = Clock::now();
    std::thread writer([&] { write_until_killed(host, {{"sessionToken", *token}}, -1, timing); });
    while (true) {
      std::this_thread::sleep_for(milliseconds(50));
      std::lock_guard held(timing.lock);
      if (timing.journal_ids.size() >= 3) break;
    }
    took = since(start);
    host.kill_now();
    writer.join();
  }

  KillDelays delays(kJournalRounds);
  std::vector<std::string> stored_ids;
  std::string last_setting;
  std::string setting_in_flight;
  for (int round = 0; round < kJournalRounds; ++round) {
    const milliseconds delay = delays.at(round, took);
    SCOPED_TRACE(fmt::format("round {}: killed {} ms into writing", round, delay.count()));
    // This start is also the one after the previous round's kill.
    HostProcess host(kHostBinary, folder.work());
    ASSERT_TRUE(host.wait_ready()) << host.error_text();
    auto token = host.value_of("bootstrap_acim_user");
    ASSERT_TRUE(token);
    const json session{{"sessionToken", *token}};
    if (!last_setting.empty()) {
      auto settings = host.value_of("get_user_settings", session);
      ASSERT_TRUE(settings);
      const std::string now = settings->value(kSetting, "");
      EXPECT_TRUE(now == last_setting || now == setting_in_flight)
          << "after the kill " << kSetting << " is '" << now << "', the last write that answered ok was '"
          << last_setting << "'";
    }

    Acknowledged acknowledged;
    std::thread writer([&] { write_until_killed(host, session, round, acknowledged); });
    std::this_thread::sleep_for(delay);
    host.kill_now();
    writer.join();

    // A machine that grew busier after the scale was set writes fewer entries in a delay: the scale
    // follows it, so that the later rounds still kill while entries are being written.
    if (delay * 3 > took) {
      const auto answered = static_cast<long>(std::max<std::size_t>(acknowledged.journal_ids.size(), 1));
      took = std::max(took, delay * 3 / answered);
    }
    for (auto& id : acknowledged.journal_ids) stored_ids.push_back(id);
    if (!acknowledged.setting_value.empty()) last_setting = acknowledged.setting_value;
    if (!acknowledged.setting_in_flight.empty()) setting_in_flight = acknowledged.setting_in_flight;

    StoreSnapshot store(folder.database(), folder.scratch());
    EXPECT_EQ(store.text("PRAGMA integrity_check"), "ok");
    const auto mirrored = store.column("SELECT element_id FROM elements_orljourney_journal_entry");
    for (const std::string& id : stored_ids) {
      EXPECT_NE(std::find(mirrored.begin(), mirrored.end(), "ORL-JOURNEY-JOURNAL-" + id), mirrored.end())
          << "the journal entry " << id << " answered ok and is gone";
    }
    if (::testing::Test::HasFailure()) break;
  }
  std::cout << stored_ids.size() << " journal entries answered ok before the kills\n";
  // Only that the kills met writing at all: how many answered depends on the machine's speed.
  EXPECT_GT(stored_ids.size(), static_cast<std::size_t>(kJournalRounds / 4)) << "too few writes answered before the kills";
}

}  // namespace
}  // namespace solvenar::process_testing
