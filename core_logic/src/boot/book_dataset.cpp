/*
 * Builds the seed records of the three books from one index text and three book texts.
 * `build_book_seed` parses the index, then hands each book's part of it to `load_book_dataset`,
 * which parses the book, reads the index keys as numbers, sorts by them and makes one record per
 * entry. The finished section lists then feed the Workbook title index and the structure records,
 * so sections must be built first. The first fault met ends the build and is passed up unchanged,
 * without partial records.
 */
#include "boot/book_dataset.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "boot/built_in_data_fault.hpp"
#include "support/brotli_stream.hpp"
#include "support/embedded_file.hpp"
#include "support/text.hpp"

namespace fellgrove::embedded {
// The lookup below compares the `path` of these entries with a plain file name plus ".br", so the
// embedded paths must carry no folder part.
std::span<const EmbeddedFile> book_datasets();
}

namespace fellgrove {

namespace {

// Returns the unexpected side of a result, so the same helper serves functions with different
// value types.
std::unexpected<CoreError> fault(std::string message) {
  return fail(CoreError::internal(std::move(message)));
}

std::string upper_book_id(std::string_view book_id) { return text::ascii_uppercase(book_id); }

// The embedded file "`name`.br", decoded; empty when it is missing or does not decode.
std::string embedded_text(std::string_view name) {
  const std::string stored = std::string(name) + ".br";
  for (const EmbeddedFile& file : embedded::book_datasets()) {
    // The first entry with a matching path settles the answer; a decoding failure does not move
    // the search on to another entry.
    if (file.path == stored) return brotli_decode(file.bytes).value_or(std::string());
  }
  return {};
}

}  // namespace

// The width of four is a minimum and includes a minus sign: 7 gives "text-0007", -3 gives
// "text--003" and 12345 gives "text-12345".
std::string book_section_id(std::string_view book_id, std::int64_t number) {
  return fmt::format("{}-{:04}", book_id, number);
}

Result<nlohmann::json> parse_embedded_json(std::string_view text, std::string_view file_name) {
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return fault(fmt::format("Solvenar App {} is invalid JSON: {}", file_name, e.what()));
  }
  // Valid JSON may also be an array, a string or a number, and the callers go on to look up
  // members by name.
  if (!value.is_object()) return fault(fmt::format("Solvenar App {} must contain a JSON object", file_name));
  return value;
}

// Accepts leading zeros and one sign, so "07" gives 7 and "+8" gives 8. Different keys can
// therefore yield the same number, which the callers must allow for. Blanks are not skipped: "1 "
// is an invalid digit.
Result<std::int64_t> parse_index_order_part(std::string_view book_id, std::string_view key) {
  const auto invalid = [&](std::string_view reason) {
    return fault(fmt::format("Invalid {} index order '{}': {}", book_id, key, reason));
  };
  // This test must come before the first character is read.
  if (key.empty()) return invalid("cannot parse integer from empty string");
  std::size_t pos = 0;
  const bool negative = key[0] == '-';
  if (key[0] == '+' || key[0] == '-') {
    pos = 1;
    // Without this exit a lone sign would skip the digit loop and be returned as 0.
    if (key.size() == 1) return invalid("invalid digit found in string");
  }
  // Digits are taken left to right and the first problem met decides the reason, so an
  // overflow before a stray character reports the overflow.
  std::int64_t value = 0;
  for (; pos < key.size(); ++pos) {
    const char c = key[pos];
    if (c < '0' || c > '9') return invalid("invalid digit found in string");
    const int digit = c - '0';
    // Negative values are built downwards because the lowest 64-bit value has no positive
    // counterpart. For "-9223372036854775808" the value reaches -9223372036854775800 and
    // subtracting 8 just fits; a last digit of 9 overflows.
    if (negative) {
      if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, digit, &value)) {
        return invalid("number too small to fit in target type");
      }
    } else if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, digit, &value)) {
      return invalid("number too large to fit in target type");
    }
  }
  return value;
}

// Copies each entry, so the result does not refer back to `index`. Sorting is left to the caller,
// and keys that read as the same number both stay in the list.
Result<std::vector<NumberedEntry>> index_order_numbers(std::string_view book_id, const nlohmann::json& index) {
  std::vector<NumberedEntry> entries;
  entries.reserve(index.size());
  for (const auto& [key, entry] : index.items()) {
    auto number = parse_index_order_part(book_id, key);
    if (!number) return fail(std::move(number.error()));
    entries.push_back({*number, entry});
  }
  return entries;
}

