/*
 * Joins the catalogue, book and journey records into one list; the books are built before the
 * journey because their workbook titles are an input to it, and a failed step hands its error back
 * with no partial list.
 */
#include "boot/product_seed_list.hpp"

#include <utility>

#include "boot/book_dataset.hpp"
#include "boot/built_in_data_fault.hpp"
#include "boot/study_catalogue_seed.hpp"

namespace fellgrove {

Result<std::vector<SeedRecord>> build_seed_elements(const BookFiles& files, const JourneyLinks& links) {
  std::vector<SeedRecord> records = study_catalogue_records();
  auto books = build_book_seed(files);
  if (!books) return fail(std::move(books.error()));
  auto journey = build_journey_seed(books->workbook_titles, links);
  if (!journey) return fail(std::move(journey.error()));
  // One reserve for the final total keeps the moves below from reallocating the list.
  records.reserve(records.size() + books->records.size() + journey->size());
  for (auto& r : books->records) records.push_back(std::move(r));
  for (auto& r : *journey) records.push_back(std::move(r));
  return records;
}

std::vector<SeedRecord> seed_elements(const JourneyLinks& links) {
  return value_or_stop(build_seed_elements(built_in_book_files(), links));
}

}  // namespace fellgrove
