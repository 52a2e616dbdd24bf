#include "element/payload_members.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "support/encoding.hpp"
#include "support/json_text.hpp"
#include "support/utf8.hpp"

namespace fellgrove {

namespace {

// What a byte is inside a string.
enum class InString : unsigned char { Plain, Quote, Backslash, Control, PastAscii };

constexpr std::array<InString, 256> kInString = [] {
  std::array<InString, 256> kinds{};
  for (int byte = 0; byte < 256; ++byte) {
    if (byte < 0x20) {
      kinds[byte] = InString::Control;
    } else if (byte == '"') {
      kinds[byte] = InString::Quote;
    } else if (byte == '\\') {
      kinds[byte] = InString::Backslash;
    } else if (byte >= 0x80) {
      kinds[byte] = InString::PastAscii;
    }
  }
  return kinds;
}();

// The bytes of an eight-byte word (read little-endian) that are not plain inside a string, each
// marked by its high bit. The lowest mark is exact (a mark above it may be false), so it tells
// where the first byte that needs a look stands.
static_assert(std::endian::native == std::endian::little);
std::uint64_t special_bytes(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  return ((word - kOnes * 0x20) | ((word ^ (kOnes * '"')) - kOnes) | ((word ^ (kOnes * '\\')) - kOnes) | word) & kHighs;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of four hex digits at `p` (there are four bytes), or -1.
int hex4(const char* p) {
  int value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = encoding::hex_digit_value(p[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Appends the text of a string body that was read and found valid, its escapes resolved.
void append_unescaped(std::string& out, const char* p, const char* end) {
  while (p != end) {
    const char* run = p;
    while (p != end && *p != '\\') ++p;
    out.append(run, p);
    if (p == end) return;
    const char escape = p[1];
    p += 2;
    if (escape != 'u') {
      out += *json::simple_escape_char(escape);
      continue;
    }
    auto code = static_cast<char32_t>(hex4(p));
    p += 4;
    if (code >= 0xD800 && code <= 0xDBFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char32_t>(hex4(p + 2)) - 0xDC00);
      p += 6;
    }
    utf8::append(out, code);
  }
}

// The text items directly inside an array that was read and found valid.
void append_text_items(std::vector<std::string>& items, const char* p, const char* end) {
  std::size_t depth = 0;
  for (; p != end; ++p) {
    if (*p == '[' || *p == '{') {
      ++depth;
    } else if (*p == ']' || *p == '}') {
      --depth;
    } else if (*p == '"') {
      const char* body = ++p;
      bool escaped = false;
      while (*p != '"') {
        escaped = escaped || *p == '\\';
        p += *p == '\\' ? 2 : 1;
      }
      if (depth != 1) continue;
      std::string& item = items.emplace_back();
      if (escaped) {
        append_unescaped(item, body, p);
      } else {
        item.assign(body, p);
      }
    }
  }
}

// Whether a number that a double cannot hold (`number` is its valid JSON text) is too large,
// rather than too small to tell from zero: the place of its first significant digit, plus its
// exponent, tells.
bool too_large(std::string_view number) {
  long long place = 0;  // of the first significant digit: 1 for the units, 0 for tenths ...
  long long zeros_after_point = 0;
  bool significant = false;
  bool after_point = false;
  std::size_t i = number.front() == '-' ? 1 : 0;
  for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
    if (number[i] == '.') {
      after_point = true;
    } else if (significant) {
      if (!after_point) ++place;
    } else if (number[i] != '0') {
      significant = true;
      place = after_point ? -zeros_after_point : 1;
    } else if (after_point) {
      ++zeros_after_point;
    }
  }
  long long exponent = 0;
  if (i < number.size()) {
    ++i;
    const bool negative = number[i] == '-';
    if (number[i] == '-' || number[i] == '+') ++i;
    for (; i < number.size() && exponent < 1'000'000'000; ++i) exponent = exponent * 10 + (number[i] - '0');
    if (negative) exponent = -exponent;
  }
  return significant && place + exponent > 0;
}

// One reading: validates the whole text as the engine's JSON parser does and notes where the
// named members of the envelope and of its payload stand; the texts are taken at the end, of
// the members that count.
class PayloadScanner {
 public:
  PayloadScanner(std::string_view text, std::span<const std::string_view> names)
      : p_(text.data()), end_(text.data() + text.size()), names_(names) {}

  bool read(std::span<PayloadMember> members);

 private:
  enum Level : int { kEnvelope = 0, kPayload = 1, kNone = 2 };
  // Where a named member's value stands in the text.
  struct Found {
    PayloadMember::Kind kind = PayloadMember::Kind::Absent;
    const char* begin = nullptr;  // Text: the string's body; TextList: the array from its "["
    const char* end = nullptr;
    bool escaped = false;  // Text: the body holds escapes
  };

  bool at(char c) const { return p_ != end_ && *p_ == c; }
  void skip_white_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool string(const char*& begin, const char*& end, bool& escaped);
  bool escape();
  bool utf8_sequence();
  bool number();
  bool literal(std::string_view word);
  // `depth`: how many arrays and objects hold the value.
  bool value(std::size_t depth);
  bool array(std::size_t depth);
  bool object(std::size_t depth, Level level);
  bool member(std::size_t depth, Level level, std::string_view key);

  const char* p_;
  const char* end_;
  std::span<const std::string_view> names_;
  std::array<std::array<Found, kMaxPayloadMembers>, 2> found_{};
  std::string key_;  // a key that holds escapes, resolved
  bool saw_it_ = false;
  bool it_is_object_ = false;
};

bool PayloadScanner::read(std::span<PayloadMember> members) {
  // As the parser does, one byte order mark at the very start is passed over.
  if (p_ != end_ && static_cast<unsigned char>(*p_) == 0xEF) {
    if (end_ - p_ < 3 || static_cast<unsigned char>(p_[1]) != 0xBB || static_cast<unsigned char>(p_[2]) != 0xBF) {
      return false;
    }
    p_ += 3;
  }
  skip_white_space();
  if (!at('{') || !object(1, kEnvelope)) return false;
  skip_white_space();
  if (p_ != end_ || (saw_it_ && !it_is_object_)) return false;
  const auto& found = found_[saw_it_ ? kPayload : kEnvelope];
  for (std::size_t i = 0; i < names_.size(); ++i) {
    PayloadMember& member = members[i];
    member = PayloadMember{};
    member.kind = found[i].kind;
    if (member.kind == PayloadMember::Kind::Text) {
      if (found[i].escaped) {
        append_unescaped(member.text, found[i].begin, found[i].end);
      } else {
        member.text.assign(found[i].begin, found[i].end);
      }
    } else if (member.kind == PayloadMember::Kind::TextList) {
      append_text_items(member.items, found[i].begin, found[i].end);
    }
  }
  return true;
}

bool PayloadScanner::string(const char*& begin, const char*& end, bool& escaped) {
  begin = ++p_;
  escaped = false;
  for (;;) {
    // Plain bytes a word at a time, up to the first that needs a look.
    while (end_ - p_ >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p_, sizeof word);
      if (const std::uint64_t special = special_bytes(word); special != 0) {
        p_ += std::countr_zero(special) / 8;
        break;
      }
      p_ += 8;
    }
    if (p_ == end_) return false;
    switch (kInString[static_cast<unsigned char>(*p_)]) {
      case InString::Plain: ++p_; break;
      case InString::Quote:
        end = p_++;
        return true;
      case InString::Backslash:
        escaped = true;
        if (!escape()) return false;
        break;
      case InString::Control: return false;
      case InString::PastAscii:
        if (!utf8_sequence()) return false;
        break;
    }
  }
}

bool PayloadScanner::escape() {
  if (end_ - p_ < 2) return false;
  const char letter = p_[1];
  p_ += 2;
  if (letter != 'u') return json::simple_escape_char(letter).has_value();
  const int code = end_ - p_ >= 4 ? hex4(p_) : -1;
  if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF)) return false;
  p_ += 4;
  if (code < 0xD800 || code > 0xDBFF) return true;
  // A leading surrogate must have its trailing one next.
  if (end_ - p_ < 6 || p_[0] != '\\' || p_[1] != 'u') return false;
  const int low = hex4(p_ + 2);
  p_ += 6;
  return low >= 0xDC00 && low <= 0xDFFF;
}

// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing past U+10FFFF.
bool PayloadScanner::utf8_sequence() {
  const auto lead = static_cast<unsigned char>(*p_);
  std::ptrdiff_t trailing = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return false;
  }
  if (end_ - p_ <= trailing) return false;
  for (std::ptrdiff_t i = 1; i <= trailing; ++i) {
    const auto byte = static_cast<unsigned char>(p_[i]);
    if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) return false;
  }
  p_ += trailing + 1;
  return true;
}

