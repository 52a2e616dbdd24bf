#pragma once
// Test helpers for the book reader: small hand-made books as seed records (sections plus the
// three book structures), a product store in a temporary folder, and random master keys for
// users who need no account.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "boot/book_dataset.hpp"
#include "element/seed_record.hpp"
#include "book_reader/acim_sections.hpp"
#include "security/tests/store_fixture.hpp"
#include "support/random.hpp"
#include "support/secret.hpp"
#include "support/text.hpp"

namespace fellgrove::testing {

struct SectionText {
  std::string title;
  std::string plain_text;
};

inline SeedRecord section_seed(std::string_view book, std::size_t number, const SectionText& section) {
  std::string key = fmt::format("{}-{:04}", book, number);
  nlohmann::json attributes = {{"Book", book},
                               {"PlainText", section.plain_text},
                               {"SectionID", key},
                               {"SortOrder", static_cast<std::int64_t>(number)},
                               {"Title", section.title}};
  return SeedRecord{acim_section_element_id(key),
                    "ACIMSection",
                    fmt::format("IAM-VEYRITH-{}/[1.{}]", text::ascii_uppercase(book), number),
                    std::string(kSeedProductName),
                    "CourseSection",
                    std::move(attributes),
                    "",
                    acim_section_element_id(key)};
}

// Seed records of three books: sections first (book by book), then one structure per book.
inline std::vector<SeedRecord> book_seed_records(const std::vector<SectionText>& text,
                                                 const std::vector<SectionText>& workbook,
                                                 const std::vector<SectionText>& manual) {
  std::vector<SeedRecord> all;
  std::vector<SeedRecord> structures;
  for (auto [book, sections] : {std::pair{"text", &text}, std::pair{"workbook", &workbook},
                                std::pair{"manual", &manual}}) {
    std::vector<SeedRecord> of_book;
    for (std::size_t i = 0; i < sections->size(); ++i) of_book.push_back(section_seed(book, i + 1, (*sections)[i]));
    structures.push_back(book_structure_elements(book, book, of_book));
    all.insert(all.end(), of_book.begin(), of_book.end());
  }
  all.insert(all.end(), structures.begin(), structures.end());
  return all;
}

// Two sections in each book.
inline std::vector<SeedRecord> small_library() {
  return book_seed_records({{"Opening", "First words.\n\nA lantern by the river."}, {"Second", "Stones and water."}},
                           {{"Lesson 1", "Nothing I see means anything."}, {"Lesson 2", "A lantern again."}},
                           {{"Who are they?", "Teachers of the lantern."}, {"Trust", "Quiet trust."}});
}

// A clock that always reads 100 seconds past the epoch.
inline Result<std::int64_t> clock_at_100() { return 100; }

// The record of the given id; a test that names a missing one is wrong, so it throws.
inline SeedRecord& record_by_id(std::vector<SeedRecord>& records, std::string_view id) {
  for (auto& r : records) {
    if (r.id == id) return r;
  }
  throw std::runtime_error("no record " + std::string(id));
}

inline SecretBytes random_key() {
  SecretBytes key(32);
  EXPECT_TRUE(random::fill(key.span()).has_value());
  return key;
}

}  // namespace fellgrove::testing
