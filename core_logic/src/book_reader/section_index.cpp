/*
 * Turns stored sections into a search-ready form held in memory, and brings that form up to date
 * by indexing as few sections again as it can. An index is immutable once made and shared by
 * pointer, so a search keeps reading its own while a newer one takes its place in the cache. The
 * cache holds one entry: index, row positions, row stamps, and the change tokens these were read
 * at. The quick checks return null when they cannot vouch for that entry, while the full path
 * compares stamps and either updates or rebuilds. Rows are read and sections indexed without the
 * entry's lock, so each path locks again before storing. Tokens are read before the rows they
 * cover, so a write in between shows up as a difference next time.
 */
#include "book_reader/section_index.hpp"

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "book_reader/search_text.hpp"
#include "storage/iam_structures.hpp"

namespace fellgrove {
namespace {

// More changed rows than this share of all sections: reading them one by one costs more than
// listing them all.
constexpr std::size_t kUpdateShareDivisor = 4;

// The end of the rows of `stamps[from]`'s id: a sorted list holds each id's rows together.
std::size_t end_of_rows(const std::vector<ElementRowStamp>& stamps, std::size_t from) {
  // `from` must be the index of a stamp. The result is at least one past it, so a loop that steps
  // by this function moves forward on every turn.
  std::size_t end = from + 1;
  while (end < stamps.size() && stamps[end].element_id == stamps[from].element_id) ++end;
  return end;
}

bool holds_row(const std::vector<ElementRowStamp>& stamps, const std::string& id) {
  // A binary search by id alone, so the list must be sorted; an element with two rows is found
  // like one with a single row.
  return std::ranges::binary_search(stamps, id, {}, &ElementRowStamp::element_id);
}

// `held` (sorted) with the stamps of the rows `ids` (sorted, each once) replaced by `fresh`
// (their stamps now, sorted). The stamps sort by id first, so each id's stamps lie together, and
// a rewrite that keeps its row count takes their places without moving any other stamp.
void replace_stamps(std::vector<ElementRowStamp>& held, std::span<const std::string> ids,
                    std::vector<ElementRowStamp> fresh) {
  for (const std::string& id : ids) {
    // For an id without stamps the range is empty and marks the place where its stamps would
    // stand, so the insertion below keeps the list sorted.
    auto [held_begin, held_end] = std::ranges::equal_range(held, id, {}, &ElementRowStamp::element_id);
    auto [fresh_begin, fresh_end] = std::ranges::equal_range(fresh, id, {}, &ElementRowStamp::element_id);
    if (held_end - held_begin == fresh_end - fresh_begin) {
      std::move(fresh_begin, fresh_end, held_begin);
    } else {
      // The row count changed, for instance from one row to two when a temporary row joined the
      // table's row. Erasing invalidates the iterators into `held`, so only the position it
      // returns is used for the insertion.
      const auto at = held.erase(held_begin, held_end);
      held.insert(at, std::make_move_iterator(fresh_begin), std::make_move_iterator(fresh_end));
    }
  }
}

// `held` (sorted) with the stamps `difference` drops taken out and those it adds merged into their
// places: one pass over the sorted lists.
void apply_difference(std::vector<ElementRowStamp>& held, RowStampDifference difference) {
  // With held stamps a1, b1, c1, dropped b1 and added b2, `kept` becomes a1, c1 and the merge
  // gives a1, b2, c1. All the lists must be in full stamp order, not just ordered by id, because
  // both algorithms compare whole stamps.
  std::vector<ElementRowStamp> kept;
  kept.reserve(held.size());
  std::set_difference(std::make_move_iterator(held.begin()), std::make_move_iterator(held.end()),
                      difference.dropped.begin(), difference.dropped.end(), std::back_inserter(kept));
  // What remains here has been moved from, so it has to go before the merge appends; clearing
  // keeps the capacity.
  held.clear();
  std::merge(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()),
             std::make_move_iterator(difference.added.begin()), std::make_move_iterator(difference.added.end()),
             std::back_inserter(held));
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order written here.
// `title` must therefore be declared before `lowered_title`, and `text` before `text_pairs` and
// `paragraph_starts`, which are computed from it. The plain text itself is not kept, since `text`
// can give it back. The qualified call is needed because the member of the same name hides the
// function.
IndexedSection::IndexedSection(AcimSectionRecord record)
    : section_id(std::move(record.section_id)),
      book(std::move(record.book)),
      title(std::move(record.title)),
      sort_order(record.sort_order),
      lowered_title(search_lowercase(title)),
      text(record.plain_text),
      text_pairs(text.lowered()),
      paragraph_starts(fellgrove::paragraph_starts(text.lowered())) {
  paragraph_starts.shrink_to_fit();
}

// Takes a paragraph index as matching_paragraph returns it; npos stands for no single paragraph
// and gives a snippet of the whole text.
std::string IndexedSection::snippet(std::size_t index) const {
  const std::string& lowered = text.lowered();
  if (index == std::string::npos) return collapse_snippet(text.original(0, lowered.size()));
  const std::string_view paragraph = paragraph_at(lowered, paragraph_starts, index);
  // The paragraph is a view into `lowered`, so the pointer difference is its offset: in "ab\n\ncd"
  // paragraph 1 gives 4 to 6. Both ends lie at a line feed or at an end of the text, as
  // LoweredText::original requires.
  const auto begin = static_cast<std::size_t>(paragraph.data() - lowered.data());
  return collapse_snippet(text.original(begin, begin + paragraph.size()));
}

std::size_t IndexedSection::held_bytes() const {
  // The size of `text` itself is already part of the size of this object, so it is taken off its
  // own count.
  return sizeof(*this) + section_id.capacity() + book.capacity() + title.capacity() + lowered_title.capacity() +
         (text.held_bytes() - sizeof(text)) + paragraph_starts.capacity() * sizeof(std::size_t);
}

SectionIndex::SectionIndex(std::vector<std::shared_ptr<const IndexedSection>> sections,
                           std::vector<IndexedStructure> structures)
    : sections_(std::move(sections)), structures_(std::move(structures)) {
  // The titles are short enough to sit inside each section: copied here, side by side, a scan
  // reads them without a visit to each section.
  std::size_t title_bytes = 0;
  for (const auto& section : sections_) title_bytes += section->lowered_title.size();
  titles_.reserve(title_bytes);
  // All titles are appended before the first view is taken below. An append after that could move
  // the buffer and leave the views in `scanned_` dangling.
  for (const auto& section : sections_) titles_ += section->lowered_title;
  scanned_.reserve(sections_.size());
  std::size_t title_at = 0;
  for (const auto& section : sections_) {
    // Titles stand side by side without separators, so the running offset is what finds them:
    // "abc" and "de" are stored as "abcde" and viewed at 0 to 3 and 3 to 5.
    const std::string_view title = std::string_view(titles_).substr(title_at, section->lowered_title.size());
    title_at += title.size();
    // A listed book is viewed through its entry in kAcimBooks, any other through the section's own
    // string. The latter, like the view of the lowered text, stays valid because `sections_`
    // shares ownership of the section.
    auto book = std::ranges::find(kAcimBooks, std::string_view(section->book));
    scanned_.push_back(ScannedSection{section->text.lowered(), title,
                                      book == std::end(kAcimBooks) ? std::string_view(section->book) : *book,
                                      section->text_pairs});
  }
}

// The index can serve a user only if each structure recorded with it is visible to that user. With
// no structures recorded the answer is true for everyone.
bool SectionIndex::holds_for(std::string_view user_id) const {
  return std::ranges::all_of(structures_, [&](const IndexedStructure& structure) {
    return iam_structure_visible_to(structure.meta_data, structure.owner_id, user_id);
  });
}

std::shared_ptr<const SectionIndex> SectionIndex::with_sections_replaced(
    std::span<const std::pair<std::size_t, std::shared_ptr<const IndexedSection>>> replaced) const {
  // Only pointers are copied, so the sections not replaced are shared with this index. Each
  // position must lie within `sections_`. The constructor then builds the titles and views anew,
  // because those of this index point into its own buffer and into the replaced sections.
  std::vector<std::shared_ptr<const IndexedSection>> sections = sections_;
  for (const auto& [position, section] : replaced) sections[position] = section;
  return std::make_shared<const SectionIndex>(std::move(sections), structures_);
}

std::size_t SectionIndex::held_bytes() const {
  std::size_t bytes = sizeof(*this) + sections_.capacity() * sizeof(sections_.front()) +
                      scanned_.capacity() * sizeof(ScannedSection) + titles_.capacity();
  // A section shared between two indexes counts in full in each of them.
  for (const auto& section : sections_) bytes += section->held_bytes();
  return bytes;
}

// Reads and indexes everything for one user, without touching the cache. No structures are
// recorded, so holds_for does not restrict the result to that user; the caller has to keep it to
// the user it was built for.
Result<std::shared_ptr<const SectionIndex>> build_section_index(StorageState& store, std::string_view user_id) {
  auto records = load_acim_sections(store, user_id);
  if (!records) return fail(records.error());
  std::vector<std::shared_ptr<const IndexedSection>> sections;
  sections.reserve(records->size());
  for (AcimSectionRecord& record : *records) sections.push_back(std::make_shared<const IndexedSection>(std::move(record)));
  return std::shared_ptr<const SectionIndex>(std::make_shared<SectionIndex>(std::move(sections),
                                                                            std::vector<IndexedStructure>{}));
}

Result<StoreChangeToken> read_section_search_token(StorageState& store) {
  // Uses the same types and keys as read_section_search_changes, so tokens from either can be
  // compared with each other.
  return read_store_change_token(store, kSectionSearchTypes, kSectionSearchKeys);
}

Result<StoreChanges> read_section_search_changes(StorageState& store, const StoreChangeToken& since) {
  // The written ids come back as one list for each type in the order of kSectionSearchTypes;
  // after_section_writes relies on sections being first and structures second.
  return read_store_changes(store, kSectionSearchTypes, kSectionSearchKeys, since);
}

Result<std::vector<ElementRowStamp>> SectionIndexCache::read_structure_stamps(StorageState& store) {
  auto structures = list_element_row_stamps(store, kIamStructureType);
  if (!structures) return fail(structures.error());
  const std::vector<std::string> book_ids = acim_book_structure_ids();
  std::vector<ElementRowStamp> books;
  // Filtering in listing order keeps the result sorted, which holds_row needs and which lets two
  // such lists be compared directly.
  for (ElementRowStamp& stamp : *structures) {
    if (std::ranges::find(book_ids, stamp.element_id) != book_ids.end()) books.push_back(std::move(stamp));
  }
  return books;
}

Result<SectionIndexCache::Stamps> SectionIndexCache::read_stamps(StorageState& store) {
  Stamps stamps;
  auto sections = list_element_row_stamps(store, kAcimSectionType);
  if (!sections) return fail(sections.error());
  stamps.sections = std::move(*sections);
  auto structures = read_structure_stamps(store);
  if (!structures) return fail(structures.error());
  stamps.structures = std::move(*structures);
  return stamps;
}

// Gives the entry's stamps for writing, copying them first if somebody else still reads them, as
// after_outside_writes does while it works without the lock. The caller must hold the entry's
// lock, and the reference is good only until the entry gets other stamps.
SectionIndexCache::Stamps& SectionIndexCache::own_stamps(Entry& entry) {
  // Every copy of the pointer is taken under the entry's lock, so a count of one, read under it,
  // means no search holds them.
  if (entry.stamps.use_count() > 1) entry.stamps = std::make_shared<Stamps>(*entry.stamps);
  return *entry.stamps;
}

SectionIndexCache::SeedRows SectionIndexCache::seed_rows_of(
    const std::vector<std::pair<std::string, std::string>>& seed_keys) {
  // Seed keys of other types, and structures without the prefix, have no bearing on the sections
  // and are left out. The lists are sorted because seed_rows_stored walks the section ids in one
  // forward pass.
  SeedRows rows;
  for (const auto& [type, id] : seed_keys) {
    if (type == kAcimSectionType) {
      rows.sections.push_back(id);
    } else if (type == kIamStructureType && id.starts_with(kAcimStructurePrefix)) {
      rows.structures.push_back(id);
    }
  }
  std::ranges::sort(rows.sections);
  std::ranges::sort(rows.structures);
  return rows;
}

bool SectionIndexCache::same_seed_keys(const Entry& entry, std::span<const SeedRecord> seed_records) {
  // Compares types and ids pair by pair, so the same records in another order count as different.
  // The contents of the records are not looked at.
  if (entry.seed_keys.size() != seed_records.size()) return false;
  for (std::size_t i = 0; i < seed_records.size(); ++i) {
    const auto& key = entry.seed_keys[i];
    if (key.first != seed_records[i].element_type || key.second != seed_records[i].id) return false;
  }
  return true;
}

// Puts the sections into reading order and notes where each row's section ended up. It indexes no
// text, so its cost does not grow with the length of the sections.
Result<SectionIndexCache::Update> SectionIndexCache::ordered_index(StorageState& store, const SectionsByRow& by_row) {
  std::vector<std::shared_ptr<const IndexedSection>> listed;
  std::vector<const std::string*> rows;  // of `listed`
  listed.reserve(by_row.size());
  rows.reserve(by_row.size());
  std::unordered_map<std::string, AcimSectionKey> keys;
  keys.reserve(by_row.size());
  for (const auto& [row, section] : by_row) {
    // The size is read before the section is appended, so it is that section's position in
    // `listed`. Of two sections with the same computed id only the first would get a key and the
    // other would drop out, so update checks for such pairs before it comes here.
    keys.emplace(acim_section_element_id(section->section_id),
                 AcimSectionKey{section->section_id, section->book, listed.size()});
    listed.push_back(section);
    // Points at the key inside `by_row`, which has to stay unchanged until the positions are
    // written below.
    rows.push_back(&row);
  }
  auto structures = load_every_iam_structure(store, std::nullopt);
  if (!structures) return fail(structures.error());
  // Keeps what holds_for needs of each book structure that exists, in the order of the book ids.
  // This must come before the list is moved into acim_reading_order.
  std::vector<IndexedStructure> used;
  for (const std::string& id : acim_book_structure_ids()) {
    auto found = std::ranges::find(*structures, id, &VisibleIamStructure::element_id);
    if (found != structures->end()) used.push_back(IndexedStructure{found->element_meta_data, found->element_owner_id});
  }
  auto order = acim_reading_order(keys, std::move(*structures));
  if (!order) return fail(order.error());
  std::vector<std::shared_ptr<const IndexedSection>> sections;
  sections.reserve(order->size());
  auto positions = std::make_shared<PositionsByRow>();
  positions->reserve(order->size());
  // Each entry of the order is a position in `listed`. With the order 2, 0, 1 the row of listed[2]
  // gets position 0, because the size is taken before the section is appended. A row that the
  // order leaves out gets no position, and a later comparison lists it as changed.
  for (std::size_t position : *order) {
    positions->emplace(*rows[position], sections.size());
    sections.push_back(listed[position]);
  }
  Update out;
  out.positions = std::move(positions);
  out.index = std::make_shared<SectionIndex>(std::move(sections), std::move(used));
  return out;
}

// Reads every section with its payload and indexes it from scratch. This is also where update
// turns when it cannot reuse the held sections, so errors in the stored rows are reported as a
// full load reports them.
Result<SectionIndexCache::Update> SectionIndexCache::build(StorageState& store) {
  auto elements = store.list_elements_by_type(kAcimSectionType);
  if (!elements) return fail(elements.error());
  auto stored = read_acim_sections(std::move(*elements));
  if (!stored) return fail(stored.error());
  SectionsByRow by_row;
  by_row.reserve(stored->size());
  for (StoredAcimSection& section : *stored) {
    // Keyed by the id of the stored row, which is what stamps carry; the id computed from the
    // section's own key may differ from it.
    by_row.emplace(std::move(section.element_id), std::make_shared<const IndexedSection>(std::move(section.record)));
  }
  auto out = ordered_index(store, by_row);
  if (!out) return fail(out.error());
  out->built = true;
  out->sections_indexed = by_row.size();
  return out;
}

SectionIndexCache::RowChanges SectionIndexCache::row_changes(const PositionsByRow& held, const Stamps& before,
                                                             const Stamps& after) {
  // Both lists are sorted by id first: one pass over the two meets each id once in each.
  const std::vector<ElementRowStamp>& was = before.sections;
  const std::vector<ElementRowStamp>& now = after.sections;
  RowChanges out;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < was.size() || j < now.size()) {
    // A list that has run out counts as the greater one, so the rest of the other is still walked.
    // Negative means the id is only in `was`, positive only in `now`, zero in both. For a, b
    // before and b, c now, a is removed, b is compared, c is changed and the row count is 2.
    const int order = i == was.size() ? 1 : j == now.size() ? -1 : was[i].element_id.compare(now[j].element_id);
    if (order < 0) {
      out.removed.push_back(was[i].element_id);
      i = end_of_rows(was, i);
      continue;
    }
    const std::size_t now_end = end_of_rows(now, j);
    bool changed = order > 0;
    if (!changed) {
      const std::size_t was_end = end_of_rows(was, i);
      const auto rows_was = std::span(was).subspan(i, was_end - i);
      const auto rows_now = std::span(now).subspan(j, now_end - j);
      // All rows of the id are compared together, so a temporary row that came or went counts as a
      // change. An id with equal stamps is still read again if the index has no position for it.
      changed = !std::ranges::equal(rows_was, rows_now) || !held.contains(now[j].element_id);
      i = was_end;
    }
    if (changed) out.changed.push_back(now[j].element_id);
    ++out.row_count;
    j = now_end;
  }
  out.same_structures = before.structures == after.structures;
  return out;
}

// Reaches the same kind of result as row_changes from a difference alone, without a second full
// list of stamps.
SectionIndexCache::RowChanges SectionIndexCache::difference_changes(const PositionsByRow& positions,
                                                                    const Stamps& held,
                                                                    const RowStampDifference& difference,
                                                                    const std::vector<ElementRowStamp>& structures) {
  const std::vector<ElementRowStamp>& was = held.sections;
  auto rows_of = [](const std::vector<ElementRowStamp>& stamps, const std::string& id) {
    auto [begin, end] = std::ranges::equal_range(stamps, id, {}, &ElementRowStamp::element_id);
    return static_cast<std::size_t>(end - begin);
  };
  std::vector<std::string> touched;
  for (const auto* list : {&difference.added, &difference.dropped}) {
    for (const ElementRowStamp& stamp : *list) touched.push_back(stamp.element_id);
  }
  std::ranges::sort(touched);
  // A rewritten row appears both as dropped and as added, so its id would otherwise be handled
  // twice.
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());

