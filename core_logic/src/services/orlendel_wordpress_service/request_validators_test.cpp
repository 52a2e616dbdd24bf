/*
 * Pins how voice note data URLs and report keywords are accepted, normalized or refused. The voice
 * note tests go from blank input through file naming and the refusal messages to the size limit,
 * and the keyword tests cover each accepted word with some near misses.
 */
#include <gtest/gtest.h>

#include "services/orlendel_wordpress_service/report_keywords.hpp"
#include "services/orlendel_wordpress_service/voice_note.hpp"

namespace fellgrove::wordpress {
namespace {

// Gives refusals and acceptance one text form, so a URL that is wrongly accepted shows up as
// "<accepted>" in a failed comparison.
std::string error_text(std::string_view data_url) {
  auto parsed = parse_voice_note_data_url(data_url);
  return parsed ? std::string("<accepted>") : parsed.error().message;
}

// Two layers are checked: the parse succeeds, and the optional inside it is empty.
TEST(VoiceNoteDataUrl, BlankMeansNoVoiceNote) {
  auto parsed = parse_voice_note_data_url(" \t\n ");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_FALSE(parsed->has_value());
}

// Several audio types share an extension, and an unknown or empty subtype falls back to ".webm".
// The content type still keeps the declared one, so "audio/x-wav" is not rewritten.
TEST(VoiceNoteDataUrl, TheAudioTypeNamesTheFile) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"data:audio/webm;codecs=opus;base64", "journal-voice-note.webm"},
      {"data:audio/mpeg;base64", "journal-voice-note.mp3"},
      {"data:audio/mp3;base64", "journal-voice-note.mp3"},
      {"data:audio/x-wav;base64", "journal-voice-note.wav"},
      {"data:audio/wave;base64", "journal-voice-note.wav"},
      {"data:audio/ogg;base64", "journal-voice-note.ogg"},
      {"data:audio/aac;base64", "journal-voice-note.m4a"},
      {"data:audio/mp4;base64", "journal-voice-note.m4a"},
      {"data:audio/flac;base64", "journal-voice-note.webm"},
      {"data:audio/;base64", "journal-voice-note.webm"},
      {"data:audio/ogg;base64;x=1", "journal-voice-note.ogg"},
  };
  for (auto [header, file_name] : cases) {
    SCOPED_TRACE(header);
    // Spaces around the URL and around the payload must be ignored.
    auto parsed = parse_voice_note_data_url("  " + std::string(header) + ",  AAEC \n");
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
    ASSERT_TRUE(parsed->has_value());
    const auto& file = **parsed;
    // The explicit length is needed because the first byte is zero, which would otherwise end the
    // literal. AAEC decodes to the bytes 0, 1 and 2.
    EXPECT_EQ(file.bytes, std::string("\x00\x01\x02", 3));
    EXPECT_EQ(file.file_name, file_name);
    // Takes the text after "data:" up to the first semicolon, so
    // "data:audio/webm;codecs=opus;base64" gives "audio/webm" without its codec.
    const std::string_view mime = header.substr(5, header.find(';') - 5);
    EXPECT_EQ(file.content_type, std::string(mime));
  }
}

// The prefix, the type and the base64 marker are matched by exact case. An empty payload is valid
// base64 and is refused later, by its size.
TEST(VoiceNoteDataUrl, RefusalsInStepOrder) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"data:audio/webm;base64", "Journal voice note data URL is missing its encoded payload"},
      {"data:Audio/webm;base64,AAEC", "Journal voice note must declare an audio type"},
      {"data:video/webm;base64,AAEC", "Journal voice note must declare an audio type"},
      {"DATA:audio/webm;base64,AAEC", "Journal voice note must declare an audio type"},
      {"data:audio/webm,AAEC", "Journal voice note must use Base64 encoding"},
      {"data:audio/webm;BASE64,AAEC", "Journal voice note must use Base64 encoding"},
      {"data:audio/webm;base64,", "Journal voice notes must be between 1 byte and 12 MB"},
  };
  for (auto [url, message] : cases) EXPECT_EQ(error_text(url), message) << url;
  // Decoding is strict: missing or surplus padding, a line break inside, data after padding and
  // foreign characters are refused. So is "AAF=", whose last digit leaves unused bits that are not
  // zero.
  for (std::string_view payload : {"AAE", "AA\nEC", "AAE=C", "AA==AAEC", "AAF=", "AAEC===", "AA*C"}) {
    const std::string url = "data:audio/webm;base64," + std::string(payload);
    EXPECT_TRUE(error_text(url).starts_with("Invalid journal voice note: ")) << payload << " " << error_text(url);
  }
}

TEST(VoiceNoteDataUrl, TwelveMebibytesAreTheLimit) {
  // "aaa" encodes as "YWFh", and the limit is a multiple of three bytes.
  std::string at_limit;
  at_limit.reserve(kMaxVoiceNoteBytes / 3 * 4 + 4);
  for (std::size_t i = 0; i < kMaxVoiceNoteBytes / 3; ++i) at_limit.append("YWFh");
  auto accepted = parse_voice_note_data_url("data:audio/webm;base64," + at_limit);
  ASSERT_TRUE(accepted.has_value());
  EXPECT_EQ((*accepted)->bytes.size(), kMaxVoiceNoteBytes);
  // The text at the limit ends on a full group without padding, so "YQ==" can follow it and adds
  // exactly one byte.
  EXPECT_EQ(error_text("data:audio/webm;base64," + at_limit + "YQ=="),
            "Journal voice notes must be between 1 byte and 12 MB");
}

// The whole word must match, so "spam!" is refused, as is a known word followed by more text.
TEST(ReportKeywords, ReasonsAreCanonicalAndBlankMeansReview) {
  const std::pair<std::string_view, std::string_view> reasons[] = {
      {" SPAM ", "spam"}, {"Safety", "safety"}, {"harassment", "harassment"}, {"InAppropriate", "inappropriate"},
      {"other", "other"}, {"review", "review"},  {" \t", "review"},           {"", "review"},
  };
  for (auto [input, reason] : reasons) EXPECT_EQ(normalize_report_reason(input), reason) << input;
  for (std::string_view refused : {"abuse", "spam!", "SPAM\u00A0x"}) {
    EXPECT_EQ(normalize_report_reason(refused).error(), CoreError::validation("The report reason is not supported"));
  }
}

// A hyphen is accepted in "feed-post", but a space is not, and a blank kind is an error where a
// blank reason is not.
TEST(ReportKeywords, TargetKindsMapToTheirCanonicalKind) {
  const std::pair<std::string_view, std::string_view> kinds[] = {
      {"feed_post", "feed_post"}, {"feed-post", "feed_post"}, {"Admin", "feed_post"}, {"share", "feed_post"},
      {"discussion", "discussion"}, {" Reply ", "discussion_reply"}, {"discussion_reply", "discussion_reply"},
      {"JOURNAL", "journal"}, {"message", "message"},
  };
  for (auto [input, kind] : kinds) EXPECT_EQ(normalize_report_target_kind(input), kind) << input;
  for (std::string_view refused : {"", "  ", "post", "feed post"}) {
    EXPECT_EQ(normalize_report_target_kind(refused).error(),
              CoreError::validation("The report target type is not supported"));
  }
}

}  // namespace
}  // namespace fellgrove::wordpress
