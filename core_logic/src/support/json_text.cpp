#include "support/json_text.hpp"

#include <vector>

#include <fmt/format.h>

#include "support/utf8.hpp"

namespace fellgrove::json {

namespace {

constexpr auto kReplace = nlohmann::json::error_handler_t::replace;

// The deepest nesting of arrays and objects, counted outside strings; stops early once the
// limit is passed so a hostile text costs one pass at most.
std::size_t nesting_depth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::string without_exception_prefix(std::string_view what) {
  // nlohmann's texts read "[json.exception.parse_error.101] parse error at line 1, column 2: ...".
  if (what.starts_with("[json.exception.")) {
    auto close = what.find("] ");
    if (close != std::string_view::npos) what.remove_prefix(close + 2);
  }
  // The reader quotes the bytes it last read, which may be any bytes of the text.
  return utf8::lossy(what);
}

// Bytes that a decoded value takes beside its text, after the allocations of nlohmann's values
// with the standard containers on a 64-bit system: every value is a 16-byte slot, a member lives
// in a map node with its key, and containers and longer strings each add a heap block. A slot
// in an array counts double for the room a growing vector keeps.
constexpr std::size_t kArraySlotBytes = 32;
constexpr std::size_t kMemberNodeBytes = 96;
constexpr std::size_t kObjectBytes = 64;
constexpr std::size_t kArrayBytes = 32;
constexpr std::size_t kStringBytes = 48;
constexpr std::size_t kShortStringBytes = 15;  // kept inside the string itself

std::size_t text_heap_bytes(std::size_t length) {
  return length <= kShortStringBytes ? 0 : (length + 1 + 8 + 15) / 16 * 16;
}

// Adds up the estimate while nlohmann's reader walks the text; a false return stops it.
class CostCounter : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit CostCounter(std::size_t limit) : limit_(limit) {}
  std::size_t cost() const { return cost_; }

  bool null() override { return value(0); }
  bool boolean(bool) override { return value(0); }
  bool number_integer(number_integer_t) override { return value(0); }
  bool number_unsigned(number_unsigned_t) override { return value(0); }
  bool number_float(number_float_t, const string_t&) override { return value(0); }
  bool string(string_t& text) override { return value(kStringBytes + text_heap_bytes(text.size())); }
  bool binary(binary_t& bytes) override { return value(kStringBytes + bytes.size()); }
  bool start_object(std::size_t) override { return open(kObjectBytes, false); }
  bool key(string_t& name) override { return add(kMemberNodeBytes + text_heap_bytes(name.size())); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(kArrayBytes, true); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool add(std::size_t bytes) {
    cost_ += bytes;
    return cost_ <= limit_;
  }
  // A value in an array takes a slot there; in an object the member's node holds it.
  bool value(std::size_t bytes) { return add(bytes + (in_array_.empty() || in_array_.back() ? kArraySlotBytes : 0)); }
  bool open(std::size_t bytes, bool array) {
    const bool ok = value(bytes);
    in_array_.push_back(array);
    return ok;
  }
  bool close() {
    if (!in_array_.empty()) in_array_.pop_back();
    return true;
  }

  std::size_t limit_;
  std::size_t cost_ = 0;
  std::vector<bool> in_array_;
};

}  // namespace

std::string canonical_json(const nlohmann::json& value) { return value.dump(-1, ' ', false, kReplace); }

std::string record_json(const nlohmann::ordered_json& value) { return value.dump(-1, ' ', false, kReplace); }

std::string json_cost_error(std::size_t text_bytes) {
  return fmt::format("more values than a text of {} bytes may hold", text_bytes);
}

std::size_t json_decoded_cost(std::string_view text, std::size_t limit) {
  CostCounter counter(limit);
  nlohmann::json::sax_parse(text.begin(), text.end(), &counter, nlohmann::json::input_format_t::json, true, false);
  return counter.cost();
}

std::string nul_byte_error(std::size_t at) { return fmt::format("syntax error: a NUL byte at offset {}", at); }

std::expected<nlohmann::json, std::string> parse_json(std::string_view text, std::size_t max_depth) {
  // nlohmann's reader takes a NUL byte for the end of the input and would accept the text before
  // it; JSON allows none anywhere (inside a string it must be escaped).
  if (const auto at = text.find('\0'); at != std::string_view::npos) return std::unexpected(nul_byte_error(at));
  if (nesting_depth(text, max_depth) > max_depth) {
    return std::unexpected(fmt::format("nesting deeper than {} levels", max_depth));
  }
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(without_exception_prefix(e.what()));
  }
}

std::expected<nlohmann::json, std::string> parse_outside_json(std::string_view text, std::size_t max_depth) {
  // The nesting is checked first, so the counting pass never meets a deep text.
  if (nesting_depth(text, max_depth) <= max_depth && text.find('\0') == std::string_view::npos) {
    const std::size_t budget = kOutsideJsonCostAllowance + kOutsideJsonCostPerByte * text.size();
    if (json_decoded_cost(text, budget) > budget) return std::unexpected(json_cost_error(text.size()));
  }
  return parse_json(text, max_depth);
}

}  // namespace fellgrove::json
