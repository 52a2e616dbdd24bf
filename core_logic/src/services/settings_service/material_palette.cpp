/*
 * Holds a constant table of colours and turns it into two kinds of stored data. Each row becomes a
 * seed record whose path comes from its position in the table. A list of records, from here or
 * elsewhere, becomes a map of nodes with one child per colour and a root that carries their
 * number. The seeding function wraps that map in a single element with a new revision and writes
 * it to the store; the other functions touch no store.
 */
#include "services/settings_service/material_palette.hpp"

#include "element/attribute_envelope.hpp"
#include "element/element_revision.hpp"
#include "storage/element_store_access.hpp"

namespace fellgrove {

namespace {

// Used both as the id of the root node and as the id of the stored element, so the two stay equal.
constexpr std::string_view kPaletteId = "IAM-COLOR-PALETTE-MATERIAL";

// The order of the rows is part of the data: row n gets the path [1.n], so inserting or moving a
// row changes the paths of those after it. The array's size is fixed at 19 and has to change with
// the rows.
constexpr std::array<MaterialPaletteRow, 19> kRows{{
    {"RED_500", "Red 500", "#F44336", "244,67,54", "0,73,78,4", "620-750"},
    {"PINK_500", "Pink 500", "#E91E63", "233,30,99", "0,87,58,9", "620-750"},
    {"PURPLE_500", "Purple 500", "#9C27B0", "156,39,176", "11,78,0,31", "380-450"},
    {"DEEP_PURPLE_500", "Deep Purple 500", "#673AB7", "103,58,183", "44,68,0,28", "380-450"},
    {"INDIGO_500", "Indigo 500", "#3F51B5", "63,81,181", "65,55,0,29", "445-475"},
    {"BLUE_500", "Blue 500", "#2196F3", "33,150,243", "86,38,0,5", "450-495"},
    {"LIGHT_BLUE_500", "Light Blue 500", "#03A9F4", "3,169,244", "99,31,0,4", "485-500"},
    {"CYAN_500", "Cyan 500", "#00BCD4", "0,188,212", "100,11,0,17", "500-520"},
    {"TEAL_500", "Teal 500", "#009688", "0,150,136", "100,0,9,41", "500-565"},
    {"GREEN_500", "Green 500", "#4CAF50", "76,175,80", "57,0,54,31", "520-565"},
    {"LIGHT_GREEN_500", "Light Green 500", "#8BC34A", "139,195,74", "29,0,62,24", "560-580"},
    {"LIME_500", "Lime 500", "#CDDC39", "205,220,57", "7,0,74,14", "560-590"},
    {"YELLOW_500", "Yellow 500", "#FFEB3B", "255,235,59", "0,8,77,0", "570-590"},
    {"AMBER_500", "Amber 500", "#FFC107", "255,193,7", "0,24,97,0", "590-620"},
    {"ORANGE_500", "Orange 500", "#FF9800", "255,152,0", "0,40,100,0", "590-620"},
    {"DEEP_ORANGE_500", "Deep Orange 500", "#FF5722", "255,87,34", "0,66,87,0", "610-630"},
    {"BROWN_500", "Brown 500", "#795548", "121,85,72", "0,30,40,53", "620-750"},
    {"GREY_500", "Grey 500", "#9E9E9E", "158,158,158", "0,0,0,38", "380-750"},
    {"BLUE_GREY_500", "Blue Grey 500", "#607D8B", "96,125,139", "31,10,0,45", "450-495"},
}};

// Gives an empty string when the attributes are not an object, the name is absent or its value is
// not a string, so a malformed record still yields a node.
std::string attribute_text(const nlohmann::json& attributes, const char* name) {
  if (!attributes.is_object()) return {};
  const auto it = attributes.find(name);
  return it != attributes.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// The span points into a constant table that lasts as long as the program, so callers may keep it.
std::span<const MaterialPaletteRow> material_palette_rows() { return kRows; }

// The index counts from zero and the path from one: index 0 gives [1.1] and index 18 gives [1.19].
// It is not checked against the row, so the caller must pass the row's own position.
SeedRecord material_color_record(const MaterialPaletteRow& row, std::size_t index) {
  SeedRecord record;
  record.id = "CLR-MD-" + std::string(row.KEY);
  record.element_type = "COLOR";
  record.path = "[1." + std::to_string(index + 1) + "]";
  record.created_by = "EMS";
  record.kind = std::string(row.label);
  record.attributes = nlohmann::json{{"HEX", row.HEX},
                                     {"RGB", row.RGB},
                                     {"CMYK", row.CMYK},
                                     {"Wavelength", row.Wavelength},
                                     {"MaterialDesignName", row.label}};
  record.icon = "sun";
  record.key = std::string(row.label);
  return record;
}

std::vector<SeedRecord> material_color_records() {
  std::vector<SeedRecord> records;
  records.reserve(kRows.size());
  for (std::size_t i = 0; i < kRows.size(); ++i) records.push_back(material_color_record(kRows[i], i));
  return records;
}

// Children are numbered by counting the accepted records, not from their own paths, so skipped
// records leave no gaps and the numbers may differ from record.path.
nlohmann::json build_material_palette_structure(std::span<const SeedRecord> records) {
  nlohmann::json nodes = nlohmann::json::object();
  std::size_t n = 0;
  for (const SeedRecord& record : records) {
    if (record.element_type != "COLOR") continue;
    const nlohmann::json& a = record.attributes;
    // Tested apart from attribute_text, which gives an empty string both for a missing name and
    // for an empty one. Here an empty name that is present is kept, and only a missing or non-text
    // one falls back to the record's kind.
    const bool named = a.is_object() && a.contains("MaterialDesignName") && a["MaterialDesignName"].is_string();
    const std::string hex = attribute_text(a, "HEX");
    nodes["[1." + std::to_string(++n) + "]"] = nlohmann::json{
        {"id", record.id},
        {"type", record.element_type},
        {"ce", "nn"},
        {"label", record.key},
        {"quantity", hex},
        {"HEX", hex},
        {"RGB", attribute_text(a, "RGB")},
        {"CMYK", attribute_text(a, "CMYK")},
        {"Wavelength", attribute_text(a, "Wavelength")},
        {"MaterialDesignName", named ? a["MaterialDesignName"].get<std::string>() : record.kind},
    };
  }
  // Added last because its quantity is the final count of children, written as text; without any
  // colour records it is "0" and the root stands alone.
  nodes["[1]"] = nlohmann::json{{"id", kPaletteId},     {"type", "IAMStructure"},
                                {"aliases", {"MATERIAL_COLOR_PALETTE"}}, {"ce", "nn"},
                                {"label", "Material Design Palette"},    {"quantity", std::to_string(n)}};
  return nodes;
}

Status seed_material_palette_structure(ElementStoreAccess& store, std::span<const SeedRecord> records) {
  auto revision = new_revision();
  // Returns before anything is built or written, so a failed revision leaves the store as it was.
  if (!revision) return fail(revision.error());
  Element structure =
      new_element(std::string(kPaletteId), "IAMStructure", "[1]", build_material_palette_structure(records));
  structure.element_topic = "ColorPalette";
  structure.element_meta_data = R"({"iam_type":"MaterialColorPalette"})";
  structure.element_revision = std::move(*revision);
  // The id and type are the same on each run, so seeding again replaces the element instead of
  // adding a second one.
  return upsert_element(store, structure);
}

}  // namespace fellgrove
