/*
 * Fills a store with a product's starting content, as its boot contract asks. Seed records are
 * gathered first; question sets and mediation templates then go in through hooks, followed by the
 * records, the structures derived from them and the endpoint elements. Each step but the last,
 * optional one ends the run on failure, and earlier writes stay in place. The seeded marker is
 * kept apart: the seeding function neither reads nor sets it, so its caller has to do both.
 */
#include "boot/local_product_seed.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "boot/endpoint_elements.hpp"
#include "boot/seed_element_row.hpp"
#include "boot/world_timeline_seed.hpp"
#include "element/attribute_envelope.hpp"
#include "element/element_revision.hpp"
#include "storage/element_store_access.hpp"
#include "storage/storage_state.hpp"
#include "services/mediation_template_service/definition_seeding.hpp"
#include "services/mediation_template_service/json_catalogue_import.hpp"
#include "services/question_set_service/question_set_seeding.hpp"
#include "services/settings_service/material_palette.hpp"

namespace fellgrove {

namespace {

Status unavailable(std::string_view what) {
  return fail(CoreError::internal(std::string(what) + " are not available in this program"));
}

// A step another subsystem provides; one this program lacks fails with the Internal error.
template <class Hook, class... Args>
Status run_hook(const Hook& hook, std::string_view what, Args&&... args) {
  // An empty hook matters only once the contract needs it, since callers reach this point only for
  // content that was asked for.
  if (!hook) return unavailable(what);
  return hook(std::forward<Args>(args)...);
}

bool is_timeline_type(std::string_view type) { return type == "Moment" || type == "Event" || type == "Frame"; }

// On failure the element keeps the revision it had.
Status stamp_revision(Element& element) {
  auto revision = new_revision();
  if (!revision) return fail(std::move(revision.error()));
  element.element_revision = std::move(*revision);
  return {};
}

// `timeline_addresses` must come from the complete record list, not from this record alone. The
// revision is stamped anew on every call, even when the content has not changed.
Result<Element> seed_element_of(const SeedRecord& record,
                                const std::unordered_map<std::string, std::string>& timeline_addresses) {
  SeedElementRow row = local_seed_element_row(record, timeline_addresses);
  Element element = new_element(std::move(row.element_id), std::move(row.element_type),
                                std::move(row.element_address), std::move(row.attributes));
  element.element_topic = std::move(row.element_topic);
  element.element_meta_data = std::move(row.element_meta_data);
  // Rows without a time range keep whatever `new_element` set.
  if (row.time_range) {
    element.element_time_start = row.time_range->start;
    element.element_time_end = row.time_range->end;
  }
  if (auto stamped = stamp_revision(element); !stamped) return fail(std::move(stamped.error()));
  return element;
}

// Each record's element, inserted when absent and else rewritten whole. The elements are first
// written in one transaction (on a disk, one sync instead of one per record); when that fails,
// they are written one at a time, so the records before a faulty one stay stored and the fault
// is reported as the store reports it for that record.
Status write_seed_records(StorageState& store, const std::vector<SeedRecord>& records) {
  const auto timeline_addresses = classify_timeline_records(records);
  std::vector<Element> elements;
  elements.reserve(records.size());
  // All elements are built before the first write, so an error here leaves the store as it was.
  for (const SeedRecord& record : records) {
    auto element = seed_element_of(record, timeline_addresses);
    if (!element) return fail(std::move(element.error()));
    elements.push_back(std::move(*element));
  }
  // A batch error is dropped on purpose: the loop below meets the fault again and reports it for
  // the single record. If every single write succeeds, the whole step counts as a success.
  if (store.save_elements_batch(elements)) return {};
  for (const Element& element : elements) {
    if (Status written = upsert_element(store, element); !written) return written;
  }
  return {};
}

// The root "TLN-1" and the structure "IAM-TIMELINE-1" over the whole gathered list.
Status seed_world_timeline(StorageState& store, const std::vector<SeedRecord>& gathered) {
  // The root is stored before the structure. If the structure then fails, the root stays behind
  // and the next run rewrites it.
  const SeedRecord root = world_timeline_root();
  Element root_element = new_element(root.id, root.element_type, root.path, root.attributes);
  root_element.element_topic = root.created_by;
  root_element.element_meta_data = nlohmann::json::object({{"category", root.kind}}).dump();
  if (auto stamped = stamp_revision(root_element); !stamped) return stamped;
  if (auto stored = upsert_element(store, root_element); !stored) return stored;

  Element structure = new_element("IAM-TIMELINE-1", "IAMStructure", "[1]", world_timeline_structure(gathered));
  structure.element_topic = "World Time";
  structure.element_meta_data = R"({"iam_type":"Timeline"})";
  structure.element_owner_id = "system";
  if (auto stamped = stamp_revision(structure); !stamped) return stamped;
  return upsert_element(store, structure);
}

}  // namespace

// The endpoint hook is set even for a null registry; it then fails with its own error when run,
// and not as a missing hook. `index_sections` is not assigned here, so a caller that wants it sets
// it on the result.
SeedHooks default_seed_hooks(std::shared_ptr<const api::ApiEndpointRegistry> endpoints) {
  SeedHooks hooks;
  hooks.ensure_endpoints = endpoint_elements_step(std::move(endpoints));
  hooks.seed_embedded_question_sets = question_sets::seed_embedded_question_sets;
  hooks.seed_question_set_from_json = question_sets::seed_question_set_from_json;
  hooks.upsert_mediation_yaml_definition = mediation::upsert_vessimar_yaml_definition;
  hooks.upsert_mediation_json_catalog = mediation::upsert_vessimar_json_catalog;
  return hooks;
}

// Safe to repeat as far as the gathered records go, because they are inserted or rewritten by id.
// Dimension and feature names are matched without regard to case.
Status seed_local_product_content(StorageState& store, const ProductBootContract& contract, const SeedHooks& hooks) {
  const auto& dimensions = contract.required_dimensions;
  std::vector<SeedRecord> gathered;
  if (contains_ignore_case(dimensions, "EMS")) gathered = material_color_records();
  if (contains_ignore_case(dimensions, "Time")) {
    for (auto& record : world_timeline_records()) gathered.push_back(std::move(record));
  }
  gathered.insert(gathered.end(), contract.seed_records.begin(), contract.seed_records.end());

  // Either the dimension or the optional feature is enough. This governs the embedded sets only:
  // templates listed in the contract are seeded in any case.
  const bool question_sets = contains_ignore_case(dimensions, "Communication") ||
                             contains_ignore_case(contract.optional_features, "reference_question_sets");
  const bool endpoints = contains_ignore_case(dimensions, "APIs");

  if (question_sets) {
    if (auto seeded = run_hook(hooks.seed_embedded_question_sets, "Question sets", store); !seeded) return seeded;
  }
  // An empty list never calls its hook, so a program without that subsystem fails only when the
  // contract brings such content. The two loops below behave alike.
  for (const auto& text : contract.question_set_templates) {
    if (auto seeded = run_hook(hooks.seed_question_set_from_json, "Question sets", store, text); !seeded) return seeded;
  }
  for (const auto text : contract.mediation_yaml_definitions) {
    if (auto seeded = run_hook(hooks.upsert_mediation_yaml_definition, "Mediation templates", store, text); !seeded) return seeded;
  }
  for (const auto text : contract.mediation_json_catalogs) {
    if (auto seeded = run_hook(hooks.upsert_mediation_json_catalog, "Mediation templates", store, text); !seeded) return seeded;
  }

  // Precedes the palette and timeline structures, which are computed from the same list and
  // describe records that should already be stored.
  if (auto written = write_seed_records(store, gathered); !written) return written;

  if (!gathered.empty()) {
    // Looks at the gathered records and not at the dimensions, so a contract that brings its own
    // "COLOR" or "Moment" record gets the matching structure even without "EMS" or "Time".
    const auto has_type = [&](auto predicate) {
      return std::any_of(gathered.begin(), gathered.end(),
                         [&](const SeedRecord& record) { return predicate(record.element_type); });
    };
    if (has_type([](std::string_view type) { return type == "COLOR"; })) {
      ElementStoreAccess& access = store;
      if (auto palette = seed_material_palette_structure(access, gathered); !palette) return palette;
    }
    if (has_type(is_timeline_type)) {
      if (auto timeline = seed_world_timeline(store, gathered); !timeline) return timeline;
    }
  }

  if (endpoints) {
    if (auto ensured = run_hook(hooks.ensure_endpoints, "API endpoint elements", store); !ensured) return ensured;
  }
  // The result is discarded: a failed indexing does not turn a finished seed into an error.
  if (hooks.index_sections) (void)hooks.index_sections(store);
  return {};
}

// Reports a failed read as an error, distinct from "not seeded". A missing marker gives false, and
// so does any text other than exactly "true".
Result<bool> is_local_product_seeded(StorageState& store) {
  auto marker = store.get_engine_metadata(kLocalProductSeedKey);
  if (!marker) return fail(std::move(marker.error()));
  return *marker && **marker == "true";
}

// To be called only after `seed_local_product_content` succeeded; a run that stopped halfway then
// stays unmarked and can be repeated.
Status mark_local_product_seeded(StorageState& store) { return store.set_engine_metadata(kLocalProductSeedKey, "true"); }

}  // namespace fellgrove
