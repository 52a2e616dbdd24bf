/*
 * Saves, lists and deletes a user's annotations on book sections. Saving resolves the section,
 * normalises the input into a view, seals the view's attributes into an element and writes it;
 * listing opens the elements again into views and sorts them. Both directions share the attribute
 * names, so annotation_attributes and annotation_view must change together. Ownership rests on the
 * element's owner field, which listing and deleting compare with the user id.
 */
#include "book_reader/annotations.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "storage/element_store_access.hpp"
#include "storage/protected_payload.hpp"
#include "support/json_text.hpp"
#include "support/random.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fellgrove {
namespace {

// Trims before cutting, so leading white space does not use up the limit. The limit counts
// characters, not bytes, and the cut is not trimmed again: "a b" cut to 2 leaves "a ".
std::string trimmed_cut(std::string_view value, std::size_t max_chars) {
  return std::string(utf8::prefix(text::trim(value), max_chars));
}

// Any word but blue or rose, the empty one included, becomes gold. Applied on saving only; a
// stored colour is read back as it stands.
std::string color_token(std::string_view color) {
  std::string word = text::ascii_lowercase(text::trim(color));
  return word == "blue" || word == "rose" ? word : std::string("gold");
}

// The id is left out because annotation_view takes it from the element itself.
nlohmann::json annotation_attributes(const AcimAnnotationView& view) {
  return {{"Anchor", view.anchor},       {"Book", view.book},
          {"Color", view.color},         {"CreatedAt", view.created_at},
          {"Kind", view.kind},           {"Note", view.note},
          {"SectionID", view.section_id}, {"SelectedText", view.selected_text},
          {"UpdatedAt", view.updated_at}};
}

Result<AcimAnnotationView> annotation_view(const Element& element, std::span<const std::uint8_t> master_key) {
  auto attributes = read_element_payload(element, master_key);
  if (!attributes) return fail(attributes.error());
  AcimAnnotationView view;
  view.id = element.element_id;
  // The order decides which name is reported when several are missing. These five must be present
  // and not blank; the fields after the loop fall back to defaults instead.
  for (auto [name, field] : {std::pair{"SectionID", &view.section_id}, std::pair{"Book", &view.book},
                             std::pair{"Kind", &view.kind}, std::pair{"Anchor", &view.anchor},
                             std::pair{"SelectedText", &view.selected_text}}) {
    auto value = required_text_attribute(*attributes, name, "annotation");
    if (!value) return fail(value.error());
    *field = std::move(*value);
  }
  const nlohmann::json& a = *attributes;
  auto note = a.find("Note");
  view.note = note != a.end() && note->is_string() ? note->get<std::string>() : std::string();
  auto color = a.find("Color");
  view.color = color != a.end() && color->is_string() ? color->get<std::string>() : std::string("gold");
  // A time that is no integer becomes 0, which puts the annotation ahead of those with a positive
  // time.
  view.created_at = integer_attribute_or_zero(a, "CreatedAt");
  view.updated_at = integer_attribute_or_zero(a, "UpdatedAt");
  return view;
}

}  // namespace

bool compare_annotations(const AcimAnnotationView& a, const AcimAnnotationView& b) {
  if (a.created_at != b.created_at) return a.created_at < b.created_at;
  // Annotations saved at the same clock value would otherwise tie; the id gives them a fixed
  // order.
  return a.id < b.id;
}

