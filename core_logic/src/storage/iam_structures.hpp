#pragma once
// The IAM structures (elements of type "IAMStructure") as a user sees them: every structure the
// store holds, stored or held in its memory only, in display order; which of them the user may
// see (another user's settings structure is hidden); their node objects; and whether the user may
// change them (own structures that are none of the four system kinds). Runs in the caller's task
// on the store's own locks; holds nothing between the listing and the cache snapshot.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "element/element.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

class StorageState;

inline constexpr std::string_view kIamStructureType = "IAMStructure";

struct IamAccessFlags {
  bool can_edit = false;
  bool read_only = true;
  bool can_delete = false;

  friend bool operator==(const IamAccessFlags&, const IamAccessFlags&) = default;
};

struct VisibleIamStructure {
  std::string element_id;
  std::optional<std::string> element_topic;
  std::optional<std::string> element_meta_data;
  std::optional<std::string> element_owner_id;
  nlohmann::json nodes;        // the node object, or {"_decode_error": text}
  std::size_t node_count = 0;  // member names of `nodes` written "[...]"
  bool can_edit = false;
  bool read_only = true;
  bool can_delete = false;
};

// Every IAMStructure by id: the stored ones, then the cached copies over them.
Result<std::map<std::string, Element>> collect_iam_structures(StorageState& store);

// The same, by id compared after ASCII lower-casing (ids equal that way keep their byte order).
Result<std::vector<Element>> list_iam_structures(StorageState& store);

IamAccessFlags iam_access_flags(const Element& element, std::string_view user_id);

// Whether a structure with this meta data and owner shows to `user_id`: all do but the settings
// structures of other users.
bool iam_structure_visible_to(const std::optional<std::string>& meta_data, const std::optional<std::string>& owner_id,
                              std::string_view user_id);

Result<std::vector<VisibleIamStructure>> load_visible_iam_structures(
    StorageState& store, std::string_view user_id, std::optional<std::span<const std::uint8_t>> master_key);

// The same for no one in particular: every structure, each as its owner sees it, so callers can
// tell later for whom an answer drawn from them holds (iam_structure_visible_to).
Result<std::vector<VisibleIamStructure>> load_every_iam_structure(StorageState& store,
                                                                  std::optional<std::span<const std::uint8_t>> master_key);

}  // namespace fellgrove
