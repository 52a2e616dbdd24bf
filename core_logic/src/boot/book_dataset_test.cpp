/*
 * Checks the book builder in two stages. Small inline books pin down the exact records, the
 * numeric ordering, the title rules and the fault texts, one stage of the build at a time. The
 * built-in books are then built as a whole, and their record order, the links from structures to
 * sections and the lesson titles are checked. The last tests look at the decoded files themselves,
 * because the exact counts used earlier rest on their contents.
 */
#include "boot/book_dataset.hpp"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "boot/built_in_data_fault.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fellgrove {
namespace {

using nlohmann::json;

std::string fault_text(const CoreError& error) { return error.message; }

// Loads a Text book from inline fixtures: the book's index object and the book file.
Result<std::vector<SeedRecord>> load_text(const std::string& index, const std::string& book) {
  // The index is parsed here because the loader takes it as a value, while the book is passed as
  // text so that the loader's own parsing is tested too. A malformed index fixture throws instead
  // of giving a fault.
  const json parsed = json::parse(index);
  return load_book_dataset("text", &parsed, book);
}

// The values are dumped as JSON, so a string keeps its quotes and cannot be mistaken for a number.
// An absent attribute makes `at` throw.
std::vector<std::string> attribute_texts(const std::vector<SeedRecord>& records, const char* name) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.attributes.at(name).dump());
  return out;
}

// The short keys differ from the titles, so a record's title shows whether it came from the
// `title` member or from the key.
const std::string kThreeSections = R"({
  "A": {"html": "<p>a</p>", "title": "First", "plain": "Alpha text."},
  "B": {"html": "<p>b</p>", "title": "Second", "plain": "Beta text."},
  "C": {"html": "<p>c</p>", "title": "Third", "plain": "Gamma text."}
})";

TEST(BookSectionRecords, SectionRecordCarriesEveryFieldAndTheTrimmedTexts) {
  // The doubled backslashes leave JSON escapes in the fixture, so the parser turns them into a
  // no-break space and a newline. Trimming must remove both from the ends of the texts.
  const auto records = load_text(R"({"1": {"book_section": "K"}})",
                                 "{\"K\": {\"html\": \"x\", \"title\": \" Key Title\\u00a0\", "
                                 "\"plain\": \"\\n Body text. \\u00a0 \"}}");
  ASSERT_TRUE(records.has_value()) << records.error().message;
  ASSERT_EQ(records->size(), 1u);
  const SeedRecord& r = (*records)[0];
  EXPECT_EQ(r.id, "ACIM-SECTION-TEXT-0001");
  EXPECT_EQ(r.element_type, "ACIMSection");
  EXPECT_EQ(r.path, "IAM-VEYRITH-TEXT/[1.1]");
  EXPECT_EQ(r.created_by, "text");
  EXPECT_EQ(r.kind, "CourseSection");
  EXPECT_EQ(r.icon, "book-open");
  EXPECT_EQ(r.key, "Key Title");
  // The JSON object keeps its members sorted by name, which makes the dumped text a fixed string.
  // `SortOrder` stands without quotes because it is stored as a number.
  EXPECT_EQ(r.attributes.dump(),
            R"({"Book":"text","PlainText":"Body text.","SectionID":"text-0001","SortOrder":1,"Title":"Key Title"})");
}