// The parser reads an integer that fits 64 bits as one, any other number as a double, and refuses
// a number that a double cannot hold for its size.
bool PayloadScanner::number() {
  const char* start = p_;
  const auto digits = [this] {
    const char* first = p_;
    while (p_ != end_ && is_digit(*p_)) ++p_;
    return p_ != first;
  };
  if (at('-')) ++p_;
  if (at('0')) {
    ++p_;
  } else if (!digits()) {
    return false;
  }
  bool integral = true;
  if (at('.')) {
    integral = false;
    ++p_;
    if (!digits()) return false;
  }
  if (at('e') || at('E')) {
    integral = false;
    ++p_;
    if (at('+') || at('-')) ++p_;
    if (!digits()) return false;
  }
  if (integral) {
    std::errc fits;
    if (*start == '-') {
      std::int64_t v = 0;
      fits = std::from_chars(start, p_, v).ec;
    } else {
      std::uint64_t v = 0;
      fits = std::from_chars(start, p_, v).ec;
    }
    if (fits == std::errc()) return true;
  }
  double v = 0;
  if (std::from_chars(start, p_, v).ec == std::errc()) return true;
  return !too_large(std::string_view(start, static_cast<std::size_t>(p_ - start)));
}

bool PayloadScanner::literal(std::string_view word) {
  if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
    return false;
  }
  p_ += word.size();
  return true;
}

