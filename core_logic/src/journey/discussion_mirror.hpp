#pragma once
// The local copy of the partner's discussions: one ORLJourneyComment element per post, reply or
// feed reply, id "ORL-JOURNEY-COMMENT-" + the trimmed partner id, always rebuilt whole from the
// partner's record (a fresh revision at every write) and removed only after the member deleted
// the post on the partner site. Posts and replies are stored flat, linked by ParentID. A comment
// is stored only when its cohort week (its cohort, for a feed reply) is stored. The steps of
// one write are separate store operations: what was written before a failure stays. No lock of
// its own; the store serialises each operation.

#include <cstdint>
#include <string_view>

#include "journey/journey_mirror_rules.hpp"
#include "journey/records/discussion_records.hpp"
#include "support/core_error.hpp"

namespace fellgrove::journey {

inline constexpr std::string_view kCommentType = "ORLJourneyComment";

// Writes the comment, then each of its replies (depth first, in list order).
Status upsert_journey_comment(ElementStoreAccess& store, const SeraluneCommentDto& comment);
// The same, with the owner lookups shared among the comments of one command; with `refused`,
// a comment that fails its checks is reported and skipped, and its replies are still
// mirrored or refused each on its own.
Status upsert_journey_comment(MirrorWrites& writes, JourneyOwners& owners, const SeraluneCommentDto& comment,
                              const MirrorRefusal* refused = nullptr);

// What the mirror checks of a comment that the member writes, before the partner's own fields
// (its id and author) exist: a parent id that is empty or 1 to 128 bytes after trimming, the
// stored week of its cohort (only the cohort for a reply to a feed post: week 0 and a parent
// "admin-post-..."), and a body of 1 to 5,000 characters after trimming. Same texts as the
// mirror's, so a command can refuse before sending what the mirror would refuse after.
Status check_journey_comment_place(JourneyOwners& owners, std::string_view parent_id, std::string_view cohort_id,
                                   std::int64_t week_number);
Status check_journey_comment_body(std::string_view body);

// After a post or reply was saved or updated on the partner site: writes it and gives back the
// record as it was given.
Result<SeraluneCommentDto> save_journey_comment_record(ElementStoreAccess& store, const SeraluneCommentDto& comment);

// After a post was deleted on the partner site: removes its element and those of its direct
// replies (a post never stored locally is no error).
Status delete_journey_comment_record(ElementStoreAccess& store, std::string_view comment_id);

}  // namespace fellgrove::journey
