/*
 * Turns a flat list of setting records into a tree of nodes keyed by address text, and stores that
 * tree. Seeding gathers each group path and its prefixes from the records, finds or inserts one
 * element per group, then hands the ids to the builder and upserts the sealed result. Seeding and
 * building both take paths from normalize_group_path, so the keys of the id map match the prefixes
 * the builder looks up. Addresses follow from the sort order, so adding or renaming a record can
 * shift the addresses of others.
 */
#include "services/settings_service/user_settings_structure.hpp"

#include <algorithm>
#include <numeric>

#include "element/attribute_envelope.hpp"
#include "element/element_revision.hpp"
#include "element/element_type_registry.hpp"
#include "services/settings_service/structure_node.hpp"
#include "storage/element_store_access.hpp"
#include "storage/protected_payload.hpp"
#include "support/json_text.hpp"
#include "support/random.hpp"
#include "support/text.hpp"

namespace fellgrove {

namespace {

constexpr std::string_view kGroupType = "UserSettingsGroup";
constexpr std::string_view kStructureType = "IAMStructure";

// Texts that differ only in ASCII case tie here, while the maps and std::find below compare
// exactly. So "Display" and "display" are neighbours in the sort but stay two separate groups.
std::strong_ordering compare_folded(std::string_view a, std::string_view b) {
  const int c = text::ascii_lowercase(a).compare(text::ascii_lowercase(b));
  return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

// Cuts the last character, taken to be the closing bracket, and appends the number: "[1.2]" with 1
// gives "[1.2.1]".
std::string child_address(const std::string& parent, std::size_t n) {
  return parent.substr(0, parent.size() - 1) + "." + std::to_string(n) + "]";
}

// Points into the caller's span, so it must not outlive the records. The path is kept here so that
// the sort need not normalise it at each comparison.
struct SortedRecord {
  const UserSettingDefinition* record;
  GroupPath path;
};

std::vector<SortedRecord> sorted_records(std::span<const UserSettingDefinition> records) {
  std::vector<SortedRecord> sorted;
  sorted.reserve(records.size());
  for (const auto& r : records) sorted.push_back({&r, normalize_group_path(r.parent)});
  // Stability matters for records with the same group and name: they keep their input order, so
  // the same input gives them the same addresses again.
  std::stable_sort(sorted.begin(), sorted.end(), [](const SortedRecord& a, const SortedRecord& b) {
    const auto by_group = compare_group_paths(a.path, b.path);
    if (by_group != std::strong_ordering::equal) return by_group == std::strong_ordering::less;
    return compare_folded(a.record->setting_name, b.record->setting_name) == std::strong_ordering::less;
  });
  return sorted;
}

std::string structure_id(std::string_view user_id) { return "IAM-USER-SETTINGS-" + std::string(user_id); }

Result<std::string> ensure_group_element(ElementStoreAccess& store, std::string_view user_id, const GroupPath& path) {
  const std::string text = group_path_text(path);
  auto existing = store.find_owned_setting_element(user_id, kGroupType, text);
  if (!existing) return fail(existing.error());
  // A group already present is used as it is, which keeps its id the same from run to run.
  if (*existing) return (*existing)->element_id;

  // The values go in by position: the last segment is the label, the joined text the path.
  auto attributes = attributes_from_values(kGroupType, {path.back(), text});
  if (!attributes) return fail(attributes.error());
  auto id = random::new_uuid_v4();
  if (!id) return fail(id.error());
  auto revision = new_revision();
  if (!revision) return fail(revision.error());
  Element group = new_element(*id, std::string(kGroupType), std::nullopt, std::move(*attributes));
  group.element_topic = std::string(kGroupType);
  group.element_owner_id = std::string(user_id);
  group.element_meta_data = json::canonical_json(nlohmann::json{{"group_path", text}});
  group.element_revision = std::move(*revision);
  if (auto inserted = store.insert_element(group); !inserted) return fail(inserted.error());
  return *id;
}

}  // namespace

GroupPath normalize_group_path(std::string_view parent) {
  GroupPath path;
  std::size_t start = 0;
  // Runs one step past the last character so that the final piece, which has no separator after
  // it, is cut too. For "Display>Advanced", i = 7 yields "Display" and i = 16, the size, yields
  // "Advanced".
  for (std::size_t i = 0; i <= parent.size(); ++i) {
    if (i < parent.size() && parent[i] != '/' && parent[i] != '>') continue;
    const std::string_view piece = text::trim(parent.substr(start, i - start));
    if (!piece.empty()) path.emplace_back(piece);
    start = i + 1;
  }
  // Guarantees at least one segment, which the calls to back() on a path rely on.
  if (path.empty()) path.emplace_back("General");
  return path;
}

std::strong_ordering compare_group_paths(const GroupPath& a, const GroupPath& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (const auto c = compare_folded(a[i], b[i]); c != std::strong_ordering::equal) return c;
  }
  return a.size() <=> b.size();
}

std::string group_path_text(const GroupPath& path) {
  std::string text;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) text += " / ";
    text += path[i];
  }
  return text;
}

