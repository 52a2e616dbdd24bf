#include "commands/acim/reader_replies.hpp"

#include <array>

#include <fmt/format.h>

#include "commands/command_call.hpp"
#include "support/json_text.hpp"

namespace solvenar {

using nlohmann::ordered_json;

ordered_json acim_section_view_json(const fellgrove::AcimSectionView& v) {
  ordered_json o;
  o["id"] = v.id;
  o["book"] = v.book;
  o["title"] = v.title;
  o["sortOrder"] = v.sort_order;
  o["completed"] = v.completed;
  o["bookmarked"] = v.bookmarked;
  o["lastOpenedAt"] = v.last_opened_at;
  return o;
}

ordered_json acim_opened_section_view_json(const fellgrove::AcimOpenedSectionView& v) {
  ordered_json o;
  o["id"] = v.id;
  o["book"] = v.book;
  o["title"] = v.title;
  o["plainText"] = v.plain_text;
  o["sortOrder"] = v.sort_order;
  o["completed"] = v.completed;
  o["bookmarked"] = v.bookmarked;
  o["lastOpenedAt"] = v.last_opened_at;
  return o;
}

ordered_json acim_catalog_view_json(const fellgrove::AcimCatalogView& v) {
  ordered_json sections = ordered_json::array();
  for (const auto& s : v.sections) sections.push_back(acim_section_view_json(s));
  ordered_json o;
  o["sections"] = std::move(sections);
  o["totalSections"] = v.total_sections;
  o["completedSections"] = v.completed_sections;
  o["bookmarkedSections"] = v.bookmarked_sections;
  o["lastOpenedSectionId"] = v.last_opened_section_id ? ordered_json(*v.last_opened_section_id) : ordered_json();
  return o;
}

ordered_json acim_section_state_view_json(const fellgrove::AcimSectionStateView& v) {
  ordered_json o;
  o["sectionId"] = v.section_id;
  o["book"] = v.book;
  o["completed"] = v.completed;
  o["bookmarked"] = v.bookmarked;
  o["lastOpenedAt"] = v.last_opened_at;
  return o;
}

ordered_json acim_search_hits_json(std::span<const fellgrove::AcimSearchHitView> hits) {
  ordered_json out = ordered_json::array();
  for (const auto& h : hits) {
    ordered_json o;
    o["sectionId"] = h.section_id;
    o["book"] = h.book;
    o["title"] = h.title;
    o["snippet"] = h.snippet;
    o["sortOrder"] = h.sort_order;
    o["completed"] = h.completed;
    o["bookmarked"] = h.bookmarked;
    out.push_back(std::move(o));
  }
  return out;
}

ordered_json acim_annotation_view_json(const fellgrove::AcimAnnotationView& v) {
  ordered_json o;
  o["id"] = v.id;
  o["sectionId"] = v.section_id;
  o["book"] = v.book;
  o["kind"] = v.kind;
  o["anchor"] = v.anchor;
  o["selectedText"] = v.selected_text;
  o["note"] = v.note;
  o["color"] = v.color;
  o["createdAt"] = v.created_at;
  o["updatedAt"] = v.updated_at;
  return o;
}

ordered_json acim_annotation_views_json(std::span<const fellgrove::AcimAnnotationView> views) {
  ordered_json out = ordered_json::array();
  for (const auto& v : views) out.push_back(acim_annotation_view_json(v));
  return out;
}

ordered_json study_path_json(const fellgrove::StudyPath& p) {
  ordered_json o;
  o["id"] = p.id;
  o["titleKey"] = p.title_key;
  o["summaryKey"] = p.summary_key;
  o["levelKey"] = p.level_key;
  o["resourceIds"] = p.resource_ids;
  o["featured"] = p.featured;
  o["sortOrder"] = p.sort_order;
  return o;
}

ordered_json study_resource_json(const fellgrove::StudyResource& r) {
  ordered_json o;
  o["id"] = r.id;
  o["titleKey"] = r.title_key;
  o["summaryKey"] = r.summary_key;
  o["teachingKey"] = r.teaching_key;
  o["reflectionKey"] = r.reflection_key;
  o["practiceKey"] = r.practice_key;
  o["format"] = r.format;
  o["topicKey"] = r.topic_key;
  o["emotionTags"] = r.emotion_tags;
  o["levelKey"] = r.level_key;
  o["estimatedMinutes"] = r.estimated_minutes;
  o["collectionKeys"] = r.collection_keys;
  o["featured"] = r.featured;
  o["sortOrder"] = r.sort_order;
  return o;
}

ordered_json study_catalog_json(const fellgrove::StudyCatalog& c) {
  ordered_json paths = ordered_json::array();
  for (const auto& p : c.paths) paths.push_back(study_path_json(p));
  ordered_json resources = ordered_json::array();
  for (const auto& r : c.resources) resources.push_back(study_resource_json(r));
  ordered_json o;
  o["paths"] = std::move(paths);
  o["resources"] = std::move(resources);
  return o;
}

std::string last_acim_location_value(const fellgrove::AcimOpenedSectionView& v) {
  ordered_json o;
  o["book"] = v.book;
  o["lastOpenedAt"] = v.last_opened_at;
  o["sectionId"] = v.id;
  o["title"] = v.title;
  return fellgrove::json::record_json(o);
}

std::expected<fellgrove::AcimAnnotationInput, std::string> visit_acim_annotation_input(const nlohmann::json& value) {
  static constexpr std::array<std::string_view, 6> kFields = {"sectionId",    "kind", "anchor",
                                                              "selectedText", "note", "color"};
  fellgrove::AcimAnnotationInput input;
  std::array<std::string*, 6> slots = {&input.section_id,    &input.kind, &input.anchor,
                                       &input.selected_text, &input.note, &input.color};
  if (value.is_object()) {
    std::array<bool, 6> seen{};
    for (auto it = value.begin(); it != value.end(); ++it) {  // byte order of the keys
      for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (it.key() != kFields[i]) continue;
        if (!it->is_string()) {
          return std::unexpected(fmt::format("invalid type: {}, expected a string", describe_json_value(*it)));
        }
        *slots[i] = it->get<std::string>();
        seen[i] = true;
      }
    }
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      if (!seen[i]) return std::unexpected(fmt::format("missing field `{}`", kFields[i]));
    }
    return input;
  }
  if (value.is_array()) {
    for (std::size_t i = 0; i < value.size() && i < kFields.size(); ++i) {
      if (!value[i].is_string()) {
        return std::unexpected(fmt::format("invalid type: {}, expected a string", describe_json_value(value[i])));
      }
      *slots[i] = value[i].get<std::string>();
    }
    if (value.size() < kFields.size()) {
      return std::unexpected(
          fmt::format("invalid length {}, expected struct AcimAnnotationInput with 6 elements", value.size()));
    }
    if (value.size() > kFields.size()) {
      return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
    }
    return input;
  }
  return std::unexpected(
      fmt::format("invalid type: {}, expected struct AcimAnnotationInput", describe_json_value(value)));
}

}  // namespace solvenar