bool PayloadScanner::value(std::size_t depth) {
  if (p_ == end_) return false;
  switch (*p_) {
    case '{': return object(depth + 1, kNone);
    case '[': return array(depth + 1);
    case '"': {
      const char* begin = nullptr;
      const char* end = nullptr;
      bool escaped = false;
      return string(begin, end, escaped);
    }
    case 't': return literal("true");
    case 'f': return literal("false");
    case 'n': return literal("null");
    default: return (*p_ == '-' || is_digit(*p_)) && number();
  }
}

bool PayloadScanner::array(std::size_t depth) {
  if (depth > json::kOutsideJsonMaxDepth) return false;
  ++p_;
  skip_white_space();
  if (at(']')) {
    ++p_;
    return true;
  }
  for (;;) {
    if (!value(depth)) return false;
    skip_white_space();
    if (at(']')) {
      ++p_;
      return true;
    }
    if (!at(',')) return false;
    ++p_;
    skip_white_space();
  }
}

bool PayloadScanner::object(std::size_t depth, Level level) {
  if (depth > json::kOutsideJsonMaxDepth) return false;
  ++p_;
  skip_white_space();
  if (at('}')) {
    ++p_;
    return true;
  }
  for (;;) {
    if (!at('"')) return false;
    const char* begin = nullptr;
    const char* end = nullptr;
    bool escaped = false;
    if (!string(begin, end, escaped)) return false;
    skip_white_space();
    if (!at(':')) return false;
    ++p_;
    skip_white_space();
    if (level == kNone) {
      if (!value(depth)) return false;
    } else {
      std::string_view key(begin, static_cast<std::size_t>(end - begin));
      if (escaped) {
        key_.clear();
        append_unescaped(key_, begin, end);
        key = key_;
      }
      if (!member(depth, level, key)) return false;
    }
    skip_white_space();
    if (at('}')) {
      ++p_;
      return true;
    }
    if (!at(',')) return false;
    ++p_;
    skip_white_space();
  }
}

bool PayloadScanner::member(std::size_t depth, Level level, std::string_view key) {
  if (level == kEnvelope && key == "it") {
    saw_it_ = true;
    found_[kPayload] = {};
    it_is_object_ = at('{');
    return it_is_object_ ? object(depth + 1, kPayload) : value(depth);
  }
  std::size_t index = 0;
  while (index < names_.size() && names_[index] != key) ++index;
  if (index == names_.size()) return value(depth);
  Found& found = found_[level][index];
  found = Found{};
  if (at('"')) {
    found.kind = PayloadMember::Kind::Text;
    return string(found.begin, found.end, found.escaped);
  }
  if (at('[')) {
    found.kind = PayloadMember::Kind::TextList;
    found.begin = p_;
    const bool read = array(depth + 1);
    found.end = p_;
    return read;
  }
  found.kind = PayloadMember::Kind::Other;
  return value(depth);
}

}  // namespace

bool read_payload_members(std::string_view envelope_text, std::span<const std::string_view> names,
                          std::span<PayloadMember> members) {
  if (names.size() > kMaxPayloadMembers || members.size() < names.size()) return false;
  return PayloadScanner(envelope_text, names).read(members);
}

}  // namespace fellgrove