nlohmann::json build_user_settings_structure(std::string_view user_id,
                                             std::span<const UserSettingDefinition> records,
                                             const GroupIds& group_ids) {
  const std::vector<SortedRecord> sorted = sorted_records(records);
  nlohmann::json nodes = nlohmann::json::object();
  nodes["[1]"] = structure_node(structure_id(user_id), kStructureType, "USER_SETTINGS_" + std::string(user_id),
                      "User Settings", std::to_string(records.size()));

  // Both maps are keyed by exact path, with the empty path standing for the root. The counts are
  // shared by the two passes below, so a group's settings are numbered on from its sub-groups.
  std::map<GroupPath, std::string> addresses;
  std::map<GroupPath, std::size_t> child_counts;
  const auto address_of = [&](const GroupPath& path) -> std::string {
    return path.empty() ? std::string("[1]") : addresses.at(path);
  };

  for (const SortedRecord& entry : sorted) {
    // Goes from the shortest prefix to the longest, so a parent has its address before a child
    // asks for it; addresses.at would throw otherwise. A record in "Display / Advanced" also
    // creates "Display", even if no record sits there directly.
    for (std::size_t k = 1; k <= entry.path.size(); ++k) {
      GroupPath prefix(entry.path.begin(), entry.path.begin() + static_cast<std::ptrdiff_t>(k));
      if (addresses.contains(prefix)) continue;
      GroupPath parent(prefix.begin(), prefix.end() - 1);
      const std::string address = child_address(address_of(parent), ++child_counts[parent]);
      const auto id = group_ids.find(prefix);
      const std::string text = group_path_text(prefix);
      // A group without an entry in `group_ids` still gets its node, with an empty id.
      nodes[address] = structure_node(id == group_ids.end() ? std::string() : id->second, kGroupType, text, prefix.back(), "0");
      addresses.emplace(std::move(prefix), address);
    }
  }
  // Needs a pass of its own: settings placed during the first pass could take numbers ahead of
  // later sub-groups.
  for (const SortedRecord& entry : sorted) {
    const UserSettingDefinition& r = *entry.record;
    const std::string address = child_address(address_of(entry.path), ++child_counts[entry.path]);
    // Two records without an id and with the same name share this fallback id; only their
    // addresses tell them apart.
    std::string id = r.id ? *r.id : "USR-SETTING-" + std::string(user_id) + "-" + r.setting_name;
    nodes[address] = structure_node(std::move(id), "UserSetting", r.setting_name, r.label, r.value);
  }
  return nodes;
}

Status seed_user_settings_structure(ElementStoreAccess& store, std::string_view user_id,
                                    std::span<const UserSettingDefinition> records,
                                    std::span<const std::uint8_t> master_key) {
  std::vector<GroupPath> groups;
  for (const auto& r : records) {
    const GroupPath path = normalize_group_path(r.parent);
    for (std::size_t k = 1; k <= path.size(); ++k) {
      GroupPath prefix(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(k));
      if (std::find(groups.begin(), groups.end(), prefix) == groups.end()) groups.push_back(std::move(prefix));
    }
  }
  // Sorting puts a parent ahead of its sub-groups, so new group elements are inserted in path
  // order, not record order.
  std::stable_sort(groups.begin(), groups.end(), [](const GroupPath& a, const GroupPath& b) {
    return compare_group_paths(a, b) == std::strong_ordering::less;
  });

  GroupIds group_ids;
  for (const GroupPath& path : groups) {
    auto id = ensure_group_element(store, user_id, path);
    if (!id) return fail(id.error());
    group_ids.emplace(path, std::move(*id));
  }

  auto structure = new_sealed_element(structure_id(user_id), kStructureType, "[1]",
                                      build_user_settings_structure(user_id, records, group_ids), master_key);
  if (!structure) return fail(structure.error());
  structure->element_topic = "UserSettings";
  structure->element_owner_id = std::string(user_id);
  structure->element_meta_data = R"({"iam_type":"UserSettings"})";
  // Written last, so the group ids in the tree belong to elements already found or inserted.
  return upsert_element(store, *structure);
}

}  // namespace fellgrove