TEST(BookSectionRecords, IndexKeysAreReadAsNumbersAndOrderedNumerically) {
  struct Case {
    const char* name;
    std::string index;
    std::vector<std::string> section_ids;
    std::vector<std::string> paths;
  };
  // Each case gives an index, then the ids and paths expected in output order. The ids are padded
  // and the paths are not: number 7 gives "text-0007" but "[1.7]". In "-3" the sign takes one of
  // the four places, and 12345 is wider than the padding.
  const Case cases[] = {
      {"leading zero and plus sign read as 7",
       R"({"07": {"book_section": "A"}, "+8": {"book_section": "B"}})",
       {R"("text-0007")", R"("text-0008")"},
       {"IAM-VEYRITH-TEXT/[1.7]", "IAM-VEYRITH-TEXT/[1.8]"}},
      {"byte order 1, 10, 2 comes out numerically",
       R"({"10": {"book_section": "C"}, "1": {"book_section": "A"}, "2": {"book_section": "B"}})",
       {R"("text-0001")", R"("text-0002")", R"("text-0010")"},
       {"IAM-VEYRITH-TEXT/[1.1]", "IAM-VEYRITH-TEXT/[1.2]", "IAM-VEYRITH-TEXT/[1.10]"}},
      {"gaps keep the number",
       R"({"1": {"book_section": "A"}, "2": {"book_section": "B"}, "5": {"book_section": "C"}})",
       {R"("text-0001")", R"("text-0002")", R"("text-0005")"},
       {"IAM-VEYRITH-TEXT/[1.1]", "IAM-VEYRITH-TEXT/[1.2]", "IAM-VEYRITH-TEXT/[1.5]"}},
      {"negative and five-digit numbers",
       R"({"-3": {"book_section": "A"}, "12345": {"book_section": "B"}})",
       {R"("text--003")", R"("text-12345")"},
       {"IAM-VEYRITH-TEXT/[1.-3]", "IAM-VEYRITH-TEXT/[1.12345]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An index may leave sections of the book unnamed; the cases with two entries ignore the third
    // section.
    const auto records = load_text(c.index, kThreeSections);
    ASSERT_TRUE(records.has_value()) << records.error().message;
    EXPECT_EQ(attribute_texts(*records, "SectionID"), c.section_ids);
    std::vector<std::string> paths;
    for (const auto& r : *records) paths.push_back(r.path);
    EXPECT_EQ(paths, c.paths);
  }
}

TEST(BookSectionRecords, EqualNumbersKeepTheKeysByteOrderAndGiveTwoRecordsWithOneId) {
  // The fixture writes "7" first, so the expected order cannot come from the order of the source
  // text. Both keys read as 7, and the stable sort leaves them as the object yields them.
  const auto records = load_text(R"({"7": {"book_section": "B"}, "07": {"book_section": "A"}})", kThreeSections);
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), 2u);
  // "07" sorts before "7" in byte order.
  EXPECT_EQ((*records)[0].key, "First");
  EXPECT_EQ((*records)[1].key, "Second");
  // Both ids are "ACIM-SECTION-TEXT-0007"; the loader does not refuse or merge the duplicate.
  EXPECT_EQ((*records)[0].id, (*records)[1].id);
}

TEST(BookSectionRecords, GappedNumbersStillGetConsecutiveStructureNodes) {
  const auto records = load_text(
      R"({"1": {"book_section": "A"}, "2": {"book_section": "B"}, "5": {"book_section": "C"}})", kThreeSections);
  ASSERT_TRUE(records.has_value());
  const SeedRecord structure = book_structure_elements("text", "The Text", *records);
  // The third node points to section 5: the node name counts positions, while the element id and
  // `id` keep the number from the index.
  EXPECT_EQ(structure.attributes.at("[1.3]").at("elementID"), "ACIM-SECTION-TEXT-0005");
  EXPECT_EQ(structure.attributes.at("[1.3]").at("id"), "text-0005");
  // The quantity is the count of sections, 3, not the highest number, 5.
  EXPECT_EQ(structure.attributes.at("[1]").at("quantity"), "3");
}

TEST(BookSectionRecords, TitleFallsBackToTheKeyAndABlankTitleStaysEmpty) {
  // The three sections cover an absent title, a title that is a number and a title of blanks. The
  // first two take the section's key, and the third becomes empty.
  const auto records = load_text(R"({"1": {"book_section": "No Title"}, "2": {"book_section": "Number Title"},
                                     "3": {"book_section": "Blank Title"}})",
                                 R"({"No Title": {"plain": "Text one."},
                                     "Number Title": {"title": 5, "plain": "Text two."},
                                     "Blank Title": {"title": "   ", "plain": "Text three."}})");
  ASSERT_TRUE(records.has_value()) << records.error().message;
  EXPECT_EQ(attribute_texts(*records, "Title"),
            (std::vector<std::string>{R"("No Title")", R"("Number Title")", R"("")"}));
  EXPECT_EQ((*records)[2].key, "");
}

