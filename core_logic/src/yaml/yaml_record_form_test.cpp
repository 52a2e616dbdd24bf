/*
 * Reads short YAML texts through form tables and compares the whole record, or the exact error
 * text, with what is expected. Two forms describe the same record with their rows in opposite
 * order, and most checks run against both, so a result that depended on row order would show up as
 * a difference. A shared helper parses the text, lets the form fill a fresh record and turns a
 * failure into its text. Nested records go through a second form, which the outer rows name as a
 * template argument.
 */
#include "yaml/yaml_record_form.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fellgrove::yaml {
namespace {

enum class Speed { Fast, Slow };
// The position of a word is the value of its enumerator: the reader casts the index it finds, so
// "slow" at index 1 becomes `Speed::Slow`. Reordering either list alone would silently swap the
// meanings.
constexpr std::string_view kSpeedWords[] = {"fast", "slow"};

struct Part {
  std::string name;
  std::uint32_t size = 0;
  bool operator==(const Part&) const = default;
};

// A record with a member of every kind a form reads.
struct FormSample {
  // Expected records are written by position, as in `{"lamp", 3, true, ...}`, so moving a member
  // here changes what those lists mean.
  std::string label{};
  std::uint32_t count = 0;
  bool flag = false;
  std::optional<std::string> note{};
  std::optional<std::uint32_t> limit{};
  std::vector<std::string> tags{};
  Speed speed = Speed::Fast;
  std::vector<Part> parts{};
  std::optional<Part> main_part{};
  bool operator==(const FormSample&) const = default;
};

// Must stand before the forms whose rows refer to it. The same form serves the list `parts` and
// the optional `main_part`, because `read_as` passes it on through the vector or optional to the
// `Part` inside.
constexpr YamlRecordForm kPartForm{"Part", {required<&Part::name>("name"), defaulted<&Part::size>("size")}};

// The same rows in two orders: each key names its member on its own row.
constexpr YamlRecordForm kSampleForm{"Sample",
                                     {required<&FormSample::label>("label"),
                                      required<&FormSample::count>("count"),
                                      defaulted<&FormSample::flag>("flag"),
                                      defaulted<&FormSample::note>("note"),
                                      defaulted<&FormSample::limit>("limit"),
                                      defaulted<&FormSample::tags>("tags"),
                                      defaulted<&FormSample::speed, kSpeedWords>("speed"),
                                      defaulted<&FormSample::parts, kPartForm>("parts"),
                                      defaulted<&FormSample::main_part, kPartForm>("main_part")}};
constexpr YamlRecordForm kReorderedSampleForm{"Sample",
                                              {defaulted<&FormSample::main_part, kPartForm>("main_part"),
                                               defaulted<&FormSample::parts, kPartForm>("parts"),
                                               defaulted<&FormSample::speed, kSpeedWords>("speed"),
                                               defaulted<&FormSample::tags>("tags"),
                                               defaulted<&FormSample::limit>("limit"),
                                               defaulted<&FormSample::note>("note"),
                                               defaulted<&FormSample::flag>("flag"),
                                               required<&FormSample::count>("count"),
                                               required<&FormSample::label>("label")}};

// `R` and `N` are deduced from the form. The lambda fills `record` in place, so on failure
// whatever was already read is dropped and only the error text is returned.
template <class R, std::size_t N>
std::expected<R, std::string> read_with(const YamlRecordForm<R, N>& form, std::string_view text) {
  R record;
  auto read = read_yaml_text(text, [&](const YamlValue& root) { return form.read(record, root); });
  if (!read) return std::unexpected(read.error().text());
  return record;
}

// The second part leaves out `size`, so it must come out as 0, the starting value in `Part`.
constexpr std::string_view kFullSample =
    "label: lamp\n"
    "count: 3\n"
    "flag: true\n"
    "note: lit\n"
    "limit: 7\n"
    "tags: [a, b]\n"
    "speed: slow\n"
    "parts:\n"
    "  - {name: bulb, size: 2}\n"
    "  - name: cord\n"
    "main_part: {name: base, size: 9}\n";

TEST(YamlRecordForm, EveryKeyFillsTheMemberOnItsRowWhateverTheRowOrder) {
  const FormSample expected{"lamp", 3, true, "lit", 7u, {"a", "b"}, Speed::Slow, {{"bulb", 2}, {"cord", 0}},
                        Part{"base", 9}};
  EXPECT_EQ(read_with(kSampleForm, kFullSample), expected);
  EXPECT_EQ(read_with(kReorderedSampleForm, kFullSample), expected);
}

TEST(YamlRecordForm, AbsentKeysKeepTheStartingValues) {
  const FormSample expected{"lamp", 1};
  // An optional member treats `~`, an empty value and `null` alike as absent and is reset to none.
  EXPECT_EQ(read_with(kSampleForm, "label: lamp\ncount: 1\nnote: ~\nlimit:\nmain_part: null\n"), expected);
  EXPECT_EQ(read_with(kReorderedSampleForm, "count: 1\nlabel: lamp\n"), expected);
}

TEST(YamlRecordForm, RowOrderDecidesOnlyWhichMissingKeyIsNamedAndTheKeysPosition) {
  // Both required keys are missing here, so the first required row decides: `label` is row 0 in
  // one form, while in the other `count` at row 7 comes before `label` at row 8.
  EXPECT_EQ(read_with(kSampleForm, "flag: true\n").error(), "missing field `label` at line 1 column 1");
  EXPECT_EQ(read_with(kReorderedSampleForm, "flag: true\n").error(), "missing field `count` at line 1 column 1");
  EXPECT_EQ(kSampleForm.position("label"), 0u);
  EXPECT_EQ(kReorderedSampleForm.position("label"), 8u);
  EXPECT_EQ(kSampleForm.position("Label"), std::nullopt);
}

TEST(YamlRecordForm, FaultsKeepTheReadersTexts) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Each text must have a fault that reads the same under both row orders, so none of the mappings
  // read as a sample leaves out `label` or `count`. Faults inside a member carry its path, such as
  // `parts[0]`, and the mark points into the text: in `  - size: 2` the item's mapping starts at
  // column 5.
  const Case cases[] = {
      {"label: a\ncount: 1\ncount: 2\n", "duplicate field `count` at line 3 column 1"},
      {"label: a\ncount: 1\nparts:\n  - size: 2\n", "parts[0]: missing field `name` at line 4 column 5"},
      {"label: a\ncount: 1\nmain_part: {name: x, name: y}\n", "main_part: duplicate field `name` at line 3 column 22"},
      {"label: a\ncount: -1\n", "count: invalid type: the plain scalar `-1`, expected u32 at line 2 column 8"},
      {"label: a\ncount: 1\nspeed: Fast\n",
       "speed: unknown variant `Fast`, expected one of `fast`, `slow` at line 3 column 8"},
      {"label: a\ncount: 1\nmain_part: [x]\n",
       "main_part: invalid type: a sequence, expected struct Part at line 3 column 12"},
      {"- label: a\n", "invalid type: a sequence, expected struct Sample at line 1 column 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_with(kSampleForm, c.text).error(), c.error) << c.text;
    EXPECT_EQ(read_with(kReorderedSampleForm, c.text).error(), c.error) << c.text;
  }
}

TEST(YamlRecordForm, UnknownKeysAreSkippedWithTheirValues) {
  // Skipping applies at both levels: `extra` with its nested value in the sample, and `what`
  // inside a part.
  const auto read = read_with(kSampleForm, "label: a\nextra: {deep: [1, 2]}\ncount: 2\nparts: [{name: p, what: x}]\n");
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->count, 2u);
  EXPECT_EQ(read->parts, (std::vector<Part>{{"p", 0}}));
}

}  // namespace
}  // namespace fellgrove::yaml
