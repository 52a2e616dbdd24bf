/*
 * Declares three plain structs and gives each a RecordSchema table that ties its members to JSON
 * keys and a reading rule: required, defaulted or lenient. Reading and writing work from these
 * tables, so the structs hold no parsing code. The order of a table is the order in which keys are
 * written and also the position of each value in the array form, so moving an entry changes both.
 */
#pragma once
// A cohort's resources (administrator-managed links), its resource library and the feed's
// newest uploads. The resource takes no default at all; the upload reads "description"
// leniently and defaults its last three integers to 0. Plain values.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "journey/records/record_codec.hpp"

namespace fellgrove::journey {

struct WordpressJourneyResourceDto {
  std::string id;
  std::string cohort_id;
  // The initialiser only sets a freshly built struct. The table marks the key as required, so a
  // resource for the whole programme must still send 0.
  std::int64_t week_number = 0;    // 0: the whole programme
  std::int64_t lesson_number = 0;  // 0: no particular lesson
  std::string title;
  std::string description;
  std::string url;
  std::string resource_type;  // any text, carried unchanged
  std::int64_t sort_order = 0;
  std::int64_t updated_at = 0;

  friend bool operator==(const WordpressJourneyResourceDto&, const WordpressJourneyResourceDto&) = default;
};

struct WordpressJourneyResourcesDto {
  std::vector<WordpressJourneyResourceDto> resources;

  friend bool operator==(const WordpressJourneyResourcesDto&, const WordpressJourneyResourcesDto&) = default;
};

struct WordpressJourneyRecentUploadDto {
  std::string id;
  std::string kind;  // "meeting_video" or a resource kind
  std::string label;
  std::string description;
  std::string url;
  std::string resource_type;
  std::int64_t week_number = 0;
  std::int64_t lesson_number = 0;
  std::int64_t sort_order = 0;
  std::int64_t updated_at = 0;  // 0: no date given

  friend bool operator==(const WordpressJourneyRecentUploadDto&, const WordpressJourneyRecentUploadDto&) = default;
};

template <>
struct RecordSchema<WordpressJourneyResourceDto> {
  using R = WordpressJourneyResourceDto;
  static constexpr std::string_view name = "WordpressJourneyResourceDto";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  // Template deduction for std::array needs one common entry type, so an entry made by another
  // helper must have the same type as these.
  static constexpr std::array fields{
      required<&R::id>("id"),
      required<&R::cohort_id>("cohortId"),
      required<&R::week_number>("weekNumber"),
      required<&R::lesson_number>("lessonNumber"),
      required<&R::title>("title"),
      required<&R::description>("description"),
      required<&R::url>("url"),
      required<&R::resource_type>("resourceType"),
      required<&R::sort_order>("sortOrder"),
      required<&R::updated_at>("updatedAt"),
  };
};

template <>
struct RecordSchema<WordpressJourneyResourcesDto> {
  using R = WordpressJourneyResourcesDto;
  static constexpr std::string_view name = "WordpressJourneyResourcesDto";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  // Both "{}" and "[]" read as an empty library, but an explicit null is refused.
  static constexpr std::array fields{
      defaulted<&R::resources>("resources"),
  };
};

template <>
struct RecordSchema<WordpressJourneyRecentUploadDto> {
  using R = WordpressJourneyRecentUploadDto;
  static constexpr std::string_view name = "WordpressJourneyRecentUploadDto";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  // The three defaulted entries stay at the end so that the array form may stop after seven
  // values. The lenient description sits in the fourth place: a wrong value there becomes "", yet
  // its place must be filled for the url after it to be reached.
  static constexpr std::array fields{
      required<&R::id>("id"),
      required<&R::kind>("kind"),
      required<&R::label>("label"),
      lenient<&R::description>("description"),
      required<&R::url>("url"),
      required<&R::resource_type>("resourceType"),
      required<&R::week_number>("weekNumber"),
      defaulted<&R::lesson_number>("lessonNumber"),
      defaulted<&R::sort_order>("sortOrder"),
      defaulted<&R::updated_at>("updatedAt"),
  };
};

}  // namespace fellgrove::journey
