#include "element/seed_record.hpp"

#include <utility>

namespace fellgrove {

SeedRecord seed_element(std::string_view id, std::string_view element_type, std::string_view path,
                        std::string_view kind, nlohmann::json attributes) {
  SeedRecord record;
  record.id = std::string(id);
  record.element_type = std::string(element_type);
  record.path = std::string(path);
  record.created_by = std::string(kSeedProductName);
  record.kind = std::string(kind);
  record.attributes = std::move(attributes);
  record.icon = element_type == "ORLStudyPath" ? "book-open" : "sparkles";
  record.key = std::string(id);
  return record;
}

}  // namespace fellgrove
