#pragma once
// What a section search scans: every section of the three books in reading order, with its title
// and plain text already lower-cased by the search's mapping, its paragraphs located and their
// snippets made, so a search lowers only its query.
//
// `SectionIndexCache` holds the index of one store and user, together with
// - the row stamps of the section elements and the three book structures it was built from
//   (ids, revisions, owners, meta data, blob lengths; no payloads). Every (re)seed or other write
//   of a section or book structure draws a new revision, so comparing stamps tells whether the
//   index still matches the store; it is rebuilt when they differ;
// - the store's change token (`read_section_search_token`: sections, book structures and the
//   reader seed's version key) from when the stamps were read. While its element part has not
//   moved, no section or structure row was written, so the stamps are not read again;
// - the token from before the last search's seed check, and the (type, id) list of the seed
//   records that check ran with. While that token has not moved, that check would write nothing
//   again and the stamps are unchanged: a search then skips both and reads no section row.
// Writes of other types and keys move neither token. Stamps and tokens are read before the
// content, so a write in between only causes one more rebuild, never a stale index.
//
// Thread-safety: any number of tasks may call it at once. The held entry sits behind its own
// lock, taken only to compare and swap entries, never while the store is read; two tasks that
// find it outdated may both build, and the later one's index is kept. Indexes are immutable and
// shared: a search keeps its own reference while it scans.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "boot/seed_record.hpp"
#include "book_reader/acim_sections.hpp"
#include "book_reader/row_stamps.hpp"
#include "book_reader/search_text.hpp"
#include "book_reader/store_change_token.hpp"
#include "storage/storage_state.hpp"
#include "support/core_error.hpp"
#include "support/guarded.hpp"

namespace fellgrove {

// One section as a search needs it. The plain text itself is not kept: a snippet always starts
// at a paragraph's start or at the text's start, so the snippets are made once, here.
struct IndexedSection {
  std::string section_id;
  std::string book;
  std::string title;
  std::int64_t sort_order = 0;
  std::string lowered_title;
  std::size_t text_offset = 0;                  // of the lowered text, in the index's block
  std::size_t text_size = 0;
  std::vector<std::size_t> paragraph_starts;    // in the lowered text
  std::vector<std::string> paragraph_snippets;  // one per paragraph
  std::string text_snippet;                     // of the whole plain text
};

// The sections in reading order. Their lowered texts lie one after another in one block, in
// scan order, so a search reads memory front to back.
class SectionIndex {
 public:
  SectionIndex(std::string lowered_texts, std::vector<IndexedSection> sections)
      : lowered_texts_(std::move(lowered_texts)), sections_(std::move(sections)) {}
  SectionIndex(const SectionIndex&) = delete;
  SectionIndex& operator=(const SectionIndex&) = delete;

  const std::vector<IndexedSection>& sections() const { return sections_; }
  std::string_view lowered_text(const IndexedSection& section) const {
    return std::string_view(lowered_texts_).substr(section.text_offset, section.text_size);
  }

 private:
  std::string lowered_texts_;
  std::vector<IndexedSection> sections_;
};

// The change token of what a section search reads: the section and structure rows and the
// reader seed's version.
Result<StoreChangeToken> read_section_search_token(StorageState& store);

// `load_acim_sections` for the user, lower-cased; its failure unchanged.
Result<std::shared_ptr<const SectionIndex>> build_section_index(StorageState& store, std::string_view user_id);

class SectionIndexCache {
 public:
  // The held index when store, user and seed records are those of the last confirmation and
  // `token` equals the token it was confirmed for; else null. Reads nothing from the store.
  std::shared_ptr<const SectionIndex> unchanged(const StorageState& store, std::span<const SeedRecord> seed_records,
                                                std::string_view user_id, const StoreChangeToken& token);

  // To be called after the seed check for `seed_records` succeeded: the index of what the store
  // holds now (the held one while the stamps match, else a new one). It is confirmed for
  // `token_before` (read before that seed check) when one is given. A failed build keeps the
  // held entry and returns the failure.
  Result<std::shared_ptr<const SectionIndex>> current(StorageState& store, std::span<const SeedRecord> seed_records,
                                                      std::string_view user_id,
                                                      std::optional<StoreChangeToken> token_before);

  // How many indexes this cache has built.
  std::size_t builds();

 private:
  struct Stamps {
    std::vector<ElementRowStamp> sections;
    std::vector<ElementRowStamp> structures;  // the three book structures only
    friend bool operator==(const Stamps&, const Stamps&) = default;
  };
  struct Entry {
    const StorageState* store = nullptr;
    std::filesystem::path database;
    std::string user_id;
    Stamps stamps;
    std::optional<StoreChangeToken> stamps_read_at;
    std::shared_ptr<const SectionIndex> index;
    std::optional<StoreChangeToken> confirmed_at;
    std::vector<std::pair<std::string, std::string>> seed_keys;  // (type, id) of every seed record
    std::size_t builds = 0;
  };

  static Result<Stamps> read_stamps(StorageState& store);
  static bool same_seed_keys(const Entry& entry, std::span<const SeedRecord> seed_records);

  Guarded<Entry> held_;
};


}  // namespace fellgrove
