/*
 * Packs elements into single blocks and holds them in an open-addressing table under the hash of
 * their key text. A lookup hashes the two key parts, walks the slots from the hash's home position
 * and unpacks the block it ends on; a write makes room first, then probes and replaces that slot's
 * block. Packing and unpacking share one byte layout and have to change together. Changes of an
 * open transaction gather in a separate map, one per key, and reach the table through its put and
 * erase.
 */
#include "storage/element_cache.hpp"

#include "storage/call_record_types.hpp"

#include <array>
#include <cstring>
#include <limits>
#include <utility>

namespace fellgrove {

namespace {

// FNV-1a, 64 bits: byte by byte, so the parts of a key hash as its whole text does.
constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;
std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * kFnvPrime;
  return hash;
}

// The block: this header, then the key text (type, ':', id), then the other variable fields in
// the order of `Header::lengths` from index 2 on. The store only caches what SQLite accepted,
// and SQLite holds no text or blob of 4 GiB, so 32-bit lengths suffice.
constexpr std::uint32_t kAbsent = std::numeric_limits<std::uint32_t>::max();
// The values index `Header::lengths` and the field list in the PackedElement constructor. Id and
// Type stand before Address because the loop over the remaining fields starts there; inside the
// block the type comes before the id.
enum Field : std::size_t { Id, Type, Address, Topic, Blob, Key, Owner, Origin, Revision, Meta, Crdt, kFieldCount };

struct Header {
  std::array<std::uint32_t, kFieldCount> lengths;
  std::array<std::int64_t, 3> times;  // crdt sync time, time start, time end
  std::uint8_t times_present = 0;     // one bit per entry of `times`
};

std::string_view text_view(const std::string& text) { return text; }
std::string_view text_view(const Bytes& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
template <class T>
std::optional<std::string_view> optional_view(const std::optional<T>& value) {
  if (!value) return std::nullopt;
  return text_view(*value);
}

// Copied out with memcpy because the block is a plain byte array in which no Header object was
// ever created.
Header header_of(const std::byte* block) {
  Header header;
  std::memcpy(&header, block, sizeof(Header));
  return header;
}
const char* data_of(const std::byte* block) { return reinterpret_cast<const char*>(block + sizeof(Header)); }

}  // namespace

std::string element_cache_key(std::string_view element_type, std::string_view element_id) {
  std::string key;
  key.reserve(element_type.size() + element_id.size() + 1);
  key.append(element_type);
  key.push_back(':');
  key.append(element_id);
  return key;
}

std::size_t ElementKeyHash::operator()(std::string_view key) const { return fnv1a(kFnvOffset, key); }

// Feeding the hash of one part into the next gives the hash of the joined text: "Note", ":", "a1"
// hash as "Note:a1" does. Lookups by parts in the maps keyed by text depend on this.
std::size_t ElementKeyHash::operator()(const ElementKeyParts& key) const {
  return fnv1a(fnv1a(fnv1a(kFnvOffset, key.element_type), ":"), key.element_id);
}

bool ElementKeyEqual::operator()(const ElementKeyParts& a, std::string_view b) const {
  const std::size_t type_size = a.element_type.size();
  // The length test comes first, so `b[type_size]` is in range whenever it is read.
  return b.size() == type_size + 1 + a.element_id.size() && b.substr(0, type_size) == a.element_type &&
         b[type_size] == ':' && b.substr(type_size + 1) == a.element_id;
}

PackedElement::PackedElement(const Element& element) {
  const std::array<std::optional<std::string_view>, kFieldCount> fields = {
      std::string_view(element.element_id),     std::string_view(element.element_type),
      optional_view(element.element_address),   optional_view(element.element_topic),
      optional_view(element.element_data_blob), optional_view(element.element_key),
      optional_view(element.element_owner_id),  optional_view(element.element_origin),
      optional_view(element.element_revision),  optional_view(element.element_meta_data),
      optional_view(element.element_crdt_data)};
  Header header{};
  std::size_t data_size = 1;  // the key's colon
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    // An absent field gets the marker and a present but empty one gets 0, so unpacking can tell
    // them apart although neither takes up bytes in the block.
    header.lengths[i] = fields[i] ? static_cast<std::uint32_t>(fields[i]->size()) : kAbsent;
    if (fields[i]) data_size += fields[i]->size();
  }
  const std::optional<std::int64_t> times[] = {element.element_crdt_sync_time, element.element_time_start,
                                               element.element_time_end};
  for (std::size_t i = 0; i < 3; ++i) {
    header.times[i] = times[i].value_or(0);
    if (times[i]) header.times_present |= static_cast<std::uint8_t>(1U << i);
  }
  // The memory starts uninitialised. The header and the appends below fill it completely: type
  // "Note", id "a1" and topic "x" need 1 + 4 + 2 + 1 = 8 bytes after the header.
  block_ = std::make_unique_for_overwrite<std::byte[]>(sizeof(Header) + data_size);
  std::memcpy(block_.get(), &header, sizeof(Header));
  char* out = reinterpret_cast<char*>(block_.get() + sizeof(Header));
  auto append = [&out](std::string_view bytes) {
    // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    out += bytes.size();
  };
  append(element.element_type);
  *out++ = ':';
  append(element.element_id);
  for (std::size_t i = Address; i < kFieldCount; ++i) {
    if (fields[i]) append(*fields[i]);
  }
}