  RowChanges out;
  std::size_t new_ids = 0;
  for (const std::string& id : touched) {
    const std::size_t before = rows_of(was, id);
    if (before == 0) ++new_ids;
    // Counts the rows the id has now. With two rows held, one of them rewritten, 2 - 1 + 1 leaves
    // 2; with one of them deleted, 2 - 1 + 0 leaves 1, and both cases are changes. A single row
    // deleted gives 0, a removal. Dropped stamps come from the held ones, so the subtraction
    // cannot go below zero.
    if (before - rows_of(difference.dropped, id) + rows_of(difference.added, id) > 0) {
      out.changed.push_back(id);
    } else {
      // Ids arrive in sorted order, so `removed` is sorted too, and seed_rows_stored searches it
      // by halves.
      out.removed.push_back(id);
    }
  }
  // The rows found as they were are read again only where the index does not hold them.
  std::size_t held_ids = 0;
  for (std::size_t i = 0; i < was.size(); i = end_of_rows(was, i)) {
    ++held_ids;
    if (!positions.contains(was[i].element_id) && !std::ranges::binary_search(touched, was[i].element_id)) {
      out.changed.push_back(was[i].element_id);
    }
  }
  // The second loop appended after the first, so the order by id has to be restored.
  std::ranges::sort(out.changed);
  // Counts ids, not rows: 5 held, 1 new and 2 removed leave 4. A removed id was held before,
  // because a new one has at least one added stamp.
  out.row_count = held_ids + new_ids - out.removed.size();
  out.same_structures = held.structures == structures;
  return out;
}