TEST(BookSectionRecords, FaultsNameTheFirstFailingEntryExactly) {
  struct Case {
    const char* name;
    std::string index;
    std::string book;
    std::string message;
  };
  // An empty message marks the case whose text ends in the JSON parser's own wording, so just its
  // beginning is compared. The last two cases use an empty index and still fail, which shows that
  // the book is parsed even when no section is asked for. The case with twenty nines overflows at
  // the nineteenth digit, before the stray letter is reached.
  const Case cases[] = {
      {"letter key", R"({"1": {"book_section": "A"}, "x": {"book_section": "B"}})", kThreeSections,
       "Invalid text index order 'x': invalid digit found in string"},
      {"empty key", R"({"": {"book_section": "A"}})", kThreeSections,
       "Invalid text index order '': cannot parse integer from empty string"},
      {"lone minus", R"({"-": {"book_section": "A"}})", kThreeSections,
       "Invalid text index order '-': invalid digit found in string"},
      {"lone plus", R"({"+": {"book_section": "A"}})", kThreeSections,
       "Invalid text index order '+': invalid digit found in string"},
      {"blank inside", R"({"1 ": {"book_section": "A"}})", kThreeSections,
       "Invalid text index order '1 ': invalid digit found in string"},
      {"above the range", R"({"9223372036854775808": {"book_section": "A"}})", kThreeSections,
       "Invalid text index order '9223372036854775808': number too large to fit in target type"},
      {"below the range", R"({"-9223372036854775809": {"book_section": "A"}})", kThreeSections,
       "Invalid text index order '-9223372036854775809': number too small to fit in target type"},
      {"overflow met before a stray letter", R"({"99999999999999999999x": {"book_section": "A"}})", kThreeSections,
       "Invalid text index order '99999999999999999999x': number too large to fit in target type"},
      {"first failing key in byte order", R"({"b": {"book_section": "A"}, "a": {"book_section": "B"}})",
       kThreeSections, "Invalid text index order 'a': invalid digit found in string"},
      {"entry without book_section", R"({"1": {"book_section": "A"}, "2": {"section": "B"}})", kThreeSections,
       "ACIM text index entry 2 has no book_section"},
      {"book_section not a string", R"({"3": {"book_section": 3}})", kThreeSections,
       "ACIM text index entry 3 has no book_section"},
      {"entry not an object", R"({"4": "A"})", kThreeSections, "ACIM text index entry 4 has no book_section"},
      {"indexed section missing", R"({"1": {"book_section": "Z"}})", kThreeSections,
       "ACIM text content is missing indexed section 'Z'"},
      {"indexed section not an object", R"({"1": {"book_section": "S"}})", R"({"S": "plain"})",
       "ACIM text content is missing indexed section 'S'"},
      {"plain of blanks and no-break spaces", R"({"1": {"book_section": "S"}})",
       "{\"S\": {\"title\": \"S\", \"plain\": \" \\u00a0\\n\\u00a0 \"}}", "ACIM text section 'S' has no plain text"},
      {"plain missing", R"({"1": {"book_section": "S"}})", R"({"S": {"title": "S"}})",
       "ACIM text section 'S' has no plain text"},
      {"plain not a string", R"({"1": {"book_section": "S"}})", R"({"S": {"plain": ["x"]}})",
       "ACIM text section 'S' has no plain text"},
      {"book not JSON", R"({})", "{\"A\": ", ""},
      {"book not an object", R"({})", "[1, 2]", "Solvenar App text.json must contain a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto records = load_text(c.index, c.book);
    ASSERT_FALSE(records.has_value());
    if (c.message.empty()) {
      EXPECT_THAT(fault_text(records.error()), ::testing::StartsWith("Solvenar App text.json is invalid JSON: "));
      // Something must follow the fixed prefix, so that the parser's explanation is known to be
      // passed on.
      EXPECT_GT(fault_text(records.error()).size(), std::string("Solvenar App text.json is invalid JSON: ").size());
    } else {
      EXPECT_EQ(fault_text(records.error()), c.message);
    }
  }
}

// The `html` member of the other fixtures is not needed to build a record.
TEST(BookSectionRecords, ASectionWithoutHtmlLoads) {
  const auto records = load_text(R"({"1": {"book_section": "S"}})", R"({"S": {"title": "S", "plain": "Text."}})");
  EXPECT_TRUE(records.has_value());
}

TEST(BookSectionRecords, IndexMissingOrNotAnObjectFailsBeforeTheBookIsParsed) {
  // The book text is invalid on purpose: had it been parsed first, the fault would name the book
  // file instead of the index.
  EXPECT_EQ(fault_text(load_book_dataset("manual", nullptr, "not json").error()),
            "Solvenar App ACIM dataset is missing the manual index");
  // The array's element is a well-formed entry, so what is refused is the array itself.
  const json array = json::array({json::object({{"book_section", "A"}})});
  EXPECT_EQ(fault_text(load_book_dataset("manual", &array, "not json").error()),
            "Solvenar App ACIM dataset is missing the manual index");
}

TEST(BookSeedFiles, IndexFileFaults) {
  // The fields are the index, Text, Workbook and Manual, in that order. The three books are valid
  // empty objects, so the fault has to come from the index.
  const BookFiles not_json{"{", "{}", "{}", "{}"};
  EXPECT_THAT(fault_text(build_book_seed(not_json).error()),
              ::testing::StartsWith("Solvenar App Indexes.json is invalid JSON: "));
  // This is a valid JSON string, which parses but is not an object.
  const BookFiles not_object{"\"x\"", "{}", "{}", "{}"};
  EXPECT_EQ(fault_text(build_book_seed(not_object).error()), "Solvenar App Indexes.json must contain a JSON object");
  // The Text has an empty index and an empty book, which load as zero sections. The build
  // therefore gets as far as the Workbook before it fails.
  const BookFiles no_workbook{R"({"Text": {}, "Manual": {}})", "{}", "{}", "{}"};
  EXPECT_EQ(fault_text(build_book_seed(no_workbook).error()),
            "Solvenar App ACIM dataset is missing the workbook index");
}

TEST(BookStructureRecords, StructureNamesEverySectionByPosition) {
  // The third section of the fixture is not indexed, so it must not appear in the structure or in
  // its quantity.
  const auto records = load_text(R"({"1": {"book_section": "A"}, "2": {"book_section": "B"}})", kThreeSections);
  ASSERT_TRUE(records.has_value());
  const SeedRecord s = book_structure_elements("text", "The Text", *records);
  EXPECT_EQ(s.id, "IAM-VEYRITH-TEXT");
  EXPECT_EQ(s.element_type, "IAMStructure");
  EXPECT_EQ(s.path, "[1]");
  EXPECT_EQ(s.created_by, "The Text");
  EXPECT_EQ(s.key, "The Text");
  EXPECT_EQ(s.icon, "book-open");
  EXPECT_EQ(s.kind, R"({"book":"text","iam_type":"ACIMBookSequence","reference":true,"renamable":false,"undeletable":true})");
  // "[1.1]" is dumped before "[1]" because "." sorts below "]" in byte order. The root is
  // therefore the last member, although it is the first one inserted.
  EXPECT_EQ(s.attributes.dump(),
            R"({"[1.1]":{"ce":"section","elementID":"ACIM-SECTION-TEXT-0001","elementType":"ACIMSection",)"
            R"("id":"text-0001","label":"First","quantity":"1","type":"ACIMSection"},)"
            R"("[1.2]":{"ce":"section","elementID":"ACIM-SECTION-TEXT-0002","elementType":"ACIMSection",)"
            R"("id":"text-0002","label":"Second","quantity":"1","type":"ACIMSection"},)"
            R"("[1]":{"ce":"book","elementID":"IAM-VEYRITH-TEXT","elementType":"IAMStructure",)"
            R"("id":"acim-text-sequence","label":"The Text","quantity":"2","type":"IAMStructure"}})");
}

TEST(BookStructureRecords, NoSectionsGiveTheRootAloneAndARecordWithoutAttributesGivesNulls) {
  const SeedRecord empty = book_structure_elements("manual", "Manual for Teachers", {});
  // With no sections the root is still written, with a quantity of "0".
  EXPECT_EQ(empty.attributes.size(), 1u);
  EXPECT_EQ(empty.attributes.at("[1]").at("quantity"), "0");

  SeedRecord bare;
  bare.id = "ACIM-SECTION-X";
  // The record has an id but no title or section id, and the node is still made, with nulls in
  // those two places.
  const SeedRecord s = book_structure_elements("manual", "Manual for Teachers", {bare});
  EXPECT_TRUE(s.attributes.at("[1.1]").at("id").is_null());
  EXPECT_TRUE(s.attributes.at("[1.1]").at("label").is_null());
}

TEST(WorkbookTitleLookup, FindsTitlesIgnoringAsciiCaseAndOuterBlanksOnly) {
  // Two lessons are enough: one plain title and one with inner blanks, which shows how blanks
  // inside a title are treated.
  const json index = json::parse(R"({"1": {"book_section": "A"}, "2": {"book_section": "B"}})");
  const auto records = load_book_dataset(
      "workbook", &index, R"({"A": {"title": "Lesson 1", "plain": "x"}, "B": {"title": "Lesson 361 to 365", "plain": "y"}})");
  ASSERT_TRUE(records.has_value());
  const WorkbookTitleIndex titles = index_book_sections_by_title(*records);
  EXPECT_EQ(workbook_lesson_section(titles, "LESSON 1").value(), "workbook-0001");
  EXPECT_EQ(workbook_lesson_section(titles, " lesson 361 to 365\t").value(), "workbook-0002");
  // The doubled blank inside the title is not collapsed, so the lookup fails. The message keeps
  // the leading blank and the doubled one, since it quotes the title as given.
  EXPECT_EQ(fault_text(workbook_lesson_section(titles, " Lesson  361 to 365").error()),
            "ACIM Workbook dataset is missing ' Lesson  361 to 365'");
  EXPECT_EQ(fault_text(workbook_lesson_section({}, "Lesson 1").error()), "ACIM Workbook dataset is missing 'Lesson 1'");

  // The titles are asked for in the reverse of book order, and the ids follow the request.
  EXPECT_EQ(collect_dataset_lookups(titles, {"lesson 361 to 365", "Lesson 1"}).value(),
            (std::vector<std::string>{"workbook-0002", "workbook-0001"}));
  // Two of the titles are unknown, and the fault names the first of them.
  EXPECT_EQ(fault_text(collect_dataset_lookups(titles, {"Lesson 1", "Lesson 2", "Lesson 3"}).error()),
            "ACIM Workbook dataset is missing 'Lesson 2'");
}

TEST(WorkbookTitleLookup, LaterRecordWinsAndRecordsWithoutTextsArePassedOver) {
  SeedRecord a, b, c;
  // "Same" and " SAME " come down to one key, so the second id replaces the first. The third
  // record has a number for its title and leaves no entry.
  a.attributes = {{"Title", "Same"}, {"SectionID", "workbook-0001"}};
  b.attributes = {{"Title", " SAME "}, {"SectionID", "workbook-0002"}};
  c.attributes = {{"Title", 3}, {"SectionID", "workbook-0003"}};
  const WorkbookTitleIndex titles = index_book_sections_by_title({a, b, c});
  EXPECT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles.at("same"), "workbook-0002");
}