// All checks, the clock, the random id and the sealing come before the single write, so a refusal
// at any of them leaves the store unchanged.
Result<AcimAnnotationView> reader_save_annotation(ElementStoreAccess& store, AcimAnnotationInput input,
                                                  std::string_view user_id, std::span<const std::uint8_t> master_key,
                                                  UnixClock clock) {
  auto section = find_acim_section(store, input.section_id);
  if (!section) return fail(section.error());
  std::string kind = text::ascii_lowercase(text::trim(input.kind));
  if (kind != "highlight" && kind != "comment") {
    return fail(CoreError::validation("ACIM annotation kind must be highlight or comment"));
  }
  // A blank text must be stopped here: once stored, required_text_attribute would refuse it and
  // the owner's listings would fail.
  if (text::trim(input.selected_text).empty()) {
    return fail(CoreError::validation("ACIM annotation selected text cannot be empty"));
  }
  if (text::trim(input.anchor).empty()) return fail(CoreError::validation("ACIM annotation anchor cannot be empty"));
  auto now = clock();
  if (!now) return fail(now.error());
  auto uuid = random::new_uuid_v4();
  if (!uuid) return fail(uuid.error());

  AcimAnnotationView view;
  view.id = fmt::format("ACIM-ANNOTATION-{}-{}", user_id, *uuid);
  // Takes the section's own spelling, not the input's: "TEXT-0001" is stored as "text-0001".
  // Listing compares section ids exactly and relies on this.
  view.section_id = section->section_id;
  view.book = section->book;
  view.kind = std::move(kind);
  view.anchor = trimmed_cut(input.anchor, kAnnotationAnchorMax);
  view.selected_text = trimmed_cut(input.selected_text, kAnnotationSelectedTextMax);
  view.note = trimmed_cut(input.note, kAnnotationNoteMax);
  view.color = color_token(input.color);
  view.created_at = *now;
  view.updated_at = *now;

  auto element = new_sealed_element(
      view.id, kAcimAnnotationType,
      fmt::format("Veyrith/Users/{}/Annotations/{}/{}", user_id, view.section_id, view.id),
      annotation_attributes(view), master_key);
  if (!element) return fail(element.error());
  // Kept outside the sealed payload, so kind and section can be read without the master key. The
  // ordered type keeps the keys in the order assigned here.
  nlohmann::ordered_json meta;
  meta["category"] = "ReaderAnnotation";
  meta["kind"] = view.kind;
  meta["sectionId"] = view.section_id;
  element->element_topic = view.book;
  element->element_owner_id = std::string(user_id);
  element->element_origin = acim_section_element_id(view.section_id);
  element->element_meta_data = json::record_json(meta);

  if (Status written = upsert_element(store, *element); !written) return fail(written.error());
  return view;
}

Result<std::vector<AcimAnnotationView>> reader_list_annotations(ElementStoreAccess& store,
                                                                std::optional<std::string_view> section_id,
                                                                std::string_view user_id,
                                                                std::span<const std::uint8_t> master_key) {
  auto elements = store.list_elements_by_type(kAcimAnnotationType);
  if (!elements) return fail(elements.error());
  std::vector<AcimAnnotationView> views;
  for (const Element& element : *elements) {
    // An element without an owner is skipped for everyone.
    if (!element.element_owner_id || *element.element_owner_id != user_id) continue;
    auto view = annotation_view(element, master_key);
    // One unreadable annotation fails the whole listing, even when the section filter would have
    // dropped it, because the section is known only after the payload is opened.
    if (!view) return fail(view.error());
    // No filter means all sections; an empty filter matches none, since a view's section id cannot
    // be blank.
    if (section_id && view->section_id != *section_id) continue;
    views.push_back(std::move(*view));
  }
  std::stable_sort(views.begin(), views.end(), compare_annotations);
  return views;
}

Status reader_delete_annotation(ElementStoreAccess& store, std::string_view annotation_id, std::string_view user_id) {
  auto found = store.get_element(annotation_id, kAcimAnnotationType);
  if (!found) return fail(found.error());
  if (!*found) return fail(CoreError::storage(fmt::format("ACIM annotation '{}' not found", annotation_id)));
  // An annotation without an owner can be deleted by nobody through this call.
  if (!(*found)->element_owner_id || *(*found)->element_owner_id != user_id) {
    return fail(CoreError::security("ACIM annotation belongs to another user"));
  }
  return store.delete_element(annotation_id, kAcimAnnotationType);
}

}  // namespace fellgrove
