/*
 * Turns a seed record into the plain fields of an element row. The type name steers the derived
 * fields: it picks the attributes that the time range is read from, and whether the kind is
 * wrapped in a JSON object. An attribute that is absent or no integer leads to a shorter range or
 * none, not to an error.
 */
#include "boot/seed_element_row.hpp"

#include "support/json_integer.hpp"

namespace fellgrove {

namespace {

std::optional<std::int64_t> integer_member(const nlohmann::json& attributes, const char* name) {
  return json_integer_member<std::int64_t>(attributes, name);
}

bool has_member(const nlohmann::json& attributes, const char* name) {
  return attributes.is_object() && attributes.contains(name);
}

}  // namespace

std::optional<SeedTimeRange> seed_time_range(const SeedRecord& record) {
  const nlohmann::json& a = record.attributes;
  if (record.element_type == "Alarm") {
    const auto at = integer_member(a, "TriggerAt");
    if (!at) return std::nullopt;
    return SeedTimeRange{*at, *at};
  }
  if (record.element_type == "Event" || record.element_type == "Moment") {
    const auto start = integer_member(a, "Start");
    if (!start) return std::nullopt;
    // Presence alone decides: a "Finish" that is there but is no integer still hides "End", so
    // Start 100, End 200 and Finish "150" give 100 to 100.
    const auto end = has_member(a, "Finish") ? integer_member(a, "Finish") : integer_member(a, "End");
    return SeedTimeRange{*start, end.value_or(*start)};
  }
  if (record.element_type == "Frame") {
    const auto start = integer_member(a, "Start");
    const auto end = integer_member(a, "End");
    if (!start || !end) return std::nullopt;
    return SeedTimeRange{*start, *end};
  }
  return std::nullopt;
}

std::string local_seed_meta_data(const SeedRecord& record) {
  // The kind of this type is already JSON text; wrapping it would bury it as an escaped string
  // under "category".
  if (record.element_type == "IAMStructure") return record.kind;
  return nlohmann::json::object({{"category", record.kind}}).dump();
}

std::string reader_seed_meta_data(const SeedRecord& record) {
  if (record.element_type == "IAMStructure") return record.kind;
  return nlohmann::json::object({{"category", record.kind}, {"localOnly", true}, {"source", "veyrith-dataset"}}).dump();
}

SeedElementRow local_seed_element_row(const SeedRecord& record,
                                      const std::unordered_map<std::string, std::string>& timeline_addresses) {
  SeedElementRow row;
  row.element_id = record.id;
  row.element_type = record.element_type;
  const auto address = timeline_addresses.find(record.id);
  // The classification wins over the path; a record it does not list keeps its own path.
  row.element_address = address == timeline_addresses.end() ? record.path : address->second;
  row.element_topic = record.created_by;
  row.attributes = record.attributes;
  row.element_meta_data = local_seed_meta_data(record);
  row.time_range = seed_time_range(record);
  return row;
}

}  // namespace fellgrove
