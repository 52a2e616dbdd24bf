// What the program leaves behind holds none of its secrets. The headless host runs a member's
// session against the stand-in partner site: the reader account's start, a local account with
// a password, a wrong password, the partner sign-in with its password (and a wrong one), the
// saved credentials, settings (one of them an API key), journal entries and a partner read.
// Then every place the program writes to is searched for every secret in the forms a leak would
// take: the database file, its write-ahead log and index (as they lie while it runs, and after
// it stopped), the log ring the page is shown, the records of the partner calls, and standard
// output and error.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "book_reader/reader_account.hpp"
#include "config/app_config.hpp"
#include "process/host_work_folder.hpp"
#include "storage/master_key_cipher.hpp"
#include "security/user_key_material.hpp"
#include "support/encoding.hpp"
#include "support/store_snapshot.hpp"

namespace solvenar::process_testing {
namespace {

using fellgrove::testing::HostProcess;
using fellgrove::testing::StoreSnapshot;
using fellgrove::testing::read_whole_file;
using json = nlohmann::json;

constexpr const char* kLocalEmail = "sweep@example.org";
// Characters that JSON, form and URL writers each write differently.
constexpr const char* kLocalPassword = "Quill\"Lantern\\7/é&=+ Harbour";
constexpr const char* kWrongLocalPassword = "Wrong\"Quill\\Lantern-0815";
constexpr const char* kWrongPartnerPassword = "not-the-demo-pass-4471";
constexpr const char* kApiKey = "sk-sweep-5f1c9a2e7b3d4c60a8e1f2b3c4d5e6f7";

std::string bytes_text(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

std::string upper(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::string percent_encoded(std::string_view text, bool plus_for_space) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ' && plus_for_space) {
      out += '+';
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

// The forms in which a text secret would show if it leaked: as it is, JSON-escaped (both
// ways), Base64 (padded and not), hexadecimal (both cases) and percent-encoded (form and path).
std::map<std::string, std::string> text_forms(const std::string& secret) {
  const std::string json_text = json(secret).dump();
  const std::string json_ascii = json(secret).dump(-1, ' ', true);
  const std::string hex = fellgrove::encoding::hex_encode(
      std::span(reinterpret_cast<const std::uint8_t*>(secret.data()), secret.size()));
  return {{"plain", secret},
          {"JSON-escaped", json_text.substr(1, json_text.size() - 2)},
          {"JSON-escaped ASCII", json_ascii.substr(1, json_ascii.size() - 2)},
          {"Base64", fellgrove::encoding::base64_encode(secret)},
          {"Base64 unpadded", fellgrove::encoding::base64_encode(secret, false)},
          {"hex", hex},
          {"HEX", upper(hex)},
          {"form-encoded", percent_encoded(secret, true)},
          {"percent-encoded", percent_encoded(secret, false)}};
}

// A key's forms: its bytes, hexadecimal and Base64.
std::map<std::string, std::string> key_forms(std::span<const std::uint8_t> key) {
  const std::string hex = fellgrove::encoding::hex_encode(key);
  return {{"raw", bytes_text(key)},
          {"hex", hex},
          {"HEX", upper(hex)},
          {"Base64", fellgrove::encoding::base64_encode(key)},
          {"Base64 unpadded", fellgrove::encoding::base64_encode(key, false)}};
}

// The master key of the local account with this e-mail, unwrapped from its stored key material
// with its password, as a login does.
std::vector<std::uint8_t> master_key_of(const StoreSnapshot& store, std::string_view email, std::string_view password) {
  const std::string material =
      store.text(fmt::format("SELECT element_key FROM elements_user WHERE attr_email = '{}'", email));
  auto parsed = fellgrove::parse_user_key_material(material);
  if (!parsed) {
    ADD_FAILURE() << "no key material for " << email << ": " << material;
    return {};
  }
  auto salt = fellgrove::decode_salt_text(parsed->salt);
  auto derived = fellgrove::derive_password_key(password, *salt, parsed->costs);
  if (!salt || !derived) {
    ADD_FAILURE() << "the password key of " << email << " cannot be derived";
    return {};
  }
  std::vector<std::uint8_t> sealed = parsed->nonce;
  sealed.insert(sealed.end(), parsed->encrypted_master_key.begin(), parsed->encrypted_master_key.end());
  auto key = fellgrove::decrypt_with_master_key(derived->span(), sealed);
  if (!key) {
    ADD_FAILURE() << "the master key of " << email << " does not open with its password";
    return {};
  }
  return *key;
}

class SecretsSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    partner_site::PartnerSiteOptions options;
    options.tls = true;
    options.demo = true;
    site = std::make_unique<partner_site::PartnerSite>(std::move(options));
    folder.write_app_ini(site.get());
  }

  void add_secret(const std::string& name, std::map<std::string, std::string> forms) {
    for (auto& [form, text] : forms) {
      if (text.size() >= 8) secrets.push_back({name, form, std::move(text)});
    }
  }

  // Every secret form found in `place`, one line each.
  std::vector<std::string> leaks_in(const std::string& place, const std::string& content) const {
    std::vector<std::string> found;
    for (const auto& secret : secrets) {
      const auto at = content.find(secret.text);
      if (at == std::string::npos) continue;
      const std::size_t from = at > 60 ? at - 60 : 0;
      found.push_back(fmt::format("{} holds the {} ({}) near: {}", place, secret.name, secret.form,
                                  json(content.substr(from, 160)).dump(-1, ' ', true, json::error_handler_t::replace)));
    }
    return found;
  }

  struct Secret {
    std::string name, form, text;
  };
  std::unique_ptr<partner_site::PartnerSite> site;
  HostWorkFolder folder;
  std::vector<Secret> secrets;
};

TEST_F(SecretsSweep, NoPasswordAuthorizationOrMasterKeyIsLeftInTheStoreTheLogsOrTheOutput) {
  HostProcess host(kHostBinary, folder.work());
  ASSERT_TRUE(host.wait_ready()) << host.error_text();
  ASSERT_TRUE(host.value_of("bootstrap_acim_user"));
  ASSERT_TRUE(host.value_of("create_local_user", {{"name", "Sweep"},
                                                  {"email", kLocalEmail},
                                                  {"phone", ""},
                                                  {"password", kLocalPassword}}));
  auto refused = host.call("login_local_user", {{"email", kLocalEmail}, {"password", kWrongLocalPassword}});
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->value("ok", true)) << refused->dump();
  auto token = host.value_of("login_local_user", {{"email", kLocalEmail}, {"password", kLocalPassword}});
  ASSERT_TRUE(token && token->is_string());
  const json session{{"sessionToken", *token}};

