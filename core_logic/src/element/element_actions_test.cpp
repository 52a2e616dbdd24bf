/*
 * Pins the rules by which action bindings become full records: what the built-in catalogue holds,
 * what an id outside it gets, and how the text, sequence and mapping forms of an Actions value are
 * read. Inline cases go through bindings_of, which parses a one-key document, while built-in types
 * are read through type_schema. Bindings come back sorted by order and then id, so the expected
 * lists state positions as well as contents.
 */
#include "element/element_actions.hpp"

#include <gtest/gtest.h>

#include "element/element_type_registry.hpp"
#include "yaml/yaml_parse.hpp"

namespace fellgrove {
namespace {

// Keeps only id and order, in list order, so one comparison checks which bindings survived, what
// order value they got and how they were sorted.
std::vector<std::pair<std::string, std::int64_t>> ids_and_orders(const std::vector<ElementAction>& actions) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  for (const auto& a : actions) out.emplace_back(a.id, a.order);
  return out;
}

// The value is placed behind an "Actions: " key, so callers write it in flow form on one line. The
// parse is checked with EXPECT and a plain return because a gtest ASSERT needs a function that
// returns void.
std::vector<ElementAction> bindings_of(std::string_view yaml_actions_value) {
  auto doc = yaml::parse_yaml(std::string("Actions: ") + std::string(yaml_actions_value) + "\n");
  EXPECT_TRUE(doc.has_value());
  if (!doc) return {};
  return parse_type_actions(doc->root().find("Actions"));
}

TEST(ElementActionCatalogue, HoldsTheFortySixBuiltInActions) {
  const auto& catalogue = element_action_catalogue();
  EXPECT_EQ(catalogue.size(), 46u);
  for (const auto& [id, a] : catalogue) {
    EXPECT_EQ(a.id, id);
    EXPECT_EQ(a.trigger, "element.action") << id;
    EXPECT_TRUE(a.requires_authentication) << id;
    EXPECT_FALSE(a.description.empty()) << id;
    EXPECT_EQ(a.description_key, a.label_key + "_description") << id;
    EXPECT_TRUE(a.capabilities_all.empty()) << id;
  }

  // Compared as one record, so a changed catalogue value for Read shows up here. Fields not set
  // below keep the defaults of ElementAction.
  ElementAction read;
  read.id = "Read";
  read.name = "Open";
  read.label_key = "element_action_read";
  read.description = "Open this element.";
  read.description_key = "element_action_read_description";
  read.icon = "eye";
  read.group = "primary";
  read.tone = "default";
  read.order = 10;
  read.scope = "element";
  read.context_menu = true;
  read.trigger = "element.action";
  read.handler = "element.open";
  read.owner_policy = "any";
  EXPECT_EQ(catalogue.at("Read"), read);

  const ElementAction& respond = catalogue.at("RespondToStatement");
  EXPECT_EQ(respond.command, "upsert_vessimar_statement_response");
  EXPECT_EQ(respond.roles_any, (std::vector<std::string>{"vessimar_p", "vessimar_v"}));
  EXPECT_EQ(catalogue.at("Delete").tone, "destructive");
  EXPECT_EQ(catalogue.at("Delete").owner_policy, "owner");
  EXPECT_EQ(catalogue.at("CreateIAM").function, "CreateIAMStructure");
  EXPECT_EQ(catalogue.at("Create").scope, "collection");
  // Catalogue keys are not always the derived ones: action_snake_form turns this id into
  // delete_in90_seconds, without the underscore before 90.
  EXPECT_EQ(catalogue.at("DeleteIn90Seconds").label_key, "element_action_delete_in_90_seconds");
  EXPECT_EQ(catalogue.at("Action1").description_key, "element_action_example_1_description");
  EXPECT_FALSE(catalogue.at("Action1").context_menu);
}

TEST(ElementActionDefaults, AnUnknownIdGetsItsDerivedRecord) {
  // The padding is trimmed before anything is derived, so id, name, keys and handler all start
  // from "FooBar".
  const ElementAction a = resolve_element_action("  FooBar ");
  EXPECT_EQ(a.id, "FooBar");
  EXPECT_EQ(a.name, "Foo Bar");
  EXPECT_EQ(a.label_key, "element_action_foo_bar");
  EXPECT_EQ(a.description_key, "element_action_foo_bar_description");
  EXPECT_EQ(a.handler, "foo_bar");
  EXPECT_EQ(a.order, 500);
  EXPECT_EQ(a.icon, "circle");
  EXPECT_EQ(a.group, "more");
  EXPECT_EQ(a.tone, "default");
  EXPECT_EQ(a.scope, "element");
  EXPECT_EQ(a.trigger, "element.action");
  EXPECT_EQ(a.owner_policy, "any");
  EXPECT_FALSE(a.context_menu);
  EXPECT_TRUE(a.requires_authentication);
  EXPECT_TRUE(a.description.empty() && a.function.empty() && a.command.empty() && a.roles_any.empty());
  // resolve_element_action looks in the catalogue first and finds a hand-written name;
  // default_element_action derives the name from the id even though the catalogue holds it.
  EXPECT_EQ(resolve_element_action("PutIntoClipboard").name, "Copy back to clipboard");
  EXPECT_EQ(default_element_action("PutIntoClipboard").name, "Put Into Clipboard");
  EXPECT_EQ(resolve_element_action("read").name, "read");  // letter case counts: not the catalogue's Read
}

TEST(ElementActionDefaults, SnakeFormTable) {
  // Each capital after other output gets its own underscore, so IAM becomes i_a_m, and a_B keeps
  // its underscore and gains a second one. A run of other bytes collapses to one underscore, which
  // covers the two bytes of the accented letter, and underscores at the ends are dropped. The
  // literal is split before "bar" because the hex escape would otherwise take in the b and the a
  // as further digits.
  const auto cases = {std::pair{"FooBar", "foo_bar"}, std::pair{"DeleteIn90Seconds", "delete_in90_seconds"},
                      std::pair{"CreateIAM", "create_i_a_m"}, std::pair{"  Read ", "read"},
                      std::pair{"a--b", "a_b"},           std::pair{"_X_", "x"},
                      std::pair{"caf\xC3\xA9" "bar", "caf_bar"}, std::pair{"a_B", "a__b"}, std::pair{"--", ""}};
  for (const auto& [in, out] : cases) EXPECT_EQ(action_snake_form(in), out) << in;
}

TEST(TypeActionBindings, BuiltInTypesAreSortedByOrderThenId) {
  EXPECT_EQ(ids_and_orders(type_schema("IAMStructure")->actions),
            (std::vector<std::pair<std::string, std::int64_t>>{{"CreateIAM", 310}, {"UpdateIAM", 320}, {"AddNode", 330},
                                                               {"MoveNode", 340}, {"ExportIAM", 480}, {"DeleteNode", 870}}));
  EXPECT_EQ(ids_and_orders(type_schema("Image")->actions),
            (std::vector<std::pair<std::string, std::int64_t>>{{"Read", 10}, {"CopyToClipboard", 100}, {"Delete", 900}}));
  EXPECT_EQ(ids_and_orders(type_schema("ORLJourneyComment")->actions),
            (std::vector<std::pair<std::string, std::int64_t>>{
                {"Create", 5}, {"Read", 10}, {"Update", 20}, {"Interact", 30}, {"Report", 850}, {"Delete", 900}}));
  EXPECT_TRUE(type_schema("MissingNode")->actions.empty());
  // A binding that adds nothing of its own is the catalogue record unchanged.
  EXPECT_EQ(type_schema("ORLJourneyComment")->actions[0], element_action_catalogue().at("Create"));
}

TEST(TypeActionBindings, ReadTextSequenceAndMappingForms) {
  // Text is split at commas, trimmed, and blank pieces are dropped. The two Reads share order 10
  // and collapse into one; FooBar takes the derived order 500.
  EXPECT_EQ(ids_and_orders(bindings_of("\"Delete, Read,,Read , FooBar\"")),
            (std::vector<std::pair<std::string, std::int64_t>>{{"Read", 10}, {"FooBar", 500}, {"Delete", 900}}));
  // An item may be an id or a mapping that names its id under Action or ID. The mapping without an
  // id, the number and the blank text yield no binding.
  EXPECT_EQ(ids_and_orders(bindings_of("[Share, {Action: Print, Order: 1}, {ID: Export}, {Order: 3}, 7, \" \"]")),
            (std::vector<std::pair<std::string, std::int64_t>>{{"Print", 1}, {"Export", 500}, {"Share", 520}}));
  // In the mapping form the key is the id, trimmed, and an empty key is dropped. A null value adds
  // nothing, so Lock keeps order 420 instead of the derived 500.
  EXPECT_EQ(ids_and_orders(bindings_of("{Lock: ~, \" Sign \": {Order: 2}, \"\": {}}")),
            (std::vector<std::pair<std::string, std::int64_t>>{{"Sign", 2}, {"Lock", 420}}));
  // Null, empty text and scalars that are not text all give an empty list.
  for (std::string_view none : {"", "~", "\"\"", "42", "true"}) {
    EXPECT_TRUE(bindings_of(none).empty()) << none;
  }
}

TEST(TypeActionBindings, AMappingBindingAdjustsOnlyTheKeysItHolds) {
  // Order 1 moves Delete ahead of Read at 10, and its other fields stay as in the catalogue.
  auto moved = bindings_of("{Read: {}, Delete: {Order: 1}}");
  ASSERT_EQ(moved.size(), 2u);
  ElementAction expected = element_action_catalogue().at("Delete");
  expected.order = 1;
  EXPECT_EQ(moved[0], expected);

  // A fraction, a quoted number and 2^63, one more than a signed 64-bit integer can hold. The
  // result is 500, not the catalogue's 900 for Delete.
  for (std::string_view bad : {"2.5", "\"7\"", "9223372036854775808"}) {
    auto b = bindings_of("{Delete: {Order: " + std::string(bad) + "}}");
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].order, 500) << bad;  // read as a definition, the order falls back to its default
  }

  auto relabelled = bindings_of("{Read: {LabelKey: custom_key, Icon: \"  \", Tone: warm, RolesAny: \"a, ,b\"}}");
  ASSERT_EQ(relabelled.size(), 1u);
  EXPECT_EQ(relabelled[0].label_key, "custom_key");
  EXPECT_EQ(relabelled[0].description_key, "element_action_read_description");  // DescriptionKey absent: kept
  EXPECT_EQ(relabelled[0].icon, "circle");  // present but blank: the definition default
  EXPECT_EQ(relabelled[0].tone, "warm");
  EXPECT_EQ(relabelled[0].roles_any, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(relabelled[0].name, "Open");

  // A DescriptionKey that is present but blank is derived again from the new label key, unlike the
  // absent key above, which keeps the catalogue value.
  auto described = bindings_of("{Read: {LabelKey: custom_key, DescriptionKey: \"\"}}");
  EXPECT_EQ(described[0].description_key, "custom_key_description");
}

TEST(TypeActionBindings, DuplicatesCollapseOnlyWhenTheyEndUpNeighbours) {
  // Both have order 10 and the same id, so they end up side by side after sorting, and the one
  // listed first survives.
  auto neighbours = bindings_of("[{Action: Read, Name: First}, {Action: Read, Name: Second}]");
  ASSERT_EQ(neighbours.size(), 1u);
  EXPECT_EQ(neighbours[0].name, "First");

  // Order 25 places the second Read behind Update at 20, so the two Reads are not neighbours and
  // both stay.
  auto apart = bindings_of("[Read, Update, {Action: Read, Order: 25}]");
  EXPECT_EQ(ids_and_orders(apart),
            (std::vector<std::pair<std::string, std::int64_t>>{{"Read", 10}, {"Update", 20}, {"Read", 25}}));
}

}  // namespace
}  // namespace fellgrove