bool SectionIndexCache::seed_rows_stored(const SeedRows& rows, const Stamps& held,
                                         const RowStampDifference& difference, const RowChanges& changes,
                                         const std::vector<ElementRowStamp>& structures) {
  // Both lists are sorted: one walk over the held rows, and the few changed ones looked up.
  std::size_t at = 0;
  // Both sides ascend, so `at` does not have to go back from one id to the next.
  for (const std::string& id : rows.sections) {
    while (at < held.sections.size() && held.sections[at].element_id < id) ++at;
    const bool was_stored = at < held.sections.size() && held.sections[at].element_id == id;
    // A row that was held is still stored unless it was removed, even if it was rewritten. One
    // that was not held must be among the added stamps.
    const bool stored = was_stored ? !std::ranges::binary_search(changes.removed, id)
                                   : holds_row(difference.added, id);
    if (!stored) return false;
  }
  // Only the three book structures are stamped: any other one counts as missing.
  return std::ranges::all_of(rows.structures, [&](const std::string& id) { return holds_row(structures, id); });
}

// Indexes only the changed rows and takes the other sections from the held index. `held` and
// `held_index` must belong together, since the positions are used as subscripts into that index's
// sections.
Result<SectionIndexCache::Update> SectionIndexCache::update(StorageState& store,
                                                            const std::shared_ptr<const PositionsByRow>& held,
                                                            const std::shared_ptr<const SectionIndex>& held_index,
                                                            const RowChanges& changes) {
  // With 100 rows, 25 changed ones are read singly (25 * 4 is not more than 100) and 26 lead to a
  // rebuild. Removed rows do not count, as they need no reading.
  if (changes.changed.size() * kUpdateShareDivisor > changes.row_count) return build(store);
  // An id whose row has vanished since the stamps were read is missing from the result. The
  // comparison of sizes below notices this and rules out the held order.
  auto elements = list_stored_elements(store, kAcimSectionType, changes.changed);
  if (!elements) return fail(elements.error());
  Update out;
  // The same rows under the same keys, ordered by the same book structures: the held reading
  // order stands, with the rewritten sections in their places.
  bool same_order = changes.same_structures && changes.removed.empty() && elements->size() == changes.changed.size();
  std::vector<std::pair<std::size_t, std::shared_ptr<const IndexedSection>>> replaced;
  SectionsByRow fresh;
  for (Element& element : *elements) {
    auto record = acim_section_from_element(element);
    // The listing in full tells which fault comes first, as every load reports it.
    if (!record) return build(store);
    auto section = std::make_shared<const IndexedSection>(std::move(*record));
    auto was = held->find(element.element_id);
    const IndexedSection* previous = was == held->end() ? nullptr : held_index->sections()[was->second].get();
    // The reading order is computed from the section id and the book, so a new row or a change in
    // either of them calls for a new order. A changed title or text does not.
    if (previous == nullptr || previous->section_id != section->section_id || previous->book != section->book) {
      same_order = false;
    } else {
      replaced.emplace_back(was->second, section);
    }
    // The id is moved away only here, after the lookup above has used it.
    fresh.insert_or_assign(std::move(element.element_id), std::move(section));
    ++out.sections_indexed;
  }
  if (same_order) {
    // The row ids and their places are the same, so the map is shared instead of copied.
    out.positions = held;
    out.index = held_index->with_sections_replaced(replaced);
    return out;
  }
  // The held rows but those removed or read again, and those read again that are still stored.
  SectionsByRow by_row;
  by_row.reserve(held->size() + fresh.size());
  for (const auto& [row, position] : *held) by_row.emplace(row, held_index->sections()[position]);
  for (const std::string& id : changes.removed) by_row.erase(id);
  // The old sections of changed rows have to go before the merge, which leaves a key that is
  // already present untouched and would keep the outdated section.
  for (const std::string& id : changes.changed) by_row.erase(id);
  by_row.merge(fresh);
  // Two rows can hold sections with the same computed id, of which ordered_index would keep one.
  // The rebuild deals with that case as a full load does.
  std::set<std::string> computed_ids;
  for (const auto& [row, section] : by_row) {
    if (!computed_ids.insert(acim_section_element_id(section->section_id)).second) return build(store);
  }
  auto ordered = ordered_index(store, by_row);
  if (!ordered) return fail(ordered.error());
  // ordered_index does not count sections, so the number indexed above is carried over.
  ordered->sections_indexed = out.sections_indexed;
  return ordered;
}

