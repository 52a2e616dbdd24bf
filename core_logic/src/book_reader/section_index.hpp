#pragma once
// What a section search scans: every section of the three books in reading order, with its title
// and plain text already lower-cased by the search's mapping and its paragraphs located, so a
// search lowers only its query; the byte pairs each lowered text holds let a search pass over the
// texts that cannot contain its query without reading them. The plain text is kept only in its
// lowered form with the few marks that give the original back (LoweredText), from which a hit's
// snippet is made.
//
// The index is the same for every user: the sections belong to no one, and the book structures
// it was ordered by are noted with their owners, so a search can tell whether the user would see
// them all (a user who would not gets the answer of their own view, built for that search alone).
// Progress marks are the user's and are read by each search.
//
// `SectionIndexCache` holds the index of one store, together with
// - the row stamps of the section elements and the three book structures it was built from
//   (ids, revisions, owners, meta data, blob lengths; no payloads). Every (re)seed or other write
//   of a section or book structure draws a new revision, so comparing stamps tells which rows
//   changed: only those sections are read and indexed again, and the reading order is taken
//   again from the book structures;
// - the store's change token (`read_section_search_token`: sections, book structures and the
//   reader seed's version key) from when the stamps were read. While its element part has not
//   moved, no section or structure row was written, so the stamps are not read again;
// - the token from before the last search's seed check, and the (type, id) list of the seed
//   records that check ran with. While that token has not moved, that check would write nothing
//   again and the stamps are unchanged: a search then skips both and reads no section row.
// - when only sections were written since that confirmation, through the store's own connection
//   and recently enough for its write feed to name them, and all are still stored: only those
//   rows are read and indexed again, in their held places, and the seed check is spared.
// - after other writes (another connection's above all): the stamps and the seed version are
//   read once; they tell both which rows to read again and whether the seed check would write
//   anything. When it would not, it is spared.
// Writes of other types and keys move neither token. Stamps and tokens are read before the
// content, so a write in between only causes one more update, never a stale index.
//
// `refresh` brings the held index in step with the store; the boot calls it once the stored
// elements are loaded, and the seeds once they have written sections, so no search pays for
// indexing the whole library.
//
// Thread-safety: any number of tasks may call it at once. The held entry sits behind its own
// lock, taken only to compare and swap entries, never while the store is read; two tasks that
// find it outdated may both update, and the later one's index is kept. Indexes and their sections
// are immutable and shared: a search keeps its own reference while it scans.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "element/seed_record.hpp"
#include "book_reader/acim_sections.hpp"
#include "book_reader/byte_pairs.hpp"
#include "book_reader/row_stamps.hpp"
#include "book_reader/search_text.hpp"
#include "book_reader/store_change_token.hpp"
#include "storage/storage_state.hpp"
#include "support/core_error.hpp"
#include "support/guarded.hpp"

namespace fellgrove {

// One section as a search needs it.
struct IndexedSection {
  explicit IndexedSection(AcimSectionRecord record);

  std::string section_id;
  std::string book;
  std::string title;
  std::int64_t sort_order = 0;
  std::string lowered_title;
  LoweredText text;
  BytePairs text_pairs;                       // of text.lowered()
  std::vector<std::size_t> paragraph_starts;  // in text.lowered()

  // The snippet of paragraph `index`, or of the whole text for npos.
  std::string snippet(std::size_t index) const;
  std::size_t held_bytes() const;
};

// Owner and meta data of a book structure an index was ordered by.
struct IndexedStructure {
  std::optional<std::string> meta_data;
  std::optional<std::string> owner_id;
};

// What a scan reads of one section, beside the others in one array: a scan that finds nothing in
// a section touches only this entry, the lowered text and the index's copy of the lowered title,
// never the section itself, and reads the text only when its byte pairs may hold the query. The
// book names one of the three books' names when it is one of them.
struct ScannedSection {
  std::string_view lowered_text;
  std::string_view lowered_title;
  std::string_view book;
  BytePairs text_pairs;  // of lowered_text
};

// The sections in reading order.
class SectionIndex {
 public:
  SectionIndex(std::vector<std::shared_ptr<const IndexedSection>> sections, std::vector<IndexedStructure> structures);
  SectionIndex(const SectionIndex&) = delete;
  SectionIndex& operator=(const SectionIndex&) = delete;

