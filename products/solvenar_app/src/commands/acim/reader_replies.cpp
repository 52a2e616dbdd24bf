/*
 * Makes the stored text of the last location from an opened section, and reads an annotation
 * argument into its record, passing on only the message text when it does not read.
 */
#include "commands/acim/reader_replies.hpp"

#include <utility>

namespace solvenar {

std::string last_acim_location_value(const fellgrove::AcimOpenedSectionView& v) {
  return fellgrove::records::to_record_text(AcimLastLocation{v.book, v.last_opened_at, v.id, v.title});
}

std::expected<fellgrove::AcimAnnotationInput, std::string> visit_acim_annotation_input(const nlohmann::json& value) {
  auto input = fellgrove::records::read_record_value<fellgrove::AcimAnnotationInput>(value);
  if (!input) return std::unexpected(std::move(input.error().text));
  return std::move(*input);
}

}  // namespace solvenar