// Returns an index that matches the stored rows, doing the least work that the token and the
// stamps allow. `confirm` holds the token and the seed keys to record with the entry; without it
// the recorded ones stay, unless the entry belonged to another store or file.
Result<std::shared_ptr<const SectionIndex>> SectionIndexCache::bring_up_to_date(
    StorageState& store,
    std::optional<std::pair<std::optional<StoreChangeToken>, std::vector<std::pair<std::string, std::string>>>>
        confirm) {
  const std::filesystem::path database = store.database_path();
  // Both the address of the store and its file must match, so an entry made from another database
  // file is not taken for this one.
  auto same_source = [&](const Entry& entry) {
    return entry.index && entry.store == &store && entry.database == database;
  };
  // Must be called with the lock held, and once at most, since it moves out of `confirm`.
  auto keep = [&](Entry& entry) {
    if (confirm) {
      entry.confirmed_at = std::move(confirm->first);
      entry.seed_keys = std::move(confirm->second);
      entry.seed_rows = std::make_shared<const SeedRows>(seed_rows_of(entry.seed_keys));
    }
    return entry.index;
  };

  // No section or structure row written since the held stamps were read: they, and the index
  // built from them, still hold, and no row is read.
  std::optional<StoreChangeToken> token_now;
  // Read before the stamps on purpose. A write between the two leaves the entry with an older
  // token, so the next call compares again; read afterwards, the token would cover a write that
  // the stamps lack. If the token cannot be read, only the shortcut is lost.
  if (auto read = read_section_search_token(store)) token_now = std::move(*read);
  if (token_now) {
    auto held = held_.lock();
    if (!held) return fail(held.error());
    Entry& entry = **held;
    if (same_source(entry) && entry.stamps_read_at && entry.stamps_read_at->same_elements(*token_now)) {
      return keep(entry);
    }
  }

  auto stamps = read_stamps(store);
  if (!stamps) return fail(stamps.error());
  std::optional<RowChanges> changes;
  std::shared_ptr<const PositionsByRow> held_rows;
  std::shared_ptr<const SectionIndex> held_index;
  {
    auto held = held_.lock();
    if (!held) return fail(held.error());
    Entry& entry = **held;
    if (same_source(entry)) {
      // The token moved but the rows are as they were, so the entry just takes the newer token and
      // is spared a full comparison next time.
      if (*entry.stamps == *stamps) {
        entry.stamps_read_at = std::move(token_now);
        return keep(entry);
      }
      held_rows = entry.positions;
      held_index = entry.index;
      // Compared under the lock because it reads the entry's stamps in place. The positions and
      // the index are shared pointers and stay usable after the lock is released.
      changes = row_changes(*held_rows, *entry.stamps, *stamps);
    }
  }
  auto fresh = changes ? update(store, held_rows, held_index, *changes) : build(store);
  if (!fresh) return fail(fresh.error());

  auto held = held_.lock();
  if (!held) return fail(held.error());
  Entry& entry = **held;
  // The token and the seed keys were recorded for another source and say nothing about this one.
  // They must be cleared before the new source is stored, as the check could not tell afterwards.
  if (!same_source(entry)) {
    entry.confirmed_at.reset();
    entry.seed_keys.clear();
    entry.seed_rows = std::make_shared<const SeedRows>();
  }
  entry.store = &store;
  entry.database = database;
  // Stamps, token, index and positions are replaced together under one lock, so they describe the
  // same reading even if another task stored its own in the meantime.
  entry.stamps = std::make_shared<Stamps>(std::move(*stamps));
  entry.stamps_read_at = std::move(token_now);
  entry.index = std::move(fresh->index);
  entry.positions = std::move(fresh->positions);
  entry.builds += fresh->built ? 1 : 0;
  entry.sections_indexed += fresh->sections_indexed;
  return keep(entry);
}

