/*
 * Checks the exact stored form of endpoint elements and when the ensure run writes. Three sample
 * definitions cover inputs without a mapping, inputs with a mapping, and neither. The store tests
 * run the ensure step, sometimes alter the stored elements or make the database refuse one, then
 * run it again. Revisions serve as the evidence: a rewrite stores a new one, so an unchanged
 * revision means that the element was left alone.
 */
#include "services/api_layer/store/api_endpoint_elements.hpp"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "config/app_config.hpp"
#include "services/api_layer/registry/api_endpoint_checks.hpp"
#include "services/api_layer/store/api_store_fixture.hpp"

namespace fellgrove::api {
namespace {

using test::ApiStore;

// Uses EXPECT because ASSERT returns without a value and cannot be used in a function that returns
// one. On failure it hands back an empty definition, so the caller's own checks fail as well.
ApiEndpointDefinition parsed(std::string_view text) {
  auto d = parse_api_endpoint_definition(text);
  EXPECT_TRUE(d) << fmt_core_error(d.error());
  return d ? *d : ApiEndpointDefinition{};
}

// Its inputs have neither description nor default and there is no response mapping, so the
// expected element shows "" for the former and null for the latter.
constexpr std::string_view kWeek = R"(provider: wordpress
name: orlendel-journey-week
description: "Load authenticated Seralune discussions and the current member's journal entries"
version: 1
method: GET
url: "https://www.orlendel.example/wp-json/orl/v1/app/journey/week"
inputs:
  - name: X-Orlendel-Authorization
    location: header
    required: true
  - name: cohort_id
    location: query
    required: true
  - name: week_number
    location: query
    required: true
response_mode: json
)";

// The second input leaves out `required`, and the two mapped fields differ in kind: one has only a
// source path, the other only an empty static value.
constexpr std::string_view kSearch = R"(provider: pixabay
name: search-images
description: Search images
version: 1
method: GET
url: "https://pixabay.com/api/"
inputs:
  - name: key
    location: query
    required: true
    description: "Pixabay API key"
  - name: image_type
    location: query
    default: "all"
response_mapping:
  element_type: Image
  iterate_over: hits
  fields:
    - element_field: SourceURL
      source_path: webformatURL
    - element_field: FileId
      static_value: ""
  meta_fields:
    - source_path: id
      meta_key: pixabay_id
)";

// The smallest sample, with no inputs, mapping or response mode.
constexpr std::string_view kPricing = R"(provider: quorvane
name: openai-model-pricing
description: Model prices
version: 1
method: GET
url: "https://files.quorvane.example/pricing.json"
)";

ApiEndpointRegistry registry_of(std::initializer_list<std::string_view> texts) {
  ApiEndpointRegistry registry;
  for (auto text : texts) {
    ApiEndpointDefinition d = parsed(text);
    // Moving in the same call is fine: std::move is only a cast, and the key is already a separate
    // string by the time emplace constructs the entry from `d`.
    registry.emplace(d.key(), std::move(d));
  }
  return registry;
}

std::string text_of(const std::optional<Bytes>& bytes) { return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>"; }

TEST(ApiEndpointElements, TheElementOfADefinitionHasItsExactStoredForm) {
  auto week = api_endpoint_element(parsed(kWeek));
  ASSERT_TRUE(week);
  EXPECT_EQ(week->element_id, "APEND-wordpress-orlendel-journey-week");
  EXPECT_EQ(week->element_type, "APIEndpoint");
  EXPECT_EQ(week->element_topic, "wordpress/orlendel-journey-week");
  // Compared as whole text because the ensure run compares bytes: a change in member order or
  // spacing would rewrite stored elements. The attributes sit under "it", inside the envelope that
  // wrap_attributes adds.
  EXPECT_EQ(text_of(week->element_data_blob),
            R"({"InputSource":"LocalDB","InputSourceLocked":true,"it":{"Inputs":[)"
            R"({"default":"","description":"","location":"header","name":"X-Orlendel-Authorization","required":true},)"
            R"({"default":"","description":"","location":"query","name":"cohort_id","required":true},)"
            R"({"default":"","description":"","location":"query","name":"week_number","required":true}],)"
            R"("KeyMaps":null,"Method":"GET","Outputs":[{"response_mode":"json"}],)"
            R"("URL":"https://www.orlendel.example/wp-json/orl/v1/app/journey/week","Vendor":"wordpress","Version":1}})");
  EXPECT_EQ(week->element_meta_data,
            R"({"catalog_authority":"embedded","description":"Load authenticated Seralune discussions and the current )"
            R"(member's journal entries","endpoint_key":"wordpress/orlendel-journey-week",)"
            R"("endpoint_name":"orlendel-journey-week","provider":"wordpress","read_only":true})");
  ASSERT_TRUE(week->element_revision);
  // Only the length can be checked, since the value is new on each call.
  EXPECT_EQ(week->element_revision->size(), 36u);
  // None of these may be set by the build. For address and owner this also decides rewrites, as
  // both are compared with the stored element.
  EXPECT_FALSE(week->element_address || week->element_key || week->element_owner_id || week->element_origin ||
               week->element_crdt_data || week->element_crdt_sync_time || week->element_time_start ||
               week->element_time_end);
}