TEST(BuiltInDataFault, AFaultStopsTheProgramWithItsMessage) {
  // The statement runs in a child process, since it ends the program. The child must exit with
  // code 101, and its error output must contain the message.
  EXPECT_EXIT(value_or_stop(workbook_lesson_section({}, "Lesson 9")), ::testing::ExitedWithCode(101),
              "ACIM Workbook dataset is missing 'Lesson 9'");
}

// --- The built-in books -------------------------------------------------------------------


// The sections of each book in reading order, then the three structures.
void expect_books_in_seed_order(const BookSeed& seed) {
  const auto& records = seed.records;
  // 274 + 379 + 31 sections and 3 structures make 687. This has to be a fatal check, because the
  // code below reads positions up to 686 without testing them. It leaves just this helper, and the
  // calling test goes on.
  ASSERT_EQ(records.size(), 687u);
  const std::size_t counts[] = {274, 379, 31};
  std::size_t at = 0;
  for (std::size_t b = 0; b < 3; ++b) {
    // `n` starts again at 1 for each book while `at` runs on through the whole list. Text fills
    // positions 0 to 273, Workbook 274 to 652 and Manual 653 to 683.
    for (std::size_t n = 1; n <= counts[b]; ++n, ++at) {
      const SeedRecord& r = records[at];
      ASSERT_EQ(r.element_type, "ACIMSection");
      ASSERT_EQ(r.attributes.at("Book"), kBookDatasets[b].book_id);
      // Comparing with `n` proves that the built-in indexes have no gaps or repeated numbers.
      ASSERT_EQ(r.attributes.at("SortOrder"), n);
      ASSERT_EQ(r.attributes.at("SectionID"), book_section_id(kBookDatasets[b].book_id, static_cast<std::int64_t>(n)));
      ASSERT_FALSE(r.attributes.at("PlainText").get<std::string>().empty());
    }
  }
  EXPECT_EQ(records[0].id, "ACIM-SECTION-TEXT-0001");
  EXPECT_EQ(records[0].path, "IAM-VEYRITH-TEXT/[1.1]");
  // The last Workbook section stands at 274 + 379 - 1 = 652.
  EXPECT_EQ(records[652].id, "ACIM-SECTION-WORKBOOK-0379");
  EXPECT_EQ(records[684].id, "IAM-VEYRITH-TEXT");
  EXPECT_EQ(records[685].id, "IAM-VEYRITH-WORKBOOK");
  EXPECT_EQ(records[686].id, "IAM-VEYRITH-MANUAL");
  EXPECT_EQ(records[684].attributes.at("[1]").at("quantity"), "274");
  EXPECT_EQ(records[685].kind,
            R"({"book":"workbook","iam_type":"ACIMBookSequence","reference":true,"renamable":false,"undeletable":true})");
  EXPECT_EQ(records[686].key, "Manual for Teachers");
}

