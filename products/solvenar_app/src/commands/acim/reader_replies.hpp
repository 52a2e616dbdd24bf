#pragma once
// The reader commands' reply records as JSON, every member always written, in declared order,
// and the reader of the one record that comes from the interface, `AcimAnnotationInput`, with
// the JSON reader's own error wording. Pure functions, any thread.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "book_reader/annotations.hpp"
#include "book_reader/reading_progress.hpp"
#include "book_reader/section_search.hpp"
#include "book_reader/study_catalogue.hpp"

namespace solvenar {

nlohmann::ordered_json acim_section_view_json(const fellgrove::AcimSectionView& view);
nlohmann::ordered_json acim_opened_section_view_json(const fellgrove::AcimOpenedSectionView& view);
nlohmann::ordered_json acim_catalog_view_json(const fellgrove::AcimCatalogView& view);
nlohmann::ordered_json acim_section_state_view_json(const fellgrove::AcimSectionStateView& view);
nlohmann::ordered_json acim_search_hits_json(std::span<const fellgrove::AcimSearchHitView> hits);
nlohmann::ordered_json acim_annotation_view_json(const fellgrove::AcimAnnotationView& view);
nlohmann::ordered_json acim_annotation_views_json(std::span<const fellgrove::AcimAnnotationView> views);
nlohmann::ordered_json study_path_json(const fellgrove::StudyPath& path);
nlohmann::ordered_json study_resource_json(const fellgrove::StudyResource& resource);
nlohmann::ordered_json study_catalog_json(const fellgrove::StudyCatalog& catalog);

// The LastACIMLocation value of an opened section: {"book","lastOpenedAt","sectionId","title"}.
std::string last_acim_location_value(const fellgrove::AcimOpenedSectionView& view);

// The record from an object (keys matched exactly, others ignored) or an array of exactly six
// strings; else the reader's message ("missing field `note`", "invalid type: null, expected a
// string", "invalid length 5, expected struct AcimAnnotationInput with 6 elements", ...).
std::expected<fellgrove::AcimAnnotationInput, std::string> visit_acim_annotation_input(const nlohmann::json& value);

}  // namespace solvenar
