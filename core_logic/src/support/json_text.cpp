#include "support/json_text.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "support/utf8.hpp"

namespace fellgrove::json {

namespace {

constexpr auto kReplace = nlohmann::json::error_handler_t::replace;

std::string without_exception_prefix(std::string_view what) {
  // nlohmann's texts read "[json.exception.parse_error.101] parse error at line 1, column 2: ...".
  if (what.starts_with("[json.exception.")) {
    auto close = what.find("] ");
    if (close != std::string_view::npos) what.remove_prefix(close + 2);
  }
  // The reader quotes the bytes it last read, which may be any bytes of the text.
  return utf8::lossy(what);
}

using namespace decoded_cost;

// What one pass over a text tells, outside its strings: how deep its arrays and objects nest
// (the pass stops early once past `depth_limit`, so a hostile text costs one pass at most), and
// a bound on its values' estimate that no reading of it, whole or cut short by an error, passes.
// Every value and member name comes at the start or after "[", "{", "," or ":", and costs at
// most an object in an array or a member's node besides the heap block of its text, which the
// text's raw length bounds.
struct TextShape {
  std::size_t depth = 0;
  std::size_t most_cost = 0;
};

TextShape text_shape(std::string_view text, std::size_t depth_limit) {
  constexpr std::size_t kMostPerValue = std::max(kArraySlotBytes + kObjectBytes, kMemberNodeBytes);
  std::size_t depth = 0, deepest = 0, openings = 1, text_bytes = 0, string_start = 0;
  bool in_string = false, escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') {
        in_string = false;
        text_bytes += text_heap_bytes(i - string_start);
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
      string_start = i + 1;
    } else if (c == '[' || c == '{') {
      ++openings;
      if (++depth > deepest) deepest = depth;
      if (deepest > depth_limit) return {deepest, SIZE_MAX};
    } else if (c == ',' || c == ':') {
      ++openings;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return {deepest, openings * kMostPerValue + text_bytes};
}

// Adds up the estimate while nlohmann's reader walks the text; a false return stops it.
class CostCounter : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit CostCounter(std::size_t limit) : cost_(limit) {}
  std::size_t cost() const { return cost_.cost(); }

  bool null() override { return cost_.scalar(); }
  bool boolean(bool) override { return cost_.scalar(); }
  bool number_integer(number_integer_t) override { return cost_.scalar(); }
  bool number_unsigned(number_unsigned_t) override { return cost_.scalar(); }
  bool number_float(number_float_t, const string_t&) override { return cost_.scalar(); }
  bool string(string_t& text) override { return cost_.string(text.size()); }
  bool binary(binary_t&) override { return false; }  // never in JSON text
  bool start_object(std::size_t) override { return cost_.open(false); }
  bool key(string_t& name) override { return cost_.key(name.size()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return cost_.open(true); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool close() {
    cost_.close();
    return true;
  }

  DecodedCost cost_;
};

// The most that a byte of text adds to the estimate: an empty object in an array, "{},", takes a
// slot and an object for its three bytes; the outermost values may add a little more once.
constexpr std::size_t kMostCostPerByte = (kArraySlotBytes + kObjectBytes) / 3;
constexpr std::size_t kMostCostOnce = 1024;

// Whether the values of a text of `size` bytes could cost more than `budget` at all.
constexpr bool may_cost_more(std::size_t size, std::size_t budget) {
  return kMostCostPerByte * size + kMostCostOnce > budget;
}

// nlohmann's own builder of the value (the one its parse uses), stopping at an array or object
// that opens deeper than `max_depth` and keeping the reader's error text instead of throwing it.
class ValueBuilder : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
 public:
  ValueBuilder(nlohmann::json& value, std::size_t max_depth) : json_sax_dom_parser(value, false), max_depth_(max_depth) {}
  const std::string& error() const { return error_; }
  bool too_deep() const { return depth_ > max_depth_; }

  bool start_object(std::size_t n) { return ++depth_ <= max_depth_ && json_sax_dom_parser::start_object(n); }
  bool start_array(std::size_t n) { return ++depth_ <= max_depth_ && json_sax_dom_parser::start_array(n); }
  bool end_object() {
    --depth_;
    return json_sax_dom_parser::end_object();
  }
  bool end_array() {
    --depth_;
    return json_sax_dom_parser::end_array();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

 private:
  std::size_t max_depth_;
  std::size_t depth_ = 0;
  std::string error_;
};

}  // namespace

std::string canonical_json(const nlohmann::json& value) { return value.dump(-1, ' ', false, kReplace); }

std::string record_json(const nlohmann::ordered_json& value) { return value.dump(-1, ' ', false, kReplace); }

std::string json_cost_error(std::size_t text_bytes) {
  return fmt::format("more values than a text of {} bytes may hold", text_bytes);
}

std::size_t outside_json_cost_budget(std::size_t text_bytes) {
  return kOutsideJsonCostAllowance + kOutsideJsonCostPerByte * text_bytes;
}

std::size_t json_decoded_cost(std::string_view text, std::size_t limit) {
  CostCounter counter(limit);
  nlohmann::json::sax_parse(text.begin(), text.end(), &counter, nlohmann::json::input_format_t::json, true, false);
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
  if (text_shape(text, max_depth).depth > max_depth) return nesting_error(max_depth);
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

std::optional<std::string> outside_json_refusal(std::string_view text, std::size_t max_depth) {
  if (const auto at = text.find('\0'); at != std::string_view::npos) return nul_byte_error(at);
  // Only a text whose values could cost more than its budget is counted first, building nothing;
  // the values of a smaller one cannot.
  const std::size_t budget = outside_json_cost_budget(text.size());
  if (may_cost_more(text.size(), budget)) {
    // The nesting is checked first, so the counting pass never meets a deep text; the pass runs
    // only when the bound of one scan leaves it in doubt.
    const TextShape shape = text_shape(text, max_depth);
    if (shape.depth > max_depth) return nesting_error(max_depth);
    if (shape.most_cost > budget && json_decoded_cost(text, budget) > budget) return json_cost_error(text.size());
  }
  return std::nullopt;
}

std::expected<nlohmann::json, std::string> parse_outside_json(std::string_view text, std::size_t max_depth) {
  if (auto refused = outside_json_refusal(text, max_depth)) return std::unexpected(std::move(*refused));
  // The reading keeps to the nesting limit, so a text that reads whole nests no deeper; the scan
  // for nesting runs only after a failed reading, whose refusal it then gives before the
  // reader's own error, as parse_json does.
  nlohmann::json value;
  ValueBuilder builder(value, max_depth);
  if (nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true,
                                false)) {
    return value;
  }
  if (builder.too_deep() || text_shape(text, max_depth).depth > max_depth) {
    return std::unexpected(nesting_error(max_depth));
  }
  return std::unexpected(without_exception_prefix(builder.error()));
}

}  // namespace fellgrove::json