  const std::vector<std::shared_ptr<const IndexedSection>>& sections() const { return sections_; }
  // The sections' scanned texts, in the same order; valid while the index is.
  const std::vector<ScannedSection>& scanned() const { return scanned_; }
  // The user sees every book structure this index was ordered by.
  bool holds_for(std::string_view user_id) const;
  // Bytes held by the index and its sections.
  std::size_t held_bytes() const;
  // This index in the same order with the sections at some positions replaced.
  std::shared_ptr<const SectionIndex> with_sections_replaced(
      std::span<const std::pair<std::size_t, std::shared_ptr<const IndexedSection>>> replaced) const;

 private:
  std::vector<std::shared_ptr<const IndexedSection>> sections_;
  std::string titles_;  // the lowered titles, one after another
  std::vector<ScannedSection> scanned_;
  std::vector<IndexedStructure> structures_;
};

// What a section search's index is derived from, for its change tokens: the section rows, then the
// book structure rows, and the reader seed's version.
inline constexpr std::string_view kSectionSearchTypes[] = {kAcimSectionType, kIamStructureType};
inline constexpr std::string_view kSectionSearchKeys[] = {kAcimSeedVersionKey};

// The change token of what a section search reads: the section and structure rows and the
// reader seed's version.
Result<StoreChangeToken> read_section_search_token(StorageState& store);

// The same, with the section and structure rows written since `since` (see `read_store_changes`).
Result<StoreChanges> read_section_search_changes(StorageState& store, const StoreChangeToken& since);

// `load_acim_sections` for the user, indexed (held by no cache).
Result<std::shared_ptr<const SectionIndex>> build_section_index(StorageState& store, std::string_view user_id);

class SectionIndexCache {
 public:
  // The held index when store and seed records are those of the last confirmation and `token`
  // equals the token it was confirmed for; else null. Reads nothing from the store.
  std::shared_ptr<const SectionIndex> unchanged(const StorageState& store, std::span<const SeedRecord> seed_records,
                                                const StoreChangeToken& token);

  // The held index, confirmed for `seed_records`, with the sections written through the store's
  // connection since then read again, when the connection's write feed names those rows, every
  // one of them is still stored and neither a reader book structure nor the seed version was
  // written: the seed check would write nothing then, and this index is confirmed for the store
  // as it is now. Else null (also on a store fault), and the caller takes the seed check's road.
  // `token`: the store's token now; with another connection's commit since the confirmation
  // (its data version moved) the feed names nothing, and nothing is read.
  std::shared_ptr<const SectionIndex> after_section_writes(StorageState& store,
                                                           std::span<const SeedRecord> seed_records,
                                                           const StoreChangeToken& token);

  // The held index, confirmed for `seed_records` before, after writes that the store's write feed
  // does not name (another connection's, above all): the seed version and the row stamps are read
  // once; when the version is current and every seed record's row is stored, the seed check would
  // write nothing, so it is spared, and the index is brought in step with the stamps and
  // confirmed for `token` (read before them). Else null (also on a store fault), and the caller
  // takes the seed check's road.
  std::shared_ptr<const SectionIndex> after_outside_writes(StorageState& store,
                                                           std::span<const SeedRecord> seed_records,
                                                           const StoreChangeToken& token);

  // To be called after the seed check for `seed_records` succeeded: the index of what the store
  // holds now (the held one while the stamps match, else the held one updated). It is confirmed
  // for `token_before` (read before that seed check) when one is given. A failed update keeps
  // the held entry and returns the failure.
  Result<std::shared_ptr<const SectionIndex>> current(StorageState& store, std::span<const SeedRecord> seed_records,
                                                      std::optional<StoreChangeToken> token_before);

  // The held index brought in step with the store, without confirming any seed check.
  Status refresh(StorageState& store);

  // How many indexes this cache has built from every stored section, and how many sections it
  // has indexed in all (builds and updates).
  std::size_t builds();
  std::size_t sections_indexed();

