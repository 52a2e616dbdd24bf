/*
 * Narrows the seven attribute names to those wanted, has the shared member reader look them up in
 * one pass, and puts each answer back in its original place. A member of the wrong kind is treated
 * like a missing one, so only unreadable text makes the whole reading fail.
 */
#include "services/settings_service/setting_payload_reader.hpp"

#include "element/payload_members.hpp"

namespace fellgrove {

std::optional<SettingPayloadFields> read_setting_payload(std::string_view envelope_text,
                                                         const std::array<std::string, 7>& names,
                                                         SettingAttributeSet wanted) {
  std::array<std::string_view, 7> asked;
  // Maps the k-th name asked for to its place among the seven; wanted bits 0, 3 and 4 give 0, 3, 4
  // with a count of 3.
  std::array<std::size_t, 7> place{};
  std::size_t count = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!wanted[i]) continue;
    asked[count] = names[i];
    place[count++] = i;
  }
  std::array<PayloadMember, 7> members;
  // Both spans are cut to the count, so the unused tail of the arrays is never asked for or read.
  if (!read_payload_members(envelope_text, std::span(asked.data(), count), std::span(members.data(), count))) {
    return std::nullopt;
  }
  SettingPayloadFields fields;
  for (std::size_t k = 0; k < count; ++k) {
    PayloadMember& member = members[k];
    // Places 0 to 5 are texts; the remaining place, 6, is the choices and must be a list.
    if (place[k] < fields.texts.size()) {
      if (member.kind == PayloadMember::Kind::Text) fields.texts[place[k]] = std::move(member.text);
    } else if (member.kind == PayloadMember::Kind::TextList) {
      fields.choices = std::move(member.items);
    }
  }
  return fields;
}

}  // namespace fellgrove
