#pragma once
// A local user's private highlights and comments: one "ACIMAnnotation" element each, owned by
// the user, its envelope sealed under the user's master key, the user id in its element id.
// Saves always create; there is no edit. Listing skips other owners' elements before reading any
// payload; deleting compares the owner before it deletes and never reads the payload.
//
// No locks of its own: each store call is serialised by the store, nothing is held between the
// calls of one operation.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "book_reader/reading_progress.hpp"
#include "storage/element_store_access.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

inline constexpr std::string_view kAcimAnnotationType = "ACIMAnnotation";
inline constexpr std::size_t kAnnotationAnchorMax = 2048;
inline constexpr std::size_t kAnnotationSelectedTextMax = 4096;
inline constexpr std::size_t kAnnotationNoteMax = 10000;

// What the interface sends, the six texts in declared order.
struct AcimAnnotationInput {
  std::string section_id;
  std::string kind;
  std::string anchor;
  std::string selected_text;
  std::string note;
  std::string color;
  friend bool operator==(const AcimAnnotationInput&, const AcimAnnotationInput&) = default;
};

struct AcimAnnotationView {
  std::string id{};
  std::string section_id{};
  std::string book{};
  std::string kind{};
  std::string anchor{};
  std::string selected_text{};
  std::string note{};
  std::string color{};
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  friend bool operator==(const AcimAnnotationView&, const AcimAnnotationView&) = default;
};

// Older "createdAt" first; then the smaller id in byte order.
bool compare_annotations(const AcimAnnotationView& a, const AcimAnnotationView& b);

Result<AcimAnnotationView> reader_save_annotation(ElementStoreAccess& store, AcimAnnotationInput input,
                                                  std::string_view user_id, std::span<const std::uint8_t> master_key,
                                                  UnixClock clock = unix_time_now);
Result<std::vector<AcimAnnotationView>> reader_list_annotations(ElementStoreAccess& store,
                                                                std::optional<std::string_view> section_id,
                                                                std::string_view user_id,
                                                                std::span<const std::uint8_t> master_key);
Status reader_delete_annotation(ElementStoreAccess& store, std::string_view annotation_id, std::string_view user_id);

}  // namespace fellgrove
