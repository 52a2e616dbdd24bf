/*
 * Reads action definitions from YAML into a shared catalogue and resolves a type's Actions value
 * against it. Each record starts from defaults derived from its id, and read_definition lays the
 * counted YAML keys over them. parse_type_actions accepts a comma-separated text, a sequence or a
 * mapping, takes a copy of the catalogue record or the default for each id, applies any
 * adjustments to that copy, then sorts and removes repeated neighbours. The catalogue is built on
 * the first resolution and stays constant afterwards.
 */
#include "element/element_actions.hpp"

#include <algorithm>
#include <optional>

#include "element/dimension_files.hpp"
#include "support/text.hpp"
#include "yaml/yaml_parse.hpp"

namespace fellgrove {

namespace {

using yaml::YamlNode;

bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Puts a blank before each ASCII capital except the first character, so "FooBar" gives "Foo Bar"
// and "EditURL" gives "Edit U R L"; digits start no new word.
std::string spaced_name(std::string_view id) {
  std::string out;
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (i > 0 && is_ascii_upper(id[i])) out.push_back(' ');
    out.push_back(id[i]);
  }
  return std::string(text::trim(out));
}

// A text key counts when its value is a text that is not blank; it gives the trimmed text.
std::optional<std::string> counted_text(const YamlNode& def, std::string_view key) {
  const YamlNode* v = def.find(key);
  if (v == nullptr) return std::nullopt;
  auto t = v->as_text();
  if (!t) return std::nullopt;
  auto trimmed = text::trim(*t);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<bool> counted_bool(const YamlNode& def, std::string_view key) {
  const YamlNode* v = def.find(key);
  return v ? v->as_bool() : std::nullopt;
}

// Accepts a comma-separated text or a sequence of texts and drops blank pieces: "admin, ,editor"
// gives "admin" and "editor". A missing key or a value of another kind gives an empty list.
std::vector<std::string> counted_list(const YamlNode& def, std::string_view key) {
  std::vector<std::string> out;
  const YamlNode* v = def.find(key);
  if (v == nullptr) return out;
  auto add = [&](std::string_view piece) {
    auto trimmed = text::trim(piece);
    if (!trimmed.empty()) out.emplace_back(trimmed);
  };
  if (auto t = v->as_text()) {
    std::string_view rest = *t;
    for (;;) {
      auto comma = rest.find(',');
      add(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  } else if (v->is_sequence()) {
    for (const auto& item : v->resolved().items) {
      if (auto it = item.as_text()) add(*it);
    }
  }
  return out;
}

// A definition mapping read over the default record of `id`.
ElementAction read_definition(std::string_view id, const YamlNode& def) {
  ElementAction a = default_element_action(id);
  // A missing, blank or non-text value leaves the default in the field, so a definition need only
  // name what differs.
  auto set_text = [&](std::string_view key, std::string& field) {
    if (auto t = counted_text(def, key)) field = std::move(*t);
  };
  set_text("Name", a.name);
  set_text("LabelKey", a.label_key);
  a.description = counted_text(def, "Description").value_or("");
  // This must follow the LabelKey step, because the fallback builds on the final label key: a
  // LabelKey of "open_item" alone gives "open_item_description".
  a.description_key = counted_text(def, "DescriptionKey").value_or(a.label_key + "_description");
  set_text("Icon", a.icon);
  set_text("Group", a.group);
  set_text("Tone", a.tone);
  if (const YamlNode* o = def.find("Order")) {
    if (auto n = o->as_int()) a.order = *n;
  }
  set_text("Scope", a.scope);
  if (auto b = counted_bool(def, "ContextMenu")) a.context_menu = *b;
  set_text("Trigger", a.trigger);
  a.function = counted_text(def, "Function").value_or("");
  a.command = counted_text(def, "Command").value_or("");
  set_text("Handler", a.handler);
  if (auto b = counted_bool(def, "RequiresAuthentication")) a.requires_authentication = *b;
  set_text("OwnerPolicy", a.owner_policy);
  a.roles_any = counted_list(def, "RolesAny");
  a.capabilities_all = counted_list(def, "CapabilitiesAll");
  return a;
}

// The catalogue record of `id` adjusted by a binding mapping: every listed key that the binding
// holds, whatever its value, takes the value read from the binding.
ElementAction adjust(ElementAction resolved, const YamlNode& binding) {
  // The binding is read over the defaults, not over the catalogue record, and take then copies
  // just the keys that are present. With a catalogue name "Open it" for "OpenItem", a binding with
  // a blank Name and Order 10 gives the default name "Open Item" and order 10, while the other
  // fields keep their catalogue values.
  const ElementAction read = read_definition(resolved.id, binding);
  auto take = [&](std::string_view key, auto member) {
    if (binding.find(key) != nullptr) resolved.*member = read.*member;
  };
  take("Name", &ElementAction::name);
  take("LabelKey", &ElementAction::label_key);
  take("Description", &ElementAction::description);
  take("DescriptionKey", &ElementAction::description_key);
  take("Icon", &ElementAction::icon);
  take("Group", &ElementAction::group);
  take("Tone", &ElementAction::tone);
  take("Order", &ElementAction::order);
  take("Scope", &ElementAction::scope);
  take("ContextMenu", &ElementAction::context_menu);
  take("Trigger", &ElementAction::trigger);
  take("Function", &ElementAction::function);
  take("Command", &ElementAction::command);
  take("Handler", &ElementAction::handler);
  take("RequiresAuthentication", &ElementAction::requires_authentication);
  take("OwnerPolicy", &ElementAction::owner_policy);
  take("RolesAny", &ElementAction::roles_any);
  take("CapabilitiesAll", &ElementAction::capabilities_all);
  return resolved;
}

ElementActionCatalogue build_catalogue() {
  ElementActionCatalogue catalogue;
  for (const auto& file : builtin_dimension_files()) {
    const auto doc = yaml::parse_yaml(file.text);
    // A file that does not parse, or whose root is no mapping, is skipped, and the other files
    // still contribute.
    if (!doc || !doc->root().is_mapping()) continue;
    for (const auto& root : doc->root().resolved().entries) {
      const YamlNode& value = root.value.resolved();
      // A root entry that holds ElementTypes is passed over, so its Actions do not enter the
      // catalogue.
      if (!value.is_mapping() || value.find("ElementTypes") != nullptr) continue;
      const YamlNode* actions = value.find("Actions");
      if (actions == nullptr || !actions->is_mapping()) continue;
      for (const auto& entry : actions->entries) {
        auto id = entry.key.as_text();
        if (!id || !entry.value.is_mapping()) continue;
        // A later definition of the same id replaces the whole record; fields are not merged.
        // Files come in table order, so the later file wins.
        catalogue.insert_or_assign(std::string(*id), read_definition(*id, entry.value.resolved()));
      }
    }
  }
  return catalogue;
}

void resolve_text_list(std::string_view list, std::vector<ElementAction>& out) {
  for (;;) {
    auto comma = list.find(',');
    // Without a comma the position is npos and substr takes all that is left, so the last piece is
    // handled before the return.
    auto piece = text::trim(list.substr(0, comma));
    if (!piece.empty()) out.push_back(resolve_element_action(piece));
    if (comma == std::string_view::npos) return;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace

std::string action_snake_form(std::string_view raw_id) {
  const std::string_view id = text::trim(raw_id);
  std::string out;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    if (is_ascii_upper(c)) {
      // The separator is added before every capital after the first character, even next to
      // another capital: "EditURL" gives "edit_u_r_l".
      if (i > 0) out.push_back('_');
      out.push_back(text::ascii_lower(c));
    } else if (is_ascii_lower(c) || is_ascii_digit(c)) {
      out.push_back(c);
    } else if (out.empty() || out.back() != '_') {
      out.push_back('_');  // one "_" for a run of other characters, multi-byte ones included
    }
  }
  // Separators at both ends are cut off. An id without any ASCII letter or digit leaves nothing
  // but separators and gives an empty text.
  const auto first = out.find_first_not_of('_');
  if (first == std::string::npos) return {};
  const auto last = out.find_last_not_of('_');
  return out.substr(first, last - first + 1);
}

// The id is trimmed first because the name, both label keys and the handler derive from it:
// "OpenItem" gives the name "Open Item", the label key "element_action_open_item" and the handler
// "open_item".
ElementAction default_element_action(std::string_view raw_id) {
  const std::string_view id = text::trim(raw_id);
  const std::string snake = action_snake_form(id);
  ElementAction a;
  a.id = std::string(id);
  a.name = spaced_name(id);
  a.label_key = "element_action_" + snake;
  a.description_key = "element_action_" + snake + "_description";
  a.icon = "circle";
  a.group = "more";
  a.tone = "default";
  a.order = 500;
  a.scope = "element";
  a.context_menu = false;
  a.trigger = "element.action";
  a.handler = snake;
  a.requires_authentication = true;
  a.owner_policy = "any";
  return a;
}

const ElementActionCatalogue& element_action_catalogue() {
  static const ElementActionCatalogue catalogue = build_catalogue();
  return catalogue;
}

// The record is returned by value, so a caller can adjust it without touching the shared
// catalogue.
ElementAction resolve_element_action(std::string_view id) {
  const auto& catalogue = element_action_catalogue();
  auto it = catalogue.find(text::trim(id));
  if (it != catalogue.end()) return it->second;
  return default_element_action(id);
}

std::vector<ElementAction> parse_type_actions(const YamlNode* value) {
  std::vector<ElementAction> bindings;
  if (value == nullptr) return bindings;
  const YamlNode& v = value->resolved();
  if (auto t = v.as_text()) {
    resolve_text_list(*t, bindings);
  } else if (v.is_sequence()) {
    for (const auto& item : v.items) {
      if (auto t = item.as_text()) {
        auto piece = text::trim(*t);
        if (!piece.empty()) bindings.push_back(resolve_element_action(piece));
      } else if (item.is_mapping()) {
        const YamlNode& m = item.resolved();
        // Action takes precedence over ID, and a blank Action counts as missing. An item with
        // neither is dropped, since there is nothing to resolve.
        auto id = counted_text(m, "Action");
        if (!id) id = counted_text(m, "ID");
        if (id) bindings.push_back(adjust(resolve_element_action(*id), m));
      }
    }
  } else if (v.is_mapping()) {
    for (const auto& entry : v.entries) {
      auto key = entry.key.as_text();
      if (!key) continue;
      auto id = text::trim(*key);
      if (id.empty()) continue;
      ElementAction a = resolve_element_action(id);
      // A value that is no mapping, such as null, still binds the action, with its record
      // unadjusted.
      if (entry.value.is_mapping()) a = adjust(std::move(a), entry.value.resolved());
      bindings.push_back(std::move(a));
    }
  }
  // Stability matters for entries equal in both order and id: they keep their declared sequence,
  // which lets the step below retain the first one.
  std::stable_sort(bindings.begin(), bindings.end(), [](const ElementAction& a, const ElementAction& b) {
    if (a.order != b.order) return a.order < b.order;
    return a.id < b.id;
  });
  // Only neighbours are compared. If "Edit" is bound with orders 10 and 20 and "Open" has 15, the
  // sorted list is Edit, Open, Edit and all three stay; without "Open" between them, the "Edit"
  // with order 20 is removed.
  auto last = std::unique(bindings.begin(), bindings.end(),
                          [](const ElementAction& a, const ElementAction& b) { return a.id == b.id; });
  bindings.erase(last, bindings.end());
  return bindings;
}

}  // namespace fellgrove