// Brings the index up to date from the list of ids written on this connection, without listing all
// stamps. Null means that this route cannot answer, whether through an error or a change it does
// not cover, and leaves the entry as it was.
std::shared_ptr<const SectionIndex> SectionIndexCache::after_section_writes(StorageState& store,
                                                                            std::span<const SeedRecord> seed_records,
                                                                            const StoreChangeToken& token) {
  std::optional<StoreChangeToken> since;
  std::shared_ptr<const SectionIndex> held_index;
  {
    auto held = held_.lock();
    if (!held) return nullptr;
    const Entry& entry = **held;
    // The stamps must describe the state at the confirmed token. After a refresh they can be newer
    // than it, and the writes since that token would then not be the writes since the stamps.
    if (!entry.index || entry.store != &store || entry.database != store.database_path() || !entry.confirmed_at ||
        !entry.stamps_read_at || !entry.confirmed_at->same_elements(*entry.stamps_read_at)) {
      return nullptr;
    }
    // Another connection committed, or the schema changed: the write feed cannot tell what.
    if (entry.confirmed_at->connection != token.connection || entry.confirmed_at->data_version != token.data_version ||
        entry.confirmed_at->schema_version != token.schema_version || !same_seed_keys(entry, seed_records)) {
      return nullptr;
    }
    since = entry.confirmed_at;
    held_index = entry.index;
  }
  // The token that comes with the changes is older than the stamps and rows read below and is
  // stored with them, so a write during this call is picked up by the next one.
  auto changes = read_section_search_changes(store, *since);
  if (!changes || !changes->written || changes->token.metadata_writes != since->metadata_writes) return nullptr;
  const std::vector<std::string>& sections = (*changes->written)[0];
  const std::vector<std::string>& structures = (*changes->written)[1];
  // A written book structure may alter the reading order, and `row_changes` below states that the
  // structures are unchanged.
  if (std::ranges::any_of(structures, [](const std::string& id) { return id.starts_with(kAcimStructurePrefix); })) {
    return nullptr;
  }
  if (sections.empty()) {
    auto held = held_.lock();
    if (!held) return nullptr;
    Entry& entry = **held;
    if (entry.index != held_index) return held_index;
    // Copied first, because the next line moves the token away.
    entry.confirmed_at = changes->token;
    entry.stamps_read_at = std::move(changes->token);
    return held_index;
  }
  // A section that is gone would be seeded again.
  auto stamps = list_element_row_stamps(store, kAcimSectionType, sections);
  if (!stamps) return nullptr;
  // An element with both a table row and a temporary row has two stamps, so distinct ids are
  // counted rather than stamps.
  std::set<std::string_view> stored;
  for (const ElementRowStamp& stamp : *stamps) stored.insert(stamp.element_id);
  if (stored.size() != sections.size()) return nullptr;

  RowChanges row_changes{sections, {}, 0, true};
  std::shared_ptr<const PositionsByRow> held_rows;
  {
    auto held = held_.lock();
    if (!held) return nullptr;
    // Positions are valid only for the index they were made with, so they are taken only while
    // that index is still the held one.
    if ((**held).index != held_index) return nullptr;
    held_rows = (**held).positions;
  }
  row_changes.row_count = held_rows->size();
  auto fresh = update(store, held_rows, held_index, row_changes);
  if (!fresh) return nullptr;

  auto held = held_.lock();
  if (!held) return nullptr;
  Entry& entry = **held;
  // Another task moved the held entry on meanwhile: this index answers this search only.
  if (entry.index != held_index) return fresh->index;
  // Only the stamps of the written sections are exchanged; the structures' stamps stay, as no book
  // structure was written.
  replace_stamps(own_stamps(entry).sections, sections, std::move(*stamps));
  entry.confirmed_at = changes->token;
  entry.stamps_read_at = std::move(changes->token);
  entry.index = std::move(fresh->index);
  entry.positions = std::move(fresh->positions);
  entry.builds += fresh->built ? 1 : 0;
  entry.sections_indexed += fresh->sections_indexed;
  return entry.index;
}

