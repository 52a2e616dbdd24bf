#include "book_reader/section_index.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "book_reader/search_text.hpp"
#include "storage/iam_structures.hpp"
#include "support/text.hpp"

namespace fellgrove {

Result<std::shared_ptr<const SectionIndex>> build_section_index(StorageState& store, std::string_view user_id) {
  auto records = load_acim_sections(store, user_id);
  if (!records) return fail(records.error());
  std::vector<std::string> lowered_texts;
  lowered_texts.reserve(records->size());
  std::size_t total = 0;
  for (const AcimSectionRecord& record : *records) {
    lowered_texts.push_back(search_lowercase(record.plain_text));
    total += lowered_texts.back().size();
  }
  std::string block;
  block.reserve(total);
  for (const std::string& text : lowered_texts) block += text;

  std::vector<IndexedSection> sections;
  sections.reserve(records->size());
  std::size_t offset = 0;
  for (std::size_t n = 0; n < records->size(); ++n) {
    AcimSectionRecord& record = (*records)[n];
    IndexedSection section;
    section.lowered_title = search_lowercase(record.title);
    section.text_offset = offset;
    section.text_size = lowered_texts[n].size();
    offset += section.text_size;
    section.paragraph_starts = paragraph_starts(lowered_texts[n]);
    const std::vector<std::size_t> plain_starts = paragraph_starts(record.plain_text);
    if (plain_starts.size() != section.paragraph_starts.size()) {
      // Lower-casing never adds or drops a line feed; this would be a fault of the mapping.
      return fail(CoreError::internal(
          fmt::format("ACIM section '{}' splits into other paragraphs once lower-cased", record.section_id)));
    }
    section.paragraph_snippets.reserve(plain_starts.size());
    for (std::size_t i = 0; i < plain_starts.size(); ++i) {
      section.paragraph_snippets.push_back(collapse_snippet(paragraph_at(record.plain_text, plain_starts, i)));
    }
    section.text_snippet = collapse_snippet(record.plain_text);
    section.section_id = std::move(record.section_id);
    section.book = std::move(record.book);
    section.title = std::move(record.title);
    section.sort_order = record.sort_order;
    sections.push_back(std::move(section));
  }
  return std::shared_ptr<const SectionIndex>(std::make_shared<SectionIndex>(std::move(block), std::move(sections)));
}

Result<StoreChangeToken> read_section_search_token(StorageState& store) {
  static constexpr std::string_view kTypes[] = {kAcimSectionType, kIamStructureType};
  static constexpr std::string_view kKeys[] = {kAcimSeedVersionKey};
  return read_store_change_token(store, kTypes, kKeys);
}

Result<SectionIndexCache::Stamps> SectionIndexCache::read_stamps(StorageState& store) {
  Stamps stamps;
  auto sections = list_element_row_stamps(store, kAcimSectionType);
  if (!sections) return fail(sections.error());
  stamps.sections = std::move(*sections);
  auto structures = list_element_row_stamps(store, kIamStructureType);
  if (!structures) return fail(structures.error());
  for (ElementRowStamp& stamp : *structures) {
    const bool book_structure = std::ranges::any_of(kAcimBooks, [&](std::string_view book) {
      return stamp.element_id == std::string(kAcimStructurePrefix) + text::ascii_uppercase(book);
    });
    if (book_structure) stamps.structures.push_back(std::move(stamp));
  }
  return stamps;
}

bool SectionIndexCache::same_seed_keys(const Entry& entry, std::span<const SeedRecord> seed_records) {
  return std::ranges::equal(entry.seed_keys, seed_records, [](const auto& key, const SeedRecord& record) {
    return key.first == record.element_type && key.second == record.id;
  });
}

std::shared_ptr<const SectionIndex> SectionIndexCache::unchanged(const StorageState& store,
                                                                 std::span<const SeedRecord> seed_records,
                                                                 std::string_view user_id,
                                                                 const StoreChangeToken& token) {
  auto held = held_.lock();
  if (!held) return nullptr;
  const Entry& entry = **held;
  if (!entry.index || entry.store != &store || entry.confirmed_at != token || entry.user_id != user_id ||
      entry.database != store.database_path() || !same_seed_keys(entry, seed_records)) {
    return nullptr;
  }
  return entry.index;
}

Result<std::shared_ptr<const SectionIndex>> SectionIndexCache::current(StorageState& store,
                                                                       std::span<const SeedRecord> seed_records,
                                                                       std::string_view user_id,
                                                                       std::optional<StoreChangeToken> token_before) {
  const std::filesystem::path database = store.database_path();
  auto same_source = [&](const Entry& entry) {
    return entry.index && entry.store == &store && entry.database == database && entry.user_id == user_id;
  };
  std::vector<std::pair<std::string, std::string>> seed_keys;
  seed_keys.reserve(seed_records.size());
  for (const SeedRecord& record : seed_records) seed_keys.emplace_back(record.element_type, record.id);

  // No section or structure row written since the held stamps were read: they, and the index
  // built from them, still hold, and no row is read.
  std::optional<StoreChangeToken> token_now;
  if (auto read = read_section_search_token(store)) token_now = std::move(*read);
  if (token_now) {
    auto held = held_.lock();
    if (!held) return fail(held.error());
    Entry& entry = **held;
    if (same_source(entry) && entry.stamps_read_at && entry.stamps_read_at->same_elements(*token_now)) {
      entry.confirmed_at = std::move(token_before);
      entry.seed_keys = std::move(seed_keys);
      return entry.index;
    }
  }

  auto stamps = read_stamps(store);
  if (!stamps) return fail(stamps.error());
  std::shared_ptr<const SectionIndex> index;
  {
    auto held = held_.lock();
    if (!held) return fail(held.error());
    const Entry& entry = **held;
    if (same_source(entry) && entry.stamps == *stamps) index = entry.index;
  }
  bool built = false;
  if (!index) {
    auto fresh = build_section_index(store, user_id);
    if (!fresh) return fail(fresh.error());
    index = std::move(*fresh);
    built = true;
  }

  auto held = held_.lock();
  if (!held) return fail(held.error());
  Entry& entry = **held;
  entry = Entry{&store,         database,     std::string(user_id), std::move(*stamps),  std::move(token_now),
                index,          token_before, std::move(seed_keys),  entry.builds + (built ? 1 : 0)};
  return index;
}

std::size_t SectionIndexCache::builds() {
  auto held = held_.lock_ignoring_poison();
  return held->builds;
}

}  // namespace fellgrove
