#pragma once
// Element actions: the catalogue of user-discoverable operations (open, edit, delete, report,
// copy, export ...) read from the built-in "ElementActions.YAML", and the per-type bindings
// that a type's `Actions` key declares. A record describes how an action is labelled, grouped,
// ordered and dispatched; it grants nothing.
//
// The catalogue is built once per process on first use, from the built-in definition texts
// only, and read without locks afterwards. Nothing here fails or logs: malformed input falls
// back to the default record of the id.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fellgrove {

namespace yaml {
class YamlNode;
}

struct ElementAction {
  std::string id;
  std::string name;
  std::string label_key;
  std::string description;
  std::string description_key;
  std::string icon;
  std::string group;
  std::string tone;
  std::int64_t order = 500;
  std::string scope;
  bool context_menu = false;
  std::string trigger;
  std::string function;
  std::string command;
  std::string handler;
  bool requires_authentication = true;
  std::string owner_policy;
  std::vector<std::string> roles_any;
  std::vector<std::string> capabilities_all;

  friend bool operator==(const ElementAction&, const ElementAction&) = default;
};

using ElementActionCatalogue = std::map<std::string, ElementAction, std::less<>>;

// The catalogue, ordered by id in ascending byte order.
const ElementActionCatalogue& element_action_catalogue();

// The snake form of an id (FooBar -> foo_bar, DeleteIn90Seconds -> delete_in90_seconds).
std::string action_snake_form(std::string_view id);

// The record of an id that the catalogue does not have.
ElementAction default_element_action(std::string_view id);

// A copy of the catalogue entry of the trimmed id, else its default record.
ElementAction resolve_element_action(std::string_view id);

// A type's bindings from the value of its `Actions` key (null when absent), in display order:
// by `order`, then by id; of neighbours with the same id the first declared stays.
std::vector<ElementAction> parse_type_actions(const yaml::YamlNode* actions);

}  // namespace fellgrove