// What the reader's section loader checks of the stored book records.
void expect_structures_name_every_section_once(const BookSeed& seed) {
  // The map points into `seed.records`, which stays unchanged here. It serves as the set of
  // sections not yet named by a structure.
  std::unordered_map<std::string, const SeedRecord*> sections;
  for (const auto& r : seed.records) {
    if (r.element_type == "ACIMSection") {
      ASSERT_TRUE(sections.emplace(r.id, &r).second) << "duplicate " << r.id;
    }
  }
  for (std::size_t b = 0; b < 3; ++b) {
    // The structures begin after the 684 sections, in the order of `kBookDatasets`.
    const SeedRecord& s = seed.records[684 + b];
    // The quantity is stored as text and has to be converted before it can bound the loop.
    const std::size_t count = std::stoul(s.attributes.at("[1]").at("quantity").get<std::string>());
    ASSERT_EQ(s.attributes.size(), count + 1) << "the root and one node per section, nothing else";
    for (std::size_t n = 1; n <= count; ++n) {
      const json& node = s.attributes.at("[1." + std::to_string(n) + "]");
      const auto found = sections.find(node.at("elementID").get<std::string>());
      ASSERT_NE(found, sections.end()) << "missing or named twice: " << node.dump();
      ASSERT_EQ(found->second->attributes.at("Book"), kBookDatasets[b].book_id);
      // Removing a section once it is named makes a second mention fail the lookup above. Whatever
      // is left after the loops was named by no structure.
      sections.erase(found);
    }
  }
  EXPECT_TRUE(sections.empty());
}

