/*
 * Serves the community side of the journey (discussions, feed, reports, members, messages and
 * study groups) from one table, where an entry ties a command's arguments to a partner endpoint,
 * an inputs function and a reply handler. The inputs function checks the arguments and fills the
 * request's inputs; a failed Status from it is the way to refuse a call before sending. The reply
 * handler then turns the partner's answer into the command's result. Only discussion comments are
 * also mirrored in local storage, after the partner has replied. The functions share no state and
 * take what they need from the call.
 */
#include "commands/journey/journey_community_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "commands/journey/client_record_id.hpp"
#include "commands/journey/cohort_input.hpp"
#include "commands/journey/journey_args.hpp"
#include "commands/partner/partner_command_frame.hpp"
#include "journey/discussion_mirror.hpp"
#include "journey/journey_mirror_rules.hpp"
#include "journey/records/discussion_records.hpp"
#include "journey/records/feed_records.hpp"
#include "journey/records/member_records.hpp"
#include "journey/records/message_records.hpp"
#include "services/orlendel_wordpress_service/report_keywords.hpp"
#include "storage/storage_state.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace solvenar {
namespace {

namespace api = fellgrove::api;
namespace jr = fellgrove::journey;
using fellgrove::CoreError;
using fellgrove::Result;
using fellgrove::Status;
using nlohmann::json;

// ---- arguments -------------------------------------------------------------------------------

using namespace journey_args;

constexpr IntegerArg kMember{"memberId"};
constexpr TextArg kParent{"parentId"};
constexpr TextArg kComment{"commentId"};
// The three optional feed numbers stay distinguishable from a given value: an absent one passes
// check_range and is left out of the request, while a given 0 is refused.
constexpr OptionalIntegerArg kCurrentWeek{"currentWeekNumber"};
constexpr OptionalUnsignedArg kLimit{"limit"};
constexpr OptionalUnsignedArg kRecentUploadLimit{"recentUploadLimit"};
constexpr TextArg kTargetKind{"targetKind"};
constexpr TextArg kTargetId{"targetId"};
constexpr TextArg kReason{"reason"};
constexpr TextArg kContext{"context"};
constexpr TextArg kTag{"tag"};
constexpr TextArg kFeedPost{"feedPostId"};
constexpr TextArg kBio{"bio"};
constexpr BooleanArg kBlocked{"blocked"};
constexpr BooleanArg kMuted{"muted"};
constexpr IntegerArg kRecipient{"recipientId"};
constexpr TextArg kStudyGroup{"studyGroupId"};
constexpr IntegerArg kPartner{"partnerId"};
// The page calls this "groupId", but the partner sees other names: "id" in the body when a group
// is saved and "group_id" when one is deleted. Only the assignments command sends it under its own
// key.
constexpr TextArg kGroup{"groupId"};
constexpr TextArg kName{"name"};
constexpr IntegerListArg kStudents{"studentIds"};
constexpr IntegerListArg kLeaders{"leaderIds"};

// In this and the lists below, an argument has to be listed for the commands whose inputs function
// reads it. Adding a field to a request therefore means changing both the list and the inputs
// function, or the body_inputs arguments in the table.
constexpr ArgSpec kCommentAddArgs[] = {kSessionToken, kCohort, kWeek, kBody, kParent, kClientId};
constexpr ArgSpec kCommentUpdateArgs[] = {kSessionToken, kComment, kBody};
constexpr ArgSpec kCommentIdArgs[] = {kSessionToken, kComment};
constexpr ArgSpec kFeedArgs[] = {kSessionToken, kCohort, kCurrentWeek, kLimit, kRecentUploadLimit};
constexpr ArgSpec kReportArgs[] = {kSessionToken, kTargetKind, kTargetId, kCohort, kWeek, kReason, kContext};
// Unlike a new comment or message, a new feed post has no clientId, so the partner gets no id by
// which to recognise a repeat. That is why its table entry limits repeats to requests that were
// not sent.
constexpr ArgSpec kFeedPostSaveArgs[] = {kSessionToken, kCohort, kTag, kTitle, kBody};
constexpr ArgSpec kFeedPostUpdateArgs[] = {kSessionToken, kFeedPost, kTag, kTitle, kBody};
constexpr ArgSpec kFeedPostIdArgs[] = {kSessionToken, kFeedPost};
constexpr ArgSpec kCohortArgs[] = {kSessionToken, kCohort};
// The member is named by id next to the cohort in the bio, block and mute commands alike, and the
// reply to each of them is that member's updated record type.
constexpr ArgSpec kBioSaveArgs[] = {kSessionToken, kCohort, kMember, kBio};
constexpr ArgSpec kBioClearArgs[] = {kSessionToken, kCohort, kMember};
constexpr ArgSpec kBlockArgs[] = {kSessionToken, kCohort, kMember, kBlocked};
constexpr ArgSpec kMuteArgs[] = {kSessionToken, kCohort, kMember, kMuted};
// Both a recipient and a study group are listed, and both are sent on as received. Nothing in this
// list or in message_send_inputs decides between the two.
constexpr ArgSpec kMessageSendArgs[] = {kSessionToken, kCohort, kRecipient, kStudyGroup, kBody, kClientId};
constexpr ArgSpec kMessageReadArgs[] = {kSessionToken, kCohort, kPartner};
constexpr ArgSpec kGroupSaveArgs[] = {kSessionToken, kCohort, kGroup, kName};
constexpr ArgSpec kGroupDeleteArgs[] = {kSessionToken, kCohort, kGroup};
// Students and leaders travel as two separate lists of ids for one group, both in the same request
// body.
constexpr ArgSpec kAssignmentArgs[] = {kSessionToken, kCohort, kGroup, kStudents, kLeaders};

// ---- shared steps ----------------------------------------------------------------------------

constexpr std::size_t kMaxReportContextChars = 500;

// A text argument trimmed of Unicode white space, for a path or query input.
std::string trimmed(const CommandCall& call, const TextArg& arg) { return std::string(fellgrove::text::trim(call[arg])); }

// The one "body" input of a command: these arguments, each under its own key.
template <const auto&... Args>
Status body_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  // The arguments are template parameters, so each instantiation is a plain function that the
  // table can point to. For example, body_inputs<kCohort, kPartner> sends an object with
  // "cohortId" and "partnerId". It adds no check of its own, so a command that must refuse some
  // values needs an inputs function of its own.
  add_json_input(inputs, "body", body_of(call, Args...));
  return {};
}

