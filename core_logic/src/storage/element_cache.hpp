#pragma once
// The store's in-memory copy of its elements, keyed by "{type}:{id}". Each entry keeps its
// element packed into one block (the key text first, then every field's bytes, behind a small
// table of lengths), so a read touches a few neighbouring cache lines instead of a dozen
// scattered texts: with a hundred thousand elements cached, a read costs about as much as with a
// thousand. Reads unpack a full copy; nothing outside ever holds a reference into the cache.
//
// Not thread-safe: the store keeps it behind its own lock.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "element/element.hpp"

namespace fellgrove {

// "{type}:{id}", nothing trimmed or folded.
std::string element_cache_key(std::string_view element_type, std::string_view element_id);

// The element key "{type}:{id}" in its two parts, for looking it up without building the text.
struct ElementKeyParts {
  std::string_view element_type;
  std::string_view element_id;
};

// Hashes an element key text and its parts alike, and compares them, so a key is looked up
// without building its text.
struct ElementKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const;
  std::size_t operator()(const ElementKeyParts& key) const;
};
struct ElementKeyEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
  bool operator()(const ElementKeyParts& a, std::string_view b) const;
  bool operator()(std::string_view a, const ElementKeyParts& b) const { return (*this)(b, a); }
};

// One element in one block of memory (or none, default-constructed).
class PackedElement {
 public:
  PackedElement() = default;
  explicit PackedElement(const Element& element);

  bool empty() const { return block_ == nullptr; }
  Element unpack() const;
  // "{type}:{id}", inside the block (stays put while the entry lives).
  std::string_view key() const;

 private:
  std::unique_ptr<std::byte[]> block_;
};

// An open-addressing table (linear probing, power-of-two size, at most 5/8 full) of packed
// elements with their keys' hashes: a read probes one slot array and then one block, where a
// node-based map would chase a bucket, a node before the first and the node itself.
class ElementCache {
 public:
  // A copy of the element under the key, if there is one.
  std::optional<Element> find(const ElementKeyParts& key) const;
  // Stores a copy under the element's own key, replacing any entry there.
  void put(const Element& element);
  void erase(const ElementKeyParts& key);
  std::size_t size() const { return size_; }
  void reserve(std::size_t count);

  // Calls `visit(key, element)` for every entry (each element unpacked), in no particular order.
  template <class Visit>
  void for_each(Visit&& visit) const {
    for (const Slot& slot : slots_) {
      if (!slot.element.empty()) visit(slot.element.key(), slot.element.unpack());
    }
  }

  // The same for the entries of exactly this element type; the others are not unpacked.
  template <class Visit>
  void for_each_of_type(std::string_view element_type, Visit&& visit) const {
    for (const Slot& slot : slots_) {
      if (slot.element.empty()) continue;
      // "{type}:{id}" keys: the prefix rules out most others before anything is unpacked.
      const std::string_view key = slot.element.key();
      if (key.size() <= element_type.size() || !key.starts_with(element_type) || key[element_type.size()] != ':') {
        continue;
      }
      Element element = slot.element.unpack();
      if (element.element_type == element_type) visit(key, std::move(element));
    }
  }

 private:
  struct Slot {
    std::size_t hash = 0;
    PackedElement element;  // empty: a free slot
  };
  // The slot holding the key, or the free slot where it would go; `slots_` must not be empty.
  std::size_t probe(const ElementKeyParts& key, std::size_t hash) const;
  void grow_for(std::size_t count);

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

// The cache changes of writes that are not committed yet: per key the latest copy written (or
// read back) inside one transaction, or its removal. Applied to the cache when the transaction
// commits, dropped when it is undone, so the cache never shows what the database lost.
class CacheChanges {
 public:
  struct Change {
    Element element;  // when removed, only its type and id are set
    bool removed = false;
  };

  void put(const Element& element);
  void erase(const ElementKeyParts& key);
  // Null when the key was not touched.
  const Change* find(const ElementKeyParts& key) const;
  void apply_to(ElementCache& cache) const;

 private:
  std::unordered_map<std::string, Change, ElementKeyHash, ElementKeyEqual> by_key_;
};

}  // namespace fellgrove