// Covers writes that the feed cannot name, such as those of another connection, by comparing the
// stored stamps with the held ones. `token` must have been read before the call, since it is
// recorded as the state the result stands for.
std::shared_ptr<const SectionIndex> SectionIndexCache::after_outside_writes(StorageState& store,
                                                                            std::span<const SeedRecord> seed_records,
                                                                            const StoreChangeToken& token) {
  std::shared_ptr<const SectionIndex> held_index;
  std::shared_ptr<const PositionsByRow> held_rows;
  std::shared_ptr<const Stamps> held_stamps;
  std::shared_ptr<const SeedRows> seed_rows;
  {
    auto held = held_.lock();
    if (!held) return nullptr;
    const Entry& entry = **held;
    if (!entry.index || entry.store != &store || entry.database != store.database_path() || !entry.confirmed_at ||
        !same_seed_keys(entry, seed_records)) {
      return nullptr;
    }
    held_index = entry.index;
    held_rows = entry.positions;
    // Sharing the pointer lets the comparison run without the lock; own_stamps copies before
    // anyone changes stamps that are still shared.
    held_stamps = entry.stamps;
    seed_rows = entry.seed_rows;
  }
  // What the seed check decides by, read as it reads it: with the version current and every
  // seed record's row stored, it would write nothing.
  auto version = store.get_engine_metadata(kAcimSeedVersionKey);
  if (!version || *version != kReferenceSeedVersion) return nullptr;
  auto difference = diff_element_row_stamps(store, kAcimSectionType, held_stamps->sections);
  if (!difference) return nullptr;
  auto structures = read_structure_stamps(store);
  if (!structures) return nullptr;
  const RowChanges changes = difference_changes(*held_rows, *held_stamps, *difference, *structures);
  if (!seed_rows_stored(*seed_rows, *held_stamps, *difference, changes, *structures)) return nullptr;

  // If nothing differs, the held index is the answer and only the token and the stamps are renewed
  // below.
  Update fresh{held_rows, held_index};
  if (!changes.changed.empty() || !changes.removed.empty() || !changes.same_structures) {
    auto updated = update(store, held_rows, held_index, changes);
    if (!updated) return nullptr;
    fresh = std::move(*updated);
  }

  auto held = held_.lock();
  if (!held) return nullptr;
  Entry& entry = **held;
  // Another task moved the held entry on meanwhile: this index answers this search only.
  if (entry.index != held_index || entry.stamps != held_stamps) return fresh.index;
  // Gives up this call's own share, so that own_stamps need not copy the whole list unless another
  // search still holds it.
  held_stamps.reset();
  Stamps& stamps = own_stamps(entry);
  // The difference was taken against exactly these stamps, which the pointer check above makes
  // sure of; applied to others it would leave a list that matches no state of the store.
  apply_difference(stamps.sections, std::move(*difference));
  stamps.structures = std::move(*structures);
  entry.stamps_read_at = token;
  entry.confirmed_at = token;
  entry.index = std::move(fresh.index);
  entry.positions = std::move(fresh.positions);
  entry.builds += fresh.built ? 1 : 0;
  entry.sections_indexed += fresh.sections_indexed;
  return entry.index;
}

