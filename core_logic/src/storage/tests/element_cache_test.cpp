/*
 * Checks the element cache by itself, with no store or database behind it. Elements go in with
 * put, are read back by type and id and compared whole, are visited through for_each and are
 * erased again. The last test stores enough entries to make the table grow and then erases part of
 * them, to show that the others are still found.
 */
#include "storage/element_cache.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace fellgrove {
namespace {

// The blob holds a zero byte and 0xFF, the sync time is negative and the start time is 0: values
// that a copy as text or a test for "unset" would lose.
Element full_element() {
  Element e;
  e.element_id = "id-1";
  e.element_type = "User";
  e.element_address = "[1]";
  e.element_topic = "topic";
  e.element_data_blob = Bytes{0, 1, 2, 0xFF};
  e.element_key = "key";
  e.element_owner_id = "owner";
  e.element_origin = "origin";
  e.element_revision = "rev";
  e.element_meta_data = R"({"a":1})";
  e.element_crdt_data = Bytes{9, 0};
  e.element_crdt_sync_time = -5;
  e.element_time_start = 0;
  e.element_time_end = 1700000000;
  return e;
}

TEST(ElementCache, ReadsGiveBackEveryFieldAsStored) {
  Element empty_texts = full_element();
  empty_texts.element_id.clear();
  empty_texts.element_address = "";
  empty_texts.element_data_blob = Bytes{};
  empty_texts.element_meta_data = "";
  // Leaves the other fields unset; they must come back absent, unlike the empty texts above, which
  // must come back present and empty.
  Element absent;
  absent.element_id = "only-id";
  absent.element_type = "Note";
  Element colons = full_element();
  // Both parts contain the separator, so the joined key "A:B:c:d" does not tell by itself where
  // the type ends.
  colons.element_type = "A:B";
  colons.element_id = "c:d";
  for (const Element& element : {full_element(), empty_texts, absent, colons}) {
    ElementCache cache;
    cache.put(element);
    EXPECT_EQ(cache.find({element.element_type, element.element_id}), element) << element.element_id;
  }
}

TEST(ElementCache, KeysAreTypeColonIdExactlyAndAPutReplaces) {
  ElementCache cache;
  Element first = full_element();
  cache.put(first);
  Element second = first;
  second.element_topic = "changed";
  cache.put(second);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.find({"User", "id-1"}), second);
  // The split between type and id is part of the key; nothing is trimmed or folded.
  EXPECT_FALSE(cache.find({"User:id", "1"}).has_value());
  EXPECT_FALSE(cache.find({"user", "id-1"}).has_value());
  EXPECT_FALSE(cache.find({"User", "id-1 "}).has_value());

  std::map<std::string, std::string> seen;
  cache.for_each([&](std::string_view key, Element e) { seen.emplace(std::string(key), *e.element_topic); });
  EXPECT_EQ(seen, (std::map<std::string, std::string>{{"User:id-1", "changed"}}));
  cache.erase({"User", "id-1"});
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_FALSE(cache.find({"User", "id-1"}).has_value());
}

// Enough entries to grow the table several times; erasing every third leaves the others
// findable (an erase must not cut the probe run of an entry stored after it).
TEST(ElementCache, ManyEntriesStayFindableThroughGrowthAndErases) {
  ElementCache cache;
  auto id = [](int i) { return "id-" + std::to_string(i); };
  for (int i = 0; i < 5000; ++i) {
    Element e = full_element();
    e.element_id = id(i);
    cache.put(e);
  }
  for (int i = 0; i < 5000; i += 3) cache.erase({"User", id(i)});
  // The erased numbers are 0, 3, up to 4998, which makes 4998 / 3 + 1 = 1,667 and leaves 3,333
  // entries.
  EXPECT_EQ(cache.size(), 5000u - 1667u);
  for (int i = 0; i < 5000; ++i) {
    auto found = cache.find({"User", id(i)});
    ASSERT_EQ(found.has_value(), i % 3 != 0) << i;
    if (found) {
      // A lookup that stopped at a neighbouring entry would also return a value, so the id is
      // compared too.
      EXPECT_EQ(found->element_id, id(i));
    }
  }
}

}  // namespace
}  // namespace fellgrove
