#include "element/payload_members.hpp"

#include <array>
#include <cstdint>
#include <utility>

#include "support/json_event_reader.hpp"
#include "support/json_text.hpp"

namespace fellgrove {

namespace {

// Takes the reader's events of one envelope text and keeps the named members of the envelope and
// of its payload as they come; the last of a repeated member replaces the one before. It gives
// up (a handler answer of false) where the answer is the full parse's to give: a text that is no
// object, nesting near the parser's limit.
class PayloadEvents {
 public:
  explicit PayloadEvents(std::span<const std::string_view> names) : names_(names) {}

  bool null() { return other_value(); }
  bool boolean(bool) { return other_value(); }
  bool number_integer(std::int64_t) { return other_value(); }
  bool number_unsigned(std::uint64_t) { return other_value(); }
  bool number_float(double, const std::string&) { return other_value(); }

  bool string(std::string& text) {
    if (depth_ == 0) return false;
    if (PayloadMember* member = take_target(PayloadMember::Kind::Text)) {
      member->text = std::move(text);
    } else if (list_ != nullptr && depth_ == list_depth_) {
      list_->items.push_back(std::move(text));
    }
    return true;
  }

  bool start_object(std::size_t) {
    if (depth_ == 0) {
      depth_ = 1;  // the envelope
      return true;
    }
    const bool payload = target_is_payload_;
    if (!payload) take_target(PayloadMember::Kind::Other);
    target_is_payload_ = false;
    // Giving up before the parser's own limit leaves every question of nesting to it.
    if (++depth_ >= json::kOutsideJsonMaxDepth) return false;
    if (payload) in_payload_ = it_is_object_ = true;
    return true;
  }

  bool end_object() {
    if (in_payload_ && depth_ == 2) in_payload_ = false;
    --depth_;
    return true;
  }

  bool start_array(std::size_t) {
    if (depth_ == 0) return false;
    PayloadMember* list = take_target(PayloadMember::Kind::TextList);
    if (++depth_ >= json::kOutsideJsonMaxDepth) return false;
    if (list != nullptr) {
      list_ = list;
      list_depth_ = depth_;
    }
    return true;
  }

  bool end_array() {
    if (list_ != nullptr && depth_ == list_depth_) list_ = nullptr;
    --depth_;
    return true;
  }

  bool key(std::string& name) {
    target_ = nullptr;
    target_is_payload_ = false;
    if (depth_ == 1 && name == "it") {
      // Only the last payload counts: what an earlier one held goes.
      saw_it_ = true;
      found_[kPayload] = {};
      target_is_payload_ = true;
      it_is_object_ = false;
      return true;
    }
    const Level level = depth_ == 1 ? kEnvelope : (depth_ == 2 && in_payload_ ? kPayload : kNone);
    if (level == kNone) return true;
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == name) target_ = &found_[level][i];
    }
    return true;
  }

  // After a whole reading: the payload's members, or false when the payload is no object.
  bool answer(std::span<PayloadMember> members) {
    if (saw_it_ && !it_is_object_) return false;
    auto& found = found_[saw_it_ ? kPayload : kEnvelope];
    for (std::size_t i = 0; i < names_.size(); ++i) members[i] = std::move(found[i]);
    return true;
  }

 private:
  enum Level : int { kEnvelope = 0, kPayload = 1, kNone = 2 };

  bool other_value() {
    if (depth_ == 0) return false;
    take_target(PayloadMember::Kind::Other);
    return true;
  }

  // The member the value that begins now is for (emptied and given `kind`), if it is named. A
  // value for "it" notes only whether the payload is an object.
  PayloadMember* take_target(PayloadMember::Kind kind) {
    if (target_is_payload_) {
      target_is_payload_ = false;
      return nullptr;
    }
    PayloadMember* member = std::exchange(target_, nullptr);
    if (member != nullptr) {
      *member = PayloadMember{};
      member->kind = kind;
    }
    return member;
  }

  std::span<const std::string_view> names_;
  std::array<std::array<PayloadMember, kMaxPayloadMembers>, 2> found_{};
  std::size_t depth_ = 0;          // the objects and arrays open
  PayloadMember* target_ = nullptr;  // the named member whose key came last
  bool target_is_payload_ = false;   // the envelope's "it" came last
  bool saw_it_ = false;
  bool it_is_object_ = false;
  bool in_payload_ = false;        // inside the last "it" object, directly or deeper
  PayloadMember* list_ = nullptr;  // a named member that is an array, open at `list_depth_`
  std::size_t list_depth_ = 0;
};

// The same answer from the parsed text, for the texts that the event reading leaves.
bool read_by_parse(std::string_view text, std::span<const std::string_view> names, std::span<PayloadMember> members) {
  auto parsed = json::parse_json(text);
  if (!parsed || !parsed->is_object()) return false;
  const nlohmann::json* payload = &*parsed;
  if (auto it = parsed->find("it"); it != parsed->end()) payload = &*it;
  if (!payload->is_object()) return false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    PayloadMember& member = members[i];
    member = PayloadMember{};
    const auto found = payload->find(std::string(names[i]));
    if (found == payload->end()) continue;
    if (found->is_string()) {
      member.kind = PayloadMember::Kind::Text;
      member.text = found->get<std::string>();
    } else if (found->is_array()) {
      member.kind = PayloadMember::Kind::TextList;
      for (const auto& item : *found) {
        if (item.is_string()) member.items.push_back(item.get<std::string>());
      }
    } else {
      member.kind = PayloadMember::Kind::Other;
    }
  }
  return true;
}

}  // namespace

bool read_payload_members(std::string_view envelope_text, std::span<const std::string_view> names,
                          std::span<PayloadMember> members) {
  if (names.size() > kMaxPayloadMembers || members.size() < names.size()) return false;
  PayloadEvents events(names);
  if (json::read_json_events(envelope_text, events)) return events.answer(members);
  // A text the event reading does not settle (a byte order mark, an out-of-range number, deep
  // nesting, no JSON at all) is the parser's to judge.
  return read_by_parse(envelope_text, names, members);
}

}  // namespace fellgrove