  json wrong = session;
  wrong.update({{"login", partner_site::kStudentLogin}, {"password", kWrongPartnerPassword}});
  auto wrong_reply = host.call("authenticate_wordpress_member", wrong);
  ASSERT_TRUE(wrong_reply);
  EXPECT_FALSE(wrong_reply->value("ok", true)) << wrong_reply->dump();
  json login = session;
  login.update({{"login", partner_site::kStudentLogin}, {"password", partner_site::kStudentPassword}});
  ASSERT_TRUE(host.value_of("authenticate_wordpress_member", login));
  ASSERT_TRUE(host.value_of("save_wordpress_member_credentials", login));
  ASSERT_TRUE(host.value_of("authenticate_saved_wordpress_member", session));

  for (const auto& [name, value] : std::map<std::string, std::string>{{"AIApiKey", kApiKey}, {"Theme", "Dark"}}) {
    json setting = session;
    setting.update({{"settingName", name}, {"settingValue", value}});
    ASSERT_TRUE(host.value_of("update_user_setting", setting));
  }
  ASSERT_TRUE(host.value_of("get_user_settings", session));
  for (int k = 0; k < 2; ++k) {
    json entry = session;
    entry.update({{"cohortId", partner_site::kCurrentCohort}, {"weekNumber", 1}, {"lessonNumber", 1},
                  {"body", fmt::format("Sweep reflection {}", k)}, {"emotion", "calm"},
                  {"audioDataUrl", k == 0 ? "" : "data:audio/ogg;base64,T2dnUwACAAAAAAAAAAA="}, {"isPublic", false}});
    ASSERT_TRUE(host.value_of("save_seralune_journal_entry", entry));
  }
  json week = session;
  week.update({{"cohortId", partner_site::kCurrentCohort}, {"weekNumber", 1}});
  (void)host.call("load_seralune_week", week);  // a partner read; its answer is not the point

