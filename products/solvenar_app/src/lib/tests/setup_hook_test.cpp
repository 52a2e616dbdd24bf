// The setup step: its two log lines, the order of the managed states, every failure path ending
// the step with its text before anything is registered, and a product folder another account
// owns or may write refused before anything in it is touched.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "commands/command_call.hpp"
#include "commands/command_spec.hpp"
#include "commands/partner/partner_calls.hpp"
#include "commands/tests/recording_shell.hpp"
#include "boot/isolation_contract.hpp"
#include "boot/local_product_seed.hpp"
#include "boot_elements/product_boot_contract.hpp"
#include "lib/setup_hook.hpp"
#include "security/security_state.hpp"
#include "services/settings_service/product_user_settings_state.hpp"
#include "lib/tests/temp_folder.hpp"
#include "support/file_modes.hpp"

namespace solvenar {
namespace {

using fellgrove::CoreError;

// The full successful run, on a temporary folder and with a shell that records the events sent to
// the page. The later tests each change one service or one condition of this run.
TEST(SetupHook, WritesTheProductNameAndTheIsolationLineAndRegistersSevenStatesInOrder) {
  testing::TempFolder folder;
  testing::RecordingShell shell;
  std::shared_ptr<fellgrove::LogState> log;
  // The log comes back through the last argument as well as among the states, which is how the
  // failure tests below can read it when no states are returned.
  auto states = setup_hook(&shell, "Solvenar App", testing::services_in(folder.path()), &log);
  ASSERT_TRUE(states.has_value()) << states.error();
  const auto entries = log->snapshot();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].message, "Solvenar App");
  EXPECT_EQ(entries[0].level, fellgrove::LogLevel::Info);
  EXPECT_EQ(entries[1].message,
            "Cloud isolation contract active: cloud='fellgrove.cloud.com-quorvane-solvenarapp' "
            "decentralized='fellgrove.decentralized.com-quorvane-solvenarapp' crdt='fellgrove.crdt.com-quorvane-solvenarapp'");
  // keys() is compared as a vector, so the order counts. The log is registered last although the
  // step writes to it earlier.
  EXPECT_EQ((*states)->keys(), (std::vector<std::string>{"storageState", "journalHttpState", "interviewState",
                                                         "securityState", "productUserSettingsState",
                                                         "productBootContractState", "logState"}));
  // Compares the pointers: the registered log is the very object that took the two lines, not a
  // second one.
  EXPECT_EQ((*states)->find<fellgrove::LogState>("logState"), log);
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "My Solvenar App Files"));
  // The bridge was attached before the first line: both lines reached the page as system_log.
  ASSERT_EQ(shell.events.size(), 2u);
  EXPECT_EQ(shell.events[0].first, "system_log");
  // The timestamp differs from run to run, so the text is checked in two pieces: its beginning up
  // to the timestamp key, and the fixed part that follows the value.
  const std::string first = shell.events[0].second.dump();
  EXPECT_TRUE(first.starts_with("{\"timestamp\":")) << first;
  EXPECT_NE(first.find("\"level\":\"info\",\"message\":\"Solvenar App\"}"), std::string::npos);
  auto store = (*states)->find<fellgrove::StorageState>("storageState");
  ASSERT_TRUE(store);
  EXPECT_EQ(store->product_dir(), folder.path() / "My Solvenar App Files");
  EXPECT_TRUE(std::filesystem::is_regular_file(store->database_path()));
  // Only the outer result is tested. A key that is not stored is no error, so a value here means
  // that the query ran.
  EXPECT_TRUE(store->get_engine_metadata("no such key").has_value()) << "the database is open";
  // Compared as a set, so the order in which the dimensions were enabled does not matter.
  EXPECT_EQ(store->enabled_dimensions(),
            (std::set<std::string>{"users", "settings", "iam", "apis", "content", "veyrith", "orlendel"}));
  auto security = (*states)->find<fellgrove::SecurityState>("securityState");
  ASSERT_TRUE(security);
  // A fresh start has nobody signed in, so asking for the current user yields an error and not an
  // empty user.
  EXPECT_EQ(security->current().error().message, "User not authenticated");
  auto definitions = (*states)->find<fellgrove::ProductUserSettingsState>("productUserSettingsState");
  ASSERT_TRUE(definitions);
  ASSERT_EQ(definitions->definitions.size(), 1u);
  EXPECT_EQ(definitions->definitions[0].setting_name, "LastACIMLocation");
  EXPECT_EQ(definitions->definitions[0].parent, "ACIM Reader");
  auto http = (*states)->find<fellgrove::wordpress::PartnerSiteState>("journalHttpState");
  ASSERT_TRUE(http);
  EXPECT_EQ(http->client().total_timeout(), std::chrono::seconds(30));
}

