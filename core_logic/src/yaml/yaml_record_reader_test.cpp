/*
 * Checks the record reader from outside, by reading short YAML texts into one sample record.
 * read_sample passes the text through read_yaml_text and a record callback that picks a reader by
 * key index, and turns a failure into its message. error_of and sample_of wrap it for the tests
 * that expect a failure or a record. Most messages are compared whole, so a change in wording,
 * path or position shows up here.
 */
#include "yaml/yaml_record_reader.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace fellgrove::yaml {
namespace {

// A small record with one key of every kind.
struct ReadSample {
  std::string label;
  std::uint32_t count = 0;
  bool flag = false;
  std::optional<std::string> note;
  std::vector<std::string> tags;
  std::string mode;
  // Unlike `tags`, this tells a missing list from an empty one.
  std::optional<std::vector<std::string>> extra;
};

// The order fixes the case numbers in read_sample, from 0 for `label` to 6 for `extra`. Only
// `label` is required, so nearly every text below has to include it.
constexpr RecordKey kSampleKeys[] = {{"label", true}, {"count"}, {"flag"}, {"note"}, {"tags"}, {"mode"}, {"extra"}};
constexpr RecordShape kSampleShape{"Sample", kSampleKeys};
constexpr std::string_view kModes[] = {"fast", "slow"};

template <class T>
ReadStatus put(T& target, ReadResult<T> read) {
  if (!read) return std::unexpected(read.error());
  target = std::move(*read);
  return {};
}

// Appends item by item, so the items before a failing one remain in `out`.
ReadStatus read_texts(std::vector<std::string>& out, const YamlValue& value) {
  return value.list([&](const YamlValue& item) -> ReadStatus {
    auto t = item.text();
    if (!t) return std::unexpected(t.error());
    out.push_back(*t);
    return {};
  });
}

std::expected<ReadSample, std::string> read_sample(std::string_view text) {
  ReadSample s;
  auto ok = read_yaml_text(text, [&](const YamlValue& root) {
    return root.record(kSampleShape, [&](std::size_t key, const YamlValue& v) -> ReadStatus {
      switch (key) {
        case 0: return put(s.label, v.text());
        case 1: return put(s.count, v.u32());
        case 2: return put(s.flag, v.boolean());
        case 3: return put(s.note, read_optional(v, [](const YamlValue& x) { return x.text(); }));
        case 4: return read_texts(s.tags, v);
        case 5: {
          auto w = v.word(kModes);
          if (!w) return std::unexpected(w.error());
          // word() returns an index into kModes, which is turned back into the text here.
          s.mode = kModes[*w];
          return {};
        }
        default: {
          if (v.is_absent()) return {};
          // Created before the items are read, so `extra: []` gives a present, empty list, while
          // `extra:` has already returned as absent.
          s.extra.emplace();
          return read_texts(*s.extra, v);
        }
      }
    });
  });
  if (!ok) return std::unexpected(ok.error().text());
  return s;
}

std::string error_of(std::string_view text) {
  auto s = read_sample(text);
  EXPECT_FALSE(s.has_value()) << text;
  // The expectation above does not end the test, so an unexpected success must still return
  // something: an empty string, which matches no expected message.
  return s ? std::string() : s.error();
}

ReadSample sample_of(std::string_view text) {
  auto s = read_sample(text);
  EXPECT_TRUE(s.has_value()) << text << "\n" << (s ? "" : s.error());
  // Falls back to a default record for the same reason, instead of reading a result that is not
  // there.
  return s ? *s : ReadSample{};
}

TEST(RecordReader, IntegersAcceptOnlyTheUnsignedForms) {
  // The prefixed forms work out as 1 * 16 + 15 = 31, 1 * 8 + 7 = 15 and 4 + 1 = 5; the last entry
  // is the largest value that fits 32 bits.
  const std::pair<std::string, std::uint32_t> good[] = {
      {"0", 0}, {"42", 42}, {"+5", 5}, {"0x1F", 31}, {"0x1f", 31}, {"0o17", 15}, {"0b101", 5}, {"4294967295", 4294967295u}};
  for (const auto& [written, value] : good) {
    EXPECT_EQ(sample_of("label: a\ncount: " + written + "\n").count, value) << written;
  }
  // `count: ` fills seven columns, so a written value starts at column 8, while the empty one is
  // placed right after the colon at 7. Only 4294967296, one above the maximum, is a wrong value;
  // the others are wrong types.
  const std::pair<std::string, std::string> bad[] = {
      {"007", "count: invalid type: the plain scalar `007`, expected u32 at line 2 column 8"},
      {"00", "count: invalid type: the plain scalar `00`, expected u32 at line 2 column 8"},
      {"4294967296",
       "count: invalid value: integer `4294967296`, expected u32 at line 2 column 8"},
      {"-1", "count: invalid type: the plain scalar `-1`, expected u32 at line 2 column 8"},
      {"'5'", "count: invalid type: the quoted scalar \"5\", expected u32 at line 2 column 8"},
      {"1.0", "count: invalid type: the plain scalar `1.0`, expected u32 at line 2 column 8"},
      {"1_000", "count: invalid type: the plain scalar `1_000`, expected u32 at line 2 column 8"},
      {"0X1F", "count: invalid type: the plain scalar `0X1F`, expected u32 at line 2 column 8"},
      {"0x+1", "count: invalid type: the plain scalar `0x+1`, expected u32 at line 2 column 8"},
      {"+", "count: invalid type: the plain scalar `+`, expected u32 at line 2 column 8"},
      {"", "count: invalid type: an empty value, expected u32 at line 2 column 7"},
  };
  for (const auto& [written, message] : bad) {
    EXPECT_EQ(error_of("label: a\ncount: " + written + "\n"), message) << written;
  }
}

TEST(RecordReader, BooleansAcceptOnlySixPlainWords) {
  for (std::string_view t : {"true", "True", "TRUE"}) EXPECT_TRUE(sample_of(fmt::format("label: a\nflag: {}", t)).flag);
  for (std::string_view f : {"false", "False", "FALSE"}) {
    EXPECT_FALSE(sample_of(fmt::format("label: a\nflag: {}", f)).flag);
  }
  // Neither an empty value nor 1 is converted. The check looks for the common ending only, as the
  // description of what was found differs per word.
  for (std::string_view bad : {"yes", "on", "1", "'true'", "tRUE", ""}) {
    EXPECT_NE(error_of(fmt::format("label: a\nflag: {}", bad)).find("expected a boolean"), std::string::npos) << bad;
  }
}

TEST(RecordReader, TextsAreTakenAsWritten) {
  // Null words stay text because text() does not ask is_absent. An empty value satisfies the
  // required key, `|` keeps its line breaks and `>` folds them into spaces.
  const std::pair<std::string, std::string> cases[] = {
      {"~", "~"},         {"null", "null"}, {"12", "12"},     {"", ""},           {"'it''s'", "it's"},
      {"\"a\\tb\"", "a\tb"}, {"true", "true"}, {"|\n  x\n  y\n", "x\ny\n"}, {">\n  x\n  y\n", "x y\n"},
  };
  for (const auto& [written, value] : cases) EXPECT_EQ(sample_of("label: " + written).label, value) << written;
  EXPECT_EQ(error_of("label: [a]"), "label: invalid type: a sequence, expected a string at line 1 column 8");
  EXPECT_EQ(error_of("label: {a: 1}"), "label: invalid type: a mapping, expected a string at line 1 column 8");
}

TEST(RecordReader, OptionalsAreAbsentOnlyForEmptyOrUnquotedNullWords) {
  // The last entry leaves the key out, so the callback is not called for it and `note` keeps its
  // initial state.
  for (std::string_view absent : {"note:", "note: ~", "note: null", "note: Null", "note: NULL", ""}) {
    EXPECT_FALSE(sample_of(fmt::format("label: a\n{}", absent)).note.has_value()) << absent;
  }
  // Quoting makes a null word ordinary text, and '' is a present, empty string.
  const std::pair<std::string, std::string> present[] = {{"'~'", "~"}, {"'null'", "null"}, {"''", ""}, {"nil", "nil"}};
  for (const auto& [written, value] : present) EXPECT_EQ(sample_of("label: a\nnote: " + written).note, value);
}

TEST(RecordReader, ListsAreSequencesOrEmpty) {
  EXPECT_EQ(sample_of("label: a\ntags:\n  - x\n  - 'y'\n").tags, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(sample_of("label: a\ntags: [x, y]").tags, (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(sample_of("label: a\ntags:").tags.empty());
  EXPECT_TRUE(sample_of("label: a\ntags: []").tags.empty());
  // A ~ is null for an optional kind but not an empty value, so a list rejects it.
  EXPECT_EQ(error_of("label: a\ntags: ~"),
            "tags: invalid type: the plain scalar `~`, expected a sequence at line 2 column 7");
  EXPECT_EQ(error_of("label: a\ntags: ''"), "tags: invalid type: the quoted scalar \"\", expected a sequence at line 2 column 7");
  // List positions count from 0, so the second item is tags[1].
  EXPECT_EQ(error_of("label: a\ntags:\n  - x\n  - [y]\n"),
            "tags[1]: invalid type: a sequence, expected a string at line 4 column 5");
}

TEST(RecordReader, WordsMatchTheirSetExactly) {
  EXPECT_EQ(sample_of("label: a\nmode: slow").mode, "slow");
  EXPECT_EQ(sample_of("label: a\nmode: 'fast'").mode, "fast");
  // Case counts, so `Fast` is a scalar of the right kind with an unknown word.
  EXPECT_EQ(error_of("label: a\nmode: Fast"),
            "mode: unknown variant `Fast`, expected one of `fast`, `slow` at line 2 column 7");
  EXPECT_EQ(error_of("label: a\nmode:"),
            "mode: invalid type: an empty value, expected one of `fast`, `slow` at line 2 column 6");
  EXPECT_EQ(error_of("label: a\nmode: [fast]"),
            "mode: invalid type: a sequence, expected one of `fast`, `slow` at line 2 column 7");
}

TEST(RecordReader, KeysAreMatchedExactlyAndOnce) {
  // Undefined keys are skipped whatever they hold, and may repeat.
  EXPECT_EQ(sample_of("Label: x\nlabel: a\nother: {deep: [1, {x: y}]}\nother: 2\n").label, "a");
  // The position is that of the second key, and the path is empty because key nodes add no name.
  EXPECT_EQ(error_of("label: a\nlabel: a\n"), "duplicate field `label` at line 2 column 1");
  // A null value still marks its key as given.
  EXPECT_EQ(error_of("label: a\nnote: ~\nnote: b\n"), "duplicate field `note` at line 3 column 1");
  // A missing key has no place of its own, so the error carries the start of the record.
  EXPECT_EQ(error_of("count: 1\n"), "missing field `label` at line 1 column 1");
  EXPECT_EQ(error_of("label: a\n[x]: 1\n"), "invalid type: a sequence, expected field identifier at line 2 column 1");
  EXPECT_EQ(sample_of("'label': a\n\"count\": 3").count, 3u);
  // A value error is reported before a missing key of the same record.
  EXPECT_EQ(error_of("count: x\n"),
            "count: invalid type: the plain scalar `x`, expected u32 at line 1 column 8");
}

TEST(RecordReader, TheRootIsOneMappingDocument) {
  // Texts without a document read as an empty mapping by default, so the missing required key is
  // what fails.
  EXPECT_EQ(error_of(""), "missing field `label` at line 1 column 1");
  EXPECT_EQ(error_of("# only a comment\n"), "missing field `label` at line 1 column 1");
  EXPECT_EQ(error_of("---\n"), "missing field `label` at line 2 column 1");
  EXPECT_EQ(error_of("- label: a\n"), "invalid type: a sequence, expected struct Sample at line 1 column 1");
  EXPECT_EQ(error_of("word"), "invalid type: the plain scalar `word`, expected struct Sample at line 1 column 1");
  // This comes from parsing, before a record is read, hence no path.
  EXPECT_EQ(error_of("label: a\n---\nlabel: b\n"), "expected a single document in the stream at line 2 column 1");
  // Only the position part is checked, leaving the wording of the syntax error open.
  EXPECT_NE(error_of("label: [a\n").find("at line"), std::string::npos);
  // Line ends written as \r\n reach the block scalar as \n.
  EXPECT_EQ(sample_of("label: a\r\ncount: 2\r\nnote: |\r\n  x\r\n").note, "x\n");
}

TEST(RecordReader, AliasesReadAsTheirAnchoredNode) {
  // `extra` reads the sequence anchored under `tags` a second time, into its own vector.
  const ReadSample s = sample_of("tags: &t [x, y]\nlabel: &l a\nnote: *l\nextra: *t\n");
  EXPECT_EQ(s.note, "a");
  EXPECT_EQ(s.extra, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(error_of("label: *nowhere\n"), "found undefined alias 'nowhere' at line 1 column 8");
}

// nested(2) gives `[[]]`; the innermost sequence is empty.
std::string nested(std::size_t levels) {
  std::string open(levels, '['), close(levels, ']');
  return open + close;
}

TEST(RecordReader, NestingIsBoundedAt128LevelsEvenInSkippedValues) {
  // The root mapping is the first level.
  EXPECT_EQ(sample_of("label: a\nother: " + nested(127)).label, "a");
  std::string path = "other";
  // The outermost sequence is `other` itself, so 128 sequences add only 127 positions. The
  // innermost bracket is at column 7 + 128 = 135.
  for (int i = 0; i < 127; ++i) path += "[0]";
  EXPECT_EQ(error_of("label: a\nother: " + nested(128)),
            path + ": recursion limit exceeded: collections nested deeper than 128 levels at line 2 column 135");
}

TEST(RecordReader, AliasReplayIsBounded) {
  // Each level doubles the references; a few levels of fan-out pass 100 per event.
  std::string text = "a0: &a0 [x]\n";
  // Each list holds nine aliases to the one before, so walking a1 to a4 follows 9 + 90 + 819 +
  // 7380 = 8298. The text has 156 events, which allows 15600; a5 alone would need 66429, so the
  // reading fails inside it.
  for (int i = 1; i <= 12; ++i) {
    std::string refs;
    for (int j = 0; j < 9; ++j) refs += fmt::format("{}*a{}", j == 0 ? "" : ", ", i - 1);
    text += fmt::format("a{}: &a{} [{}]\n", i, i, refs);
  }
  text += "label: x\n";
  const std::string e = error_of(text);
  EXPECT_NE(e.find("repetition limit exceeded"), std::string::npos) << e;
  // A handful of aliases is far below the bound.
  EXPECT_EQ(sample_of("a: &a [x]\nb: [*a, *a, *a]\nlabel: y\n").label, "y");
}

}  // namespace
}  // namespace fellgrove::yaml
