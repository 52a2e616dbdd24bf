/*
 * Ties each reader record to its JSON keys at compile time. `record_schema` leads from a record
 * type to its `RecordSchema` specialisation, whose `fields` rows pair a member pointer with a key.
 * A renamed member therefore fails to compile until its row follows, while a changed key string
 * compiles and alters what the interface sees. A member without a row is simply not written, so a
 * new member needs its row here.
 */
#pragma once
// The JSON forms of the reader's records, declared once on the engine's record codec
// (support/record_codec.hpp): the views that the reader commands reply with (catalogue, opened
// section, section state, search hits, annotations, study catalogue), every key always written
// in the declared order of their rows and never read back; and the annotation input that the
// interface sends, only read (an object by its keys, or an array of its six texts in order).

#include <array>
#include <string_view>
#include <type_traits>

#include "book_reader/annotations.hpp"
#include "book_reader/reading_progress.hpp"
#include "book_reader/section_search.hpp"
#include "book_reader/study_catalogue.hpp"
#include "support/record_codec.hpp"

namespace fellgrove {

// Left without a body, so a record type that has no specialisation fails to compile where its
// schema is needed. `record_schema` below is only declared: its return type is all it offers.
// Being in this namespace, it can be found by argument-dependent lookup through the record type
// inside `std::type_identity`.
template <class R>
struct RecordSchema;  // specialised once per view type

// How the codec finds a view's schema.
template <class R>
RecordSchema<R> record_schema(std::type_identity<R>);

// The one schema here that is read. The order of its rows is part of the input's form: in an array
// the texts are told apart by position alone, so swapping the rows of `note` and `color` would
// store each text as the other without any error.
template <>
struct RecordSchema<AcimAnnotationInput> {
  using R = AcimAnnotationInput;
  static constexpr std::string_view name = "AcimAnnotationInput";
  // Both flags are written out because this schema, unlike the others, does not derive from
  // `records::WrittenOnly`.
  static constexpr bool readable = true;
  static constexpr bool writable = false;
  // The array's length is deduced from the rows, so adding one needs no count to be changed. The
  // deduction also requires all rows to have one type, whatever the type of the member behind
  // them.
  static constexpr std::array fields{
      records::required<&R::section_id>("sectionId"),
      records::required<&R::kind>("kind"),
      records::required<&R::anchor>("anchor"),
      records::required<&R::selected_text>("selectedText"),
      records::required<&R::note>("note"),
      records::required<&R::color>("color"),
  };
};

// The section without its text: an opened section has its own schema below, and `plainText` is the
// only key by which the two differ.
template <>
struct RecordSchema<AcimSectionView> : records::WrittenOnly {
  using R = AcimSectionView;
  static constexpr std::string_view name = "AcimSectionView";
  static constexpr std::array fields{
      records::written<&R::id>("id"),
      records::written<&R::book>("book"),
      records::written<&R::title>("title"),
      records::written<&R::sort_order>("sortOrder"),
      records::written<&R::completed>("completed"),
      records::written<&R::bookmarked>("bookmarked"),
      records::written<&R::last_opened_at>("lastOpenedAt"),
  };
};

// Repeats the rows of `AcimSectionView` with `plainText` set after the title. The rows are not
// shared, so a key changed in one schema has to be changed in the other to keep both forms alike.
template <>
struct RecordSchema<AcimOpenedSectionView> : records::WrittenOnly {
  using R = AcimOpenedSectionView;
  static constexpr std::string_view name = "AcimOpenedSectionView";
  static constexpr std::array fields{
      records::written<&R::id>("id"),
      records::written<&R::book>("book"),
      records::written<&R::title>("title"),
      records::written<&R::plain_text>("plainText"),
      records::written<&R::sort_order>("sortOrder"),
      records::written<&R::completed>("completed"),
      records::written<&R::bookmarked>("bookmarked"),
      records::written<&R::last_opened_at>("lastOpenedAt"),
  };
};

// The totals are members of the view and are written as they stand; nothing is counted from
// `sections` while writing, so whoever fills the view must keep them in step.
template <>
struct RecordSchema<AcimCatalogView> : records::WrittenOnly {
  using R = AcimCatalogView;
  static constexpr std::string_view name = "AcimCatalogView";
  static constexpr std::array fields{
      records::written<&R::sections>("sections"),
      records::written<&R::total_sections>("totalSections"),
      records::written<&R::completed_sections>("completedSections"),
      records::written<&R::bookmarked_sections>("bookmarkedSections"),
      records::written<&R::last_opened_section_id>("lastOpenedSectionId"),  // null when none was opened
  };
};

// Names the section by `sectionId`, where the two section views above use `id`. It has neither
// title nor sort order, so it cannot stand in for a catalogue entry.
template <>
struct RecordSchema<AcimSectionStateView> : records::WrittenOnly {
  using R = AcimSectionStateView;
  static constexpr std::string_view name = "AcimSectionStateView";
  static constexpr std::array fields{
      records::written<&R::section_id>("sectionId"),
      records::written<&R::book>("book"),
      records::written<&R::completed>("completed"),
      records::written<&R::bookmarked>("bookmarked"),
      records::written<&R::last_opened_at>("lastOpenedAt"),
  };
};

// Carries the two flags that `ProgressMarks` holds and no `lastOpenedAt`, which those marks do not
// have: adding that key would mean widening the marks kept for searches too.
template <>
struct RecordSchema<AcimSearchHitView> : records::WrittenOnly {
  using R = AcimSearchHitView;
  static constexpr std::string_view name = "AcimSearchHitView";
  static constexpr std::array fields{
      records::written<&R::section_id>("sectionId"),
      records::written<&R::book>("book"),
      records::written<&R::title>("title"),
      records::written<&R::snippet>("snippet"),
      records::written<&R::sort_order>("sortOrder"),
      records::written<&R::completed>("completed"),
      records::written<&R::bookmarked>("bookmarked"),
  };
};

// The six keys of `AcimAnnotationInput` come back under the same names and in the same order, with
// `book` set between the first two. A key renamed in only one of the schemas would make the
// interface read another name than it sends.
template <>
struct RecordSchema<AcimAnnotationView> : records::WrittenOnly {
  using R = AcimAnnotationView;
  static constexpr std::string_view name = "AcimAnnotationView";
  static constexpr std::array fields{
      records::written<&R::id>("id"),
      records::written<&R::section_id>("sectionId"),
      records::written<&R::book>("book"),
      records::written<&R::kind>("kind"),
      records::written<&R::anchor>("anchor"),
      records::written<&R::selected_text>("selectedText"),
      records::written<&R::note>("note"),
      records::written<&R::color>("color"),
      records::written<&R::created_at>("createdAt"),
      records::written<&R::updated_at>("updatedAt"),
  };
};

// A path lists its resources by id only; the resources themselves are written once, in the list of
// `StudyCatalog`.
template <>
struct RecordSchema<StudyPath> : records::WrittenOnly {
  using R = StudyPath;
  static constexpr std::string_view name = "StudyPath";
  static constexpr std::array fields{
      records::written<&R::id>("id"),
      records::written<&R::title_key>("titleKey"),
      records::written<&R::summary_key>("summaryKey"),
      records::written<&R::level_key>("levelKey"),
      records::written<&R::resource_ids>("resourceIds"),
      records::written<&R::featured>("featured"),
      records::written<&R::sort_order>("sortOrder"),
  };
};

// `id` is the value to match with a path's `resourceIds`. The rows for title, summary, level,
// `featured` and sort order use the same keys as in `StudyPath`.
template <>
struct RecordSchema<StudyResource> : records::WrittenOnly {
  using R = StudyResource;
  static constexpr std::string_view name = "StudyResource";
  static constexpr std::array fields{
      records::written<&R::id>("id"),
      records::written<&R::title_key>("titleKey"),
      records::written<&R::summary_key>("summaryKey"),
      records::written<&R::teaching_key>("teachingKey"),
      records::written<&R::reflection_key>("reflectionKey"),
      records::written<&R::practice_key>("practiceKey"),
      records::written<&R::format>("format"),
      records::written<&R::topic_key>("topicKey"),
      records::written<&R::emotion_tags>("emotionTags"),
      records::written<&R::level_key>("levelKey"),
      records::written<&R::estimated_minutes>("estimatedMinutes"),
      records::written<&R::collection_keys>("collectionKeys"),
      records::written<&R::featured>("featured"),
      records::written<&R::sort_order>("sortOrder"),
  };
};

// Both lists are written side by side and nothing here checks them against each other, so an id in
// a path without its resource would be written all the same.
template <>
struct RecordSchema<StudyCatalog> : records::WrittenOnly {
  using R = StudyCatalog;
  static constexpr std::string_view name = "StudyCatalog";
  static constexpr std::array fields{
      records::written<&R::paths>("paths"),
      records::written<&R::resources>("resources"),
  };
};

}  // namespace fellgrove
