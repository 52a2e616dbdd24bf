#include "support/json_text.hpp"

#include <cstdint>
#include <optional>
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

// Adds up the estimate while nlohmann's reader walks the text, handing every event on to `Next`
// (a sink that builds nothing, or the builder of the value); a false return stops the reading.
// Counting first means a builder behind it never grows past the budget.
template <class Next>
class CostCounter {
 public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  // `max_depth` stops the reading at an array or object that opens deeper than that.
  CostCounter(std::size_t limit, std::size_t max_depth, Next& next) : limit_(limit), max_depth_(max_depth), next_(next) {}
  std::size_t cost() const { return cost_; }
  bool over_limit() const { return cost_ > limit_; }
  bool too_deep() const { return in_array_.size() > max_depth_; }

  bool null() { return value(0) && next_.null(); }
  bool boolean(bool flag) { return value(0) && next_.boolean(flag); }
  bool number_integer(number_integer_t n) { return value(0) && next_.number_integer(n); }
  bool number_unsigned(number_unsigned_t n) { return value(0) && next_.number_unsigned(n); }
  bool number_float(number_float_t n, const string_t& text) { return value(0) && next_.number_float(n, text); }
  bool string(string_t& text) { return value(kStringBytes + text_heap_bytes(text.size())) && next_.string(text); }
  bool binary(binary_t& bytes) { return value(kStringBytes + bytes.size()) && next_.binary(bytes); }
  bool start_object(std::size_t n) { return open(kObjectBytes, false) && next_.start_object(n); }
  bool key(string_t& name) { return add(kMemberNodeBytes + text_heap_bytes(name.size())) && next_.key(name); }
  bool end_object() { return close() && next_.end_object(); }
  bool start_array(std::size_t n) { return open(kArrayBytes, true) && next_.start_array(n); }
  bool end_array() { return close() && next_.end_array(); }
  bool parse_error(std::size_t at, const std::string& token, const nlohmann::detail::exception& e) {
    return next_.parse_error(at, token, e);
  }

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
    return ok && in_array_.size() <= max_depth_;
  }
  bool close() {
    if (!in_array_.empty()) in_array_.pop_back();
    return true;
  }

  std::size_t limit_;
  std::size_t max_depth_;
  std::size_t cost_ = 0;
  std::vector<bool> in_array_;
  Next& next_;
};

// Takes every event and builds nothing: the counting pass alone.
struct NoValue {
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(nlohmann::json::number_integer_t) { return true; }
  bool number_unsigned(nlohmann::json::number_unsigned_t) { return true; }
  bool number_float(nlohmann::json::number_float_t, const nlohmann::json::string_t&) { return true; }
  bool string(nlohmann::json::string_t&) { return true; }
  bool binary(nlohmann::json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(nlohmann::json::string_t&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

// nlohmann's own builder of the value (the one its parse uses), keeping the reader's error text
// instead of throwing it.
class ValueBuilder : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
 public:
  explicit ValueBuilder(nlohmann::json& value) : json_sax_dom_parser(value, false) {}
  const std::string& error() const { return error_; }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

 private:
  std::string error_;
};

template <class Next>
bool read_counted(std::string_view text, CostCounter<Next>& counter) {
  return nlohmann::json::sax_parse(text.begin(), text.end(), &counter, nlohmann::json::input_format_t::json, true,
                                   false);
}

}  // namespace

std::string canonical_json(const nlohmann::json& value) { return value.dump(-1, ' ', false, kReplace); }

std::string record_json(const nlohmann::ordered_json& value) { return value.dump(-1, ' ', false, kReplace); }

std::string json_cost_error(std::size_t text_bytes) {
  return fmt::format("more values than a text of {} bytes may hold", text_bytes);
}

std::size_t json_decoded_cost(std::string_view text, std::size_t limit) {
  NoValue nothing;
  CostCounter counter(limit, SIZE_MAX, nothing);
  read_counted(text, counter);
  return counter.cost();
}

std::string nul_byte_error(std::size_t at) { return fmt::format("syntax error: a NUL byte at offset {}", at); }

namespace {

std::string nesting_error(std::size_t max_depth) { return fmt::format("nesting deeper than {} levels", max_depth); }

// The refusals that come before reading: a NUL byte anywhere, then nesting past the limit.
std::optional<std::string> refused_before_reading(std::string_view text, std::size_t max_depth) {
  // nlohmann's reader takes a NUL byte for the end of the input and would accept the text before
  // it; JSON allows none anywhere (inside a string it must be escaped).
  if (const auto at = text.find('\0'); at != std::string_view::npos) return nul_byte_error(at);
  if (nesting_depth(text, max_depth) > max_depth) return nesting_error(max_depth);
  return std::nullopt;
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_json(std::string_view text, std::size_t max_depth) {
  if (auto refused = refused_before_reading(text, max_depth)) return std::unexpected(std::move(*refused));
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(without_exception_prefix(e.what()));
  }
}

std::expected<nlohmann::json, std::string> parse_outside_json(std::string_view text, std::size_t max_depth) {
  if (const auto at = text.find('\0'); at != std::string_view::npos) return std::unexpected(nul_byte_error(at));
  // One reading counts, keeps to the nesting limit and builds: the count runs ahead of the value,
  // so the value stops growing as soon as the estimate passes the budget. A text that reads
  // whole nests no deeper than the reading allowed, so the scan for nesting runs only after a
  // failed reading, to give the refusals in the same order as parse_json: nesting, then cost,
  // then the reader's own error.
  const std::size_t budget = kOutsideJsonCostAllowance + kOutsideJsonCostPerByte * text.size();
  nlohmann::json value;
  ValueBuilder builder(value);
  CostCounter counter(budget, max_depth, builder);
  if (read_counted(text, counter)) return value;
  if (auto refused = refused_before_reading(text, max_depth)) return std::unexpected(std::move(*refused));
  if (counter.too_deep()) return std::unexpected(nesting_error(max_depth));
  if (counter.over_limit()) return std::unexpected(json_cost_error(text.size()));
  return std::unexpected(without_exception_prefix(builder.error()));
}

}  // namespace fellgrove::json