TEST(SetupHook, ReadsAppIniOnceAndKeepsThatConfigurationForEveryCommand) {
  testing::TempFolder folder;
  SetupServices services = testing::services_in(folder.path());
  int reads = 0;
  // The capture copies the real reader before the assignment replaces it, so the wrapper calls the
  // original and not itself. It counts the call and then plants values that can be recognised
  // further on.
  services.read_configuration = [&reads, real = services.read_configuration] {
    ++reads;
    auto config = real();
    config->values.reader_account_pin = "1357";
    config->values.partner_site_address = "https://partner.example";
    return config;
  };
  std::string contract_site;
  // Notes which site the boot contract is given, then builds the real contract, so the setup
  // carries on as usual. The string is captured by reference and has to outlive the call to
  // setup_hook.
  services.product_boot_contract = [&contract_site](const fellgrove::AppConfig& config) {
    contract_site = config.partner_site_address;
    return product_boot_contract(config);
  };
  auto states = setup_hook(nullptr, "Solvenar App", services);
  ASSERT_TRUE(states.has_value()) << states.error();
  // One read has to serve the boot contract, the partner state and the stored configuration. A
  // second read could pick up a file edited in between and leave them disagreeing.
  EXPECT_EQ(reads, 1);
  EXPECT_EQ((*states)->configuration().values.reader_account_pin, "1357");
  EXPECT_EQ((*states)->configuration().boot.user_data_folder, folder.path().string());
  EXPECT_EQ(contract_site, "https://partner.example");
  auto http = (*states)->find<fellgrove::wordpress::PartnerSiteState>("journalHttpState");
  ASSERT_TRUE(http);
  EXPECT_EQ(http->partner_site().address, "https://partner.example");
  const auto week = http->endpoints().find("wordpress/orlendel-journey-week");
  // Stops the test when the endpoint is missing, since the next line dereferences the iterator.
  ASSERT_NE(week, http->endpoints().end());
  EXPECT_TRUE(week->second.url.starts_with("https://partner.example/")) << week->second.url;
}

