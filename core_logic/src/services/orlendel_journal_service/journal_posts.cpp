/*
 * Turns WordPress posts into stored journal Elements, and those Elements back into views and JSON.
 * On a refresh, the reply is checked to be a list, each post is built into an Element and written
 * to storage, and the image addresses are handed back so that the caller can fetch the images. On
 * listing, the stored Elements are read, joined with their cached images, sorted and cut to the
 * limit. The two directions meet only in the attribute names, so a name changed where an Element
 * is built must also be changed where it is read.
 */
#include "services/orlendel_journal_service/journal_posts.hpp"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "element/attribute_envelope.hpp"
#include "element/element_revision.hpp"
#include "services/orlendel_journal_service/featured_image_cache.hpp"
#include "services/orlendel_journal_service/html_text.hpp"
#include "storage/element_store_access.hpp"
#include "storage/protected_payload.hpp"
#include "support/json_integer.hpp"
#include "support/json_text.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fellgrove::journal {
namespace {

// The ellipsis added to a shortened excerpt comes on top of this limit.
constexpr std::size_t kExcerptChars = 360;
constexpr std::int64_t kWordsPerMinute = 220;

CoreError journal_error(std::string message) { return CoreError::validation(std::move(message)); }

// `what` must not be empty: an empty text is found at every position and the loop would not end.
void erase_all(std::string& text, std::string_view what) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

// The text without the white space at its end.
std::string_view trim_end(std::string_view text) {
  // text::trim gives a view into the same characters, so the end of that view marks where to cut.
  // For "  ab " the view starts at 2 and is 2 long, which keeps the first 4 characters, "  ab".
  const std::string_view both = text::trim(text);
  if (both.empty()) return {};
  return text.substr(0, static_cast<std::size_t>(both.data() + both.size() - text.data()));
}

// A post without an excerpt is no error, as the body then takes its place. Since the body is never
// empty here, neither is the excerpt, which journal_entry_from_element requires.
std::string excerpt_of(const nlohmann::json& post, const std::string& body) {
  auto rendered = rendered_post_text(post, "excerpt");
  std::string plain = html_to_plain_text(rendered ? *rendered : std::string());
  // The "more" markers go before the check for emptiness, so an excerpt made up of nothing else
  // also falls back to the body.
  erase_all(plain, "[\u2026]");
  erase_all(plain, "[...]");
  std::string source = join_words(plain);
  if (source.empty()) source = body;
  const std::string_view head = utf8::prefix(source, kExcerptChars);
  // The same size means that nothing was cut, so no ellipsis is added.
  if (head.size() == source.size()) return std::string(text::trim(head));
  return std::string(trim_end(head)) + "\u2026";
}

// The featured image's address and alternative text, both empty without a media item.
std::pair<std::string, std::string> featured_image_of(const nlohmann::json& post) {
  if (!post.is_object()) return {};
  auto embedded = post.find("_embedded");
  if (embedded == post.end() || !embedded->is_object()) return {};
  auto media = embedded->find("wp:featuredmedia");
  if (media == embedded->end() || !media->is_array() || media->empty()) return {};
  const nlohmann::json& item = media->front();
  std::string address;
  static const nlohmann::json::json_pointer kLarge("/media_details/sizes/large/source_url");
  const nlohmann::json* found = nullptr;
  // The large version is preferred, and the item's own source_url serves only when there is none.
  // contains() is false when any level of the path is missing, so at() does not throw.
  if (item.is_object() && item.contains(kLarge)) {
    found = &item.at(kLarge);
  } else if (item.is_object() && item.contains("source_url")) {
    found = &item.at("source_url");
  }
  if (found != nullptr && found->is_string()) address = std::string(text::trim(found->get_ref<const std::string&>()));
  std::string alt;
  if (item.is_object()) {
    auto alt_text = item.find("alt_text");
    if (alt_text != item.end() && alt_text->is_string()) {
      // The alternative text is read as plain text with character references: they are decoded,
      // but tags are not removed.
      alt = std::string(text::trim(decode_html_entities(alt_text->get_ref<const std::string&>())));
    }
  }
  return {std::move(address), std::move(alt)};
}

// An id below 1 is treated like a missing one.
std::optional<std::int64_t> post_id_of(const nlohmann::json& post) {
  const auto id = json_integer_member<std::int64_t>(post, "id");
  if (id && *id >= 1) return id;
  return std::nullopt;
}

// A missing attribute, one that is not a string and one of white space alone all give an empty
// text, so callers have a single case to test.
std::string optional_text_attribute(const nlohmann::json& attributes, std::string_view name) {
  if (!attributes.is_object()) return {};
  auto found = attributes.find(name);
  if (found == attributes.end() || !found->is_string()) return {};
  return std::string(text::trim(found->get_ref<const std::string&>()));
}

}  // namespace

std::int64_t estimate_reading_minutes(std::string_view text) {
  const auto words = static_cast<std::int64_t>(words_of(text).size());
  // Rounds up, with one minute as the least: 220 words give 1, 221 give (221 + 219) / 220 = 2, and
  // an empty text gives 1.
  return std::max<std::int64_t>(1, (words + kWordsPerMinute - 1) / kWordsPerMinute);
}