TEST(ApiEndpointElements, MappingsAndEmptyInputListsAreCarried) {
  auto search = api_endpoint_element(parsed(kSearch));
  ASSERT_TRUE(search);
  const auto it = nlohmann::json::parse(text_of(search->element_data_blob))["it"];
  EXPECT_EQ(it["Inputs"][0]["description"], "Pixabay API key");
  EXPECT_EQ(it["Inputs"][1]["default"], "all");
  // Shows null and "" side by side: SourceURL has no static value, so null, while FileId has an
  // empty one, so "". Members come out in ascending order, not in the order in which the code
  // lists them.
  EXPECT_EQ(it["KeyMaps"].dump(),
            R"({"element_type":"Image","fields":[)"
            R"({"element_field":"SourceURL","required":false,"source_path":"webformatURL","static_value":null},)"
            R"({"element_field":"FileId","required":false,"source_path":null,"static_value":""}],)"
            R"("iterate_over":"hits","meta_fields":[{"meta_key":"pixabay_id","source_path":"id"}]})");

  auto pricing = api_endpoint_element(parsed(kPricing));
  ASSERT_TRUE(pricing);
  const auto pricing_it = nlohmann::json::parse(text_of(pricing->element_data_blob))["it"];
  // No inputs must give an empty array, whereas no mapping gives null.
  EXPECT_EQ(pricing_it["Inputs"], nlohmann::json::array());
  EXPECT_TRUE(pricing_it["KeyMaps"].is_null());
}

TEST(ApiEndpointElements, ASecondRunWritesNothing) {
  ApiStore store;
  ASSERT_TRUE(store);
  const ApiEndpointRegistry registry = registry_of({kWeek, kSearch, kPricing});
  auto first = ensure_api_endpoint_elements(*store, registry);
  ASSERT_TRUE(first) << fmt_core_error(first.error());
  ASSERT_EQ(first->size(), 3u);
  std::map<std::string, std::string> revisions;
  // Kept by element id, because the order of the returned elements follows the map and is not
  // defined.
  for (const Element& e : *first) revisions[e.element_id] = *e.element_revision;

  auto second = ensure_api_endpoint_elements(*store, registry);
  ASSERT_TRUE(second);
  for (const Element& e : *second) EXPECT_EQ(*e.element_revision, revisions[e.element_id]) << e.element_id;

  // Reads the table directly, so the result does not rest on what the ensure run reports about
  // itself.
  auto raw = store.raw();
  // Still three rows after two runs, so the second inserted nothing.
  EXPECT_EQ(raw.column("SELECT count(*) FROM elements_APIEndpoint"), std::vector<std::string>{"3"});
  EXPECT_EQ(raw.column("SELECT element_revision FROM elements_APIEndpoint WHERE element_id = "
                       "'APEND-quorvane-openai-model-pricing'"),
            std::vector<std::string>{revisions["APEND-quorvane-openai-model-pricing"]});
}

