/*
 * Exercises the registry from hand-written texts and from the built-in ones. The first tests feed
 * small tables to the build and check keys, the address swap and the exact error texts. The later
 * ones go through the configuration, as a program does, and check that concurrent readers get the
 * same object and that the built-in table is wholly present.
 */
#include "services/api_layer/registry/api_endpoint_registry.hpp"

#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "config/app_config.hpp"

namespace fellgrove::api {
namespace {

// The url is quoted in the YAML because a value such as "{base_url}/files" would otherwise open a
// flow mapping and fail to parse.
std::string definition_text(std::string_view provider, std::string_view name, std::string_view url) {
  return fmt::format("provider: {}\nname: {}\ndescription: d\nversion: 1\nmethod: GET\nurl: \"{}\"\n", provider, name,
                     url);
}

// Has no trailing slash: the part kept from the original url brings its own.
constexpr std::string_view kLocalSite = "http://127.0.0.1:39001";

TEST(ApiEndpointRegistry, BuildsOneEntryPerTextUnderItsExactKey) {
  const std::string a = definition_text("wordpress", "orlendel-journey-week",
                                        "https://www.orlendel.example/wp-json/orl/v1/app/journey/week");
  const std::string b = definition_text("acme", "widgets", "https://api.acme.example/widgets");
  const EmbeddedFile files[] = {{"acme-widgets.api", b}, {"wordpress-orlendel-journey-week.api", a}};
  auto registry = build_api_endpoint_registry(files, kDefaultPartnerSiteAddress);
  ASSERT_TRUE(registry) << fmt_core_error(registry.error());
  EXPECT_EQ(registry->size(), 2u);
  const auto lookup = api_endpoint_lookup(*registry);
  auto week = lookup("wordpress/orlendel-journey-week");
  ASSERT_TRUE(week && *week != nullptr);
  EXPECT_EQ((*week)->url, "https://www.orlendel.example/wp-json/orl/v1/app/journey/week");
  // Keys match byte for byte, so a capital letter or a trailing space misses. Calling value() also
  // shows that a miss is a success holding null.
  EXPECT_EQ(lookup("Wordpress/orlendel-journey-week").value(), nullptr);
  EXPECT_EQ(lookup("acme/widgets ").value(), nullptr);
}

TEST(ApiEndpointRegistry, TheConfiguredSiteAddressReplacesTheCompiledOne) {
  // Four cases of the swap: address with a path, address alone, a longer host that merely begins
  // with the same characters, and a url that does not start with the address at all. Only the
  // first two may change.
  const std::string texts[] = {
      definition_text("wordpress", "a", "https://www.orlendel.example/wp-json/orl/v1/app/posts"),
      definition_text("wordpress", "b", "https://www.orlendel.example"),
      definition_text("wordpress", "c", "https://www.orlendel.example.other/x"),
      definition_text("acme", "d", "{base_url}/files"),
  };
  const EmbeddedFile files[] = {{"a.api", texts[0]}, {"b.api", texts[1]}, {"c.api", texts[2]}, {"d.api", texts[3]}};
  auto registry = build_api_endpoint_registry(files, kLocalSite);
  ASSERT_TRUE(registry) << fmt_core_error(registry.error());
  EXPECT_EQ(registry->at("wordpress/a").url, "http://127.0.0.1:39001/wp-json/orl/v1/app/posts");
  // Nothing follows the address here, so the remainder is empty and the result is the new address
  // alone.
  EXPECT_EQ(registry->at("wordpress/b").url, "http://127.0.0.1:39001");
  EXPECT_EQ(registry->at("wordpress/c").url, "https://www.orlendel.example.other/x");
  EXPECT_EQ(registry->at("acme/d").url, "{base_url}/files");
}

TEST(ApiEndpointRegistry, TheFirstBrokenTextFailsTheWholeBuild) {
  const std::string good = definition_text("acme", "one", "https://api.acme.example/1");
  const std::string no_url = "provider: acme\nname: two\ndescription: d\nversion: 1\nmethod: GET\n";
  const std::string bad_method = "provider: acme\nname: three\ndescription: d\nversion: 1\nmethod: HEAD\nurl: u\n";
  // Two of the three texts are broken. The error must name the second, which shows that the build
  // goes in table order and stops at the first failure.
  const EmbeddedFile files[] = {{"acme-one.api", good}, {"acme-two.api", no_url}, {"acme-three.api", bad_method}};
  auto registry = build_api_endpoint_registry(files, kDefaultPartnerSiteAddress);
  ASSERT_FALSE(registry);
  // "Validation error" appears twice because the inner error is formatted whole and then placed
  // inside a new validation error that adds the file name.
  EXPECT_EQ(fmt_core_error(registry.error()),
            "Validation error: Invalid embedded API endpoint 'acme-two.api': Validation error: Failed to parse API "
            "endpoint YAML: missing field `url` at line 1 column 1");

  // Built alone, since in the table above the build ends before reaching this text. It has a url,
  // so the failure comes from its method instead.
  const EmbeddedFile checked[] = {{"acme-three.api", bad_method}};
  EXPECT_EQ(fmt_core_error(build_api_endpoint_registry(checked, kDefaultPartnerSiteAddress).error()),
            "Validation error: Invalid embedded API endpoint 'acme-three.api': Validation error: API endpoint "
            "'acme/three' uses unsupported HTTP method 'HEAD'");
}

TEST(ApiEndpointRegistry, TwoTextsWithOneKeyFailAtTheSecond) {
  const std::string one = definition_text("acme", "same", "https://api.acme.example/1");
  const std::string two = definition_text("acme", "same", "https://api.acme.example/2");
  const std::string broken = "not: [closed\n";
  // The third text is not valid YAML. Getting the duplicate error rather than a parse error proves
  // that the build ended at the second text.
  const EmbeddedFile files[] = {{"a.api", one}, {"b.api", two}, {"c.api", broken}};
  auto registry = build_api_endpoint_registry(files, kDefaultPartnerSiteAddress);
  ASSERT_FALSE(registry);
  EXPECT_EQ(fmt_core_error(registry.error()), "Validation error: Duplicate embedded API endpoint key: 'acme/same'");
}

TEST(ApiEndpointRegistry, ThreadsReadingTheProgramsRegistryAtOnceBorrowTheSameDefinition) {
  auto program = configured_api_endpoint_registry(AppConfig{});
  ASSERT_TRUE(program) << fmt_core_error(program.error());
  // One lookup serves all the threads. It refers to the registry owned by `program`, which stays
  // in scope until they are joined.
  const auto lookup = api_endpoint_lookup(**program);
  // Sized in full before the threads start, so the references to its slots stay valid and each
  // thread writes only its own slot.
  std::vector<const ApiEndpointDefinition*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (auto& slot : seen) {
    threads.emplace_back([&slot, &lookup] { slot = lookup("wordpress/orlendel-journey-week").value_or(nullptr); });
  }
  for (auto& t : threads) t.join();
  // Compares addresses, not contents: a lookup that returned copies would fail here.
  for (const auto* definition : seen) EXPECT_EQ(definition, &(*program)->at("wordpress/orlendel-journey-week"));
}

TEST(ApiEndpointRegistry, TheProgramRegistryHoldsEveryBuiltInTextAtTheConfiguredAddress) {
  auto first = configured_api_endpoint_registry(AppConfig{});
  ASSERT_TRUE(first) << fmt_core_error(first.error());
  const auto files = embedded::embedded_api_endpoint_files();
  // A duplicate key fails the build, so equal counts mean that each text has its own entry.
  EXPECT_EQ((*first)->size(), files.size());
  for (const EmbeddedFile& file : files) {
    // Every file is named after the endpoint it holds.
    bool named = false;
    // Searches the entries instead of splitting the file name: both parts may contain dashes, so
    // "wordpress-orlendel-journey-week" does not show where the provider ends.
    for (const auto& [key, definition] : **first) {
      named = named || file.path == fmt::format("{}-{}.api", definition.provider, definition.name);
    }
    EXPECT_TRUE(named) << file.path;
  }
  // With an empty table the loop above would pass without checking anything.
  ASSERT_FALSE(files.empty());
  const ApiEndpointDefinition* week = api_endpoint_lookup(**first)("wordpress/orlendel-journey-week").value();
  ASSERT_NE(week, nullptr);
  EXPECT_EQ(week->method, "GET");
  EXPECT_EQ(week->url, "https://www.orlendel.example/wp-json/orl/v1/app/journey/week");
  EXPECT_EQ(api_endpoint_lookup(**first)("Wordpress/orlendel-journey-week").value(), nullptr);

  // Only the address differs from the first build, so the path after it must come through
  // unchanged.
  AppConfig configured;
  configured.partner_site_address = kLocalSite;
  auto moved = configured_api_endpoint_registry(configured);
  ASSERT_TRUE(moved) << fmt_core_error(moved.error());
  EXPECT_EQ((*moved)->at("wordpress/orlendel-journey-week").url,
            "http://127.0.0.1:39001/wp-json/orl/v1/app/journey/week");
}

}  // namespace
}  // namespace fellgrove::api