Result<std::string> rendered_post_text(const nlohmann::json& post, std::string_view key) {
  if (post.is_object()) {
    auto holder = post.find(key);
    if (holder != post.end() && holder->is_object()) {
      auto rendered = holder->find("rendered");
      // An empty string counts as present here. Whether it holds any readable text shows only
      // after the HTML has been removed.
      if (rendered != holder->end() && rendered->is_string()) return rendered->get<std::string>();
    }
  }
  return fail(journal_error(fmt::format("WordPress post is missing {}.rendered", key)));
}

Result<std::string> required_post_text(const nlohmann::json& post, std::string_view key, std::string_view post_id) {
  if (post.is_object()) {
    auto found = post.find(key);
    if (found != post.end() && found->is_string()) {
      std::string_view value = text::trim(found->get_ref<const std::string&>());
      if (!value.empty()) return std::string(value);
    }
  }
  return fail(journal_error(fmt::format("WordPress journal post '{}' is missing {}", post_id, key)));
}

Result<std::string> required_journal_attribute(const nlohmann::json& attributes, std::string_view name) {
  std::string value = optional_text_attribute(attributes, name);
  if (value.empty()) return fail(journal_error(fmt::format("Orlendel journal Element is missing {}", name)));
  return value;
}

Result<nlohmann::json> check_posts_reply(api::ApiCallOutcome reply) {
  auto* body = std::get_if<api::JsonBody>(&reply.body);
  if (body == nullptr) return fail(journal_error("Orlendel WordPress response was not JSON"));
  if (!body->value.is_array()) return fail(journal_error("Orlendel WordPress response was not a post list"));
  // `body` points into `reply`, which this function owns, so the list can be moved out without a
  // copy.
  return std::move(body->value);
}

Result<std::pair<Element, std::string>> journal_post_element(const nlohmann::json& post) {
  const auto id = post_id_of(post);
  if (!id) return fail(journal_error("WordPress journal post is missing a valid id"));
  const std::string id_text = std::to_string(*id);

  auto title_html = rendered_post_text(post, "title");
  if (!title_html) return fail(title_html.error());
  auto content_html = rendered_post_text(post, "content");
  if (!content_html) return fail(content_html.error());
  std::string title = html_to_plain_text(*title_html);
  std::string body = html_to_plain_text(*content_html);
  // Checked on the converted text, because HTML such as "<p> </p>" is not empty but holds nothing
  // to read.
  if (title.empty() || body.empty()) {
    return fail(journal_error(fmt::format("WordPress journal post '{}' is missing readable title or body", id_text)));
  }
  std::string excerpt = excerpt_of(post, body);
  auto [image_address, image_alt] = featured_image_of(post);

  nlohmann::json attributes = nlohmann::json::object();
  for (auto [key, attribute] : {std::pair{"slug", "Slug"}, std::pair{"link", "Permalink"},
                                std::pair{"date", "PublishedAt"}, std::pair{"modified", "ModifiedAt"}}) {
    auto value = required_post_text(post, key, id_text);
    if (!value) return fail(value.error());
    attributes[attribute] = std::move(*value);
  }
  attributes["ExternalID"] = id_text;
  attributes["Title"] = title;
  attributes["Excerpt"] = std::move(excerpt);
  attributes["Body"] = body;
  // Copied and not moved, since the address is also returned beside the Element.
  attributes["FeaturedImageURL"] = image_address;
  attributes["FeaturedImageAlt"] = std::move(image_alt);
  attributes["EstimatedMinutes"] = estimate_reading_minutes(body);

  // The id is built from the post's own id, such as "ORL-JOURNAL-WP-42" for post 42, so a later
  // refresh gives upsert_element the same id again for the same post.
  Element element = new_element_with_source("ORL-JOURNAL-WP-" + id_text, kJournalEntryType,
                                            "Orlendel/Journal/" + id_text, std::move(attributes), "API", true);
  element.element_topic = "wordpress-post";
  element.element_meta_data = json::canonical_json({{"localOnly", true},
                                                    {"provider", "wordpress"},
                                                    {"remoteId", *id},
                                                    {"source", kPostsEndpoint}});
  // Every build takes a new revision, whether or not the post has changed since the last one.
  auto revision = new_revision();
  if (!revision) return fail(revision.error());
  element.element_revision = std::move(*revision);
  return std::pair{std::move(element), std::move(image_address)};
}