TEST(ApiEndpointElements, OnlyTheComparedFieldsDecideARewrite) {
  ApiStore store;
  ASSERT_TRUE(store);
  const ApiEndpointRegistry registry = registry_of({kWeek, kSearch, kPricing});
  auto first = ensure_api_endpoint_elements(*store, registry);
  ASSERT_TRUE(first);

  // The first value() unwraps the result of the read and the second the optional element. Either
  // one throws, and so fails the test, if there is nothing to unwrap.
  auto stored = [&](std::string_view id) { return store->get_element(id, "APIEndpoint").value().value(); };
  Element owned = stored("APEND-wordpress-orlendel-journey-week");
  // The owner is compared and the built form has none, so this element must be rewritten.
  owned.element_owner_id = "someone";
  ASSERT_TRUE(store->update_element(owned));
  Element keyed = stored("APEND-pixabay-search-images");
  // Key and origin are not compared, so these edits must survive the next run.
  keyed.element_key = "k";
  keyed.element_origin = "o";
  ASSERT_TRUE(store->update_element(keyed));
  Element respaced = stored("APEND-quorvane-openai-model-pricing");
  const std::string meta = *respaced.element_meta_data;
  // The same JSON with indentation: equal in meaning but different in bytes, which is enough for a
  // rewrite.
  respaced.element_meta_data = nlohmann::json::parse(meta).dump(2);
  ASSERT_TRUE(store->update_element(respaced));

  auto second = ensure_api_endpoint_elements(*store, registry);
  ASSERT_TRUE(second);
  const Element week = stored("APEND-wordpress-orlendel-journey-week");
  // The rewrite brings back the built form, which clears the owner.
  EXPECT_FALSE(week.element_owner_id);
  EXPECT_NE(week.element_revision, owned.element_revision);
  const Element search = stored("APEND-pixabay-search-images");
  EXPECT_EQ(search.element_key, "k");  // left alone
  // The revision is the one read before the edit, so the second run did not write this element.
  EXPECT_EQ(search.element_revision, keyed.element_revision);
  const Element pricing = stored("APEND-quorvane-openai-model-pricing");
  EXPECT_EQ(pricing.element_meta_data, meta);  // back in the compact form
  EXPECT_NE(pricing.element_revision, respaced.element_revision);
}

TEST(ApiEndpointElements, AStoreFailureStopsTheRunAndKeepsWhatWasWritten) {
  ApiStore store;
  ASSERT_TRUE(store);
  const ApiEndpointRegistry registry = registry_of({kWeek, kSearch, kPricing});
  {
    auto raw = store.raw();
    // Refuses the insert of one element only, so the other two can still be written if their turn
    // comes first.
    raw.exec("CREATE TRIGGER refuse BEFORE INSERT ON elements_APIEndpoint WHEN NEW.element_id = "
             "'APEND-pixabay-search-images' BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  }
  auto run = ensure_api_endpoint_elements(*store, registry);
  ASSERT_FALSE(run);
  // The database's own message must reach the caller inside the returned error.
  EXPECT_NE(fmt_core_error(run.error()).find("refused by test"), std::string::npos) << fmt_core_error(run.error());
  auto raw = store.raw();
  const auto written = raw.column("SELECT element_id FROM elements_APIEndpoint");
  // An exact count would be fragile: the map's order decides whether the refused element comes
  // first, leaving 0 rows, or last, leaving 2.
  EXPECT_LT(written.size(), 3u);
  raw.exec("DROP TRIGGER refuse");
  // The repeated run needs no cleanup: it leaves alone what was already written and inserts the
  // rest.
  ASSERT_TRUE(ensure_api_endpoint_elements(*store, registry));
  EXPECT_EQ(raw.column("SELECT count(*) FROM elements_APIEndpoint"), std::vector<std::string>{"3"});
}

TEST(ApiEndpointElements, AProductWithoutTheApisDimensionIsRefused) {
  // Opens a store without the dimension that endpoint elements need, so their type is not enabled.
  ApiStore store({"Users"});
  ASSERT_TRUE(store);
  auto run = ensure_api_endpoint_elements(*store, registry_of({kWeek}));
  ASSERT_FALSE(run);
  // The store's error is passed on as it is, with no text added by the ensure run.
  EXPECT_EQ(fmt_core_error(run.error()), "Validation error: ElementType 'APIEndpoint' is not enabled for this product");
}

TEST(ApiEndpointElements, TheBuiltInCatalogueIsMirroredOnce) {
  ApiStore store;
  ASSERT_TRUE(store);
  auto program = configured_api_endpoint_registry(AppConfig{});
  ASSERT_TRUE(program) << fmt_core_error(program.error());
  auto first = ensure_api_endpoint_elements(*store, **program);
  ASSERT_TRUE(first) << fmt_core_error(first.error());
  // One element for each built-in text, which also requires that no two of them share a key.
  EXPECT_EQ(first->size(), embedded::embedded_api_endpoint_files().size());
  auto second = ensure_api_endpoint_elements(*store, **program);
  ASSERT_TRUE(second);
  // Holds the optional itself, so a missing revision would be compared and not dereferenced.
  std::map<std::string, std::optional<std::string>> before;
  for (const Element& e : *first) before[e.element_id] = e.element_revision;
  for (const Element& e : *second) EXPECT_EQ(e.element_revision, before[e.element_id]);
}

}  // namespace
}  // namespace fellgrove::api