// Shared by the commands that load members, messages and study groups, whose only input besides
// the session is the cohort.
Status cohort_query_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  add_cohort_input(inputs, call, CohortSpacing::Trimmed);
  return {};
}

// ---- discussion comments -----------------------------------------------------------------------

// What the comment mirror would refuse of the member's own text is refused before sending; the
// partner's fields (the id it stores, the author) are checked by the mirror after the reply.
Status comment_add_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  // Storage is needed before anything is sent, because the place of the comment (its parent,
  // cohort and week) is checked through owners built on the local records. The table entry asks
  // for ensure_seed for this command as well.
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) return fellgrove::fail(std::move(storage.error()));
  jr::JourneyOwners owners(**storage);
  if (auto placed = jr::check_journey_comment_place(owners, call[kParent], call[kCohort], call[kWeek]); !placed) {
    return placed;
  }
  if (auto checked = jr::check_journey_comment_body(call[kBody]); !checked) return checked;
  // Made once per call (or the page's first attempt's): the executor's retry sends it again.
  auto id = client_record_id(call[kClientId]);
  // A clientId in the wrong form stops the command here and is not swapped for a new id: a fresh
  // id would make the page's second attempt look like a different comment.
  if (!id) return fellgrove::fail(std::move(id.error()));
  // kClientId is left out of this list on purpose, since body_of would send it as "clientId". The
  // checked or newly made value is added under "id" in the next step.
  json body = body_of(call, kBody, kCohort, kParent, kWeek);
  body["id"] = std::move(*id);
  add_json_input(inputs, "body", std::move(body));
  return {};
}