Result<std::vector<SeedRecord>> book_section_elements(std::string_view book_id, const nlohmann::json& book,
                                                      const std::vector<NumberedEntry>& entries) {
  const std::string upper = upper_book_id(book_id);
  std::vector<SeedRecord> records;
  records.reserve(entries.size());
  for (const NumberedEntry& numbered : entries) {
    // Stays null when the entry is not an object, lacks `book_section` or holds a non-string
    // there, so those three cases share one message.
    const nlohmann::json* section_key = nullptr;
    if (numbered.entry.is_object()) {
      const auto found = numbered.entry.find("book_section");
      if (found != numbered.entry.end() && found->is_string()) section_key = &*found;
    }
    if (section_key == nullptr) {
      return fault(fmt::format("ACIM {} index entry {} has no book_section", book_id, numbered.number));
    }
    const std::string& key = section_key->get_ref<const std::string&>();
    const auto section = book.find(key);
    if (section == book.end() || !section->is_object()) {
      return fault(fmt::format("ACIM {} content is missing indexed section '{}'", book_id, key));
    }
    const auto title_member = section->find("title");
    // A missing or non-string title falls back to the section's key. A title that is a string of
    // blanks does not: it is trimmed to an empty title and kept.
    const std::string_view raw_title = title_member != section->end() && title_member->is_string()
                                           ? std::string_view(title_member->get_ref<const std::string&>())
                                           : std::string_view(key);
    const std::string title(text::trim(raw_title));
    const auto plain_member = section->find("plain");
    std::string_view plain;
    if (plain_member != section->end() && plain_member->is_string()) {
      plain = text::trim(plain_member->get_ref<const std::string&>());
    }
    // `plain` starts empty, so a missing, non-string or blank text ends up here alike.
    if (plain.empty()) return fault(fmt::format("ACIM {} section '{}' has no plain text", book_id, key));

    // Ids, path and `SortOrder` use the index number, not the position in the list. Entries 1, 2
    // and 5 give "text-0001", "text-0002" and "text-0005", and two entries with one number give
    // two records with the same id.
    const std::string section_id = book_section_id(book_id, numbered.number);
    SeedRecord record;
    record.id = "ACIM-SECTION-" + text::ascii_uppercase(section_id);
    record.element_type = "ACIMSection";
    record.path = fmt::format("IAM-VEYRITH-{}/[1.{}]", upper, numbered.number);
    record.created_by = std::string(book_id);
    record.kind = "CourseSection";
    record.icon = "book-open";
    record.key = title;
    record.attributes = nlohmann::json::object({{"SectionID", section_id},
                                      {"Book", book_id},
                                      {"Title", title},
                                      {"PlainText", plain},
                                      {"SortOrder", numbered.number}});
    records.push_back(std::move(record));
  }
  return records;
}

Result<std::vector<SeedRecord>> load_book_dataset(std::string_view book_id, const nlohmann::json* index,
                                                  std::string_view book_text) {
  // An array must be refused here: its items would be walked with the keys "0", "1" and so on,
  // which read as valid order numbers.
  if (index == nullptr || !index->is_object()) {
    return fault(fmt::format("Solvenar App ACIM dataset is missing the {} index", book_id));
  }
  auto book = parse_embedded_json(book_text, fmt::format("{}.json", book_id));
  if (!book) return fail(std::move(book.error()));
  auto entries = index_order_numbers(book_id, *index);
  if (!entries) return fail(std::move(entries.error()));
  // The keys arrive in byte order, where "10" precedes "2", so they are sorted by value. A stable
  // sort keeps "07" ahead of "7" when both mean 7, which makes the result repeatable.
  std::stable_sort(entries->begin(), entries->end(),
                   [](const NumberedEntry& a, const NumberedEntry& b) { return a.number < b.number; });
  return book_section_elements(book_id, *book, *entries);
}

// The root node "[1]" describes the book and each child "[1.n]" points to a section by its element
// id. `sections` must already be in reading order, since nothing is sorted here.
SeedRecord book_structure_elements(std::string_view book_id, std::string_view structure_title,
                                   const std::vector<SeedRecord>& sections) {
  const std::string structure_id = "IAM-VEYRITH-" + upper_book_id(book_id);
  nlohmann::json nodes = nlohmann::json::object();
  nodes["[1]"] = nlohmann::json::object({{"elementID", structure_id},
                               {"elementType", "IAMStructure"},
                               {"type", "IAMStructure"},
                               {"id", fmt::format("acim-{}-sequence", book_id)},
                               {"label", structure_title},
                               {"ce", "book"},
                               {"quantity", std::to_string(sections.size())}});
  std::size_t position = 0;
  for (const SeedRecord& section : sections) {
    // Children are numbered by position, so they stay consecutive even when the section numbers
    // have gaps: sections 1, 2 and 5 become "[1.1]", "[1.2]" and "[1.3]".
    ++position;
    // A section without the attribute yields a null in its node, which is why this function needs
    // no error result.
    const auto attribute = [&](const char* name) {
      if (section.attributes.is_object()) {
        const auto found = section.attributes.find(name);
        if (found != section.attributes.end()) return *found;
      }
      return nlohmann::json(nullptr);
    };
    nodes[fmt::format("[1.{}]", position)] = nlohmann::json::object({{"elementID", section.id},
                                                           {"elementType", "ACIMSection"},
                                                           {"type", "ACIMSection"},
                                                           {"id", attribute("SectionID")},
                                                           {"label", attribute("Title")},
                                                           {"ce", "section"},
                                                           {"quantity", "1"}});
  }
  const nlohmann::json metadata = nlohmann::json::object({{"book", book_id},
                                      {"iam_type", "ACIMBookSequence"},
                                      {"reference", true},
                                      {"renamable", false},
                                      {"undeletable", true}});
  SeedRecord record;
  record.id = structure_id;
  record.element_type = "IAMStructure";
  record.path = "[1]";
  record.created_by = std::string(structure_title);
  // `kind` holds the metadata as compact JSON text, unlike a section record, where it is a plain
  // word.
  record.kind = metadata.dump();
  record.attributes = std::move(nodes);
  record.icon = "book-open";
  record.key = std::string(structure_title);
  return record;
}