  auto logs = host.value_of("get_system_logs_public");
  ASSERT_TRUE(logs);

  // The files as they lie while the program runs: the write-ahead log still holds the writes.
  std::map<std::string, std::string> places;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    places[fmt::format("elements.db{} (running)", suffix)] =
        read_whole_file(folder.database().string() + suffix);
  }
  EXPECT_FALSE(places["elements.db-wal (running)"].empty());
  places["the log ring"] = logs->dump();
  (void)host.call("graceful_shutdown");
  ASSERT_EQ(host.wait_exit(), 0);

  for (const char* suffix : {"", "-wal", "-shm"}) {
    places[fmt::format("elements.db{} (stopped)", suffix)] = read_whole_file(folder.database().string() + suffix);
  }
  places["standard output"] = host.output_text();
  places["standard error"] = host.error_text();
  StoreSnapshot store(folder.database(), folder.scratch());
  for (const char* type : {"apirequest", "apiresponse"}) {
    const auto records = store.column(fmt::format(
        "SELECT coalesce(CAST(element_data_blob AS TEXT), '') || ' ' || coalesce(element_meta_data, '') FROM "
        "elements_{}",
        type));
    EXPECT_FALSE(records.empty()) << "no " << type << " records";
    for (std::size_t i = 0; i < records.size(); ++i) places[fmt::format("{} record {}", type, i)] = records[i];
  }

  // The secrets: what was typed, what the program sent, what it keeps only encrypted.
  add_secret("local password", text_forms(kLocalPassword));
  add_secret("wrong local password", text_forms(kWrongLocalPassword));
  add_secret("partner password", text_forms(partner_site::kStudentPassword));
  add_secret("wrong partner password", text_forms(kWrongPartnerPassword));
  add_secret("API key setting", text_forms(kApiKey));
  const fellgrove::AppConfig config;
  auto reader_password = fellgrove::reader_pin_password(config.reader_account_pin, config.reader_password_template);
  ASSERT_TRUE(reader_password);
  add_secret("reader password", text_forms(std::string(reader_password->view())));
  std::set<std::string> sent;
  for (const auto& request : site->requests()) {
    for (const char* header : {"X-Orlendel-Authorization", "Authorization"}) {
      if (auto value = request.header(header)) sent.insert(*value);
    }
  }
  ASSERT_FALSE(sent.empty()) << "no authorization reached the partner site";
  for (const std::string& value : sent) {
    add_secret("authorization sent to the partner", text_forms(value));
    if (const auto blank = value.find(' '); blank != std::string::npos) {
      add_secret("authorization credentials sent to the partner", text_forms(value.substr(blank + 1)));
    }
  }
  const auto local_key = master_key_of(store, kLocalEmail, kLocalPassword);
  const auto reader_key = master_key_of(store, config.reader_account_email, reader_password->view());
  ASSERT_EQ(local_key.size(), 32u);
  ASSERT_EQ(reader_key.size(), 32u);
  add_secret("local account's master key", key_forms(local_key));
  add_secret("reader account's master key", key_forms(reader_key));

  std::vector<std::string> leaks;
  for (const auto& [place, content] : places) {
    for (auto& leak : leaks_in(place, content)) leaks.push_back(std::move(leak));
  }
  EXPECT_TRUE(leaks.empty()) << fmt::format("{}", fmt::join(leaks, "\n"));
}

}  // namespace
}  // namespace solvenar::process_testing
