/*
 * Reads stored section elements into trimmed records and puts them in reading order by following,
 * book by book, the numbered nodes of that book's structure. A full load lists the elements, reads
 * them, keys them by computed id and asks acim_reading_order for positions, which then pick the
 * records out of the list. A mismatch between sections and structures fails the whole load; no
 * partial list is returned. Seeding is the writing side: it saves the records that are due, then
 * the version, then refreshes the search index, and that order matters.
 */
#include "book_reader/acim_sections.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "book_reader/row_stamps.hpp"
#include "book_reader/section_index.hpp"
#include "element/seed_record.hpp"
#include "storage/iam_structures.hpp"
#include "storage/protected_payload.hpp"
#include "support/json_integer.hpp"
#include "support/text.hpp"

namespace fellgrove {
namespace {

// Passed to local_seed_element for structures as well as sections.
constexpr std::string_view kSectionSource = "veyrith-dataset";

// substr clamps its count, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// n of a key "[1.n]": optional "+", then decimal digits fitting 64 unsigned bits.
std::optional<std::uint64_t> sequence_number(std::string_view key) {
  // The shortest key that can hold a number, such as "[1.7]", has five characters; the length test
  // also keeps the subtraction below from wrapping.
  if (key.size() < 5 || !starts_with(key, "[1.") || key.back() != ']') return std::nullopt;
  // Drops the three leading characters and the closing bracket: "[1.12]" has six, so two are taken
  // from offset 3, giving "12".
  std::string_view digits = key.substr(3, key.size() - 4);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    // Turns away a second sign, and deeper keys such as "[1.2.1]", which the reading order then
    // skips.
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A number too large for 64 bits gives no value. Leading zeros do pass, so "[1.01]" and "[1.1]"
  // both read as 1 and clash later in the sequence check.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string acim_section_element_id(std::string_view section_key) {
  return std::string(kAcimSectionIdPrefix) + text::ascii_uppercase(section_key);
}

Result<std::string> required_text_attribute(const nlohmann::json& attributes, std::string_view name,
                                            std::string_view kind) {
  if (attributes.is_object()) {
    auto it = attributes.find(name);
    if (it != attributes.end() && it->is_string()) {
      std::string_view trimmed = text::trim(it->get_ref<const std::string&>());
      // The trimmed view points into the JSON's own string, so the result must be a copy. Text
      // that is only blanks counts as missing.
      if (!trimmed.empty()) return std::string(trimmed);
    }
  }
  return fail(CoreError::validation(fmt::format("Veyrith {} element is missing {}", kind, name)));
}

std::int64_t integer_attribute_or_zero(const nlohmann::json& attributes, std::string_view name) {
  return json_integer_member<std::int64_t>(attributes, name).value_or(0);
}

Result<AcimSectionRecord> acim_section_from_element(const Element& element) {
  auto attributes = read_element_payload(element, std::nullopt);
  if (!attributes) return fail(attributes.error());
  AcimSectionRecord record;
  // Pairs each attribute name with the field it fills. The first missing one ends the reading, so
  // this order decides which name the error gives.
  for (auto [name, field] : {std::pair{"SectionID", &record.section_id}, std::pair{"Book", &record.book},
                             std::pair{"Title", &record.title}, std::pair{"PlainText", &record.plain_text}}) {
    auto value = required_text_attribute(*attributes, name, "section");
    if (!value) return fail(value.error());
    *field = std::move(*value);
  }
  // A missing sort order is no error, unlike the four texts; load_acim_sections orders by the
  // structures and not by this value.
  record.sort_order = integer_attribute_or_zero(*attributes, "SortOrder");
  return record;
}

Result<AcimSectionRecord> find_acim_section(ElementStoreAccess& store, std::string_view section_key) {
  auto found = store.get_element(acim_section_element_id(section_key), kAcimSectionType);
  // Two layers: the outer result carries a store failure, the inner one is empty when there is no
  // such element.
  if (!found) return fail(found.error());
  if (!*found) return fail(CoreError::storage(fmt::format("ACIM section '{}' not found", section_key)));
  return acim_section_from_element(**found);
}

Result<std::vector<StoredAcimSection>> read_acim_sections(std::vector<Element> elements) {
  std::vector<StoredAcimSection> out;
  out.reserve(elements.size());
  std::set<std::string, std::less<>> computed_ids;
  for (Element& element : elements) {
    auto record = acim_section_from_element(element);
    if (!record) return fail(record.error());
    // Computed from the SectionID in the payload, not the row's own id, so two rows with different
    // ids still clash if their SectionIDs differ only in ASCII letter case.
    std::string id = acim_section_element_id(record->section_id);
    if (!computed_ids.insert(id).second) {
      return fail(CoreError::validation(fmt::format("Duplicate ACIM section Element for '{}'", id)));
    }
    out.push_back(StoredAcimSection{std::move(element.element_id), std::move(*record)});
  }
  return out;
}

std::vector<std::string> acim_book_structure_ids() {
  std::vector<std::string> ids;
  for (std::string_view book : kAcimBooks) ids.push_back(std::string(kAcimStructurePrefix) + text::ascii_uppercase(book));
  return ids;
}

Result<std::vector<std::size_t>> acim_reading_order(const std::unordered_map<std::string, AcimSectionKey>& sections,
                                                    std::vector<VisibleIamStructure> structures) {
  std::unordered_map<std::string, nlohmann::json> nodes_by_id;
  // Structures of other ids may be in the list and are ignored; of two with the same id the later
  // one wins.
  for (auto& structure : structures) nodes_by_id[structure.element_id] = std::move(structure.nodes);

  std::vector<std::size_t> ordered;
  ordered.reserve(sections.size());
  std::set<std::string_view> taken;
  for (std::string_view book : kAcimBooks) {
    auto structure = nodes_by_id.find(std::string(kAcimStructurePrefix) + text::ascii_uppercase(book));
    if (structure == nodes_by_id.end()) {
      return fail(CoreError::storage(fmt::format("ACIM {} IAM sequence not found", book)));
    }
    const nlohmann::json& nodes = structure->second;
    if (!nodes.is_object()) {
      return fail(CoreError::validation(fmt::format("ACIM {} IAM sequence is not a node map", book)));
    }
    std::vector<std::pair<std::uint64_t, const nlohmann::json*>> sequence;
    for (auto it = nodes.begin(); it != nodes.end(); ++it) {
      // The pointers lead into nodes_by_id, which must not change while the sequence is in use.
      if (auto n = sequence_number(it.key())) sequence.emplace_back(*n, &it.value());
    }
    // The map yields keys in text order, where "[1.10]" comes before "[1.2]", so they are sorted
    // by number.
    std::stable_sort(sequence.begin(), sequence.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::uint64_t expected = 1;
    for (const auto& [n, node] : sequence) {
      // Numbers must run 1, 2, 3 without gap or repeat: 1, 3 fails expecting 2, and 1, 2, 2 fails
      // expecting 3. An empty sequence passes here; sections left out by it are caught by the
      // count at the end.
      if (n != expected) {
        return fail(CoreError::validation(
            fmt::format("ACIM {} IAM sequence expected [1.{}] but found [1.{}]", book, expected, n)));
      }
      const std::string* reference = nullptr;
      if (node->is_object()) {
        auto element_id = node->find("elementID");
        auto plain_id = node->find("id");
        // A text "elementID" wins over "id"; one that is not text falls through to "id".
        if (element_id != node->end() && element_id->is_string()) {
          reference = &element_id->get_ref<const std::string&>();
        } else if (plain_id != node->end() && plain_id->is_string()) {
          reference = &plain_id->get_ref<const std::string&>();
        }
      }
      if (reference == nullptr) {
        return fail(CoreError::validation(
            fmt::format("ACIM {} IAM node is missing its section Element reference", book)));
      }
      auto section = sections.find(*reference);
      // The lookup is exact, so a reference must already have the upper-cased form of the computed
      // id. The taken set spans the books, so no section can be placed twice.
      if (section == sections.end() || taken.contains(section->first)) {
        return fail(CoreError::validation(
            fmt::format("ACIM {} IAM references missing or duplicate section '{}'", book, *reference)));
      }
      // Compared letter for letter: a section whose book reads "Text" does not belong to "text".
      if (section->second.book != book) {
        return fail(CoreError::validation(fmt::format("ACIM {} IAM references section '{}' from '{}'", book,
                                                      section->second.section_id, section->second.book)));
      }
      ordered.push_back(section->second.position);
      taken.insert(section->first);
      expected = n + 1;
    }
  }
  // Each position added stands for a different section, so equal sizes mean full coverage. With 10
  // sections and 8 sequenced, the error reports 2.
  if (ordered.size() < sections.size()) {
    return fail(CoreError::validation(
        fmt::format("{} ACIM section Elements are not sequenced by a book IAM", sections.size() - ordered.size())));
  }
  return ordered;
}

Result<std::vector<AcimSectionRecord>> load_acim_sections(StorageState& store, std::string_view user_id) {
  auto elements = store.list_elements_by_type(kAcimSectionType);
  if (!elements) return fail(elements.error());
  auto stored = read_acim_sections(std::move(*elements));
  if (!stored) return fail(stored.error());
  auto structures = load_visible_iam_structures(store, user_id, std::nullopt);
  if (!structures) return fail(structures.error());

  std::unordered_map<std::string, AcimSectionKey> keys;
  keys.reserve(stored->size());
  for (std::size_t i = 0; i < stored->size(); ++i) {
    const AcimSectionRecord& record = (*stored)[i].record;
    // The key holds views into the stored record, so the records must stay unmoved until the order
    // is known. No id collides, as read_acim_sections has refused duplicates.
    keys.emplace(acim_section_element_id(record.section_id), AcimSectionKey{record.section_id, record.book, i});
  }
  auto order = acim_reading_order(keys, std::move(*structures));
  if (!order) return fail(order.error());
  std::vector<AcimSectionRecord> ordered;
  ordered.reserve(order->size());
  // Each position occurs once in the order, so no record is moved from twice.
  for (std::size_t position : *order) ordered.push_back(std::move((*stored)[position].record));
  return ordered;
}

Result<Element> seed_record_element(const SeedRecord& record) {
  auto element = local_seed_element(record, kSectionSource);
  if (!element) return fail(element.error());
  // A structure's record holds its whole metadata text.
  if (record.element_type == kIamStructureType) element->element_meta_data = record.kind;
  return element;
}

Status ensure_acim_catalog_seed(StorageState& store, std::span<const SeedRecord> seed_records) {
  std::vector<const SeedRecord*> selected;
  for (const SeedRecord& record : seed_records) {
    if ((record.element_type == kIamStructureType && starts_with(record.id, kAcimStructurePrefix)) ||
        record.element_type == kAcimSectionType) {
      // Points into the caller's span; records of other kinds are left alone.
      selected.push_back(&record);
    }
  }

  // Only the ids matter here: reading them spares reading every section's text.
  std::set<std::pair<std::string, std::string>, std::less<>> stored;
  auto sections = list_stored_element_ids(store, kAcimSectionType);
  if (!sections) return fail(sections.error());
  for (std::string& id : *sections) stored.emplace(kAcimSectionType, std::move(id));
  auto structures = list_stored_element_ids(store, kIamStructureType);
  if (!structures) return fail(structures.error());
  for (std::string& id : *structures) {
    if (starts_with(id, kAcimStructurePrefix)) stored.emplace(kIamStructureType, std::move(id));
  }

  auto version = store.get_engine_metadata(kAcimSeedVersionKey);
  if (!version) return fail(version.error());
  // False also when no version has been stored yet, which makes the seed write everything.
  const bool current = version->has_value() && **version == kReferenceSeedVersion;

  std::vector<Element> to_write;
  for (const SeedRecord* record : selected) {
    // Only type and id are compared, so under a current version a stored element with changed
    // content is kept. With three records selected and two stored, one is written; under another
    // version, all three.
    if (current && stored.contains(std::pair{record->element_type, record->id})) continue;
    auto element = seed_record_element(*record);
    if (!element) return fail(element.error());
    to_write.push_back(std::move(*element));
  }
  if (current && to_write.empty()) return {};
  if (!to_write.empty()) {
    if (auto saved = store.save_elements_batch(to_write); !saved) return saved;
  }
  // Written after the elements: if the batch fails, the old version stays and the next call tries
  // again.
  if (auto versioned = store.set_engine_metadata(kAcimSeedVersionKey, kReferenceSeedVersion); !versioned) {
    return versioned;
  }
  // The search's index follows what was written now, not at the next search; a fault in what is
  // stored is the search's to report.
  if (!to_write.empty()) (void)refresh_section_index(store);
  return {};
}

}  // namespace fellgrove
