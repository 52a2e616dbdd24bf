// The built-in endpoint catalogue as the program reads it: every text passes the registry's
// checks, the keys are distinct, the counts over all rows hold, and the partner rows carry
// exactly the routes, methods and inputs that the partner client and the journey commands send.
#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "config/app_config.hpp"
#include "services/api_layer/registry/api_endpoint_registry.hpp"

namespace fellgrove {
namespace {

using api::ApiEndpointDefinition;
using api::ApiInput;
using api::ApiResponseMode;

// The registry is built with this address, and the tests then cut it from or prepend it to route
// URLs as plain text. Route paths in the tables begin with a slash and are joined to it directly.
constexpr std::string_view kPartnerBase = kDefaultPartnerSiteAddress;

// Every built-in definition as the registry holds it for the compiled partner site address, in
// key order so that failures read the same from run to run.
const std::map<std::string, ApiEndpointDefinition>& catalogue() {
  // The lambda runs once, on the first call in the process, and each later call gets the same map.
  // References and pointers into its definitions therefore stay valid across tests, which
  // endpoint() and input_named() rely on.
  static const std::map<std::string, ApiEndpointDefinition> definitions = [] {
    std::map<std::string, ApiEndpointDefinition> map;
    auto registry = api::embedded_api_endpoint_registry(kPartnerBase);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a lambda that returns a map. The message operand is evaluated only when the check
    // fails, so error() is not read from a registry that loaded.
    EXPECT_TRUE(registry.has_value()) << fmt_core_error(registry.error());
    // A registry that failed to load leaves the map empty for the rest of the process. Loops over
    // it then check nothing, and it is the size, count and lookup checks that fail. Insertion
    // keeps the first entry of a repeated key, which would leave the total short of 78.
    if (registry) map.insert(registry->begin(), registry->end());
    return map;
  }();
  return definitions;
}

// Looks up a definition by its "provider/name" key and returns a reference into the shared map. An
// unknown key records a failure and yields an empty definition, so the caller's comparisons go on
// and fail one by one instead of dereferencing the end iterator.
const ApiEndpointDefinition& endpoint(std::string_view key) {
  static const ApiEndpointDefinition missing;
  // The map orders by plain std::string comparison, which has no lookup by string_view, hence the
  // temporary string.
  auto it = catalogue().find(std::string(key));
  EXPECT_NE(it, catalogue().end()) << key;
  return it == catalogue().end() ? missing : it->second;
}

// One input as "name location", then " required" and "=default" when it has them.
std::string signature(const ApiInput& input) {
  // Name and location are always written; the two optional parts follow independently, so an input
  // can show both, as in purpose multipart required="user_data".
  std::string text = fmt::format("{} {}", input.name, api::input_location_name(input.location));
  if (input.required) text += " required";
  // Tests whether a default is set, not whether it has text: a default of the empty string still
  // prints, as in q query="", and so differs from an input without one. Quotes inside a default
  // are not escaped.
  if (input.default_value) text += fmt::format("=\"{}\"", *input.default_value);
  return text;
}

// Joins the inputs in the order the definition holds them, so comparing the result also pins their
// order. No inputs give an empty string, which is what the quorvane/openai-model-pricing row
// expects.
std::string signature(std::span<const ApiInput> inputs) {
  std::string text;
  for (const ApiInput& input : inputs) {
    if (!text.empty()) text += "; ";
    text += signature(input);
  }
  return text;
}

// Counts definitions by whatever key_of returns for each. Key appears only in the return type and
// cannot be deduced, so callers name it. A value that no row has gets no entry, which lets a
// comparison of whole maps catch an unexpected provider or method as well as a wrong count.
template <typename Key>
std::map<Key, int> tally(auto&& key_of) {
  std::map<Key, int> counts;
  for (const auto& [key, definition] : catalogue()) ++counts[key_of(definition)];
  return counts;
}

// Collects the keys of the rows that satisfy the predicate. Tests compare the whole set, so a row
// too many and a row too few both fail, and the message names the keys concerned.
std::set<std::string> keys_where(auto&& predicate) {
  std::set<std::string> keys;
  for (const auto& [key, definition] : catalogue()) {
    if (predicate(definition)) keys.insert(key);
  }
  return keys;
}

TEST(EndpointCatalogue, EveryTextPassesTheChecksUnderSeventyEightDistinctKeys) {
  EXPECT_EQ(catalogue().size(), 78u);
  // Keys are compared by exact bytes: the same name with a capital W in the provider must not be
  // found.
  EXPECT_TRUE(catalogue().contains("wordpress/orlendel-journey-week"));
  EXPECT_FALSE(catalogue().contains("Wordpress/orlendel-journey-week"));

  // Second way to the same rows: a registry obtained from a default AppConfig must load and hold
  // as many definitions as the one built directly from the embedded texts. The ASSERT comes first
  // because the next line dereferences the result.
  auto program = api::configured_api_endpoint_registry(AppConfig{});
  ASSERT_TRUE(program.has_value()) << fmt_core_error(program.error());
  EXPECT_EQ((*program)->size(), 78u);
}

// Builds a second registry with another address and compares it row by row with the shared
// catalogue, so both directions are covered: partner rows must change and the rest must stay as
// they were.
TEST(EndpointCatalogue, AnotherPartnerSiteAddressMovesExactlyThePartnerRows) {
  auto moved = api::embedded_api_endpoint_registry("https://partner.test");
  ASSERT_TRUE(moved.has_value()) << fmt_core_error(moved.error());
  for (const auto& [key, definition] : catalogue()) {
    SCOPED_TRACE(key);
    const std::string& url = moved->at(key).url;
    if (definition.provider == "wordpress") {
      // Drops as many characters as the compiled address has and puts the new address in front.
      // For wordpress/orlendel-posts, what is left after the cut is /wp-json/orl/v1/app/posts, and
      // the moved URL must be the new address followed by exactly that path.
      EXPECT_EQ(url, "https://partner.test" + definition.url.substr(kPartnerBase.size()));
    } else {
      // Rows whose URL begins with a placeholder such as {base_url} fall here too; the template
      // text itself must be unchanged.
      EXPECT_EQ(url, definition.url);
    }
  }
}

TEST(EndpointCatalogue, RowCountsByProviderMethodAndResponseMode) {
  // The counts add up to the 78 rows, as do those by method (10 + 23 + 44 + 1) and by response
  // mode (2 + 72 + 4). Adding or removing a definition therefore means changing one number in each
  // of these maps together with the total.
  const std::map<std::string, int> providers = {
      {"claude", 1},  {"custom-rest", 1}, {"digitalocean", 12}, {"gemini", 2},    {"grok", 1},
      {"lumaroft", 1}, {"openai", 9},     {"openai-compatible", 9}, {"openrouter", 1}, {"pixabay", 1},
      {"quorvane", 1}, {"tavik", 1},      {"wordpress", 34},    {"youtube", 4}};
  EXPECT_EQ(tally<std::string>([](const auto& d) { return d.provider; }), providers);
  EXPECT_EQ(tally<std::string>([](const auto& d) { return d.method; }),
            (std::map<std::string, int>{{"DELETE", 10}, {"GET", 23}, {"POST", 44}, {"PUT", 1}}));
  EXPECT_EQ(tally<std::uint32_t>([](const auto& d) { return d.version; }),
            (std::map<std::uint32_t, int>{{1, 78}}));
  // The map keeps views, not copies, so the names that response_mode_name returns must outlive the
  // call.
  EXPECT_EQ(tally<std::string_view>([](const auto& d) { return api::response_mode_name(d.response_mode); }),
            (std::map<std::string_view, int>{{"binary_base64", 2}, {"json", 72}, {"text", 4}}));

  // The counts alone would still hold if two rows swapped their modes, so the rows with an
  // uncommon mode, method or mapping are also pinned by key.
  EXPECT_EQ(keys_where([](const auto& d) { return d.response_mode == ApiResponseMode::Text; }),
            (std::set<std::string>{"digitalocean/droplets-delete", "openai/realtime-calls", "tavik/rest-alert",
                                   "youtube/video-feed"}));
  EXPECT_EQ(keys_where([](const auto& d) { return d.response_mode == ApiResponseMode::BinaryBase64; }),
            (std::set<std::string>{"digitalocean/inference-audio-speech", "openai/audio-speech"}));
  EXPECT_EQ(keys_where([](const auto& d) { return d.method == "PUT"; }),
            (std::set<std::string>{"wordpress/orlendel-feed-post-update"}));
  // The one row with a mapping is the counterpart of the 77 files that leave out the
  // response_mapping key.
  EXPECT_EQ(keys_where([](const auto& d) { return d.response_mapping.has_value(); }),
            (std::set<std::string>{"pixabay/search-images"}));
}

TEST(EndpointCatalogue, InputCountsByLocationWithDefaultsAndTheLargestRow) {
  // The counts by location add up to the total of 267 (2 + 120 + 38 + 23 + 43 + 40 + 1), so a new
  // input changes the total, one location and, if it has a default, with_default.
  std::map<std::string_view, int> locations;
  int total = 0;
  int with_default = 0;
  for (const auto& [key, definition] : catalogue()) {
    for (const ApiInput& input : definition.inputs) {
      ++locations[api::input_location_name(input.location)];
      ++total;
      if (input.default_value) ++with_default;
    }
  }
  EXPECT_EQ(total, 267);
  EXPECT_EQ(with_default, 53);
  EXPECT_EQ(locations, (std::map<std::string_view, int>{{"body", 2},
                                                         {"header", 120},
                                                         {"json_body", 38},
                                                         {"multipart", 23},
                                                         {"path", 43},
                                                         {"query", 40},
                                                         {"text_body", 1}}));

  // The maximum is found first and then used as a filter, so a second row that reached it would
  // show up in the set. The nine of wordpress/orlendel-journal-save are the authorization header
  // and eight multipart fields.
  std::size_t most = 0;
  for (const auto& [key, definition] : catalogue()) most = std::max(most, definition.inputs.size());
  EXPECT_EQ(most, 9u);
  EXPECT_EQ(keys_where([&](const auto& d) { return d.inputs.size() == most; }),
            (std::set<std::string>{"wordpress/orlendel-journal-save"}));
  // This row's text leaves out the inputs key altogether, and the registry must read that as an
  // empty list.
  EXPECT_EQ(keys_where([](const auto& d) { return d.inputs.empty(); }),
            (std::set<std::string>{"quorvane/openai-model-pricing"}));
}

TEST(EndpointCatalogue, PartnerRowsCarryTheirRoutesMethodsAndInputs) {
  // Building blocks in the notation of signature(). They put the authorization header first, so a
  // row that declares it after another input fails even when the same inputs are present.
  const std::string auth = "X-Orlendel-Authorization header required";
  const std::string body = auth + "; body json_body required";
  const std::string cohort = auth + "; cohort_id query required";
  // Prefixes the authorization header: with("entry_id path required") gives
  // "X-Orlendel-Authorization header required; entry_id path required". Rows without that header,
  // current-user and orlendel-member, write their inputs out in full.
  const auto with = [&](std::string_view rest) { return auth + "; " + std::string(rest); };
  // J is the common prefix of the member routes and A that of the admin routes, so J + "/feed"
  // stands for /wp-json/orl/v1/app/journey/feed.
  const std::string J = "/wp-json/orl/v1/app/journey";
  const std::string A = "/wp-json/orl/v1/app/admin/journey";

  // The fields own their text because many of them are joined at run time; views would be left
  // pointing at destroyed temporaries.
  struct Row {
    std::string name, method, path, inputs, description;
  };
  const Row rows[] = {
      {"current-user", "GET", "/wp-json/wp/v2/users/me", "Authorization header required; context query=\"edit\"",
       "Authenticate a WordPress application password and load the current user"},
      {"orlendel-avatar", "POST", "/wp-json/orl/v1/member/avatar",
       with("login multipart required; password multipart required; fileName multipart required; "
            "contentType multipart required; avatarBase64 multipart required"),
       "Update the authenticated Orlendel member avatar"},
      {"orlendel-discussion-delete", "DELETE", J + "/discussions/{discussion_id}", with("discussion_id path required"),
       "Delete an authenticated Seralune discussion post by author or administrator"},
      {"orlendel-discussion-save", "POST", J + "/discussions", body, "Save an authenticated Seralune discussion post"},
      {"orlendel-discussion-update", "POST", J + "/discussions/{discussion_id}",
       with("discussion_id path required; body json_body required"),
       "Update an authenticated member-owned Seralune discussion post"},
      {"orlendel-feed-post-delete", "DELETE", J + "/feed-posts/{feed_post_id}", with("feed_post_id path required"),
       "Delete an authenticated Seralune feed post by author or administrator"},
      {"orlendel-feed-post-save", "POST", J + "/feed-posts", body, "Save a Seralune feed post"},
      {"orlendel-feed-post-update", "PUT", J + "/feed-posts/{feed_post_id}",
       with("feed_post_id path required; body json_body required"),
       "Update an authenticated Seralune feed post by author or administrator"},
      {"orlendel-journal-delete", "DELETE", J + "/journals/{entry_id}", with("entry_id path required"),
       "Delete an authenticated member-owned Seralune journal entry"},
      {"orlendel-journal-save", "POST", J + "/journals",
       with("id multipart required; cohortId multipart required; weekNumber multipart required; "
            "lessonNumber multipart; body multipart required; emotion multipart required; audioFile multipart; "
            "isPublic multipart required"),
       "Save an authenticated private or consented-public Seralune journal entry"},
      {"orlendel-journal-update", "POST", J + "/journals/{entry_id}",
       with("entry_id path required; body multipart required; emotion multipart required; audioFile multipart; "
            "isPublic multipart required"),
       "Update an authenticated member-owned Seralune journal entry"},
      {"orlendel-journey-feed", "GET", J + "/feed",
       with("cohort_id query required; current_week_number query; limit query; recent_upload_limit query"),
       "Load admin posts, public journey journals, cohort discussions, and optionally the newest cohort uploads"},
      {"orlendel-journey-lesson-completion-save", "POST", J + "/lessons/completion", body,
       "Mark or unmark a Seralune lesson complete for the authenticated cohort member"},
      {"orlendel-journey-member-bio-clear", "POST", A + "/members/bio/clear", body,
       "Clear a Seralune member bio as an administrator"},
      {"orlendel-journey-member-bio-save", "POST", J + "/members/bio", body, "Save a Seralune member bio"},
      {"orlendel-journey-member-block-save", "POST", J + "/members/block", body, "Block or unblock a Seralune member"},
      {"orlendel-journey-member-mute-save", "POST", J + "/members/mute", body, "Mute or unmute a Seralune member"},
      {"orlendel-journey-members", "GET", J + "/members", cohort, "List authenticated Seralune cohort members"},
      {"orlendel-journey-message-read", "POST", J + "/messages/read", body,
       "Mark an authenticated Seralune private conversation as read"},
      {"orlendel-journey-message-save", "POST", J + "/messages", body,
       "Send an authenticated Seralune direct or study group message"},
      {"orlendel-journey-messages", "GET", J + "/messages", cohort,
       "Load the authenticated member's Seralune private messages"},
      {"orlendel-journey-report", "POST", J + "/reports", body, "Report Seralune content for moderation review"},
      {"orlendel-journey-resources", "GET", J + "/resources", cohort, "Load all Seralune resources for a cohort"},
      {"orlendel-journey-study-group-assignments", "POST", A + "/study-groups/assignments", body,
       "Save Seralune study group student and leader assignments"},
      {"orlendel-journey-study-group-delete", "DELETE", A + "/study-groups/{group_id}",
       with("group_id path required; cohort_id query required"), "Delete a Seralune study group"},
      {"orlendel-journey-study-group-save", "POST", A + "/study-groups", body,
       "Create or rename a Seralune study group"},
      {"orlendel-journey-study-groups", "GET", J + "/study-groups", cohort, "Load Seralune study groups for a cohort"},
      {"orlendel-journey-week", "GET", J + "/week", with("cohort_id query required; week_number query required"),
       "Load authenticated Seralune discussions and the current member's journal entries"},
      {"orlendel-meeting-video-delete", "DELETE", A + "/meeting-videos/{entry_id}", with("entry_id path required"),
       "Delete an administrator-managed Seralune meeting video"},
      {"orlendel-meeting-video-save", "POST", A + "/meeting-videos", body,
       "Save the administrator-managed meeting video for one Seralune week"},
      {"orlendel-member", "POST", "/wp-json/orl/v1/member/login", "login body required; password body required", ""},
      {"orlendel-posts", "GET", "/wp-json/orl/v1/app/posts", with("per_page query=\"24\"; page query=\"1\""),
       "Load published Orlendel journal posts through the authenticated app API"},
      {"orlendel-resource-delete", "DELETE", A + "/resources/{entry_id}", with("entry_id path required"),
       "Delete an administrator-managed Seralune resource"},
      {"orlendel-resource-save", "POST", A + "/resources", body,
       "Save an administrator-managed resource for one Seralune week or lesson"},
  };
  // Checks the table, not the catalogue. Its 34 different names match the 34 wordpress rows
  // counted by provider, so no partner row goes unlisted. A new partner definition needs a row
  // here and a new number in both places.
  ASSERT_EQ(std::size(rows), 34u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ApiEndpointDefinition& d = endpoint("wordpress/" + row.name);
    EXPECT_EQ(d.method, row.method);
    EXPECT_EQ(d.url, std::string(kPartnerBase) + row.path);
    EXPECT_EQ(d.response_mode, ApiResponseMode::Json);
    EXPECT_EQ(signature(d.inputs), row.inputs);
    // An empty description in the table means that it is not compared, not that the definition
    // must have none. Only orlendel-member uses this.
    if (!row.description.empty()) {
      EXPECT_EQ(d.description, row.description);
    }
  }
}

// Matches the exact name, case included, whatever the input's location. A header and a body field
// of the same name would both count.
bool has_input(const ApiEndpointDefinition& definition, std::string_view name) {
  return std::ranges::any_of(definition.inputs, [&](const ApiInput& input) { return input.name == name; });
}

TEST(EndpointCatalogue, OnlyTheMemberLoginGoesToThePartnerSiteWithoutItsAuthorizationHeader) {
  // The path filter leaves out wordpress/current-user, whose route lies under /wp-json/wp/v2 and
  // which takes a plain Authorization header instead.
  EXPECT_EQ(keys_where([](const auto& d) {
              return d.url.find("/wp-json/orl/v1") != std::string::npos && !has_input(d, "X-Orlendel-Authorization");
            }),
            (std::set<std::string>{"wordpress/orlendel-member"}));
  // Read together with the next check: no wordpress row lies outside the partner address, and 34
  // rows lie under it. As there are 34 wordpress rows, no row of another provider can point at the
  // partner site.
  EXPECT_EQ(keys_where([](const auto& d) { return d.url.starts_with(kPartnerBase); }).size(), 34u);
  EXPECT_EQ(keys_where([](const auto& d) { return d.provider == "wordpress" && !d.url.starts_with(kPartnerBase); }),
            std::set<std::string>{});
}

// Input descriptions by endpoint key and input name; every other input of the listed rows has none.
using Descriptions = std::map<std::string, std::string>;

// Compares the full set of described inputs. An input that has a description but is not listed
// fails just as a listed one with other text does, and an empty map demands that no input of the
// row has a description.
void expect_input_descriptions(std::string_view key, const Descriptions& expected) {
  SCOPED_TRACE(key);
  Descriptions actual;
  for (const ApiInput& input : endpoint(key).inputs) {
    // Inputs without a description are left out of the map rather than entered as empty text, so
    // one that is set but empty would still count as a difference.
    if (input.description) actual[input.name] = *input.description;
  }
  EXPECT_EQ(actual, expected);
}

TEST(EndpointCatalogue, PartnerInputsAreDescribedOnlyWhereTheRoutesSayWhatTheyTake) {
  for (const auto& [key, definition] : catalogue()) {
    if (definition.provider != "wordpress") continue;
    // These three are the partner rows with described inputs and are checked in full after the
    // loop. Describing an input of any other partner row means adding its key here and an
    // expectation below.
    if (key == "wordpress/current-user" || key == "wordpress/orlendel-member" || key == "wordpress/orlendel-posts")
      continue;
    expect_input_descriptions(key, {});
  }
  // The row's other input, context, is not listed, which requires it to have no description.
  expect_input_descriptions("wordpress/current-user",
                            {{"Authorization", "Basic authentication using a WordPress application password"}});
  expect_input_descriptions("wordpress/orlendel-member", {{"login", "Member username or email"},
                                                          {"password", "Member's normal WordPress password"}});
  expect_input_descriptions("wordpress/orlendel-posts",
                            {{"X-Orlendel-Authorization",
                              "Basic authentication using the member's saved WordPress credentials"},
                             {"per_page", "Number of published posts to load"},
                             {"page", "WordPress result page"}});
}

// The default that the inference rows must give their base_url input. It stands here as a literal,
// so a change in the definition files shows up as a failure until this is changed too.
constexpr std::string_view kInferenceBase = "https://inference.do-ai.run/v1";

TEST(EndpointCatalogue, RowsGivenInFullCarryTheirAddressesModesAndInputs) {
  // Owns its strings because one row builds its inputs with fmt::format, whose result would not
  // outlive a view.
  struct Row {
    std::string key, description, method, url;
    ApiResponseMode mode;
    std::string inputs;
    // Inputs missing from this map must have no description, like Content-Type in the
    // tavik/rest-alert row. The empty map of openai-compatible/file-upload says that of all its
    // inputs.
    Descriptions input_descriptions;
  };
  const Row rows[] = {
      {"pixabay/search-images", "Search Pixabay for images by keyword and return results as Image elements", "GET",
       "https://pixabay.com/api/", ApiResponseMode::Json,
       "key query required; q query=\"\"; image_type query=\"all\"; per_page query=\"20\"; page query=\"1\"; "
       "safesearch query=\"true\"",
       {{"key", "Pixabay API key"},
        {"q", "A URL-encoded search term. If omitted, all images are returned."},
        {"image_type", "Filter results by image type: all, photo, illustration, vector"},
        {"per_page", "Number of results per page (3-200)"},
        {"page", "Returned search results are paginated. Use this parameter to select the page number."},
        {"safesearch", "A flag indicating that only images suitable for all ages should be returned."}}},
      {"tavik/rest-alert", "Send a Tavik monitoring alert notification to a configured HTTPS REST endpoint", "POST",
       "{endpoint_url}", ApiResponseMode::Text,
       "endpoint_url path required; Authorization header; Content-Type header=\"application/json\"; "
       "Idempotency-Key header required; body json_body required",
       {{"endpoint_url", "Full HTTPS REST alert endpoint URL"},
        {"Authorization", "Optional bearer authorization header"},
        {"Idempotency-Key", "Observation event id used by the delivery service for duplicate prevention"},
        {"body", "Tavik monitoring alert notification JSON payload"}}},
      {"digitalocean/inference-audio-speech",
       "Generate speech audio with DigitalOcean Serverless Inference and return base64 binary audio", "POST",
       "{base_url}/audio/speech", ApiResponseMode::BinaryBase64,
       fmt::format("base_url path=\"{}\"; Authorization header required; Content-Type header=\"application/json\"; "
                   "body json_body required",
                   kInferenceBase),
       {{"base_url", "DigitalOcean Serverless Inference v1 base URL"},
        {"Authorization", "Bearer API key"},
        {"body", "Complete DigitalOcean text-to-speech JSON request body"}}},
      {"openai/realtime-calls", "Exchange a browser WebRTC SDP offer with OpenAI realtime and return SDP answer text",
       "POST", "https://api.openai.com/v1/realtime/calls", ApiResponseMode::Text,
       "Authorization header required; Content-Type header=\"application/sdp\"; body text_body required",
       {{"Authorization", "Bearer realtime client secret"}, {"body", "Browser WebRTC SDP offer"}}},
      {"openai-compatible/file-upload", "Upload a file to an OpenAI-compatible Files API", "POST", "{base_url}/files",
       ApiResponseMode::Json,
       "base_url path required; Authorization header required; OpenAI-Organization header; file multipart required; "
       "purpose multipart required=\"user_data\"; expires_after[anchor] multipart; expires_after[seconds] multipart",
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    const ApiEndpointDefinition& d = endpoint(row.key);
    EXPECT_EQ(d.description, row.description);
    EXPECT_EQ(d.method, row.method);
    EXPECT_EQ(d.url, row.url);
    EXPECT_EQ(d.response_mode, row.mode);
    EXPECT_EQ(signature(d.inputs), row.inputs);
    expect_input_descriptions(row.key, row.input_descriptions);
  }
}

TEST(EndpointCatalogue, ImageSearchMapsHitsOntoImageAttributesAndMetadata) {
  // Binding a reference is enough, since endpoint() returns a definition that lives as long as the
  // process. The ASSERT must come before the first use of the mapping's members.
  const auto& mapping = endpoint("pixabay/search-images").response_mapping;
  ASSERT_TRUE(mapping.has_value());
  EXPECT_EQ(mapping->element_type, "Image");
  EXPECT_EQ(mapping->iterate_over, "hits");
  std::vector<std::string> fields;
  // Writes each field as one line, with an arrow for a source path and an equals sign for a fixed
  // value: "Label <- tags" against MimeType = "image/jpeg". A field with both would show both, so
  // the comparison also pins which kind each one is. FileId has a fixed value that is empty, which
  // differs from having none.
  for (const api::FieldMapping& f : mapping->fields) {
    EXPECT_FALSE(f.required) << f.element_field;
    fields.push_back(f.element_field + (f.source_path ? " <- " + *f.source_path : "") +
                     (f.static_value ? " = \"" + *f.static_value + "\"" : ""));
  }
  EXPECT_EQ(fields, (std::vector<std::string>{"SourceURL <- webformatURL", "Label <- tags", "Width <- webformatWidth",
                                              "Height <- webformatHeight", "MimeType = \"image/jpeg\"",
                                              "FileId = \"\""}));
  std::vector<std::string> meta;
  // The arrow runs the other way here, from the source path to the metadata key, so "id ->
  // pixabay_id" reads id and stores it as pixabay_id.
  for (const api::MetaFieldMapping& m : mapping->meta_fields) meta.push_back(m.source_path + " -> " + m.meta_key);
  EXPECT_EQ(meta, (std::vector<std::string>{"id -> pixabay_id", "pageURL -> page_url", "user -> attribution_user",
                                            "largeImageURL -> large_image_url", "previewURL -> preview_url"}));
}

TEST(EndpointCatalogue, OtherServicesKeepTheInputsTheirRowsShare) {
  // Views suffice because the values are string literals or the chat view of one. A row that
  // builds text at run time would need an owning string, as in the tables above.
  struct Row {
    std::string_view key, method, url_end, inputs;
  };
  const std::string_view chat = "Authorization header required; Content-Type header=\"application/json\"; "
                                "body json_body required";
  const Row rows[] = {
      {"lumaroft/catalog", "GET", "/lumaroft.json", "tavikCacheBust query"},
      {"quorvane/openai-model-pricing", "GET", "/openAiModelPricing.json", ""},
      {"claude/messages", "POST", "/v1/messages",
       "x-api-key header required; anthropic-version header=\"2023-06-01\"; Content-Type header=\"application/json\"; "
       "body json_body required"},
      {"custom-rest/chat-completions", "POST", "{endpoint_url}",
       "endpoint_url path required; Authorization header required; Content-Type header=\"application/json\"; "
       "body json_body required"},
      {"gemini/generate-content", "POST", "/v1beta/models/{model}:generateContent",
       "model path required; x-goog-api-key header required; Content-Type header=\"application/json\"; "
       "body json_body required"},
      {"gemini/interactions", "POST", "/v1beta/interactions",
       "x-goog-api-key header required; Content-Type header=\"application/json\"; body json_body required"},
      {"grok/chat-completions", "POST", "/v1/chat/completions", chat},
      {"openrouter/chat-completions", "POST", "/api/v1/chat/completions", chat},
      {"digitalocean/droplets-list", "GET", "/v2/droplets",
       "Authorization header required; tag_name query required; per_page query=\"200\""},
      {"youtube/channels", "GET", "/youtube/v3/channels",
       "part query required; key query required; forHandle query; id query; maxResults query"},
      {"youtube/playlist-items", "GET", "/youtube/v3/playlistItems",
       "part query required; playlistId query required; maxResults query required; key query required; "
       "pageToken query"},
      {"youtube/playlists", "GET", "/youtube/v3/playlists",
       "part query required; id query required; key query required"},
      {"youtube/video-feed", "GET", "/feeds/videos.xml", "playlist_id query; channel_id query"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    const ApiEndpointDefinition& d = endpoint(row.key);
    EXPECT_EQ(d.method, row.method);
    // Only the end of the URL is pinned, so a change of host passes here. For
    // custom-rest/chat-completions the end is the placeholder {endpoint_url}.
    EXPECT_TRUE(d.url.ends_with(row.url_end)) << d.url;
    EXPECT_EQ(signature(d.inputs), row.inputs);
  }
  EXPECT_EQ(endpoint("lumaroft/catalog").description, "Load the current Lumaroft catalog for the Tavik selector");
  expect_input_descriptions("lumaroft/catalog", {{"tavikCacheBust", "Tavik catalog refresh timestamp"}});
  EXPECT_EQ(endpoint("quorvane/openai-model-pricing").description,
            "Load the maintained AI model pricing catalog for Nimbrel Labs");
}

// Returns the first input with exactly this name, or null when there is none, so callers can tell
// a missing input from an optional one. The pointer leads into the definition's own list and is
// valid only while that definition lives.
const ApiInput* input_named(const ApiEndpointDefinition& definition, std::string_view name) {
  auto it = std::ranges::find(definition.inputs, name, &ApiInput::name);
  return it == definition.inputs.end() ? nullptr : &*it;
}

TEST(EndpointCatalogue, InferenceRowsShareOneDefaultBaseAddress) {
  // An owning copy, because the expected signature below is joined with +, and a string literal
  // cannot be added to a string_view.
  const std::string base(kInferenceBase);
  // The default must end without a slash, since the URL templates bring their own:
  // {base_url}/audio/speech then becomes a path ending in /v1/audio/speech, not one with a double
  // slash.
  EXPECT_TRUE(base.starts_with("https://") && base.ends_with("/v1"));
  // Chosen by name prefix, so the provider's droplet rows stay out. The size check keeps the loop
  // from passing over an empty set.
  const auto inference = keys_where([](const auto& d) { return d.name.starts_with("inference-"); });
  EXPECT_EQ(inference.size(), 8u);
  for (const std::string& key : inference) {
    SCOPED_TRACE(key);
    const ApiEndpointDefinition& d = endpoint(key);
    EXPECT_TRUE(d.url.starts_with("{base_url}/")) << d.url;
    const ApiInput* base_url = input_named(d, "base_url");
    // Stops the test before a null pointer is read. The remaining keys then go unchecked, and the
    // trace names the row that failed.
    ASSERT_NE(base_url, nullptr);
    // The whole signature is compared, so the input must have the default and must not also be
    // marked required.
    EXPECT_EQ(signature(*base_url), "base_url path=\"" + base + "\"");
    ASSERT_NE(input_named(d, "Authorization"), nullptr);
    EXPECT_TRUE(input_named(d, "Authorization")->required);
    ASSERT_NE(input_named(d, "Content-Type"), nullptr);
    // Compares the optional itself with the text: an input without a default is simply unequal and
    // fails, with no need to test for a value first.
    EXPECT_EQ(input_named(d, "Content-Type")->default_value, "application/json");
  }
  EXPECT_EQ(endpoint("digitalocean/inference-async-invoke-result").url, "{base_url}/async-invoke/{request_id}");
  EXPECT_EQ(endpoint("digitalocean/inference-async-invoke-status").url,
            "{base_url}/async-invoke/{request_id}/status");
  // Five of the eight inference rows take an input named body; the other three must have none by
  // that name.
  EXPECT_EQ(keys_where([](const auto& d) {
              return d.name.starts_with("inference-") && has_input(d, "body");
            }).size(),
            5u);
}

TEST(EndpointCatalogue, OpenAiRowsDeclareTheOrganizationHeaderAsTheirRowsRequire) {
  // Each openai row lands in exactly one set: absent when the header is not declared, otherwise
  // required or optional by its flag. The sets hold 4, 4 and 1 names, which covers the provider's
  // nine rows. They store the definition's name, so the expected values carry no "openai/" prefix.
  std::set<std::string> required, optional, absent;
  for (const auto& [key, definition] : catalogue()) {
    if (definition.provider != "openai") continue;
    const ApiInput* org = input_named(definition, "OpenAI-Organization");
    (org == nullptr ? absent : org->required ? required : optional).insert(definition.name);
    // The lookup is tested before its flag is read, so a row without the header fails with its key
    // instead of dereferencing null.
    EXPECT_TRUE(input_named(definition, "Authorization") && input_named(definition, "Authorization")->required) << key;
  }
  EXPECT_EQ(required, (std::set<std::string>{"audio-speech", "files", "images-generations", "realtime-client-secrets"}));
  EXPECT_EQ(optional, (std::set<std::string>{"conversation-items-delete", "conversation-items-list", "conversations",
                                             "responses"}));
  EXPECT_EQ(absent, (std::set<std::string>{"realtime-calls"}));
  EXPECT_EQ(input_named(endpoint("openai/realtime-client-secrets"), "Content-Type")->default_value,
            "application/json; charset=utf-8");
}

TEST(EndpointCatalogue, OpenAiCompatibleRowsTakeTheirBaseAddressAndVectorStoresTheBetaHeader) {
  for (const auto& [key, definition] : catalogue()) {
    if (definition.provider != "openai-compatible") continue;
    SCOPED_TRACE(key);
    EXPECT_TRUE(definition.url.starts_with("{base_url}/")) << definition.url;
    ASSERT_NE(input_named(definition, "base_url"), nullptr);
    // Unlike the inference rows, these have no default address: the caller must supply the base,
    // and a default added to the input would change the signature and fail.
    EXPECT_EQ(signature(*input_named(definition, "base_url")), "base_url path required");
    ASSERT_NE(input_named(definition, "OpenAI-Organization"), nullptr);
    EXPECT_FALSE(input_named(definition, "OpenAI-Organization")->required);
    const ApiInput* beta = input_named(definition, "OpenAI-Beta");
    // Checked both ways: rows whose name starts with vector-store must carry the beta header with
    // this default, and the provider's other rows must not declare it at all.
    if (definition.name.starts_with("vector-store")) {
      ASSERT_NE(beta, nullptr);
      EXPECT_EQ(beta->default_value, "assistants=v2");
    } else {
      EXPECT_EQ(beta, nullptr);
    }
  }
}

TEST(EndpointCatalogue, EveryLiteralAddressIsHttpsAndEveryOtherStartsWithItsBaseInput) {
  for (const auto& [key, definition] : catalogue()) {
    // Two placeholder names count as a base taken from the caller, {base_url} and {endpoint_url}.
    // For those rows the scheme depends on the value passed in and is not checked here. A
    // definition that names its base input differently fails until that name is added.
    const bool from_input = definition.url.starts_with("{base_url}") || definition.url.starts_with("{endpoint_url}");
    EXPECT_TRUE(from_input || definition.url.starts_with("https://")) << key << ": " << definition.url;
  }
}

}  // namespace
}  // namespace fellgrove