// Sections whose title or id is absent or not a string are passed over. When two titles are equal
// after trimming and lowering, the later section replaces the earlier one.
WorkbookTitleIndex index_book_sections_by_title(const std::vector<SeedRecord>& sections) {
  WorkbookTitleIndex index;
  for (const SeedRecord& section : sections) {
    if (!section.attributes.is_object()) continue;
    const auto title = section.attributes.find("Title");
    const auto section_id = section.attributes.find("SectionID");
    if (title == section.attributes.end() || !title->is_string()) continue;
    if (section_id == section.attributes.end() || !section_id->is_string()) continue;
    index.insert_or_assign(text::ascii_lowercase(text::trim(title->get_ref<const std::string&>())),
                           section_id->get<std::string>());
  }
  return index;
}

Result<std::string> workbook_lesson_section(const WorkbookTitleIndex& index, std::string_view title) {
  // The title must be normalised exactly as it was when the index was filled, or no key would
  // match. The fault text quotes the title as the caller wrote it.
  const auto found = index.find(text::ascii_lowercase(text::trim(title)));
  if (found == index.end()) return fault(fmt::format("ACIM Workbook dataset is missing '{}'", title));
  return found->second;
}

Result<std::vector<std::string>> collect_dataset_lookups(const WorkbookTitleIndex& index,
                                                         const std::vector<std::string>& titles) {
  std::vector<std::string> section_ids;
  section_ids.reserve(titles.size());
  for (const std::string& title : titles) {
    auto section_id = workbook_lesson_section(index, title);
    // One unknown title discards the ids gathered so far, so a successful result has as many ids
    // as there were titles.
    if (!section_id) return fail(std::move(section_id.error()));
    section_ids.push_back(std::move(*section_id));
  }
  return section_ids;
}

Result<BookSeed> build_book_seed(const BookFiles& files) {
  auto indexes = parse_embedded_json(files.indexes, kBookIndexFileName);
  if (!indexes) return fail(std::move(indexes.error()));
  // The order must follow `kBookDatasets`, because the loop below pairs the two by position.
  const std::string_view book_texts[] = {files.text, files.workbook, files.manual};

  std::vector<SeedRecord> books[std::size(kBookDatasets)];
  for (std::size_t i = 0; i < std::size(kBookDatasets); ++i) {
    const auto found = indexes->find(kBookDatasets[i].dataset_key);
    const nlohmann::json* index = found == indexes->end() ? nullptr : &*found;
    auto sections = load_book_dataset(kBookDatasets[i].book_id, index, book_texts[i]);
    if (!sections) return fail(std::move(sections.error()));
    books[i] = std::move(*sections);
  }

  BookSeed seed;
  // Position 1 is the Workbook in `kBookDatasets`; moving that row would index the titles of
  // another book.
  seed.workbook_titles = index_book_sections_by_title(books[1]);
  // Starts with one structure per book and adds the sections: 3 + 274 + 379 + 31 = 687 for the
  // built-in files.
  std::size_t total = std::size(kBookDatasets);
  for (const auto& sections : books) total += sections.size();
  seed.records.reserve(total);
  // The sections are copied rather than moved because the next loop still reads `books` to build
  // the structures.
  for (const auto& sections : books) seed.records.insert(seed.records.end(), sections.begin(), sections.end());
  for (std::size_t i = 0; i < std::size(kBookDatasets); ++i) {
    seed.records.push_back(
        book_structure_elements(kBookDatasets[i].book_id, kBookDatasets[i].structure_title, books[i]));
  }
  return seed;
}

BookFiles built_in_book_files() {
  // The fields are filled by position, so this order must match `BookFiles`.
  return {embedded_text(kBookIndexFileName), embedded_text("text.json"), embedded_text("workbook.json"),
          embedded_text("manual.json")};
}

BookSeed book_seed() { return value_or_stop(build_book_seed(built_in_book_files())); }

}  // namespace fellgrove
