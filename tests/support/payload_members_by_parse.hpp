#pragma once
// What a full parse of an envelope text shows of its payload's members, in the form that
// read_payload_members answers: the reference that reader is held to.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "element/payload_members.hpp"
#include "support/json_text.hpp"

namespace fellgrove::testing {

inline std::optional<std::vector<PayloadMember>> payload_members_by_parse(std::string_view text,
                                                                          std::span<const std::string_view> names) {
  auto parsed = json::parse_json(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const nlohmann::json* payload = &*parsed;
  if (auto it = parsed->find("it"); it != parsed->end()) payload = &*it;
  if (!payload->is_object()) return std::nullopt;
  std::vector<PayloadMember> members(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto found = payload->find(std::string(names[i]));
    if (found == payload->end()) continue;
    if (found->is_string()) {
      members[i].kind = PayloadMember::Kind::Text;
      members[i].text = found->get<std::string>();
    } else if (found->is_array()) {
      members[i].kind = PayloadMember::Kind::TextList;
      for (const auto& item : *found) {
        if (item.is_string()) members[i].items.push_back(item.get<std::string>());
      }
    } else {
      members[i].kind = PayloadMember::Kind::Other;
    }
  }
  return members;
}

// The reader's answer in the same form.
inline std::optional<std::vector<PayloadMember>> payload_members_by_reader(std::string_view text,
                                                                           std::span<const std::string_view> names) {
  std::vector<PayloadMember> members(names.size());
  if (!read_payload_members(text, names, members)) return std::nullopt;
  return members;
}

}  // namespace fellgrove::testing
