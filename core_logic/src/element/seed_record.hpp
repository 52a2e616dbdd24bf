#pragma once
// One element that a seed writes, with its values still in their declared form, the
// constructor of the study and journey records, and the element a local seed stores for one.
// Plain values and functions: safe to use from any thread.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "element/element.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

// The name every record built by `seed_element` carries as its creator.
inline constexpr std::string_view kSeedProductName = "Solvenar App";

struct SeedRecord {
  std::string id;
  std::string element_type;
  std::string path;
  std::string created_by;
  // A category word; for an "IAMStructure" record the element's whole metadata JSON text.
  std::string kind;
  // The attribute object (for an "IAMStructure" record, its node map). Object members are
  // kept in byte order of their names, as every JSON object the engine builds.
  nlohmann::json attributes;
  std::string icon;
  std::string key;

  friend bool operator==(const SeedRecord&, const SeedRecord&) = default;
};

// A study or journey record: created_by is the product name, the icon "book-open" for the type
// "ORLStudyPath" exactly and "sparkles" otherwise, the key a copy of the id.
SeedRecord seed_element(std::string_view id, std::string_view element_type, std::string_view path,
                        std::string_view kind, nlohmann::json attributes);

// The element that a seed of local-only records stores for `record`: its id, type and path, the
// attribute envelope of its attributes (no blob for null ones), its creator as the topic, a fresh
// revision and the metadata {"category": kind, "localOnly": true, "source": source}.
Result<Element> local_seed_element(const SeedRecord& record, std::string_view source);

}  // namespace fellgrove
