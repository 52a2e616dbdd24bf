/*
 * Builds the state from small configurations and checks what reaches the client and the partner
 * site. The CA file test runs a real TLS exchange against a loopback server whose certificate
 * comes from an authority made for the test.
 */
#include "services/api_layer/journal_http_state.hpp"

#include <gtest/gtest.h>

#include "support/loopback_http_server.hpp"
#include "support/temp_folder.hpp"
#include "support/test_certificates.hpp"

namespace fellgrove::api {
namespace {

using testing::LoopbackHttpServer;
using testing::RecordedRequest;
using testing::ScriptedResponse;

TEST(JournalHttpState, OneClientWithThirtySecondsPerRequest) {
  auto state = new_journal_http_state(AppConfig{});
  ASSERT_TRUE(state) << fmt_core_error(state.error());
  EXPECT_EQ((*state)->client().total_timeout(), std::chrono::milliseconds(30'000));
  // An empty configuration must not invent a CA file.
  EXPECT_FALSE(journal_http_client_config(AppConfig{}).extra_ca_file.has_value());
}

TEST(JournalHttpState, KeepsThePartnerSiteOfItsConfiguration) {
  AppConfig config;
  config.partner_site_address = "https://localhost:8443";
  config.partner_domain = "localhost";
  auto state = new_journal_http_state(config);
  ASSERT_TRUE(state) << fmt_core_error(state.error());
  EXPECT_EQ((*state)->partner_site().address, "https://localhost:8443");
  EXPECT_EQ((*state)->partner_site().domain, "localhost");
}

TEST(JournalHttpState, TheConfiguredCaFileIsTrusted) {
  testing::TempFolder folder;
  testing::TestCertificateAuthority authority;
  LoopbackHttpServer server(
      [](const RecordedRequest&) {
        ScriptedResponse response;
        response.body = "partner";
        return response;
      },
      authority.issue({"localhost"}, {"127.0.0.1"}));
  AppConfig config;
  // The authority's certificate goes into the temporary folder, which has to exist until the state
  // is built, because the client reads the file during setup.
  config.partner_ca_file = authority.write_ca_file(folder.path());
  auto state = new_journal_http_state(config);
  ASSERT_TRUE(state) << fmt_core_error(state.error());
  auto response = (*state)->client().send(http::Request(http::Method::Get, server.url("/"))).get();
  ASSERT_TRUE(response) << fmt_core_error(response.error());
  EXPECT_EQ(response->body, "partner");

  // Without it the same server is refused: verification stays on.
  auto plain = new_journal_http_state(AppConfig{});
  // Setup without the extra file succeeds; only the request to this server fails.
  ASSERT_TRUE(plain);
  EXPECT_FALSE((*plain)->client().send(http::Request(http::Method::Get, server.url("/"))).get());
}

// A configured file that cannot be opened stops the setup with an Internal error, so a wrong path
// shows at once and not as failed requests later.
TEST(JournalHttpState, AnUnreadableCaFileFailsTheSetup) {
  AppConfig config;
  config.partner_ca_file = "/nonexistent/test-ca.pem";
  auto state = new_journal_http_state(config);
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().kind, ErrorKind::Internal);
}

}  // namespace
}  // namespace fellgrove::api