Result<std::vector<std::string>> refresh_journal_posts(StorageState& storage, const nlohmann::json& posts,
                                                       LogState& log) {
  if (!posts.is_array()) return fail(journal_error("Orlendel WordPress response was not a post list"));
  // An empty list is an error, so the caller can tell it from a successful refresh.
  if (posts.empty()) return fail(journal_error("Orlendel WordPress response contained no published posts"));
  std::vector<std::string> addresses;
  std::unordered_set<std::string> seen;
  for (const auto& post : posts) {
    // One unreadable post is logged and skipped, and the others are still stored. If none can be
    // read, the result is a success with no addresses.
    auto built = journal_post_element(post);
    if (!built) {
      append_log(log, LogLevel::Warning,
                 text::escape_control_chars(fmt::format("Skipped an unreadable Solvenar App journal post: {}",
                                                        fmt_core_error(built.error()))));
      continue;
    }
    auto& [element, address] = *built;
    // A failed write ends the refresh at once. Posts written before it are not taken back here.
    if (Status written = upsert_element(storage, element); !written) return fail(written.error());
    // Posts may share an image, so an address is kept only the first time, in the order of the
    // posts. The set stores its own copy, which is why the address can be moved afterwards.
    if (!address.empty() && seen.insert(address).second) addresses.push_back(std::move(address));
  }
  return addresses;
}

Result<JournalPostView> journal_entry_from_element(StorageState& storage, const Element& element) {
  auto attributes = read_element_payload(element, std::nullopt, storage.types());
  if (!attributes) return fail(attributes.error());
  const nlohmann::json& it = *attributes;
  JournalPostView view;
  const std::string image_address = optional_text_attribute(it, "FeaturedImageURL");
  // Pairs each attribute with the field it fills. The first one that is missing or blank ends the
  // reading with an error that names it.
  std::pair<std::string_view, std::string*> required[] = {
      {"ExternalID", &view.id}, {"Slug", &view.slug}, {"Title", &view.title},
      {"Excerpt", &view.excerpt}, {"Body", &view.body}, {"Permalink", &view.permalink},
  };
  for (auto [name, target] : required) {
    auto value = required_journal_attribute(it, name);
    if (!value) return fail(value.error());
    *target = std::move(*value);
  }
  // The view receives the cached image itself as inline data, not its web address. The text is
  // empty when the post has no image or none is cached yet, and only a failed read is an error.
  auto image = read_cached_featured_image(storage, image_address);
  if (!image) return fail(image.error());
  view.featured_image_url = std::move(*image);
  view.featured_image_alt = optional_text_attribute(it, "FeaturedImageAlt");
  for (auto [name, target] : {std::pair{"PublishedAt", &view.published_at}, std::pair{"ModifiedAt", &view.modified_at}}) {
    auto value = required_journal_attribute(it, name);
    if (!value) return fail(value.error());
    *target = std::move(*value);
  }
  // A missing or non-integer estimate counts as one minute, and a stored value below 1 is raised
  // to it.
  view.estimated_minutes = 1;
  if (const auto minutes = json_integer_member<std::int64_t>(it, "EstimatedMinutes")) {
    view.estimated_minutes = std::max<std::int64_t>(1, *minutes);
  }
  return view;
}

Result<std::vector<JournalPostView>> list_journal_entries(StorageState& storage) {
  auto elements = storage.list_elements_by_type(kJournalEntryType);
  if (!elements) return fail(elements.error());
  std::vector<JournalPostView> entries;
  entries.reserve(elements->size());
  for (const auto& element : *elements) {
    auto entry = journal_entry_from_element(storage, element);
    // Unlike in a refresh, one unreadable Element makes the whole listing fail.
    if (!entry) return fail(entry.error());
    entries.push_back(std::move(*entry));
  }
  // Newest first. The dates are compared as text, which follows time as long as they share one
  // ISO-style layout. The id settles equal dates, so the order does not depend on how storage
  // returned the Elements.
  std::sort(entries.begin(), entries.end(), [](const JournalPostView& a, const JournalPostView& b) {
    if (a.published_at != b.published_at) return a.published_at > b.published_at;
    return a.id > b.id;
  });
  // Must come after the sort, so that the oldest entries are the ones dropped.
  if (entries.size() > kListedJournalEntries) entries.resize(kListedJournalEntries);
  return entries;
}

// The ordered JSON type keeps the members in the order they are added, so moving a line here
// changes the written text.
nlohmann::ordered_json journal_entry_json(const JournalPostView& entry) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = entry.id;
  out["slug"] = entry.slug;
  out["title"] = entry.title;
  out["excerpt"] = entry.excerpt;
  out["body"] = entry.body;
  out["permalink"] = entry.permalink;
  out["featuredImageUrl"] = entry.featured_image_url;
  out["featuredImageAlt"] = entry.featured_image_alt;
  out["publishedAt"] = entry.published_at;
  out["modifiedAt"] = entry.modified_at;
  out["estimatedMinutes"] = entry.estimated_minutes;
  return out;
}

nlohmann::ordered_json journal_reply_json(const JournalRefreshView& reply) {
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const auto& entry : reply.entries) entries.push_back(journal_entry_json(entry));
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["entries"] = std::move(entries);
  out["usingCachedContent"] = reply.using_cached_content;
  return out;
}

std::string serialize_journal_entry(const JournalPostView& entry) { return json::record_json(journal_entry_json(entry)); }
std::string serialize_journal_reply(const JournalRefreshView& reply) { return json::record_json(journal_reply_json(reply)); }

}  // namespace fellgrove::journal
