/*
 * Turns a data URL into a file value by checking its envelope in steps: the comma, the scheme, the
 * audio type, the Base64 marker. The shared decoder alone decides whether the payload is accepted.
 * The local Base64 scan runs after a refusal and only words the reason. Refusals are validation
 * errors, which keeps them apart from the successful but empty result for blank input.
 */
#include "services/orlendel_wordpress_service/voice_note.hpp"

#include <fmt/format.h>

#include "support/encoding.hpp"
#include "support/text.hpp"

namespace fellgrove::wordpress {
namespace {

// Gives the 6-bit value of a character, or -1 outside the alphabet. '=' also gives -1, so padding
// must be handled before calling this.
int base64_digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

CoreError voice_note_error(std::string message) { return CoreError::validation(std::move(message)); }

}  // namespace

std::string_view voice_note_extension(std::string_view mime) {
  if (mime == "audio/mpeg" || mime == "audio/mp3") return "mp3";
  if (mime == "audio/wav" || mime == "audio/wave" || mime == "audio/x-wav") return "wav";
  if (mime == "audio/ogg") return "ogg";
  if (mime == "audio/mp4" || mime == "audio/aac") return "m4a";
  // Parameters must be cut off beforehand: "audio/ogg;codecs=opus" matches nothing above and would
  // end here.
  return "webm";
}

std::optional<std::string> base64_fault(std::string_view text) {
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      ++padding;
      continue;
    }
    if (base64_digit(c) < 0) {
      return fmt::format("invalid character 0x{:02X} at offset {}", static_cast<unsigned char>(c), i);
    }
    // Data after padding is reported at the first '=': in "QQ=A" the scan stops at i = 3 with one
    // '=' counted, giving offset 2.
    if (padding > 0) return fmt::format("invalid padding at offset {}", i - padding);
  }
  if (text.size() % 4 != 0) return fmt::format("invalid length {}", text.size());
  if (padding > 2) return fmt::format("invalid padding at offset {}", text.size() - padding);
  // A length divisible by 4 with at most two '=' leaves at least two data characters, so the index
  // below cannot underflow.
  if (padding > 0) {
    // The last data character may carry no bits beyond the encoded bytes.
    const int last = base64_digit(text[text.size() - padding - 1]);
    // "QQ==" passes because Q is 16 and its low four bits are zero; in "QR==" R is 17, which
    // leaves a stray bit at offset 1.
    const int stray_mask = padding == 2 ? 0x0F : 0x03;
    if ((last & stray_mask) != 0) return fmt::format("invalid last character at offset {}", text.size() - padding - 1);
  }
  return std::nullopt;
}

Result<std::optional<api::FileValue>> parse_voice_note_data_url(std::string_view data_url) {
  const std::string_view trimmed = text::trim(data_url);
  if (trimmed.empty()) return std::optional<api::FileValue>();
  const auto comma = trimmed.find(',');
  if (comma == std::string_view::npos) {
    return fail(voice_note_error("Journal voice note data URL is missing its encoded payload"));
  }
  const std::string_view header = trimmed.substr(0, comma);
  if (!header.starts_with("data:")) return fail(voice_note_error("Journal voice note must declare an audio type"));
  std::string_view mime = header.substr(5);
  // Without a ';' the find gives npos and the whole rest of the header is kept.
  mime = mime.substr(0, mime.find(';'));
  if (!mime.starts_with("audio/")) return fail(voice_note_error("Journal voice note must declare an audio type"));
  if (header.find(";base64") == std::string_view::npos) {
    return fail(voice_note_error("Journal voice note must use Base64 encoding"));
  }
  const std::string_view payload = text::trim(trimmed.substr(comma + 1));
  auto bytes = encoding::base64_decode(payload);
  if (!bytes) {
    // Only a refused payload is scanned again, to say what is wrong with it.
    return fail(voice_note_error("Invalid journal voice note: " + base64_fault(payload).value_or("invalid encoding")));
  }
  // The limit applies to decoded bytes and is inclusive.
  if (bytes->empty() || bytes->size() > kMaxVoiceNoteBytes) {
    return fail(voice_note_error("Journal voice notes must be between 1 byte and 12 MB"));
  }
  return std::optional<api::FileValue>(api::FileValue{std::string(bytes->begin(), bytes->end()),
                                                      "journal-voice-note." + std::string(voice_note_extension(mime)),
                                                      std::string(mime)});
}

}  // namespace fellgrove::wordpress