void expect_every_lesson_title(const BookSeed& seed) {
  // The index has as many titles as the Workbook has sections, so no title replaced another one.
  EXPECT_EQ(seed.workbook_titles.size(), 379u);
  // Lessons 1 to 360 have a title of their own, and the last five share "Lesson 361 to 365", which
  // is looked up in other letter case below.
  for (int n = 1; n <= 360; ++n) {
    EXPECT_TRUE(workbook_lesson_section(seed.workbook_titles, "Lesson " + std::to_string(n)).has_value()) << n;
  }
  EXPECT_TRUE(workbook_lesson_section(seed.workbook_titles, "LESSON 361 TO 365").has_value());
}

// Building the seed list parses every built-in file: the data never trips a fatal check.
TEST(BuiltInBooks, BuildWithoutAFaultIntoTheSeedRecords) {
  const auto seed = build_book_seed(built_in_book_files());
  ASSERT_TRUE(seed.has_value()) << seed.error().message;
  expect_books_in_seed_order(*seed);
  expect_structures_name_every_section_once(*seed);
  expect_every_lesson_title(*seed);
  // The files are decoded and parsed again, so equality shows that the result does not depend on
  // an earlier build.
  const auto again = build_book_seed(built_in_book_files());
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(again->records == seed->records) << "two builds give equal records";
  EXPECT_EQ(again->workbook_titles, seed->workbook_titles);
}

