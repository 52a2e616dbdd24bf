/*
 * Builds the list of IAM structures that a user may see, each with its nodes and access flags.
 * Stored elements and cached copies are merged by id, sorted for display, filtered by owner, and
 * then their payloads are read. The two public loaders share one path and differ only in whether a
 * user id is given. No state is kept between calls.
 */
#include "storage/iam_structures.hpp"

#include <algorithm>
#include <array>

#include "storage/protected_payload.hpp"
#include "storage/storage_state.hpp"
#include "support/text.hpp"

namespace fellgrove {

namespace {

constexpr std::string_view kUserSettingsDescriptor = R"({"iam_type":"UserSettings"})";
// Meta data is compared with these as exact text, not as parsed JSON: the same object written with
// a space after the colon would not count as a system kind.
constexpr std::array<std::string_view, 4> kSystemDescriptors = {
    R"({"iam_type":"Timeline"})", R"({"iam_type":"SystemSettings"})", kUserSettingsDescriptor,
    R"({"iam_type":"MaterialColorPalette"})"};

bool is_system_kind(const Element& element) {
  if (!element.element_meta_data) return false;
  return std::ranges::find(kSystemDescriptors, *element.element_meta_data) != kSystemDescriptors.end();
}

// Counts member names in square brackets, without looking at their values: "[a]" and "[]" count,
// "a" and "[" do not. Anything but an object gives 0.
std::size_t count_addresses(const nlohmann::json& nodes) {
  if (!nodes.is_object()) return 0;
  std::size_t count = 0;
  for (auto it = nodes.begin(); it != nodes.end(); ++it) {
    const std::string& name = it.key();
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') ++count;
  }
  return count;
}

// Unwraps the node object from a payload that describes itself. "IAMNodes" is taken only when it
// is an object and at least one of the three descriptive members stands beside it; otherwise the
// payload itself is returned, whatever its kind.
nlohmann::json node_object(nlohmann::json payload) {
  if (payload.is_object()) {
    const bool described = payload.contains("RootAddress") || payload.contains("AddressingMode") ||
                           payload.contains("NodeCount");
    auto nodes = payload.find("IAMNodes");
    if (described && nodes != payload.end() && nodes->is_object()) return std::move(*nodes);
  }
  return payload;
}

}  // namespace

Result<std::map<std::string, Element>> collect_iam_structures(StorageState& store) {
  auto stored = store.list_elements_by_type(kIamStructureType);
  if (!stored) return fail(std::move(stored.error()));
  std::map<std::string, Element> by_id;
  for (auto& element : *stored) by_id.insert_or_assign(element.element_id, std::move(element));
  auto cached = store.cached_elements_of_type(kIamStructureType);
  if (!cached) return fail(std::move(cached.error()));
  // Runs after the stored elements, so a cached copy replaces the stored one with the same id.
  for (auto& element : *cached) by_id.insert_or_assign(element.element_id, std::move(element));
  return by_id;
}

Result<std::vector<Element>> list_iam_structures(StorageState& store) {
  auto collected = collect_iam_structures(store);
  if (!collected) return fail(std::move(collected.error()));
  std::vector<Element> list;
  list.reserve(collected->size());
  for (auto& [id, element] : *collected) list.push_back(std::move(element));
  // The map delivers ids in byte order, and the stable sort keeps that order for ids equal after
  // lower-casing. So "B", "a", "b" become "a", "B", "b".
  std::ranges::stable_sort(list, [](const Element& a, const Element& b) {
    return text::ascii_lowercase(a.element_id) < text::ascii_lowercase(b.element_id);
  });
  return list;
}

// An element without an owner belongs to nobody, so it is read-only for every user, as is a system
// kind even for its owner. Edit and delete rights are the same, and read_only is their opposite.
IamAccessFlags iam_access_flags(const Element& element, std::string_view user_id) {
  const bool owned = element.element_owner_id && *element.element_owner_id == user_id;
  const bool editable = owned && !is_system_kind(element);
  return IamAccessFlags{editable, !editable, editable};
}

// Meta data that is absent or any other text shows to everyone; a user settings structure needs a
// matching owner, so one without an owner is hidden from all.
bool iam_structure_visible_to(const std::optional<std::string>& meta_data, const std::optional<std::string>& owner_id,
                              std::string_view user_id) {
  return !(meta_data && *meta_data == kUserSettingsDescriptor) || (owner_id && *owner_id == user_id);
}

namespace {

// The structures shown to `user_id`, or every one (each with its owner's flags) when none is given.
Result<std::vector<VisibleIamStructure>> load_iam_structures_for(StorageState& store,
                                                                 std::optional<std::string_view> user_id,
                                                                 std::optional<std::span<const std::uint8_t>> master_key) {
  auto listed = list_iam_structures(store);
  if (!listed) return fail(std::move(listed.error()));
  std::vector<VisibleIamStructure> visible;
  for (auto& element : *listed) {
    if (user_id && !iam_structure_visible_to(element.element_meta_data, element.element_owner_id, *user_id)) continue;
    // Without a user, the element's own owner stands in, giving the owner's flags. With no owner
    // either, the ownership test still fails and the entry is read-only.
    const IamAccessFlags flags = iam_access_flags(element, user_id.value_or(element.element_owner_id.value_or("")));
    VisibleIamStructure entry;
    auto payload = read_element_payload(element, master_key, store.types());
    if (payload) {
      entry.nodes = node_object(std::move(*payload));
      entry.node_count = count_addresses(entry.nodes);
    } else {
      // An unreadable payload does not end the listing: the entry stays, with the error text in
      // place of its nodes and a count of 0.
      entry.nodes = nlohmann::json::object();
      entry.nodes["_decode_error"] = fmt_core_error(payload.error());
      entry.node_count = 0;
    }
    // The fields are moved out only now, because the flags and the payload above are read from the
    // intact element.
    entry.element_id = std::move(element.element_id);
    entry.element_topic = std::move(element.element_topic);
    entry.element_meta_data = std::move(element.element_meta_data);
    entry.element_owner_id = std::move(element.element_owner_id);
    entry.can_edit = flags.can_edit;
    entry.read_only = flags.read_only;
    entry.can_delete = flags.can_delete;
    visible.push_back(std::move(entry));
  }
  return visible;
}

}  // namespace

Result<std::vector<VisibleIamStructure>> load_visible_iam_structures(
    StorageState& store, std::string_view user_id, std::optional<std::span<const std::uint8_t>> master_key) {
  return load_iam_structures_for(store, user_id, master_key);
}

Result<std::vector<VisibleIamStructure>> load_every_iam_structure(StorageState& store,
                                                                  std::optional<std::span<const std::uint8_t>> master_key) {
  return load_iam_structures_for(store, std::nullopt, master_key);
}

}  // namespace fellgrove
