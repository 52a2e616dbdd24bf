/*
 * Turns partner comments into local elements and deletes them again. A write walks down the reply
 * tree: write_comment has comment_element check and build one element, puts it, then calls itself
 * for the replies. The public check functions share their rules and limits with that write. A
 * delete starts from the stored elements instead and finds replies by their ParentID attribute, so
 * that attribute and the form of the element id tie the two halves together.
 */
#include "journey/discussion_mirror.hpp"

#include <fmt/format.h>

#include "element/attribute_envelope.hpp"
#include "element/element_revision.hpp"
#include "storage/element_store_access.hpp"
#include "storage/protected_payload.hpp"
#include "support/text.hpp"

namespace fellgrove::journey {
namespace {

constexpr std::string_view kCommentIdPrefix = "ORL-JOURNEY-COMMENT-";
constexpr std::size_t kMaxCommentChars = 5000;
constexpr std::size_t kMaxCommentAuthorChars = 120;

// Expects the id as partner_id returned it. Writing and deleting both build their ids here, so a
// new form would leave stored comments that a delete no longer finds.
std::string comment_element_id(std::string_view id) { return std::string(kCommentIdPrefix) + std::string(id); }

// Both conditions must hold: parent "admin-post-7" in week 0 is a feed reply, in week 3 an
// ordinary comment of that week. An untrimmed parent with a leading space would not match.
bool is_feed_reply(std::string_view trimmed_parent, std::int64_t week_number) {
  return week_number == 0 && trimmed_parent.starts_with("admin-post-");
}

// The element of one comment (without its replies), once its checks passed.
Result<Element> comment_element(JourneyOwners& owners, const SeraluneCommentDto& comment) {
  auto id = partner_id(comment.id, "discussion");
  if (!id) return fail(std::move(id.error()));
  if (auto placed = check_journey_comment_place(owners, comment.parent_id, comment.cohort_id, comment.week_number);
      !placed) {
    return fail(std::move(placed.error()));
  }
  const std::string parent(text::trim(comment.parent_id));
  const bool feed_reply = is_feed_reply(parent, comment.week_number);
  auto body = validate_journey_text(comment.body, "discussion", kMaxCommentChars);
  if (!body) return fail(std::move(body.error()));
  auto author = validate_journey_text(comment.author_name, "discussion author", kMaxCommentAuthorChars);
  if (!author) return fail(std::move(author.error()));
  auto revision = new_revision();
  if (!revision) return fail(std::move(revision.error()));

  // The id is copied, because the element id and path below still need it; author and body are
  // moved, as nothing reads them afterwards.
  nlohmann::json attributes = {
      {"CommentID", *id},
      {"ParentID", parent},
      {"CohortID", comment.cohort_id},
      {"WeekNumber", comment.week_number},
      {"AuthorID", comment.author_id},
      {"AuthorName", std::move(*author)},
      {"AuthorAvatarURL", std::string(text::trim(comment.author_avatar_url))},
      {"Body", std::move(*body)},
      {"CreatedAt", comment.created_at},
  };
  const nlohmann::json meta = {{"category", feed_reply ? "SeraluneFeedReply" : "SeraluneDiscussion"},
                               {"remoteSynced", true},
                               {"source", "wordpress/orlendel-discussion-save"}};
  // For cohort c1 and id 55, a comment of week 2 gets the path
  // Orlendel/Journey/c1/Weeks/2/Comments/55, and a reply to admin-post-7 gets
  // Orlendel/Journey/c1/FeedPosts/admin-post-7/Replies/55.
  Element element = new_element_with_source(
      comment_element_id(*id), kCommentType,
      feed_reply ? fmt::format("Orlendel/Journey/{}/FeedPosts/{}/Replies/{}", comment.cohort_id, parent, *id)
                 : fmt::format("Orlendel/Journey/{}/Weeks/{}/Comments/{}", comment.cohort_id, comment.week_number, *id),
      std::move(attributes), "API", true);
  element.element_topic = comment.cohort_id;
  element.element_owner_id = "ORL-COHORT-" + comment.cohort_id;
  // A reply to an ordinary comment has its week as origin; ParentID alone names its parent.
  element.element_origin = feed_reply ? parent : week_origin(comment.cohort_id, comment.week_number);
  element.element_revision = std::move(*revision);
  element.element_meta_data = meta.dump();
  return element;
}

// With a null `refused`, a failed check ends the whole walk with its error; with a callback the
// walk goes on. A failed put ends it in both cases.
Status write_comment(MirrorWrites& writes, JourneyOwners& owners, const SeraluneCommentDto& comment,
                     const MirrorRefusal* refused) {
  // A refused comment is skipped alone: its replies are records of their own, each mirrored
  // or refused by its own checks.
  auto element = comment_element(owners, comment);
  if (!element) {
    if (refused == nullptr) return fail(std::move(element.error()));
    (*refused)("discussion", comment.id, element.error());
  } else if (auto written = writes.put(std::move(*element)); !written) {
    return written;
  }
  for (const auto& reply : comment.replies) {
    if (auto written = write_comment(writes, owners, reply, refused); !written) return written;
  }
  return {};
}

}  // namespace

Status check_journey_comment_place(JourneyOwners& owners, std::string_view parent_id, std::string_view cohort_id,
                                   std::int64_t week_number) {
  const std::string_view parent = text::trim(parent_id);
  // An empty parent is allowed and skips the id check; the week lookup below then decides.
  if (!parent.empty()) {
    if (auto checked = partner_id(parent, "discussion reply parent"); !checked) return fail(std::move(checked.error()));
  }
  if (is_feed_reply(parent, week_number)) return owners.cohort(cohort_id);
  if (auto owner = owners.week(cohort_id, week_number); !owner) return fail(std::move(owner.error()));
  return {};
}

Status check_journey_comment_body(std::string_view body) {
  if (auto checked = validate_journey_text(body, "discussion", kMaxCommentChars); !checked) {
    return fail(std::move(checked.error()));
  }
  return {};
}

Status upsert_journey_comment(MirrorWrites& writes, JourneyOwners& owners, const SeraluneCommentDto& comment,
                              const MirrorRefusal* refused) {
  return write_comment(writes, owners, comment, refused);
}

Status upsert_journey_comment(ElementStoreAccess& store, const SeraluneCommentDto& comment) {
  JourneyOwners owners(store);
  MirrorWrites writes(store);
  return write_comment(writes, owners, comment, nullptr);
}

Result<SeraluneCommentDto> save_journey_comment_record(ElementStoreAccess& store, const SeraluneCommentDto& comment) {
  if (auto written = upsert_journey_comment(store, comment); !written) return fail(std::move(written.error()));
  return comment;
}

// Collects first and deletes afterwards, so a comment that cannot be read ends the call before
// anything is gone. With post 7, reply 8 to it and reply 9 to 8, deleting 7 removes 7 and 8, while
// 9 stays.
Status delete_journey_comment_record(ElementStoreAccess& store, std::string_view comment_id) {
  auto id = partner_id(comment_id, "discussion post");
  if (!id) return fail(std::move(id.error()));
  const std::string target = comment_element_id(*id);
  auto comments = store.list_elements_by_type(kCommentType);
  if (!comments) return fail(std::move(comments.error()));
  std::vector<std::string> doomed;
  for (const Element& element : *comments) {
    // The post itself is matched by id before its payload is read, so an unreadable payload does
    // not block its own deletion.
    if (element.element_id == target) {
      doomed.push_back(element.element_id);
      continue;
    }
    auto attributes = read_element_payload(element, std::nullopt);
    if (!attributes) return fail(std::move(attributes.error()));
    if (trimmed_text_attribute(*attributes, "ParentID") == *id) doomed.push_back(element.element_id);
  }
  for (const auto& element_id : doomed) {
    // A failure here leaves earlier deletions in place; a repeated call still finds the remaining
    // replies, since it does not need the post to exist.
    if (auto removed = store.delete_element(element_id, kCommentType); !removed) return removed;
  }
  return {};
}

}  // namespace fellgrove::journey