// The stand-in books keep the shape of the original set: sizes, line ends, index layout, key
// and title forms and the range of text lengths.
TEST(BuiltInBookFiles, KeepTheShapeOfTheOriginalSet) {
  const BookFiles files = built_in_book_files();
  // These are byte counts of the decoded texts. A change to a book's data, even to its line ends,
  // has to be matched here.
  EXPECT_EQ(files.indexes.size(), 45139u);
  EXPECT_EQ(files.text.size(), 3377996u);
  EXPECT_EQ(files.workbook.size(), 1640296u);
  EXPECT_EQ(files.manual.size(), 285346u);

  const auto lf_only = [](std::string_view t) { return t.find('\r') == std::string_view::npos; };
  const auto crlf_only = [](std::string_view t) {
    for (std::size_t i = 0; i < t.size(); ++i) {
      // A line feed passes when a carriage return stands right before it. The test for position 0
      // comes first so that nothing before the text is read. A text without line feeds passes as
      // well.
      if (t[i] == '\n' && (i == 0 || t[i - 1] != '\r')) return false;
    }
    return true;
  };
  EXPECT_TRUE(crlf_only(files.indexes));
  EXPECT_TRUE(crlf_only(files.text));
  EXPECT_TRUE(lf_only(files.workbook));
  EXPECT_TRUE(lf_only(files.manual));

  // Stored order of the index's dataset keys: Workbook, Manual, Text.
  const auto workbook_at = files.indexes.find("\"Workbook\"");
  const auto manual_at = files.indexes.find("\"Manual\"");
  const auto text_at = files.indexes.find("\"Text\"");
  EXPECT_LT(workbook_at, manual_at);
  EXPECT_LT(manual_at, text_at);

  const json index = json::parse(files.indexes);
  EXPECT_EQ(index.size(), 3u);
  struct Shape {
    std::string_view text;
    std::size_t sections, key_min, key_max, titles_equal_to_key;
    bool non_ascii_keys;
  };
  // One row per book, in the order of `kBookDatasets`. The Text row, for example, expects 274
  // sections, keys of 14 to 47 characters, 229 titles equal to their key and at least one key
  // outside ASCII.
  const Shape shapes[] = {{files.text, 274, 14, 47, 229, true},
                          {files.workbook, 379, 8, 27, 376, false},
                          {files.manual, 31, 8, 64, 31, true}};
  // These totals run over the three books together, so they are declared outside the loop; the key
  // figures start again for each book.
  std::size_t entries = 0, plain_min = SIZE_MAX, plain_max = 0, ending_in_blanks = 0;
  for (std::size_t b = 0; b < 3; ++b) {
    SCOPED_TRACE(kBookDatasets[b].book_id);
    const Shape& shape = shapes[b];
    const json& book_index = index.at(kBookDatasets[b].dataset_key);
    const json book = json::parse(shape.text);
    ASSERT_EQ(book_index.size(), shape.sections);
    ASSERT_EQ(book.size(), shape.sections);
    entries += book_index.size();
    std::size_t key_min = SIZE_MAX, key_max = 0, equal = 0;
    bool non_ascii = false;
    std::set<std::string> titles;
    std::unordered_set<std::string> named;
    for (std::size_t n = 1; n <= shape.sections; ++n) {
      // A missing number makes `at` throw. As the index has exactly `shape.sections` keys, they
      // must be the plain numbers from 1 to that count, with no leading zeros or signs.
      const std::string key = book_index.at(std::to_string(n)).at("book_section");
      named.insert(key);
      const json& section = book.at(key);
      const std::size_t chars = utf8::length(key);
      key_min = std::min(key_min, chars);
      key_max = std::max(key_max, chars);
      // `chars` counts characters and `size` counts bytes, so the two differ as soon as the key
      // has a character of more than one byte.
      non_ascii = non_ascii || chars != key.size();
      if (section.at("title") == key) ++equal;
      // Titles are normalised as in `index_book_sections_by_title`, so unique titles here mean
      // that no entry of that index is replaced.
      titles.insert(text::ascii_lowercase(text::trim(section.at("title").get<std::string>())));
      const std::string plain = section.at("plain");
      plain_min = std::min(plain_min, utf8::length(plain));
      plain_max = std::max(plain_max, utf8::length(plain));
      // Counts the texts that trimming shortens, whichever end the blanks are at.
      if (text::trim(plain).size() != plain.size()) ++ending_in_blanks;
    }
    // As many different names as entries means that no section is named twice. With an equal
    // number of sections in the book, none is left out.
    EXPECT_EQ(named.size(), shape.sections) << "every section is named by exactly one entry";
    EXPECT_EQ(key_min, shape.key_min);
    EXPECT_EQ(key_max, shape.key_max);
    EXPECT_EQ(equal, shape.titles_equal_to_key);
    EXPECT_EQ(titles.size(), shape.sections) << "titles are unique ignoring case";
    EXPECT_EQ(non_ascii, shape.non_ascii_keys);
  }
  EXPECT_EQ(entries, 684u);
  EXPECT_EQ(plain_min, 130u);
  EXPECT_EQ(plain_max, 34489u);
  // Many stored texts carry outer blanks, so the trimming in `book_section_elements` has a real
  // effect on the built-in data.
  EXPECT_GT(ending_in_blanks, 200u);
}

