/*
 * Checks the client settings and the certificate handling of the partner state. The tests build
 * the state from small configurations, and the certificate test sends real requests to a local TLS
 * server.
 */
#include "services/orlendel_wordpress_service/partner_site_state.hpp"

#include <gtest/gtest.h>

#include "support/loopback_http_server.hpp"
#include "support/temp_folder.hpp"
#include "support/test_certificates.hpp"

namespace fellgrove::wordpress {
namespace {

using fellgrove::testing::LoopbackHttpServer;
using fellgrove::testing::RecordedRequest;
using fellgrove::testing::ScriptedResponse;

// The default configuration names no CA file, so the optional stays empty and the client gets no
// extra roots.
TEST(PartnerSiteState, OneClientWithThirtySecondsPerRequest) {
  auto state = new_partner_site_state(AppConfig{});
  ASSERT_TRUE(state) << fmt_core_error(state.error());
  EXPECT_EQ((*state)->client().total_timeout(), std::chrono::milliseconds(30'000));
  EXPECT_FALSE(partner_http_client_config(AppConfig{}).extra_ca_file.has_value());
}

TEST(PartnerSiteState, KeepsThePartnerSiteOfItsConfiguration) {
  AppConfig config;
  config.partner_site_address = "https://localhost:8443";
  config.partner_domain = "localhost";
  auto state = new_partner_site_state(config);
  ASSERT_TRUE(state) << fmt_core_error(state.error());
  EXPECT_EQ((*state)->partner_site().address, "https://localhost:8443");
  EXPECT_EQ((*state)->partner_site().domain, "localhost");
}

// The server's certificate comes from an authority made for this test, which the system's roots do
// not include. Trust can therefore come only from the configured file.
TEST(PartnerSiteState, TheConfiguredCaFileIsTrusted) {
  fellgrove::testing::TempFolder folder;
  fellgrove::testing::TestCertificateAuthority authority;
  LoopbackHttpServer server(
      [](const RecordedRequest&) {
        ScriptedResponse response;
        response.body = "partner";
        return response;
      },
      authority.issue({"localhost"}, {"127.0.0.1"}));
  AppConfig config;
  // The file lies in the temporary folder, which is declared first and so outlives the state that
  // reads it.
  config.partner_ca_file = authority.write_ca_file(folder.path());
  auto state = new_partner_site_state(config);
  ASSERT_TRUE(state) << fmt_core_error(state.error());
  auto response = (*state)->client().send(http::Request(http::Method::Get, server.url("/"))).get();
  ASSERT_TRUE(response) << fmt_core_error(response.error());
  EXPECT_EQ(response->body, "partner");

  // Without it the same server is refused: verification stays on.
  auto plain = new_partner_site_state(AppConfig{});
  ASSERT_TRUE(plain);
  EXPECT_FALSE((*plain)->client().send(http::Request(http::Method::Get, server.url("/"))).get());
}

// The error appears when the state is built, not at the first request, so a wrong path stops the
// setup.
TEST(PartnerSiteState, AnUnreadableCaFileFailsTheSetup) {
  AppConfig config;
  config.partner_ca_file = "/nonexistent/test-ca.pem";
  auto state = new_partner_site_state(config);
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().kind, ErrorKind::Internal);
}

}  // namespace
}  // namespace fellgrove::wordpress
