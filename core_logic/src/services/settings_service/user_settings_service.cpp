#include "services/settings_service/user_settings_service.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "element/attribute_envelope.hpp"
#include "element/element_revision.hpp"
#include "element/element_type_registry.hpp"
#include "storage/master_key_opener.hpp"
#include "services/settings_service/setting_definitions_catalogue.hpp"
#include "services/settings_service/setting_payload_reader.hpp"
#include "services/settings_service/user_setting_elements.hpp"
#include "services/settings_service/user_settings_structure.hpp"
#include "support/json_text.hpp"
#include "support/secret.hpp"
#include "support/text.hpp"

namespace fellgrove {

namespace {

std::string_view text_of(const Bytes& bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The type's seven attribute names in order, looked up once: the registry does not change while
// the program runs.
const Result<std::array<std::string, 7>>& setting_attribute_names() {
  static const Result<std::array<std::string, 7>> names = []() -> Result<std::array<std::string, 7>> {
    std::array<std::string, 7> found;
    for (std::size_t i = 0; i < found.size(); ++i) {
      auto name = attribute_name_at(kUserSettingType, i);
      if (!name) return fail(name.error());
      found[i] = std::move(*name);
    }
    return found;
  }();
  return names;
}

// The record of one stored setting, with the fields `wanted` names (the others left empty) and,
// when every field is wanted, its id.
std::optional<UserSettingDefinition> record_of(const Element& element, MasterKeyOpener& opener,
                                               const std::array<std::string, 7>& names, SettingAttributeSet wanted) {
  if (!element.element_data_blob) return std::nullopt;
  auto opened = opener.open(*element.element_data_blob);
  if (!opened) return std::nullopt;
  auto fields = read_setting_payload(text_of(*opened), names, wanted);
  secure_wipe(opened->data(), opened->size());
  if (!fields) return std::nullopt;
  auto& texts = fields->texts;
  if (!texts[0] || is_monitoring_agent_setting(*texts[0])) return std::nullopt;

  const auto text_or = [&](std::size_t i, std::string_view fallback) {
    if (!wanted[i]) return std::string();
    return texts[i] ? std::move(*texts[i]) : std::string(fallback);
  };
  UserSettingDefinition record;
  if (wanted.all()) record.id = element.element_id;
  record.label = text_or(1, *texts[0]);
  record.setting_name = std::move(*texts[0]);
  record.description = text_or(2, "");
  record.parent = text_or(3, "General");
  record.value = text_or(4, "");
  record.input_type = text_or(5, "Text");
  record.choices = std::move(fields->choices);
  return record;
}

// The order of two texts compared byte by byte with ASCII letters folded: below, at or above 0.
int folded_compare(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(text::ascii_lower(a[i]));
    const auto y = static_cast<unsigned char>(text::ascii_lower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The order of the records, stable, by group path and then name, both compared with ASCII letters
// folded. The folded keys are written once, into one buffer, rather than folded again in every
// comparison.
std::vector<std::uint32_t> sorted_order(const std::vector<UserSettingDefinition>& records) {
  std::string folded;
  struct Key {
    std::size_t at;
    std::size_t parent;
    std::size_t name;
  };
  std::vector<Key> keys;
  keys.reserve(records.size());
  for (const auto& record : records) {
    keys.push_back({folded.size(), record.parent.size(), record.setting_name.size()});
    folded += record.parent;
    folded += record.setting_name;
  }
  for (char& c : folded) c = text::ascii_lower(c);
  const std::string_view all = folded;
  std::vector<std::uint32_t> order(records.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const Key& x = keys[a];
    const Key& y = keys[b];
    if (const int c = all.substr(x.at, x.parent).compare(all.substr(y.at, y.parent)); c != 0) return c < 0;
    return all.substr(x.at + x.parent, x.name) < all.substr(y.at + y.parent, y.name);
  });
  return order;
}

// The user's readable settings in the store's order, with the fields `wanted` names.
Result<std::vector<UserSettingDefinition>> read_setting_records(ElementStoreAccess& store, std::string_view user_id,
                                                                std::span<const std::uint8_t> master_key,
                                                                SettingAttributeSet wanted) {
  const auto& names = setting_attribute_names();
  if (!names) return fail(names.error());
  auto listed = store.list_element_blobs_by_owner_and_type(user_id, kUserSettingType);
  if (!listed) return fail(listed.error());

  std::vector<UserSettingDefinition> records;
  // A key that cannot open anything opens no record, as each record would fail on its own.
  auto opener = MasterKeyOpener::create(master_key);
  if (!opener) return records;
  records.reserve(listed->size());
  for (const Element& element : *listed) {
    if (auto record = record_of(element, *opener, *names, wanted)) records.push_back(std::move(*record));
  }
  return records;
}

Status sync_held(ElementStoreAccess& store, ProductUserSettingsState& settings, std::string_view user_id,
                 std::span<const std::uint8_t> master_key) {
  auto listed = store.list_elements_by_owner_and_type(user_id, kUserSettingType);
  if (!listed) return fail(listed.error());
  const auto stored = stored_setting_names(*listed);
  for (const UserSettingDefinition& definition : user_setting_definitions(settings.definitions)) {
    if (stored.contains(definition.setting_name)) continue;
    auto attributes = user_setting_attributes(definition, definition.value);
    if (!attributes) continue;
    auto sealed = seal_user_setting(*attributes, master_key);
    if (!sealed) continue;
    auto element = new_user_setting_element(user_id, definition.setting_name);
    if (!element) continue;
    element->element_data_blob = std::move(*sealed);
    (void)store.insert_element(*element);
  }
  auto records = load_user_setting_records(store, user_id, master_key);
  if (!records) return fail(records.error());
  return seed_user_settings_structure(store, user_id, *records, master_key);
}

Status update_stored_setting(ElementStoreAccess& store, Element element, std::span<const std::uint8_t> master_key,
                             std::string_view value) {
  if (!element.element_data_blob) return fail(CoreError::validation("User setting exists but has no data blob"));
  auto opened = decrypt_with_master_key(master_key, *element.element_data_blob);
  if (!opened) return fail(CoreError::security("Unable to decrypt existing setting for authenticated user"));
  auto parsed = json::parse_json(text_of(*opened));
  secure_wipe(opened->data(), opened->size());
  if (!parsed) return fail(CoreError::internal(fmt::format("Corrupt setting data: {}", parsed.error())));
  auto value_name = attribute_name_at(kUserSettingType, 4);
  if (!value_name) return fail(value_name.error());

  nlohmann::json envelope = std::move(*parsed);
  nlohmann::json* payload = &envelope;
  if (envelope.is_object() && envelope.contains("it")) payload = &envelope["it"];
  if (!payload->is_object()) return fail(CoreError::validation("Corrupt setting data: expected object payload"));
  (*payload)[*value_name] = std::string(value);

  SecretString written(json::canonical_json(envelope));
  auto sealed = encrypt_with_master_key(master_key, bytes_of(written.view()));
  if (!sealed) return fail(sealed.error());
  auto revision = new_revision();
  if (!revision) return fail(revision.error());
  element.element_data_blob = std::move(*sealed);
  element.element_revision = std::move(*revision);
  return store.update_element(element);
}

Status insert_new_setting(ElementStoreAccess& store, const ProductUserSettingsState& settings,
                          std::string_view user_id, std::span<const std::uint8_t> master_key,
                          std::string_view setting_name, std::string_view value) {
  const auto definitions = user_setting_definitions(settings.definitions);
  const auto definition = std::find_if(definitions.begin(), definitions.end(),
                                       [&](const UserSettingDefinition& d) { return d.setting_name == setting_name; });
  if (definition == definitions.end()) {
    return fail(CoreError::validation(fmt::format("Setting '{}' not found and not a valid default", setting_name)));
  }
  auto attributes = user_setting_attributes(*definition, value);
  if (!attributes) return fail(wrap_error(ErrorKind::Internal, "UserSetting YAML schema mismatch", attributes.error()));
  auto sealed = seal_user_setting(*attributes, master_key);
  if (!sealed) return fail(sealed.error());
  auto element = new_user_setting_element(user_id, definition->setting_name);
  if (!element) return fail(element.error());
  element->element_data_blob = std::move(*sealed);
  return store.insert_element(*element);
}

}  // namespace

Result<std::vector<UserSettingDefinition>> load_user_setting_records(ElementStoreAccess& store,
                                                                     std::string_view user_id,
                                                                     std::span<const std::uint8_t> master_key) {
  auto records = read_setting_records(store, user_id, master_key, kEverySettingAttribute);
  if (!records) return records;
  std::vector<UserSettingDefinition> sorted;
  sorted.reserve(records->size());
  for (const std::uint32_t i : sorted_order(*records)) sorted.push_back(std::move((*records)[i]));
  return sorted;
}

Result<std::map<std::string, std::string>> list_user_settings(ElementStoreAccess& store, std::string_view user_id,
                                                              std::span<const std::uint8_t> master_key) {
  // The map needs the names and values, and the order needs the groups.
  constexpr SettingAttributeSet kNameGroupValue{0b0011001};
  auto records = read_setting_records(store, user_id, master_key, kNameGroupValue);
  if (!records) return fail(records.error());
  // A name's value is that of its last record in the records' order. Records of one name differ
  // there only by group, and are in store order when their groups compare equal, so the records
  // are not sorted: a later record of a name takes its place when its group is not before the
  // group of the record that holds it.
  std::map<std::string, std::string> values;
  std::vector<std::string_view> holder_group;  // by record: the group of the record whose value its name holds
  holder_group.reserve(records->size());
  for (std::size_t i = 0; i < records->size(); ++i) {
    auto& record = (*records)[i];
    holder_group.push_back(record.parent);
    auto [at, inserted] = values.try_emplace(record.setting_name);
    if (!inserted) {
      std::size_t holder = i;
      while ((*records)[--holder].setting_name != record.setting_name) {}
      if (folded_compare(record.parent, holder_group[holder]) < 0) {
        holder_group[i] = holder_group[holder];
        continue;
      }
    }
    at->second = std::move(record.value);
  }
  return values;
}

Status set_user_setting(ElementStoreAccess& store, ProductUserSettingsState& settings, std::string_view user_id,
                        std::span<const std::uint8_t> master_key, std::string_view setting_name,
                        std::string_view value) {
  const auto held = settings.locks.lock(user_id);
  // The value and the sync that follows it are kept together or not at all, so a failure
  // reported to the caller never leaves the new value stored.
  return store.in_transaction([&](ElementStoreAccess& joined) -> Status {
    auto found = joined.find_owned_setting_element(user_id, kUserSettingType, setting_name);
    if (!found) return fail(found.error());
    Status written = *found ? update_stored_setting(joined, std::move(**found), master_key, value)
                            : insert_new_setting(joined, settings, user_id, master_key, setting_name, value);
    if (!written) return written;
    // One changed value re-seals the user's whole settings tree: every setting is listed and
    // opened again and the structure is rebuilt and sealed anew. That is the write's defined
    // ending, not waste to trim: a definition the catalogue gained since reaches the user at any
    // write, and the tree always holds every record as stored.
    return sync_held(joined, settings, user_id, master_key);
  });
}

Status sync_user_settings(ElementStoreAccess& store, ProductUserSettingsState& settings, std::string_view user_id,
                          std::span<const std::uint8_t> master_key) {
  const auto held = settings.locks.lock(user_id);
  return store.in_transaction(
      [&](ElementStoreAccess& joined) { return sync_held(joined, settings, user_id, master_key); });
}

}  // namespace fellgrove