std::shared_ptr<const SectionIndex> SectionIndexCache::unchanged(const StorageState& store,
                                                                 std::span<const SeedRecord> seed_records,
                                                                 const StoreChangeToken& token) {
  auto held = held_.lock();
  if (!held) return nullptr;
  const Entry& entry = **held;
  // The whole token must equal the confirmed one, and an entry without a confirmed token matches
  // none. This reads no rows, so it is the cheapest of the checks.
  if (!entry.index || entry.store != &store || entry.confirmed_at != token ||
      entry.database != store.database_path() || !same_seed_keys(entry, seed_records)) {
    return nullptr;
  }
  return entry.index;
}

Result<std::shared_ptr<const SectionIndex>> SectionIndexCache::current(StorageState& store,
                                                                       std::span<const SeedRecord> seed_records,
                                                                       std::optional<StoreChangeToken> token_before) {
  std::vector<std::pair<std::string, std::string>> seed_keys;
  seed_keys.reserve(seed_records.size());
  for (const SeedRecord& record : seed_records) seed_keys.emplace_back(record.element_type, record.id);
  // The token is recorded as the confirmed state, so it has to be from before the work it vouches
  // for. Without one the entry is still updated, but the quick checks return null until a later
  // call records a token.
  return bring_up_to_date(store, std::pair{std::move(token_before), std::move(seed_keys)});
}

Status SectionIndexCache::refresh(StorageState& store) {
  // Passes nothing to confirm: the rows are brought up to date, but the seed check is not taken as
  // done for the new state.
  auto index = bring_up_to_date(store, std::nullopt);
  if (!index) return fail(index.error());
  return {};
}

std::size_t SectionIndexCache::builds() {
  auto held = held_.lock_ignoring_poison();
  // Counts full builds made through the cache, including those that an update fell back to.
  return held->builds;
}

std::size_t SectionIndexCache::sections_indexed() {
  auto held = held_.lock_ignoring_poison();
  // Counts sections indexed by builds and updates alike. Sections that an update had indexed
  // before it turned to a rebuild are not included, as its partial result is dropped.
  return held->sections_indexed;
}

Status refresh_section_index(StorageState& store) { return store.derived_cache<SectionIndexCache>().refresh(store); }

}  // namespace fellgrove