std::string_view PackedElement::key() const {
  const Header header = header_of(block_.get());
  return std::string_view(data_of(block_.get()), header.lengths[Type] + 1 + header.lengths[Id]);
}

Element PackedElement::unpack() const {
  const Header header = header_of(block_.get());
  const char* data = data_of(block_.get());
  Element element;
  element.element_type.assign(data, header.lengths[Type]);
  data += header.lengths[Type] + 1;
  element.element_id.assign(data, header.lengths[Id]);
  data += header.lengths[Id];
  // Both helpers advance `data` past the field they read, so the calls below have to follow the
  // order in which the constructor appended the fields; an absent field moves nothing.
  auto next_text = [&](Field field, std::optional<std::string>& target) {
    if (header.lengths[field] == kAbsent) return;
    target.emplace(data, header.lengths[field]);
    data += header.lengths[field];
  };
  auto next_bytes = [&](Field field, std::optional<Bytes>& target) {
    if (header.lengths[field] == kAbsent) return;
    const auto* first = reinterpret_cast<const std::uint8_t*>(data);
    target.emplace(first, first + header.lengths[field]);
    data += header.lengths[field];
  };
  next_text(Address, element.element_address);
  next_text(Topic, element.element_topic);
  next_bytes(Blob, element.element_data_blob);
  next_text(Key, element.element_key);
  next_text(Owner, element.element_owner_id);
  next_text(Origin, element.element_origin);
  next_text(Revision, element.element_revision);
  next_text(Meta, element.element_meta_data);
  next_bytes(Crdt, element.element_crdt_data);
  std::optional<std::int64_t>* times[] = {&element.element_crdt_sync_time, &element.element_time_start,
                                          &element.element_time_end};
  for (std::size_t i = 0; i < 3; ++i) {
    if ((header.times_present & (1U << i)) != 0) *times[i] = header.times[i];
  }
  return element;
}

// The loop ends only at the key or at a free slot, so it relies on the table never being full,
// which `grow_for` ensures. Comparing the stored hash first avoids touching the blocks of most
// other entries.
std::size_t ElementCache::probe(const ElementKeyParts& key, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.element.empty() || (slot.hash == hash && ElementKeyEqual{}(key, slot.element.key()))) return i;
  }
}

std::optional<Element> ElementCache::find(const ElementKeyParts& key) const {
  if (size_ == 0) return std::nullopt;
  const Slot& slot = slots_[probe(key, ElementKeyHash{}(key))];
  if (slot.element.empty()) return std::nullopt;
  return slot.element.unpack();
}

