#pragma once
// The built-in colour palette: the nineteen 500 shades of the Material Design colour system with
// their HEX, RGB and CMYK codes and visible-light wavelength range, as seed records ("CLR-MD-<KEY>"
// at "[1.n]") and as the palette structure "IAM-COLOR-PALETTE-MATERIAL" that lists them. Written
// only for products that require the EMS dimension. The table is constant; the builders are pure
// and `seed_material_palette_structure` writes through the store.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "element/seed_record.hpp"
#include "storage/element_store_access.hpp"

namespace fellgrove {

struct MaterialPaletteRow {
  std::string_view KEY;
  std::string_view label;
  std::string_view HEX;
  std::string_view RGB;
  std::string_view CMYK;
  std::string_view Wavelength;
};

std::span<const MaterialPaletteRow> material_palette_rows();

SeedRecord material_color_record(const MaterialPaletteRow& row, std::size_t index);
std::vector<SeedRecord> material_color_records();

// The node map over the records of type "COLOR" (exactly) among `records`, in their order.
nlohmann::json build_material_palette_structure(std::span<const SeedRecord> records);

// Builds the structure element (fresh revision) and inserts it, or replaces the stored one.
Status seed_material_palette_structure(ElementStoreAccess& store, std::span<const SeedRecord> records);

}  // namespace fellgrove