 private:
  struct Stamps {
    std::vector<ElementRowStamp> sections;
    std::vector<ElementRowStamp> structures;  // the three book structures only
    friend bool operator==(const Stamps&, const Stamps&) = default;
  };
  using SectionsByRow = std::unordered_map<std::string, std::shared_ptr<const IndexedSection>>;
  // Where each section stands in its index, by the id of its stored row. Immutable and shared:
  // an update that keeps every section in its place keeps the same map.
  using PositionsByRow = std::unordered_map<std::string, std::size_t>;
  // The rows the seed check needs stored to write nothing, each list sorted: the seed records'
  // sections and their reader book structures.
  struct SeedRows {
    std::vector<std::string> sections;
    std::vector<std::string> structures;
  };
  struct Entry {
    const StorageState* store = nullptr;
    std::filesystem::path database;
    // Shared with a search that compares the store's rows with them without the lock held;
    // changed in place only when no such search holds them (see own_stamps).
    std::shared_ptr<Stamps> stamps = std::make_shared<Stamps>();
    std::optional<StoreChangeToken> stamps_read_at;
    std::shared_ptr<const SectionIndex> index;
    std::shared_ptr<const PositionsByRow> positions;  // of `index`
    std::optional<StoreChangeToken> confirmed_at;
    std::vector<std::pair<std::string, std::string>> seed_keys;  // (type, id) of every seed record
    std::shared_ptr<const SeedRows> seed_rows = std::make_shared<const SeedRows>();  // of `seed_keys`
    std::size_t builds = 0;
    std::size_t sections_indexed = 0;
  };
  struct Update {
    std::shared_ptr<const PositionsByRow> positions;
    std::shared_ptr<const SectionIndex> index;
    bool built = false;
    std::size_t sections_indexed = 0;
  };

  // The rows an update reads again (`changed`, whether or not they are still stored) or drops.
  struct RowChanges {
    std::vector<std::string> changed;
    std::vector<std::string> removed;
    std::size_t row_count = 0;     // of the stored rows after the changes
    bool same_structures = false;  // no book structure changed
  };

  static Result<Stamps> read_stamps(StorageState& store);
  static Result<std::vector<ElementRowStamp>> read_structure_stamps(StorageState& store);
  static RowChanges row_changes(const PositionsByRow& held, const Stamps& before, const Stamps& after);
  // The same for the sections' rows of `held` changed by `difference`, with the book structures
  // stamped `structures` now.
  static RowChanges difference_changes(const PositionsByRow& positions, const Stamps& held,
                                       const RowStampDifference& difference,
                                       const std::vector<ElementRowStamp>& structures);
  static SeedRows seed_rows_of(const std::vector<std::pair<std::string, std::string>>& seed_keys);
  // Every row of `rows` is stored once the sections' rows of `held` are changed as `changes`
  // (from `difference`) says and the structures are stamped `structures`.
  static bool seed_rows_stored(const SeedRows& rows, const Stamps& held, const RowStampDifference& difference,
                               const RowChanges& changes, const std::vector<ElementRowStamp>& structures);
  static Stamps& own_stamps(Entry& entry);
  static bool same_seed_keys(const Entry& entry, std::span<const SeedRecord> seed_records);
  // The sections of every stored row, read afresh.
  static Result<Update> build(StorageState& store);
  // The held index (its rows at `held`) with `changes` read again.
  static Result<Update> update(StorageState& store, const std::shared_ptr<const PositionsByRow>& held,
                               const std::shared_ptr<const SectionIndex>& held_index, const RowChanges& changes);
  // The sections of `by_row` in reading order by the stored book structures.
  static Result<Update> ordered_index(StorageState& store, const SectionsByRow& by_row);

  // The index of what the store holds now; `confirm` also confirms it for a seed check.
  Result<std::shared_ptr<const SectionIndex>> bring_up_to_date(
      StorageState& store, std::optional<std::pair<std::optional<StoreChangeToken>,
                                                   std::vector<std::pair<std::string, std::string>>>> confirm);

  Guarded<Entry> held_;
};

// The store's own index cache brought in step with the store (see `SectionIndexCache::refresh`).
Status refresh_section_index(StorageState& store);

}  // namespace fellgrove