void ElementCache::reserve(std::size_t count) {
  if (count > size_) grow_for(count);
}

// Doubles the capacity until `count` entries fill at most 5/8 of it: 16 slots take 10 entries (80
// against 80), the eleventh (88 against 80) makes it 32. The power of two lets a mask stand in for
// the remainder.
void ElementCache::grow_for(std::size_t count) {
  std::size_t capacity = slots_.empty() ? 16 : slots_.size();
  while (count * 8 > capacity * 5) capacity *= 2;
  // The search starts at the present capacity, so the table never shrinks here.
  if (capacity == slots_.size()) return;
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
  const std::size_t mask = capacity - 1;
  for (Slot& slot : old) {
    if (slot.element.empty()) continue;
    // The keys in the old table are distinct, so an entry goes to the first free slot from its
    // home without comparing keys, and the stored hash saves reading its block.
    std::size_t i = slot.hash & mask;
    while (!slots_[i].element.empty()) i = (i + 1) & mask;
    slots_[i] = std::move(slot);
  }
}

void ElementCache::put(const Element& element) {
  // Call records are written once per partner call and read by nothing in a run: a copy of each
  // would only grow the program for as long as it runs. A read of one misses and finds it in the file.
  if (is_call_record_type(element.element_type)) return;
  const ElementKeyParts key{element.element_type, element.element_id};
  const std::size_t hash = ElementKeyHash{}(key);
  // Growing comes before probing because it moves the slots, which would leave the `slot`
  // reference dangling. Room for one more is made even when the put replaces an entry.
  grow_for(size_ + 1);
  Slot& slot = slots_[probe(key, hash)];
  if (slot.element.empty()) ++size_;
  slot.hash = hash;
  slot.element = PackedElement(element);
}

void ElementCache::erase(const ElementKeyParts& key) {
  if (size_ == 0) return;
  std::size_t hole = probe(key, ElementKeyHash{}(key));
  if (slots_[hole].element.empty()) return;
  // Backward shift: every later entry of the run that may sit in the hole moves into it, so no
  // probe ever stops early at a freed slot.
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t next = (hole + 1) & mask; !slots_[next].element.empty(); next = (next + 1) & mask) {
    const std::size_t home = slots_[next].hash & mask;
    // An entry may move only if its home does not lie between the hole and its own slot, counted
    // around the end of the table. With hole 3 and next 5, home 3 moves and home 4 stays. With 16
    // slots, hole 14 and next 1, home 13 moves, while homes 15 and 0 stay, since their probes
    // start after the hole.
    const bool movable = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
    if (movable) {
      slots_[hole] = std::move(slots_[next]);
      hole = next;
    }
  }
  // `hole` is now the last slot vacated, or the erased entry's own slot when nothing moved; in
  // that case this is what frees its block.
  slots_[hole] = Slot{};
  --size_;
}

void CacheChanges::put(const Element& element) {
  by_key_.insert_or_assign(element_cache_key(element.element_type, element.element_id), Change{element, false});
}

// A removal is kept as a change of its own instead of dropping the key, so that it reaches the
// cache on commit. It replaces an earlier put of the same key, and a later put replaces it.
void CacheChanges::erase(const ElementKeyParts& key) {
  Change removed{Element{}, true};
  removed.element.element_type = std::string(key.element_type);
  removed.element.element_id = std::string(key.element_id);
  by_key_.insert_or_assign(element_cache_key(key.element_type, key.element_id), std::move(removed));
}

const CacheChanges::Change* CacheChanges::find(const ElementKeyParts& key) const {
  const auto found = by_key_.find(key);
  return found == by_key_.end() ? nullptr : &found->second;
}

// The map's order is unspecified, which does no harm: a key occurs once, with its latest change.
void CacheChanges::apply_to(ElementCache& cache) const {
  for (const auto& [key, change] : by_key_) {
    if (change.removed) {
      cache.erase(ElementKeyParts{change.element.element_type, change.element.element_id});
    } else {
      cache.put(change.element);
    }
  }
}

}  // namespace fellgrove