Status comment_update_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  // Used only as a check: the id it returns is dropped, and the request takes the trimmed argument
  // below. Both checks come before the first input is added, so a refused call leaves the inputs
  // untouched.
  if (auto id = jr::partner_id(call[kComment], "discussion"); !id) return fellgrove::fail(std::move(id.error()));
  if (auto checked = jr::check_journey_comment_body(call[kBody]); !checked) return checked;
  // The comment's id goes beside the body and not in it; the body holds nothing but the new text.
  // Cohort, week and parent are not sent, so an update cannot move a comment.
  add_text_input(inputs, "discussion_id", trimmed(call, kComment));
  add_json_input(inputs, "body", body_of(call, kBody));
  return {};
}

// Makes the same id check as an update but sends no body, as the id alone says what to delete.
Status comment_delete_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  if (auto id = jr::partner_id(call[kComment], "discussion post"); !id) {
    return fellgrove::fail(std::move(id.error()));
  }
  add_text_input(inputs, "discussion_id", trimmed(call, kComment));
  return {};
}

// Serves both adding and updating: the comment saved is the one the partner sent back, not the
// text the member typed. What the save returns becomes the command's result. An error from here
// comes after the partner has answered, so it does not mean that the partner refused the comment.
Result<jr::SeraluneCommentDto> mirror_comment(CommandCall& call, jr::SeraluneCommentDto comment) {
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) return fellgrove::fail(std::move(storage.error()));
  return jr::save_journey_comment_record(**storage, comment);
}

// Runs once the partner has answered the delete, so the local copy is not dropped for a request
// that failed. The reply's content is ignored, hence the unnamed parameter; the comment to remove
// is found by the command's own argument.
Status unmirror_comment(CommandCall& call, json) {
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) return fellgrove::fail(std::move(storage.error()));
  return jr::delete_journey_comment_record(**storage, call[kComment]);
}

// ---- the feed and its posts --------------------------------------------------------------------

template <class Number>
Status check_range(const std::optional<Number>& value, std::int64_t low, std::int64_t high, std::string_view message) {
  // An absent value is in range by definition, which lets callers pass optional arguments straight
  // in.
  if (!value) return {};
  // Both bounds are allowed: with 1 to 75, week 75 passes and 76 fails. The std::cmp functions
  // compare true values across signed and unsigned types, as the template is used with both. A
  // plain comparison could turn a negative signed number into a huge unsigned one.
  if (std::cmp_less(*value, low) || std::cmp_greater(*value, high)) {
    return fellgrove::fail(CoreError::validation(std::string(message)));
  }
  return {};
}

// All three numbers are checked before any input is added, in the order week, limit, uploads, so
// when several are wrong the error names the first of these. The bounds also stand in the messages
// as text, so the two must be changed together.
Status feed_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  const auto week = call[kCurrentWeek];
  const auto limit = call[kLimit];
  const auto uploads = call[kRecentUploadLimit];
  if (auto checked = check_range(week, 1, 75, "Seralune feed week must be from 1 to 75"); !checked) return checked;
  if (auto checked = check_range(limit, 1, 60, "Seralune feed limit must be from 1 to 60"); !checked) return checked;
  if (auto checked = check_range(uploads, 1, 60, "Seralune recent upload limit must be from 1 to 60"); !checked) {
    return checked;
  }
  add_cohort_input(inputs, call, CohortSpacing::Trimmed);
  // Only given numbers are sent. A feed request without them carries the cohort alone, and no
  // default is filled in on this side.
  if (week) add_decimal_input(inputs, "current_week_number", *week);
  if (limit) add_text_input(inputs, "limit", std::to_string(*limit));
  if (uploads) add_text_input(inputs, "recent_upload_limit", std::to_string(*uploads));
  return {};
}