// Every Workbook lesson opens with its title line, which the programme pages show as the
// lesson's heading: one short line, then a blank line before the paragraphs.
TEST(BuiltInBookFiles, EveryWorkbookLessonOpensWithATitleLine) {
  const json book = json::parse(built_in_book_files().workbook);
  std::size_t lessons = 0;
  // The sections come in the order of their keys, not in reading order, which does not matter
  // because each one is checked by itself.
  for (const auto& [key, section] : book.items()) {
    const std::string title = section.at("title");
    // The 379 sections include 18 that are not lessons, and these are not held to the heading
    // rule.
    if (!title.starts_with("Lesson ")) continue;
    ++lessons;
    const std::string plain = section.at("plain");
    // The Workbook file uses bare line feeds, so two in a row mark the first blank line. A file
    // with carriage returns would not match here.
    const std::size_t end = plain.find("\n\n");
    ASSERT_NE(end, std::string::npos) << title;
    const std::string_view line = std::string_view(plain).substr(0, end);
    // The search stops at the first double line feed, so a single one before it would mean a
    // heading of two lines.
    EXPECT_EQ(line.find('\n'), std::string_view::npos) << title;
    EXPECT_FALSE(text::trim(line).empty()) << title;
    // The limit of 60 is in characters, not bytes.
    EXPECT_LE(utf8::length(line), 60u) << title;
  }
  // 360 single lessons and the joint one make 361. The count also keeps the test from passing when
  // the loop has skipped everything.
  EXPECT_EQ(lessons, 361u);
}

}  // namespace
}  // namespace fellgrove
