#include "commands/acim/reader_replies.hpp"

#include <array>

#include <fmt/format.h>

#include "commands/command_call.hpp"

namespace solvenar {

std::string last_acim_location_value(const fellgrove::AcimOpenedSectionView& v) {
  return fellgrove::records::to_record_text(AcimLastLocation{v.book, v.last_opened_at, v.id, v.title});
}

std::expected<fellgrove::AcimAnnotationInput, std::string> visit_acim_annotation_input(const nlohmann::json& value) {
  static constexpr std::array<std::string_view, 6> kFields = {"sectionId",    "kind", "anchor",
                                                              "selectedText", "note", "color"};
  fellgrove::AcimAnnotationInput input;
  std::array<std::string*, 6> slots = {&input.section_id,    &input.kind, &input.anchor,
                                       &input.selected_text, &input.note, &input.color};
  if (value.is_object()) {
    std::array<bool, 6> seen{};
    for (auto it = value.begin(); it != value.end(); ++it) {  // byte order of the keys
      for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (it.key() != kFields[i]) continue;
        if (!it->is_string()) {
          return std::unexpected(fmt::format("invalid type: {}, expected a string", describe_json_value(*it)));
        }
        *slots[i] = it->get<std::string>();
        seen[i] = true;
      }
    }
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      if (!seen[i]) return std::unexpected(fmt::format("missing field `{}`", kFields[i]));
    }
    return input;
  }
  if (value.is_array()) {
    for (std::size_t i = 0; i < value.size() && i < kFields.size(); ++i) {
      if (!value[i].is_string()) {
        return std::unexpected(fmt::format("invalid type: {}, expected a string", describe_json_value(value[i])));
      }
      *slots[i] = value[i].get<std::string>();
    }
    if (value.size() < kFields.size()) {
      return std::unexpected(
          fmt::format("invalid length {}, expected struct AcimAnnotationInput with 6 elements", value.size()));
    }
    if (value.size() > kFields.size()) {
      return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
    }
    return input;
  }
  return std::unexpected(
      fmt::format("invalid type: {}, expected struct AcimAnnotationInput", describe_json_value(value)));
}

}  // namespace solvenar