// The post's id is sent apart from the body, which carries the body text, tag and title under
// their own keys. The tag and title are sent along with the text on each update, even if only one
// of them changed.
Status feed_post_update_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  add_text_input(inputs, "feed_post_id", trimmed(call, kFeedPost));
  add_json_input(inputs, "body", body_of(call, kBody, kTag, kTitle));
  return {};
}

// Used for deleting a post. Feed posts have no local mirror, so the table pairs this with
// drop_reply where comments use unmirror_comment.
Status feed_post_id_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  add_text_input(inputs, "feed_post_id", trimmed(call, kFeedPost));
  return {};
}

// ---- content reports ---------------------------------------------------------------------------

Result<std::string> report_identifier(CommandCall& call, const TextArg& arg, std::string_view message) {
  // Gives back the trimmed id as its own string, so the caller can move it into the body. An id
  // that is not accepted turns into a Validation error with the caller's wording, which lets
  // target and cohort share this check and still be told apart.
  if (const auto id = jr::trimmed_partner_id(call[arg])) return std::string(*id);
  return fellgrove::fail(CoreError::validation(std::string(message)));
}

Status report_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  // The checks run in the order kind, target, cohort, reason, and the first failure is the one
  // reported. A call with both a bad target and an unknown reason therefore answers "A valid
  // report target is required".
  auto kind = fellgrove::wordpress::normalize_report_target_kind(call[kTargetKind]);
  if (!kind) return fellgrove::fail(std::move(kind.error()));
  auto target = report_identifier(call, kTargetId, "A valid report target is required");
  if (!target) return fellgrove::fail(std::move(target.error()));
  auto cohort = report_identifier(call, kCohort, "A valid report cohort is required");
  if (!cohort) return fellgrove::fail(std::move(cohort.error()));
  auto reason = fellgrove::wordpress::normalize_report_reason(call[kReason]);
  if (!reason) return fellgrove::fail(std::move(reason.error()));
  // Trimming comes before cutting, so surrounding white space does not use up the limit: three
  // spaces followed by 500 ASCII letters keep all 500 letters, while cutting first would lose the
  // last three. A context that is too long is shortened and not refused, and an empty one is sent
  // as an empty string.
  const std::string_view context =
      fellgrove::utf8::prefix(fellgrove::text::trim(call[kContext]), kMaxReportContextChars);
  // The other fields go as checked, not as received.
  json body = body_of(call, kWeek);
  body["cohortId"] = std::move(*cohort);
  body["context"] = std::string(context);
  body["reason"] = std::string(*reason);
  body["targetId"] = std::move(*target);
  body["targetKind"] = std::string(*kind);
  add_json_input(inputs, "body", std::move(body));
  return {};
}

// ---- members, bios, muting and blocking --------------------------------------------------------

Result<std::vector<jr::WordpressJourneyMemberDto>> members_of(CommandCall&, jr::WordpressJourneyMembersDto reply) {
  // Answers the page with the bare member list instead of the object around it. The std::move is
  // needed because a member of a local object is not moved by a plain return; without it the whole
  // vector would be copied.
  return std::move(reply.members);
}

// ---- messages ----------------------------------------------------------------------------------

Status message_send_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  // Made once per call (or the page's first attempt's): the executor's retry sends it again.
  auto id = client_record_id(call[kClientId]);
  // A malformed clientId ends the send before a body is built. With a valid one, a message sent
  // again after a timeout carries the same id, so the partner can tell it from a second message
  // with the same text.
  if (!id) return fellgrove::fail(std::move(id.error()));
  json body = body_of(call, kBody, kCohort, kRecipient, kStudyGroup);
  body["id"] = std::move(*id);
  add_json_input(inputs, "body", std::move(body));
  return {};
}

// ---- study groups ------------------------------------------------------------------------------

