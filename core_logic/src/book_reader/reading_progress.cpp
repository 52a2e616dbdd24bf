/*
 * Stores one sealed progress element per user and section, and joins those elements with the
 * section catalogue for the reader. An AcimProgressRecord is the form in between: saving packs it
 * into JSON attributes sealed under the master key, and loading unseals and validates them again.
 * The two calls that change progress resolve the section first, load the stored record, alter
 * their own fields and write the whole record back, so the fields they leave alone survive. A
 * failing step ends the call with its error, and in those two calls the write comes last.
 */
#include "book_reader/reading_progress.hpp"

#include <chrono>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "storage/protected_payload.hpp"
#include "support/json_text.hpp"

namespace fellgrove {
namespace {

// Only a JSON true gives true. A missing name, the string "true", the number 1 or a payload that
// is not an object reads as false, so a malformed flag never fails the load.
bool bool_attribute(const nlohmann::json& attributes, std::string_view name) {
  if (!attributes.is_object()) return false;
  auto it = attributes.find(name);
  return it != attributes.end() && it->is_boolean() && it->get<bool>();
}

// The attribute names must match those reading_progress_from_element asks for. A mismatch in
// SectionID or Book would make saved records unreadable, while one in the flags or the time would
// silently reset them to false or zero.
Result<Element> progress_element(std::string_view user_id, std::span<const std::uint8_t> master_key,
                                 const AcimProgressRecord& record) {
  nlohmann::json attributes = {{"Book", record.book},
                               {"Bookmarked", record.bookmarked},
                               {"Completed", record.completed},
                               {"LastOpenedAt", record.last_opened_at},
                               {"SectionID", record.section_id}};
  auto element = new_sealed_element(acim_progress_element_id(user_id, record.section_id), kAcimProgressType,
                                    fmt::format("Veyrith/Users/{}/Progress/{}", user_id, record.section_id),
                                    std::move(attributes), master_key);
  if (!element) return fail(element.error());
  nlohmann::ordered_json meta;
  meta["category"] = "ReadingProgress";
  meta["sectionId"] = record.section_id;
  element->element_topic = record.book;
  // load_reading_progress lists by this owner id, so without it the element could still be found
  // by its id but would be missing from the catalogue.
  element->element_owner_id = std::string(user_id);
  // Points back at the section's own element: workbook-0001 gives ACIM-SECTION-WORKBOOK-0001,
  // whereas the progress element's id keeps the section id's letter case.
  element->element_origin = acim_section_element_id(record.section_id);
  element->element_meta_data = json::record_json(meta);
  return element;
}

}  // namespace

Result<std::int64_t> unix_time_at(timefmt::Clock::time_point now) {
  const auto since = now - timefmt::Clock::time_point{};
  // Tested before the cast because duration_cast truncates toward zero: half a second before the
  // epoch would become 0 and pass as a valid time.
  if (since < decltype(since)::zero()) {
    return fail(CoreError::internal("System clock error: second time provided was later than self"));
  }
  // Whole seconds, the fraction dropped; the clock's own range keeps this within 64 bits, but a
  // wider clock representation is checked all the same.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  if (seconds < 0 || static_cast<std::uint64_t>(seconds) >
                         static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return fail(CoreError::internal("System time exceeds supported range"));
  }
  return static_cast<std::int64_t>(seconds);
}

Result<std::int64_t> unix_time_now() { return unix_time_at(timefmt::Clock::now()); }

// Both parts go in exactly as given, so text-0001 and TEXT-0001 name different elements.
std::string acim_progress_element_id(std::string_view user_id, std::string_view section_id) {
  return fmt::format("ACIM-PROGRESS-{}-{}", user_id, section_id);
}

// The section id and book must be present, or the record fails. The flags and the time are lenient
// and fall back to false and zero.
Result<AcimProgressRecord> reading_progress_from_element(const Element& element,
                                                         std::span<const std::uint8_t> master_key) {
  auto attributes = read_element_payload(element, master_key);
  if (!attributes) return fail(attributes.error());
  AcimProgressRecord record;
  auto section_id = required_text_attribute(*attributes, "SectionID", "progress");
  if (!section_id) return fail(section_id.error());
  auto book = required_text_attribute(*attributes, "Book", "progress");
  if (!book) return fail(book.error());
  record.section_id = std::move(*section_id);
  record.book = std::move(*book);
  record.completed = bool_attribute(*attributes, "Completed");
  record.bookmarked = bool_attribute(*attributes, "Bookmarked");
  record.last_opened_at = integer_attribute_or_zero(*attributes, "LastOpenedAt");
  return record;
}

// One unreadable element fails the whole load, so a caller never gets a partial map; a user with
// no rows gets an empty one.
Result<ProgressBySection> load_reading_progress(ElementStoreAccess& store, std::string_view user_id,
                                                std::span<const std::uint8_t> master_key) {
  // Only the user's own rows are read: other users' progress is neither decrypted nor read, so
  // what they have read costs this user nothing.
  auto elements = store.list_element_blobs_by_owner_and_type(user_id, kAcimProgressType);
  if (!elements) return fail(elements.error());
  ProgressBySection out;
  for (const Element& element : *elements) {
    auto record = reading_progress_from_element(element, master_key);
    if (!record) return fail(record.error());
    // Copied before the record is moved into the map, since a key taken from a moved-from record
    // could be empty.
    std::string key = record->section_id;
    // Keyed by the SectionID inside the payload; if two elements carried the same one, the later
    // in the list would win.
    out.insert_or_assign(std::move(key), std::move(*record));
  }
  return out;
}

