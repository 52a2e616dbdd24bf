#pragma once
// The three study books built into the program: "Indexes.json" (the reading order of every
// book) and one file per book ("text.json", "workbook.json", "manual.json") that holds its
// sections. This is their only reader. It turns them into seed records: one "ACIMSection"
// record per section and one "IAMStructure" record per book that orders that book's
// sections, and it builds the Workbook's title index that links journey weeks to lessons.
//
// Nothing here keeps state: every call parses the texts it is given anew and returns new
// values owned by the caller, so any number of builds may run at once on any threads. Every
// failure is a fault of the built-in data; the functions return it as a `CoreError` whose
// message is the exact fault text, and `book_seed` stops the program on one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "element/seed_record.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

struct BookDataset {
  std::string_view dataset_key;      // its key in "Indexes.json"
  std::string_view book_id;          // the `Book` attribute; the file is book_id + ".json"
  std::string_view structure_title;  // the book structure's title
};

// The three books, in reading order.
inline constexpr BookDataset kBookDatasets[] = {
    {"Text", "text", "The Text"},
    {"Workbook", "workbook", "Workbook for Students"},
    {"Manual", "manual", "Manual for Teachers"},
};

inline constexpr std::string_view kBookIndexFileName = "Indexes.json";

// One index-order key read as a number, with the index entry it names.
struct NumberedEntry {
  std::int64_t number = 0;
  nlohmann::json entry;
};

// Lower-case trimmed Workbook title -> `SectionID`.
using WorkbookTitleIndex = std::unordered_map<std::string, std::string>;

// The four built-in texts. A file that is missing is an empty text (and so invalid JSON).
struct BookFiles {
  std::string indexes;
  std::string text;
  std::string workbook;
  std::string manual;
};

// Everything the books give the seed list: the section records of the Text, the Workbook and
// the Manual, each in reading order, then the three structure records (687 with the built-in
// files), and the Workbook's title index.
struct BookSeed {
  std::vector<SeedRecord> records;
  WorkbookTitleIndex workbook_titles;
};

// Parses one embedded file; its top-level value must be an object. `file_name` serves only the
// fault texts.
Result<nlohmann::json> parse_embedded_json(std::string_view text, std::string_view file_name);

// Reads an index-order key as a signed 64-bit decimal integer ("+" or "-", then digits).
Result<std::int64_t> parse_index_order_part(std::string_view book_id, std::string_view key);

// One numbered entry per key of `index`, in the order the object yields its keys (byte order).
Result<std::vector<NumberedEntry>> index_order_numbers(std::string_view book_id,
                                                       const nlohmann::json& index);

// One section record per entry, in the given order.
Result<std::vector<SeedRecord>> book_section_elements(std::string_view book_id,
                                                      const nlohmann::json& book,
                                                      const std::vector<NumberedEntry>& entries);

// The book's section records in reading order. `index` is the book's value in "Indexes.json",
// or nothing when the index has no entry for the book.
Result<std::vector<SeedRecord>> load_book_dataset(std::string_view book_id,
                                                  const nlohmann::json* index,
                                                  std::string_view book_text);

// The book's structure record: a node map naming `sections` by position. Cannot fail.
SeedRecord book_structure_elements(std::string_view book_id, std::string_view structure_title,
                                   const std::vector<SeedRecord>& sections);

WorkbookTitleIndex index_book_sections_by_title(const std::vector<SeedRecord>& sections);

// The `SectionID` of the Workbook section titled `title` (trimmed, ASCII letters in any case).
Result<std::string> workbook_lesson_section(const WorkbookTitleIndex& index, std::string_view title);

// The `SectionID`s of `titles`, one per title, in order.
Result<std::vector<std::string>> collect_dataset_lookups(const WorkbookTitleIndex& index,
                                                         const std::vector<std::string>& titles);

// The books' part of the seed list, from the given texts.
Result<BookSeed> build_book_seed(const BookFiles& files);

// The texts compiled into the program (from data/books/, compressed), decoded at each call.
BookFiles built_in_book_files();

// `build_book_seed` over the built-in files; stops the program on a fault of the data.
BookSeed book_seed();

// Text of a section's `SectionID`: the book id, "-", the number padded to four characters.
std::string book_section_id(std::string_view book_id, std::int64_t number);

}  // namespace fellgrove
