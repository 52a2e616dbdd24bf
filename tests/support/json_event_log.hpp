#pragma once
// A handler of nlohmann's SAX interface that writes each event it receives as one line, so two
// readings of a text compare as two texts. Strings are written with their length, floats with
// their bits and their token text.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace fellgrove::testing {

struct JsonEventLog {
  std::string lines;

  bool null() { return line("null"); }
  bool boolean(bool value) { return line(value ? "true" : "false"); }
  bool number_integer(std::int64_t value) { return line("integer " + std::to_string(value)); }
  bool number_unsigned(std::uint64_t value) { return line("unsigned " + std::to_string(value)); }
  bool number_float(double value, const std::string& text) {
    return line("float " + std::to_string(std::bit_cast<std::uint64_t>(value)) + " " + text);
  }
  bool string(std::string& value) { return line("string " + std::to_string(value.size()) + " " + value); }
  bool binary(nlohmann::json::binary_t&) { return line("binary"); }
  bool start_object(std::size_t size) { return line("object " + std::to_string(size)); }
  bool key(std::string& name) { return line("key " + std::to_string(name.size()) + " " + name); }
  bool end_object() { return line("end object"); }
  bool start_array(std::size_t size) { return line("array " + std::to_string(size)); }
  bool end_array() { return line("end array"); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  bool line(const std::string& text) {
    lines += text;
    lines += '\n';
    return true;
  }
};

// The events of nlohmann's own reader (strict, no comments) for `text`; false when it refuses it.
inline bool nlohmann_json_events(std::string_view text, JsonEventLog& log) {
  return nlohmann::json::sax_parse(text.begin(), text.end(), &log, nlohmann::json::input_format_t::json, true,
                                   false);
}

}  // namespace fellgrove::testing
