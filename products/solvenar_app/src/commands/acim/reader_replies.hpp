#pragma once
// The reader commands' replies are the reader's views written by their record forms
// (book_reader/reader_view_records.hpp, through `record_reply`); here are the stored value of
// the last opened section and the reader of the one record that comes from the interface,
// `AcimAnnotationInput`, read by its record form. Pure functions, any thread.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "book_reader/annotations.hpp"
#include "book_reader/reader_view_records.hpp"
#include "book_reader/reading_progress.hpp"
#include "commands/reply_records.hpp"

namespace solvenar {

// Where the reader was last: the user setting LastACIMLocation, its keys in byte order.
struct AcimLastLocation {
  std::string book;
  std::int64_t last_opened_at = 0;
  std::string section_id;
  std::string title;
};

template <>
struct RecordSchema<AcimLastLocation> : fellgrove::records::WrittenOnly {
  using R = AcimLastLocation;
  static constexpr std::string_view name = "AcimLastLocation";
  static constexpr std::array fields{
      fellgrove::records::written<&R::book>("book"),
      fellgrove::records::written<&R::last_opened_at>("lastOpenedAt"),
      fellgrove::records::written<&R::section_id>("sectionId"),
      fellgrove::records::written<&R::title>("title"),
  };
};

// The LastACIMLocation value of an opened section: {"book","lastOpenedAt","sectionId","title"}.
std::string last_acim_location_value(const fellgrove::AcimOpenedSectionView& view);

// The record from an object (keys matched exactly, others ignored) or an array of exactly six
// strings; else the reader's message ("missing field `note`", "invalid type: null, expected a
// string", "invalid length 5, expected struct AcimAnnotationInput with 6 elements", ...).
std::expected<fellgrove::AcimAnnotationInput, std::string> visit_acim_annotation_input(const nlohmann::json& value);

}  // namespace solvenar