// The partner names the group's id "id".
Status group_save_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  json body = body_of(call, kCohort, kName);
  // Set by hand because body_of would use the key "groupId". With groupId "g7" and name "Readers",
  // the body holds "cohortId", "name": "Readers" and "id": "g7". The group id is sent as received,
  // without trimming.
  body["id"] = call[kGroup];
  add_json_input(inputs, "body", std::move(body));
  return {};
}

Status group_delete_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  // Deleting sends no JSON body: group and cohort go as two text inputs, both trimmed, whereas
  // saving a group sends them untrimmed in its body.
  add_text_input(inputs, "group_id", trimmed(call, kGroup));
  add_cohort_input(inputs, call, CohortSpacing::Trimmed);
  return {};
}

// ---- the table ----------------------------------------------------------------------------------

constexpr PartnerCommand kJourneyCommunityCommands[] = {
    {.name = "add_seralune_comment",
     .states = kSeededPartnerCommandStates,
     .args = kCommentAddArgs,
     .label = "Save authenticated Seralune week {weekNumber} discussion",
     .partner = {.prelude = {.needs_credentials_to = "post a discussion", .ensure_seed = true},
                 .endpoint = "wordpress/orlendel-discussion-save",
                 .reply_label = "discussion",
                 .inputs = comment_add_inputs,
                 .reply = partner_reply_with<jr::SeraluneCommentDto, mirror_comment>}},
    {.name = "update_seralune_comment",
     .states = kSeededPartnerCommandStates,
     .args = kCommentUpdateArgs,
     .label = "Update authenticated Seralune discussion post {commentId}",
     .partner = {.prelude = {.needs_credentials_to = "update a discussion post", .ensure_seed = true},
                 .endpoint = "wordpress/orlendel-discussion-update",
                 .reply_label = "updated discussion post",
                 .inputs = comment_update_inputs,
                 .reply = partner_reply_with<jr::SeraluneCommentDto, mirror_comment>}},
    {.name = "delete_seralune_comment",
     .states = kPartnerCommandStates,
     .args = kCommentIdArgs,
     .label = "Delete authenticated Seralune discussion post",
     .partner = {.prelude = {.needs_credentials_to = "delete a discussion post"},
                 .endpoint = "wordpress/orlendel-discussion-delete",
                 .reply_label = "deleted discussion post",
                 .inputs = comment_delete_inputs,
                 .reply = partner_reply_with<json, unmirror_comment>}},
    {.name = "load_seralune_feed",
     .states = kPartnerCommandStates,
     .args = kFeedArgs,
     .label = "Load Seralune feed",
     .partner = {.prelude = {.needs_credentials_to = "load the journey feed"},
                 .endpoint = "wordpress/orlendel-journey-feed",
                 .reply_label = "journey feed",
                 .map_route_error = true,
                 .inputs = feed_inputs,
                 .reply = partner_reply<jr::WordpressJourneyFeedDto>}},
    {.name = "report_seralune_content",
     .states = kPartnerCommandStates,
     .args = kReportArgs,
     .label = "Report Seralune content",
     .partner = {.prelude = {.needs_credentials_to = "report journey content"},
                 .endpoint = "wordpress/orlendel-journey-report",
                 .reply_label = "journey content report",
                 .map_route_error = true,
                 .inputs = report_inputs,
                 .reply = partner_reply<jr::WordpressJourneyReportDto>}},
    {.name = "save_seralune_feed_post",
     .states = kPartnerCommandStates,
     .args = kFeedPostSaveArgs,
     .label = "Save Seralune feed post",
     .partner = {.prelude = {.needs_credentials_to = "create journey feed posts"},
                 .endpoint = "wordpress/orlendel-feed-post-save",
                 .reply_label = "journey feed post",
                 // A new post carries no id: a repeat after a late answer would post it twice.
                 .repeat = fellgrove::wordpress::PartnerRepeat::OnlyWhenUnsent,
                 .inputs = body_inputs<kBody, kCohort, kTag, kTitle>,
                 .reply = partner_reply<jr::WordpressJourneyFeedItemDto>}},
    {.name = "update_seralune_feed_post",
     .states = kPartnerCommandStates,
     .args = kFeedPostUpdateArgs,
     .label = "Update authenticated Seralune feed post {feedPostId}",
     .partner = {.prelude = {.needs_credentials_to = "edit a journey feed post"},
                 .endpoint = "wordpress/orlendel-feed-post-update",
                 .reply_label = "updated journey feed post",
                 .inputs = feed_post_update_inputs,
                 .reply = partner_reply<jr::WordpressJourneyFeedItemDto>}},
    {.name = "delete_seralune_feed_post",
     .states = kPartnerCommandStates,
     .args = kFeedPostIdArgs,
     .label = "Delete authenticated Seralune feed post {feedPostId}",
     .partner = {.prelude = {.needs_credentials_to = "delete a journey feed post"},
                 .endpoint = "wordpress/orlendel-feed-post-delete",
                 .reply_label = "deleted feed post",
                 .inputs = feed_post_id_inputs,
                 .reply = partner_reply_with<json, drop_reply>}},
    {.name = "load_seralune_members",
     .states = kPartnerCommandStates,
     .args = kCohortArgs,
     .label = "Load Seralune cohort members",
     .partner = {.prelude = {.needs_credentials_to = "load cohort members"},
                 .endpoint = "wordpress/orlendel-journey-members",
                 .reply_label = "journey members",
                 .map_route_error = true,
                 .inputs = cohort_query_inputs,
                 .reply = partner_reply_with<jr::WordpressJourneyMembersDto, members_of>}},
    {.name = "save_seralune_member_bio",
     .states = kPartnerCommandStates,
     .args = kBioSaveArgs,
     .label = "Save Seralune member bio",
     .partner = {.prelude = {.needs_credentials_to = "update your student bio"},
                 .endpoint = "wordpress/orlendel-journey-member-bio-save",
                 .reply_label = "journey member bio",
                 .map_route_error = true,
                 .inputs = body_inputs<kBio, kCohort, kMember>,
                 .reply = partner_reply<jr::WordpressJourneyMemberDto>}},
    {.name = "clear_seralune_member_bio",
     .states = kPartnerCommandStates,
     .args = kBioClearArgs,
     .label = "Clear Seralune member bio",
     .partner = {.prelude = {.needs_credentials_to = "clear a member bio"},
                 .endpoint = "wordpress/orlendel-journey-member-bio-clear",
                 .reply_label = "cleared journey member bio",
                 .map_route_error = true,
                 .inputs = body_inputs<kCohort, kMember>,
                 .reply = partner_reply<jr::WordpressJourneyMemberDto>}},
    {.name = "set_seralune_member_blocked",
     .states = kPartnerCommandStates,
     .args = kBlockArgs,
     .label = "{blocked?Block|Unblock} Seralune member",
     .partner = {.prelude = {.needs_credentials_to = "update student blocking"},
                 .endpoint = "wordpress/orlendel-journey-member-block-save",
                 .reply_label = "journey member block state",
                 .map_route_error = true,
                 .inputs = body_inputs<kBlocked, kCohort, kMember>,
                 .reply = partner_reply<jr::WordpressJourneyMemberDto>}},
    {.name = "set_seralune_member_muted",
     .states = kPartnerCommandStates,
     .args = kMuteArgs,
     .label = "{muted?Mute|Unmute} Seralune member",
     .partner = {.prelude = {.needs_credentials_to = "update member muting"},
                 .endpoint = "wordpress/orlendel-journey-member-mute-save",
                 .reply_label = "journey member mute state",
                 .map_route_error = true,
                 .inputs = body_inputs<kCohort, kMember, kMuted>,
                 .reply = partner_reply<jr::WordpressJourneyMemberDto>}},
    {.name = "load_seralune_messages",
     .states = kPartnerCommandStates,
     .args = kCohortArgs,
     .label = "Load Seralune private messages",
     .partner = {.prelude = {.needs_credentials_to = "load private messages"},
                 .endpoint = "wordpress/orlendel-journey-messages",
                 .reply_label = "journey messages",
                 .map_route_error = true,
                 .inputs = cohort_query_inputs,
                 .reply = partner_reply<jr::WordpressJourneyMessagesDto>}},
    {.name = "send_seralune_message",
     .states = kPartnerCommandStates,
     .args = kMessageSendArgs,
     .label = "Send Seralune private message",
     .partner = {.prelude = {.needs_credentials_to = "send a private message"},
                 .endpoint = "wordpress/orlendel-journey-message-save",
                 .reply_label = "journey message",
                 .map_route_error = true,
                 .inputs = message_send_inputs,
                 .reply = partner_reply<jr::WordpressJourneyMessageDto>}},
    {.name = "mark_seralune_messages_read",
     .states = kPartnerCommandStates,
     .args = kMessageReadArgs,
     .label = "Mark Seralune private conversation read",
     .partner = {.prelude = {.needs_credentials_to = "mark private messages read"},
                 .endpoint = "wordpress/orlendel-journey-message-read",
                 .reply_label = "journey message read receipt",
                 .map_route_error = true,
                 .inputs = body_inputs<kCohort, kPartner>,
                 .reply = partner_reply<jr::WordpressJourneyMessageReadDto>}},
    {.name = "load_seralune_study_groups",
     .states = kPartnerCommandStates,
     .args = kCohortArgs,
     .label = "Load Seralune study groups",
     .partner = {.prelude = {.needs_credentials_to = "load study groups"},
                 .endpoint = "wordpress/orlendel-journey-study-groups",
                 .reply_label = "journey study groups",
                 .map_route_error = true,
                 .inputs = cohort_query_inputs,
                 .reply = partner_reply<jr::WordpressJourneyStudyGroupsDto>}},
    {.name = "save_seralune_study_group",
     .states = kPartnerCommandStates,
     .args = kGroupSaveArgs,
     .label = "Save Seralune study group",
     .partner = {.prelude = {.needs_credentials_to = "manage study groups"},
                 .endpoint = "wordpress/orlendel-journey-study-group-save",
                 .reply_label = "journey study group",
                 .map_route_error = true,
                 .inputs = group_save_inputs,
                 .reply = partner_reply<jr::WordpressJourneyStudyGroupDto>}},
    {.name = "delete_seralune_study_group",
     .states = kPartnerCommandStates,
     .args = kGroupDeleteArgs,
     .label = "Delete Seralune study group",
     .partner = {.prelude = {.needs_credentials_to = "delete study groups"},
                 .endpoint = "wordpress/orlendel-journey-study-group-delete",
                 .reply_label = "deleted journey study group",
                 .map_route_error = true,
                 .inputs = group_delete_inputs,
                 .reply = partner_reply<jr::WordpressJourneyStudyGroupsDto>}},
    {.name = "save_seralune_study_group_assignments",
     .states = kPartnerCommandStates,
     .args = kAssignmentArgs,
     .label = "Save Seralune study group assignments",
     .partner = {.prelude = {.needs_credentials_to = "manage study groups"},
                 .endpoint = "wordpress/orlendel-journey-study-group-assignments",
                 .reply_label = "journey study group assignments",
                 .map_route_error = true,
                 .inputs = body_inputs<kCohort, kGroup, kLeaders, kStudents>,
                 .reply = partner_reply<jr::WordpressJourneyStudyGroupsDto>}},
};

}  // namespace

// The specs come from the table at compile time through the template argument, so a command added
// to the table appears here without further registration in this function. The span refers to
// static data and stays valid for the whole run.
std::span<const CommandSpec> journey_community_commands() { return partner_command_specs<kJourneyCommunityCommands>; }

}  // namespace solvenar
