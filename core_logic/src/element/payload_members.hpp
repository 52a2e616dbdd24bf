#pragma once
// Reading chosen members of an attribute envelope's payload straight from the envelope's JSON
// text, in one pass of the engine's JSON event reader and without building a document: a listing
// opens many records and keeps a few members of each, and a document built for that would be
// thrown away at once. The few texts that reader leaves are parsed.
//
// The answer is the one that a full parse of the text (json::parse_json, with its nesting limit)
// and `envelope_payload` give: the payload is the "it" member of the envelope (the last one when
// it is repeated) when the text is an object that has one, else the whole object; of a repeated
// member the last counts. A text that is no JSON to that parser (a NUL byte, nesting past the
// limit and a number too large for a double included), or whose payload is no object, reads as
// nothing. Pure; safe from any thread.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fellgrove {

struct PayloadMember {
  enum class Kind : unsigned char { Absent, Text, TextList, Other };
  Kind kind = Kind::Absent;
  std::string text;                // Text: the member's text
  std::vector<std::string> items;  // TextList (the member is an array): its text items in order, others left out

  bool operator==(const PayloadMember&) const = default;
};

// The most names one reading takes.
inline constexpr std::size_t kMaxPayloadMembers = 8;

// Fills `members[i]` with the payload's member `names[i]` (the spans are as long, at most
// kMaxPayloadMembers, and the names distinct). False when the text is no JSON or its payload no
// object; `members` then hold nothing of use.
bool read_payload_members(std::string_view envelope_text, std::span<const std::string_view> names,
                          std::span<PayloadMember> members);

}  // namespace fellgrove
