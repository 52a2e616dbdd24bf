/*
 * Builds the study catalogue from two constant tables, one of paths and one of resources.
 * study_catalogue_records walks the path table first and then the resource table, and turns each
 * row into a record through seed_element. The tables are tied by slug: a path lists the slugs of
 * its resources, and these must match the slugs of the resource rows, which nothing here checks at
 * run time. Row order matters, as it sets the order of the records and the SortOrder of the
 * resources.
 */
#include "boot/study_catalogue_seed.hpp"

#include <array>
#include <string>

#include <fmt/format.h>

#include "support/text.hpp"

namespace fellgrove {

namespace {

// resource_ids holds resource slugs such as "solvenar", not record ids such as
// "ORL-RESOURCE-SOLVENAR". The views point at string literals, so they stay valid for the whole
// run.
struct StudyPathRow {
  std::string_view id;
  std::string_view path;
  std::string_view path_id;
  std::string_view title_key;
  std::string_view summary_key;
  std::string_view level;
  std::vector<std::string_view> resource_ids;
  std::int64_t sort_order;
};

struct ResourceRow {
  std::string_view slug;
  // Names the text keys separately from the slug, and the two can differ: the slug "solvenar" has
  // the stem "miracle", so its title key is "orl_resource_miracle_title".
  std::string_view key_stem;
  std::string_view format;
  std::string_view topic;
  std::vector<std::string_view> emotion_tags;
  std::string_view level;
  std::uint64_t minutes;
  std::array<std::string_view, 2> collections;
  bool featured;
};

const std::vector<StudyPathRow>& study_paths() {
  // Built on the first call and then shared; the language makes this first initialization safe
  // when several threads arrive at once. Callers get a const reference and copy what they need.
  static const std::vector<StudyPathRow> rows = {
      {"ORL-PATH-START-HERE", "Orlendel/StudyPaths/StartHere", "start-here", "orl_path_start_here_title",
       "orl_path_start_here_summary", "beginner", {"acim-beginners", "ego-holy-spirit", "train-your-mind"}, 1},
      {"ORL-PATH-HEAL-WHAT-HURTS", "Orlendel/StudyPaths/HealWhatHurts", "heal-what-hurts", "orl_path_heal_title",
       "orl_path_heal_summary", "beginner", {"fear-anxiety", "healing-relationships", "forgiveness-practice"}, 2},
      {"ORL-PATH-LIVE-THE-MIRACLE", "Orlendel/StudyPaths/LiveTheMiracle", "live-the-miracle",
       "orl_path_live_title", "orl_path_live_summary", "intermediate",
       {"hearing-guidance", "discovering-purpose", "solvenar", "undoing-separation"}, 3},
  };
  return rows;
}

// In SortOrder, 1 to 10.
const std::vector<ResourceRow>& resources() {
  // The position of a row is its SortOrder, so moving or inserting a row renumbers the ones after
  // it.
  static const std::vector<ResourceRow> rows = {
      {"acim-beginners", "beginners", "lesson", "foundations", {"stuck", "application"}, "beginner", 8,
       {"start-here", "beginners"}, true},
      {"ego-holy-spirit", "ego", "lesson", "mind-training", {"decision", "application"}, "beginner", 10,
       {"start-here", "mind-training"}, true},
      {"train-your-mind", "mind", "practice", "mind-training", {"overthinking", "application"}, "beginner", 7,
       {"start-here", "mind-training"}, true},
      {"fear-anxiety", "fear", "practice", "emotional-healing", {"anxious", "future", "overthinking"}, "beginner", 9,
       {"emotional-healing", "support-now"}, true},
      {"healing-relationships", "relationships", "lesson", "relationships", {"angry", "rejected", "conflict"},
       "intermediate", 12, {"relationships", "emotional-healing"}, true},
      {"forgiveness-practice", "forgiveness", "practice", "relationships", {"guilty", "forgiveness", "angry"},
       "intermediate", 10, {"relationships", "mind-training"}, true},
      {"hearing-guidance", "guidance", "practice", "inner-guidance", {"guidance", "alone", "decision"},
       "intermediate", 8, {"inner-guidance", "mind-training"}, true},
      {"discovering-purpose", "purpose", "reflection", "purpose", {"decision", "stuck", "future"}, "intermediate",
       10, {"purpose", "inner-guidance"}, false},
      {"solvenar", "miracle", "lesson", "orlendel", {"application", "stuck"}, "deeper", 14,
       {"orlendel", "purpose"}, false},
      {"undoing-separation", "separation", "faq", "foundations", {"alone", "rejected", "guilty"}, "deeper", 12,
       {"foundations", "orlendel"}, false},
  };
  return rows;
}

nlohmann::json text_array(const std::vector<std::string_view>& texts) {
  // Starting from an explicit array makes an empty list come out as [] and not as null.
  nlohmann::json out = nlohmann::json::array();
  for (std::string_view t : texts) out.push_back(t);
  return out;
}

}  // namespace

// Derives the five text keys from key_stem, and the path and "ResourceID" from slug. The id is
// used as given and is not compared with the slug, so a caller has to keep the two in step.
SeedRecord study_resource_element(std::string_view id, std::string_view slug, std::string_view key_stem,
                                  std::string_view format, std::string_view topic,
                                  const std::vector<std::string_view>& emotion_tags, std::string_view level,
                                  std::uint64_t estimated_minutes,
                                  const std::array<std::string_view, 2>& collection_keys, bool featured,
                                  std::uint64_t sort_order) {
  nlohmann::json attributes = nlohmann::json::object({
      {"ResourceID", slug},
      {"TitleKey", fmt::format("orl_resource_{}_title", key_stem)},
      {"SummaryKey", fmt::format("orl_resource_{}_summary", key_stem)},
      {"TeachingKey", fmt::format("orl_resource_{}_teaching", key_stem)},
      {"ReflectionKey", fmt::format("orl_resource_{}_reflection", key_stem)},
      {"PracticeKey", fmt::format("orl_resource_{}_practice", key_stem)},
      {"Format", format},
      {"TopicKey", topic},
      {"EmotionTags", text_array(emotion_tags)},
      {"LevelKey", level},
      {"EstimatedMinutes", estimated_minutes},
      {"CollectionKeys", nlohmann::json::array({collection_keys[0], collection_keys[1]})},
      {"Featured", featured},
      {"SortOrder", sort_order},
  });
  return seed_element(id, "ORLResource", fmt::format("Orlendel/Resources/{}", slug), "Resource",
                      std::move(attributes));
}

std::vector<SeedRecord> study_catalogue_records() {
  std::vector<SeedRecord> records;
  records.reserve(study_paths().size() + resources().size());
  for (const StudyPathRow& row : study_paths()) {
    records.push_back(seed_element(row.id, "ORLStudyPath", row.path, "StudyPath",
                                   nlohmann::json::object({{"PathID", row.path_id},
                                                 {"TitleKey", row.title_key},
                                                 {"SummaryKey", row.summary_key},
                                                 {"LevelKey", row.level},
                                                 {"ResourceIDs", text_array(row.resource_ids)},
                                                 {"Featured", true},
                                                 {"SortOrder", row.sort_order}})));
  }
  std::uint64_t sort_order = 0;
  for (const ResourceRow& row : resources()) {
    // Raised before use, so numbering starts at 1. The three paths come first in the list, which
    // puts the resource with SortOrder n at index n + 2: "solvenar" has 9 and stands at 11.
    ++sort_order;
    // Joins prefix and upper-case slug as the id convention asks: "acim-beginners" becomes
    // "ORL-RESOURCE-ACIM-BEGINNERS".
    records.push_back(study_resource_element("ORL-RESOURCE-" + text::ascii_uppercase(row.slug), row.slug,
                                             row.key_stem, row.format, row.topic, row.emotion_tags, row.level,
                                             row.minutes, row.collections, row.featured, sort_order));
  }
  return records;
}

}  // namespace fellgrove