// Follows one endpoint registry from the partner state through a command call and a client into
// the stored elements. The first steps compare addresses, because an equal copy would not prove
// that they share one registry.
TEST(SetupHook, TheBootTheSeedAndThePartnerCallsReadTheOneRegistryOfTheConfiguredSite) {
  testing::TempFolder folder;
  SetupServices services = testing::services_in(folder.path());
  services.read_configuration = [real = services.read_configuration] {
    auto config = real();
    config->values.partner_site_address = "https://partner.example";
    config->values.partner_domain = "partner.example";
    return config;
  };
  auto states = setup_hook(nullptr, "Solvenar App", services);
  ASSERT_TRUE(states.has_value()) << states.error();
  auto http = (*states)->find<fellgrove::wordpress::PartnerSiteState>("journalHttpState");
  ASSERT_TRUE(http);
  static constexpr std::string_view kStates[] = {state_key::partner_site};
  // A minimal command that takes just the partner state and no arguments, enough to obtain a real
  // CommandCall from the registered states.
  const CommandSpec spec{.name = "probe", .states = kStates};
  auto call = CommandCall::take(spec, nlohmann::json::object(), **states, nullptr);
  ASSERT_TRUE(call.has_value()) << call.error();

  const auto endpoints = program_endpoint_registry(*call);
  EXPECT_EQ(endpoints.get(), &http->endpoints());
  auto client = partner_client_of(*call);
  ASSERT_TRUE(client.has_value()) << fellgrove::fmt_core_error(client.error());
  // The client hands out a pointer to the entry inside the same map, so this too is a comparison
  // of identity and not of content.
  EXPECT_EQ(client->endpoints("wordpress/orlendel-journey-week").value(),
            &endpoints->at("wordpress/orlendel-journey-week"));
  // The endpoint elements that the boot and the seed write carry the configured site.
  auto store = (*states)->find<fellgrove::StorageState>("storageState");
  ASSERT_TRUE(fellgrove::default_seed_hooks(endpoints).ensure_endpoints(*store));
  // The element's id is built from the endpoint's key, with the slash turned into a hyphen:
  // "wordpress/orlendel-journey-week" becomes "APEND-wordpress-orlendel-journey-week".
  auto week = store->get_element("APEND-wordpress-orlendel-journey-week", "APIEndpoint");
  // Three separate conditions: the read succeeded, the element exists, and it has a data blob.
  // Each must hold before the blob is dereferenced below.
  ASSERT_TRUE(week.has_value() && week->has_value() && (*week)->element_data_blob.has_value());
  const std::string blob((*week)->element_data_blob->begin(), (*week)->element_data_blob->end());
  EXPECT_NE(blob.find(R"("URL":"https://partner.example/wp-json/orl/v1/app/journey/week")"), std::string::npos)
      << blob;
}

TEST(SetupHook, EachFailureEndsTheStepWithItsTextAndOnlyTheProductNameLogged) {
  // All cases share this folder, so each failed setup has to let go of it. A folder still held
  // would end the next case with the "already running" text instead of its own.
  testing::TempFolder folder;
  struct Case {
    const char* what;
    // Replaces one service in an otherwise working set, so the failure can be traced to that
    // service.
    std::function<void(SetupServices&)> breaks;
    std::string text;
  };
  const Case cases[] = {
      {"configuration", [](SetupServices& s) {
         // Plain http on a host that is not loopback is refused while the configuration is read.
         // Parsing the text here runs the real validation without a file on disk.
         s.read_configuration = [] {
           return fellgrove::configuration_from(*fellgrove::parse_ini("[Partner]\nSite Address = http://partner.example\n"));
         };
       }, "Validation error: Invalid [Partner] Site Address in app.ini: the address must use https (plain http only "
          "for a loopback host)"},
      {"configuration", [](SetupServices& s) {
         s.read_configuration = [] { return fellgrove::configuration_from(*fellgrove::parse_ini("[Reader]\nPIN = 24a8\n")); };
       }, "Validation error: Invalid [Reader] PIN in app.ini: Veyrith PIN must contain four digits"},
      {"store", [](SetupServices& s) {
         s.new_storage_state = [](auto&&...) -> fellgrove::Result<std::shared_ptr<fellgrove::StorageState>> {
           return fellgrove::fail(CoreError::storage("Failed to create product directory: Permission denied"));
         };
       }, "Storage error: Failed to create product directory: Permission denied"},
      {"identifier", [](SetupServices& s) {
         // Calls the real constructor with a malformed identifier: it has capitals and an empty
         // part between its two dots. The three cases that wrap the constructor differ only in the
         // identifier they pass.
         s.new_storage_state = [real = s.new_storage_state](const fellgrove::BootConfig& config, std::string_view name,
                                                             std::optional<std::string_view>, auto dimensions) {
           return real(config, name, "Com.Quorvane..App", dimensions);
         };
       }, "Validation error: Invalid product identifier 'Com.Quorvane..App'. Expected lowercase reverse-DNS style "
          "(for example: com.fellgrove.core)."},
      {"namespaces", [](SetupServices& s) {
         // Without an identifier the store itself is made, but it has no namespaces, so the step
         // ends at the isolation check. This text comes without an error-kind prefix, unlike the
         // others.
         s.new_storage_state = [real = s.new_storage_state](const fellgrove::BootConfig& config, std::string_view name,
                                                             std::optional<std::string_view>, auto dimensions) {
           return real(config, name, std::nullopt, dimensions);
         };
       }, "Missing cloud namespace contract"},
      {"identity", [](SetupServices& s) {
         // Well formed, so the constructor accepts it; the isolation check then finds that it is
         // another product's.
         s.new_storage_state = [real = s.new_storage_state](const fellgrove::BootConfig& config, std::string_view name,
                                                             std::optional<std::string_view>, auto dimensions) {
           return real(config, name, "com.quorvane.other", dimensions);
         };
       }, "Validation error: Product identifier mismatch. Expected 'com.quorvane.solvenarapp', found 'com.quorvane.other'"},
      {"database", [](SetupServices& s) {
         s.initialize_storage = [](fellgrove::StorageState&) -> fellgrove::Status {
           return fellgrove::fail(CoreError::storage("unable to open database file"));
         };
       }, "Storage error: unable to open database file"},
      {"http client", [](SetupServices& s) {
         // The only case that fails after the store is open and the isolation line is written,
         // hence two log entries instead of one.
         s.new_partner_site_state = [](const fellgrove::AppConfig& config, const auto&) {
           auto with_ca = config;
           with_ca.partner_ca_file = "/nonexistent/partner-ca.pem";
           return fellgrove::wordpress::new_partner_site_state(with_ca);
         };
       }, "Internal error: Unable to read CA file '/nonexistent/partner-ca.pem'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh set for each case, so that the replacement made by one case does not reach the next.
    SetupServices services = testing::services_in(folder.path());
    c.breaks(services);
    std::shared_ptr<fellgrove::LogState> log;
    auto states = setup_hook(nullptr, "Solvenar App", services, &log);
    ASSERT_FALSE(states.has_value());
    EXPECT_EQ(states.error(), c.text);
    const auto entries = log->snapshot();
    // Wrapped in a string_view to compare the text; two plain char pointers would be compared by
    // address.
    const bool after_the_store = std::string_view(c.what) == "http client";
    EXPECT_EQ(entries.size(), after_the_store ? 2u : 1u);
    // A refused configuration ends the step before the product folder is made.
    if (std::string_view(c.what) == "configuration") {
      // Holds only because the two configuration cases come first in the list. Later cases create
      // the product folder in the shared temporary folder, so a configuration case placed after
      // them would fail here.
      EXPECT_FALSE(std::filesystem::exists(folder.path() / "My Solvenar App Files"));
    }
  }
  EXPECT_EQ(setup_failure_text("x"), "Failed to setup app: error encountered during setup hook: x");
}

TEST(SetupHook, ASecondSetupOnAHeldFolderEndsWithItsOwnTextBeforeTheStoreIsOpened) {
  testing::TempFolder folder;
  // The returned states keep the folder held for as long as they live, so first must stay in scope
  // until the second attempt has been refused.
  auto first = setup_hook(nullptr, "Solvenar App", testing::services_in(folder.path()));
  ASSERT_TRUE(first.has_value()) << first.error();
  SetupServices services = testing::services_in(folder.path());
  bool opened = false;
  services.initialize_storage = [&opened](fellgrove::StorageState&) -> fellgrove::Status {
    opened = true;
    return {};
  };
  std::filesystem::path found;
  // The last argument receives the product folder even though the step fails, so a caller can tell
  // which folder is in use.
  auto second = setup_hook(nullptr, "Solvenar App", services, nullptr, std::nullopt, &found);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "Solvenar App is already running for this folder");
  // This text is passed on as it stands, while other errors get the "Failed to setup app" prefix
  // checked in the test above.
  EXPECT_EQ(setup_failure_text(second.error()), "Solvenar App is already running for this folder");
  EXPECT_FALSE(opened);
  EXPECT_EQ(found, folder.path() / "My Solvenar App Files");
  // Destroys the first set of states, and the hold on the folder goes with it. The same services
  // then succeed, which shows that the refusal came from the hold and not from the replaced
  // initialize_storage.
  first->reset();
  EXPECT_TRUE(setup_hook(nullptr, "Solvenar App", services).has_value()) << "free again once the first is gone";
  EXPECT_TRUE(opened);
}

TEST(SetupHook, TheIsolationCheckComparesIdentifierThenEachNamespace) {
  const fellgrove::ProductNamespaces expected{"com.quorvane.solvenarapp", "fellgrove.cloud.com-quorvane-solvenarapp",
                                              "fellgrove.decentralized.com-quorvane-solvenarapp",
                                              "fellgrove.crdt.com-quorvane-solvenarapp"};
  auto check = [&](const fellgrove::ProductNamespaces& found) {
    return fellgrove::check_isolation_contract(found, expected.identifier, expected.cloud_namespace,
                                               expected.decentralized_namespace, expected.crdt_namespace);
  };
  EXPECT_TRUE(check(expected).has_value());
  auto found = expected;
  // Two namespaces are wrong, and the later one in the order of checking is spoiled first. The
  // error still names the cloud namespace, so the order of the checks decides, and only the first
  // mismatch is reported.
  found.crdt_namespace = "fellgrove.crdt.x";
  found.cloud_namespace = "fellgrove.cloud.x";
  auto checked = check(found);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().message,
            "Cloud namespace mismatch. Expected 'fellgrove.cloud.com-quorvane-solvenarapp', found 'fellgrove.cloud.x'");
}

TEST(SetupHook, AnElementsFileThatCannotBeOpenedEndsTheStepWithTheStoresError) {
  testing::TempFolder folder;
  // A folder where the database file should be: SQLite cannot open it.
  std::filesystem::create_directories(folder.path() / "My Solvenar App Files" / "elements.db");
  std::shared_ptr<fellgrove::LogState> log;
  auto states = setup_hook(nullptr, "Solvenar App", testing::services_in(folder.path()), &log);
  ASSERT_FALSE(states.has_value());
  // Only the prefix is fixed here; the rest is the database library's own wording.
  EXPECT_TRUE(states.error().starts_with("Storage error: ")) << states.error();
  // The product name alone: the store has to open before the isolation line is written.
  EXPECT_EQ(log->snapshot().size(), 1u);
}

TEST(SetupHook, AProductFolderAnotherAccountOwnsOrMayWriteEndsTheStepBeforeAnythingInItIsTouched) {
  namespace fs = std::filesystem;
  using fellgrove::testing::give_to_other_account;
  {
    // Giving a file to another account normally needs special rights. The helper returns a reason
    // when it cannot, and the test is then skipped, since its cases could not be set up. The probe
    // has its own folder, which is gone before the cases start.
    testing::TempFolder probe;
    if (const std::string cannot = give_to_other_account(probe.path()); !cannot.empty()) GTEST_SKIP() << cannot;
  }
  // Each case leaves a folder as an earlier run (or another account) did; `refused` is the
  // entry the step names.
  struct Case {
    const char* what;
    std::function<void(const fs::path& product)> plant;
    // Relative to the product folder; left empty when the folder itself is the entry refused.
    std::string refused;
    std::string reason;
  };
  // The mode is set by chmod after writing, because the process's umask would otherwise strip bits
  // from it, for example turning 0666 into 0644. The stream is a temporary and is closed before
  // chmod runs.
  const auto planted = [](const fs::path& file, mode_t mode) {
    std::ofstream(file) << "planted";
    ::chmod(file.c_str(), mode);
  };
  const Case cases[] = {
      {"another account's open folder with its own open store in it",
       [&](const fs::path& product) {
         ::chmod(product.c_str(), 0777);
         // The store is planted and given away before the folder itself, while the folder still
         // belongs to the account running the test.
         planted(product / "elements.db", 0666);
         (void)give_to_other_account(product / "elements.db");
         (void)give_to_other_account(product);
       },
       "", "belongs to another account (uid 65534, nobody)"},
      {"the member's folder with a store others may write",
       [&](const fs::path& product) { planted(product / "elements.db", 0666); }, "elements.db",
       "(mode 0666)"},
      {"the member's folder with another account's -wal file",
       [&](const fs::path& product) {
         // Mode 0600 gives others no access, so the owner is the only ground for refusal. The lock
         // file case below works the same way.
         planted(product / "elements.db-wal", 0600);
         (void)give_to_other_account(product / "elements.db-wal");
       },
       "elements.db-wal", "belongs to another account"},
      {"the member's folder with another account's lock file",
       [&](const fs::path& product) {
         planted(product / "instance.lock", 0600);
         (void)give_to_other_account(product / "instance.lock");
       },
       "instance.lock", "belongs to another account"},
      {"the member's folder with another account's cached image",
       [&](const fs::path& product) {
         fs::create_directories(product / "cache");
         // The file lies one level down and is not writable by others, so this case passes only if
         // the check looks into subfolders and at owners.
         planted(product / "cache" / "left.image", 0644);
         (void)give_to_other_account(product / "cache" / "left.image");
       },
       "cache/left.image", "belongs to another account"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so that what one case plants cannot cause the refusal expected
    // of the next.
    testing::TempFolder folder;
    const fs::path product = folder.path() / "My Solvenar App Files";
    fs::create_directory(product);
    c.plant(product);
    // Taken after planting and before the setup, so the comparison at the end shows just what the
    // refused step itself did.
    const auto before = fellgrove::testing::tree_listing(product);
    SetupServices services = testing::services_in(folder.path());
    bool opened = false;
    services.initialize_storage = [&opened](fellgrove::StorageState&) -> fellgrove::Status {
      opened = true;
      return {};
    };
    auto states = setup_hook(nullptr, "Solvenar App", services);
    ASSERT_FALSE(states.has_value());
    // The error must quote the full path of the offending entry: for the first case the product
    // folder, for the cached image the path down to cache/left.image.
    const fs::path named = c.refused.empty() ? product : product / c.refused;
    EXPECT_TRUE(states.error().starts_with("Security error: ")) << states.error();
    EXPECT_NE(states.error().find("\"" + named.string() + "\""), std::string::npos) << states.error();
    EXPECT_NE(states.error().find(c.reason), std::string::npos) << states.error();
    // The refusal has to come before the database is opened, since opening it could already create
    // or change files beside it.
    EXPECT_FALSE(opened);
    EXPECT_TRUE(fellgrove::testing::tree_listing(product) == before) << "the refused start changed the folder";
  }
}

}  // namespace
}  // namespace solvenar