// A section without stored progress is a success holding an empty optional, which lets callers
// tell it from a failed read.
Result<std::optional<AcimProgressRecord>> find_reading_progress(ElementStoreAccess& store, std::string_view user_id,
                                                                std::string_view section_id,
                                                                std::span<const std::uint8_t> master_key) {
  auto found = store.get_element(acim_progress_element_id(user_id, section_id), kAcimProgressType);
  if (!found) return fail(found.error());
  if (!*found) return std::optional<AcimProgressRecord>();
  auto record = reading_progress_from_element(**found, master_key);
  if (!record) return fail(record.error());
  return std::optional<AcimProgressRecord>(std::move(*record));
}

Status save_reading_progress(ElementStoreAccess& store, std::string_view user_id, std::span<const std::uint8_t> master_key,
                             const AcimProgressRecord& record) {
  // Sealing comes before any store call, so a key that cannot seal fails the save with nothing
  // written.
  auto element = progress_element(user_id, master_key, record);
  if (!element) return fail(element.error());
  auto existing = store.get_element(element->element_id, kAcimProgressType);
  if (!existing) return fail(existing.error());
  // The full element is written either way, so the record passed in must already carry every value
  // that is to be kept.
  return *existing ? store.update_element(*element) : store.insert_element(*element);
}

Result<AcimCatalogView> reader_load_catalog(StorageState& store, std::span<const SeedRecord> seed_records,
                                            std::string_view user_id, std::span<const std::uint8_t> master_key) {
  // Seeding has to come before the listing, or a store without the sections yet would show an
  // empty catalogue.
  if (auto seeded = ensure_acim_catalog_seed(store, seed_records); !seeded) return fail(seeded.error());
  auto sections = load_acim_sections(store, user_id);
  if (!sections) return fail(sections.error());
  auto progress = load_reading_progress(store, user_id, master_key);
  if (!progress) return fail(progress.error());

  AcimCatalogView view;
  view.sections.reserve(sections->size());
  // Zero is also the time of a section never opened, so such a section cannot be chosen and the
  // last-opened id stays empty when nothing was opened.
  std::int64_t chosen_time = 0;
  for (AcimSectionRecord& section : *sections) {
    AcimSectionView entry{std::move(section.section_id), std::move(section.book), std::move(section.title),
                          section.sort_order};
    // Looked up by entry.id because section.section_id has just been moved from. The join runs
    // from sections to progress, so a record whose section is gone affects no count.
    if (auto it = progress->find(entry.id); it != progress->end()) {
      entry.completed = it->second.completed;
      entry.bookmarked = it->second.bookmarked;
      entry.last_opened_at = it->second.last_opened_at;
      if (entry.completed) ++view.completed_sections;
      if (entry.bookmarked) ++view.bookmarked_sections;
    }
    // Strictly greater, so the first section listed keeps a tie: times 0, 100, 100 choose the
    // second section.
    if (entry.last_opened_at > chosen_time) {
      chosen_time = entry.last_opened_at;
      view.last_opened_section_id = entry.id;
    }
    view.sections.push_back(std::move(entry));
  }
  view.total_sections = view.sections.size();
  return view;
}

Result<AcimOpenedSectionView> reader_open_section(StorageState& store, std::string_view section_id,
                                                  std::string_view user_id, std::span<const std::uint8_t> master_key,
                                                  UnixClock clock) {
  auto section = find_acim_section(store, section_id);
  if (!section) return fail(section.error());
  // Looked up under the section's own key, where every save puts it: a key given in other letter
  // case must not start a fresh record over the stored one.
  auto found = find_reading_progress(store, user_id, section->section_id, master_key);
  if (!found) return fail(found.error());
  // The first opening starts from the section's id and book, with both flags false. These are
  // copied, as the section is still needed for the result.
  AcimProgressRecord record = *found ? std::move(**found) : AcimProgressRecord{section->section_id, section->book};
  auto now = clock();
  // The clock is read before the save, so a clock failure leaves the stored record as it was.
  if (!now) return fail(now.error());
  record.last_opened_at = *now;
  if (auto saved = save_reading_progress(store, user_id, master_key, record); !saved) return fail(saved.error());
  return AcimOpenedSectionView{std::move(section->section_id), std::move(section->book), std::move(section->title),
                               std::move(section->plain_text), section->sort_order, record.completed,
                               record.bookmarked, record.last_opened_at};
}

// Both flags are overwritten, so a caller changing one must pass the current value of the other.
// The last-opened time is kept, and stays zero for a section never opened.
Result<AcimSectionStateView> reader_set_section_state(StorageState& store, std::string_view section_id, bool completed,
                                                      bool bookmarked, std::string_view user_id,
                                                      std::span<const std::uint8_t> master_key) {
  auto section = find_acim_section(store, section_id);
  if (!section) return fail(section.error());
  // Looked up under the section's own key, where every save puts it: a key given in other letter
  // case must not start a fresh record over the stored one.
  auto found = find_reading_progress(store, user_id, section->section_id, master_key);
  if (!found) return fail(found.error());
  AcimProgressRecord record = *found ? std::move(**found) : AcimProgressRecord{section->section_id, section->book};
  record.completed = completed;
  record.bookmarked = bookmarked;
  if (auto saved = save_reading_progress(store, user_id, master_key, record); !saved) return fail(saved.error());
  return AcimSectionStateView{record.section_id, record.book, record.completed, record.bookmarked,
                              record.last_opened_at};
}

}  // namespace fellgrove
