#include "commands/journey/journey_community_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "commands/journey/journey_frame.hpp"
#include "journey/discussion_mirror.hpp"
#include "journey/journey_mirror_rules.hpp"
#include "journey/records/discussion_records.hpp"
#include "journey/records/feed_records.hpp"
#include "journey/records/member_records.hpp"
#include "journey/records/message_records.hpp"
#include "services/orlendel_wordpress_service/report_keywords.hpp"
#include "storage/storage_state.hpp"
#include "support/random.hpp"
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

constexpr ArgSpec kSession{"sessionToken", ArgType::Text};
constexpr ArgSpec kCohort{"cohortId", ArgType::Text};
constexpr ArgSpec kMember{"memberId", ArgType::Integer};

constexpr ArgSpec kCommentAddArgs[] = {kSession, kCohort, {"weekNumber", ArgType::Integer}, {"body", ArgType::Text},
                                       {"parentId", ArgType::Text}};
constexpr ArgSpec kCommentUpdateArgs[] = {kSession, {"commentId", ArgType::Text}, {"body", ArgType::Text}};
constexpr ArgSpec kCommentIdArgs[] = {kSession, {"commentId", ArgType::Text}};
constexpr ArgSpec kFeedArgs[] = {kSession,
                                 kCohort,
                                 {"currentWeekNumber", ArgType::Integer, true},
                                 {"limit", ArgType::Unsigned, true},
                                 {"recentUploadLimit", ArgType::Unsigned, true}};
constexpr ArgSpec kReportArgs[] = {kSession,
                                   {"targetKind", ArgType::Text},
                                   {"targetId", ArgType::Text},
                                   kCohort,
                                   {"weekNumber", ArgType::Integer},
                                   {"reason", ArgType::Text},
                                   {"context", ArgType::Text}};
constexpr ArgSpec kFeedPostSaveArgs[] = {kSession, kCohort, {"tag", ArgType::Text}, {"title", ArgType::Text},
                                         {"body", ArgType::Text}};
constexpr ArgSpec kFeedPostUpdateArgs[] = {kSession, {"feedPostId", ArgType::Text}, {"tag", ArgType::Text},
                                           {"title", ArgType::Text}, {"body", ArgType::Text}};
constexpr ArgSpec kFeedPostIdArgs[] = {kSession, {"feedPostId", ArgType::Text}};
constexpr ArgSpec kCohortArgs[] = {kSession, kCohort};
constexpr ArgSpec kBioSaveArgs[] = {kSession, kCohort, kMember, {"bio", ArgType::Text}};
constexpr ArgSpec kBioClearArgs[] = {kSession, kCohort, kMember};
constexpr ArgSpec kBlockArgs[] = {kSession, kCohort, kMember, {"blocked", ArgType::Boolean}};
constexpr ArgSpec kMuteArgs[] = {kSession, kCohort, kMember, {"muted", ArgType::Boolean}};
constexpr ArgSpec kMessageSendArgs[] = {kSession, kCohort, {"recipientId", ArgType::Integer},
                                        {"studyGroupId", ArgType::Text}, {"body", ArgType::Text}};
constexpr ArgSpec kMessageReadArgs[] = {kSession, kCohort, {"partnerId", ArgType::Integer}};
constexpr ArgSpec kGroupSaveArgs[] = {kSession, kCohort, {"groupId", ArgType::Text}, {"name", ArgType::Text}};
constexpr ArgSpec kGroupDeleteArgs[] = {kSession, kCohort, {"groupId", ArgType::Text}};
constexpr ArgSpec kAssignmentArgs[] = {kSession, kCohort, {"groupId", ArgType::Text},
                                       {"studentIds", ArgType::IntegerList}, {"leaderIds", ArgType::IntegerList}};

// ---- shared steps ----------------------------------------------------------------------------

constexpr std::size_t kMaxReportContextChars = 500;

// A text argument trimmed of Unicode white space, for a path or query input.
std::string trimmed(CommandCall& call, std::string_view key) { return std::string(fellgrove::text::trim(call.text(key))); }

Result<std::shared_ptr<fellgrove::StorageState>> storage_of(CommandCall& call) {
  return call.state<fellgrove::StorageState>(state_key::storage);
}

// The one "body" input of a command, a JSON object (written with its keys in byte order).
template <json (*Body)(CommandCall&)>
Status body_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  add_json_input(inputs, "body", Body(call));
  return {};
}

// The query input "cohort_id": the cohort trimmed.
Status cohort_query_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  add_text_input(inputs, "cohort_id", trimmed(call, "cohortId"));
  return {};
}

// ---- discussion comments -----------------------------------------------------------------------

// What the comment mirror would refuse of the member's own text is refused before sending; the
// partner's fields (the id it stores, the author) are checked by the mirror after the reply.
Status comment_add_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  auto storage = storage_of(call);
  if (!storage) return fellgrove::fail(std::move(storage.error()));
  jr::JourneyOwners owners(**storage);
  if (auto placed = jr::check_journey_comment_place(owners, call.text("parentId"), call.text("cohortId"),
                                                    call.integer("weekNumber"));
      !placed) {
    return placed;
  }
  if (auto checked = jr::check_journey_comment_body(call.text("body")); !checked) return checked;
  // Made once per call: the executor's retry sends the same id again.
  auto id = fellgrove::random::new_uuid_v4();
  if (!id) return fellgrove::fail(std::move(id.error()));
  add_json_input(inputs, "body",
                 {{"body", call.text("body")},
                  {"cohortId", call.text("cohortId")},
                  {"id", std::move(*id)},
                  {"parentId", call.text("parentId")},
                  {"weekNumber", call.integer("weekNumber")}});
  return {};
}

Status comment_update_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  if (auto id = jr::partner_id(call.text("commentId"), "discussion"); !id) return fellgrove::fail(std::move(id.error()));
  if (auto checked = jr::check_journey_comment_body(call.text("body")); !checked) return checked;
  add_text_input(inputs, "discussion_id", trimmed(call, "commentId"));
  add_json_input(inputs, "body", {{"body", call.text("body")}});
  return {};
}

Status comment_delete_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  if (auto id = jr::partner_id(call.text("commentId"), "discussion post"); !id) {
    return fellgrove::fail(std::move(id.error()));
  }
  add_text_input(inputs, "discussion_id", trimmed(call, "commentId"));
  return {};
}

Result<jr::SeraluneCommentDto> mirror_comment(CommandCall& call, jr::SeraluneCommentDto comment) {
  auto storage = storage_of(call);
  if (!storage) return fellgrove::fail(std::move(storage.error()));
  return jr::save_journey_comment_record(**storage, comment);
}

Status unmirror_comment(CommandCall& call, json) {
  auto storage = storage_of(call);
  if (!storage) return fellgrove::fail(std::move(storage.error()));
  return jr::delete_journey_comment_record(**storage, call.text("commentId"));
}

// ---- the feed and its posts --------------------------------------------------------------------

template <class Number>
Status check_range(const std::optional<Number>& value, std::int64_t low, std::int64_t high, std::string_view message) {
  if (!value) return {};
  if (std::cmp_less(*value, low) || std::cmp_greater(*value, high)) {
    return fellgrove::fail(CoreError::validation(std::string(message)));
  }
  return {};
}

Status feed_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  const auto week = call.optional_integer("currentWeekNumber");
  const auto limit = call.optional_unsigned("limit");
  const auto uploads = call.optional_unsigned("recentUploadLimit");
  if (auto checked = check_range(week, 1, 75, "Seralune feed week must be from 1 to 75"); !checked) return checked;
  if (auto checked = check_range(limit, 1, 60, "Seralune feed limit must be from 1 to 60"); !checked) return checked;
  if (auto checked = check_range(uploads, 1, 60, "Seralune recent upload limit must be from 1 to 60"); !checked) {
    return checked;
  }
  add_text_input(inputs, "cohort_id", trimmed(call, "cohortId"));
  if (week) add_decimal_input(inputs, "current_week_number", *week);
  if (limit) add_text_input(inputs, "limit", std::to_string(*limit));
  if (uploads) add_text_input(inputs, "recent_upload_limit", std::to_string(*uploads));
  return {};
}

json feed_post_save_body(CommandCall& call) {
  return {{"body", call.text("body")}, {"cohortId", call.text("cohortId")}, {"tag", call.text("tag")},
          {"title", call.text("title")}};
}

Status feed_post_update_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  add_text_input(inputs, "feed_post_id", trimmed(call, "feedPostId"));
  add_json_input(inputs, "body", {{"body", call.text("body")}, {"tag", call.text("tag")}, {"title", call.text("title")}});
  return {};
}

Status feed_post_id_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  add_text_input(inputs, "feed_post_id", trimmed(call, "feedPostId"));
  return {};
}

// ---- content reports ---------------------------------------------------------------------------

Result<std::string> report_identifier(CommandCall& call, std::string_view key, std::string_view message) {
  if (const auto id = jr::trimmed_partner_id(call.text(key))) return std::string(*id);
  return fellgrove::fail(CoreError::validation(std::string(message)));
}

Status report_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  auto kind = fellgrove::wordpress::normalize_report_target_kind(call.text("targetKind"));
  if (!kind) return fellgrove::fail(std::move(kind.error()));
  auto target = report_identifier(call, "targetId", "A valid report target is required");
  if (!target) return fellgrove::fail(std::move(target.error()));
  auto cohort = report_identifier(call, "cohortId", "A valid report cohort is required");
  if (!cohort) return fellgrove::fail(std::move(cohort.error()));
  auto reason = fellgrove::wordpress::normalize_report_reason(call.text("reason"));
  if (!reason) return fellgrove::fail(std::move(reason.error()));
  const std::string_view context =
      fellgrove::utf8::prefix(fellgrove::text::trim(call.text("context")), kMaxReportContextChars);
  add_json_input(inputs, "body",
                 {{"cohortId", std::move(*cohort)},
                  {"context", std::string(context)},
                  {"reason", std::string(*reason)},
                  {"targetId", std::move(*target)},
                  {"targetKind", std::string(*kind)},
                  {"weekNumber", call.integer("weekNumber")}});
  return {};
}

// ---- members, bios, muting and blocking --------------------------------------------------------

Result<std::vector<jr::WordpressJourneyMemberDto>> members_of(CommandCall&, jr::WordpressJourneyMembersDto reply) {
  return std::move(reply.members);
}

json bio_save_body(CommandCall& call) {
  return {{"bio", call.text("bio")}, {"cohortId", call.text("cohortId")}, {"memberId", call.integer("memberId")}};
}

json bio_clear_body(CommandCall& call) {
  return {{"cohortId", call.text("cohortId")}, {"memberId", call.integer("memberId")}};
}

json block_body(CommandCall& call) {
  return {{"blocked", call.boolean("blocked")}, {"cohortId", call.text("cohortId")},
          {"memberId", call.integer("memberId")}};
}

json mute_body(CommandCall& call) {
  return {{"cohortId", call.text("cohortId")}, {"memberId", call.integer("memberId")},
          {"muted", call.boolean("muted")}};
}

// ---- messages ----------------------------------------------------------------------------------

Status message_send_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  // Made once per call: the executor's retry sends the same id again.
  auto id = fellgrove::random::new_uuid_v4();
  if (!id) return fellgrove::fail(std::move(id.error()));
  add_json_input(inputs, "body",
                 {{"body", call.text("body")},
                  {"cohortId", call.text("cohortId")},
                  {"id", std::move(*id)},
                  {"recipientId", call.integer("recipientId")},
                  {"studyGroupId", call.text("studyGroupId")}});
  return {};
}

json message_read_body(CommandCall& call) {
  return {{"cohortId", call.text("cohortId")}, {"partnerId", call.integer("partnerId")}};
}

// ---- study groups ------------------------------------------------------------------------------

json group_save_body(CommandCall& call) {
  return {{"cohortId", call.text("cohortId")}, {"id", call.text("groupId")}, {"name", call.text("name")}};
}

Status group_delete_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  add_text_input(inputs, "group_id", trimmed(call, "groupId"));
  add_text_input(inputs, "cohort_id", trimmed(call, "cohortId"));
  return {};
}

json assignment_body(CommandCall& call) {
  return {{"cohortId", call.text("cohortId")},
          {"groupId", call.text("groupId")},
          {"leaderIds", call.value("leaderIds")},
          {"studentIds", call.value("studentIds")}};
}

// ---- the table ----------------------------------------------------------------------------------

constexpr JourneyCommand kJourneyCommunityCommands[] = {
    {.name = "add_seralune_comment",
     .states = kSeededJourneyPartnerStates,
     .args = kCommentAddArgs,
     .label = "Save authenticated Seralune week {weekNumber} discussion",
     .partner = {.needs_credentials_to = "post a discussion",
                 .endpoint = "wordpress/orlendel-discussion-save",
                 .reply_label = "discussion",
                 .ensure_seed = true,
                 .inputs = comment_add_inputs,
                 .reply = partner_reply_with<jr::SeraluneCommentDto, mirror_comment>}},
    {.name = "update_seralune_comment",
     .states = kSeededJourneyPartnerStates,
     .args = kCommentUpdateArgs,
     .label = "Update authenticated Seralune discussion post {commentId}",
     .partner = {.needs_credentials_to = "update a discussion post",
                 .endpoint = "wordpress/orlendel-discussion-update",
                 .reply_label = "updated discussion post",
                 .ensure_seed = true,
                 .inputs = comment_update_inputs,
                 .reply = partner_reply_with<jr::SeraluneCommentDto, mirror_comment>}},
    {.name = "delete_seralune_comment",
     .states = kJourneyPartnerStates,
     .args = kCommentIdArgs,
     .label = "Delete authenticated Seralune discussion post",
     .partner = {.needs_credentials_to = "delete a discussion post",
                 .endpoint = "wordpress/orlendel-discussion-delete",
                 .reply_label = "deleted discussion post",
                 .inputs = comment_delete_inputs,
                 .reply = partner_reply_with<json, unmirror_comment>}},
    {.name = "load_seralune_feed",
     .states = kJourneyPartnerStates,
     .args = kFeedArgs,
     .label = "Load Seralune feed",
     .partner = {.needs_credentials_to = "load the journey feed",
                 .endpoint = "wordpress/orlendel-journey-feed",
                 .reply_label = "journey feed",
                 .map_route_error = true,
                 .inputs = feed_inputs,
                 .reply = partner_reply<jr::WordpressJourneyFeedDto>}},
    {.name = "report_seralune_content",
     .states = kJourneyPartnerStates,
     .args = kReportArgs,
     .label = "Report Seralune content",
     .partner = {.needs_credentials_to = "report journey content",
                 .endpoint = "wordpress/orlendel-journey-report",
                 .reply_label = "journey content report",
                 .map_route_error = true,
                 .inputs = report_inputs,
                 .reply = partner_reply<jr::WordpressJourneyReportDto>}},
    {.name = "save_seralune_feed_post",
     .states = kJourneyPartnerStates,
     .args = kFeedPostSaveArgs,
     .label = "Save Seralune feed post",
     .partner = {.needs_credentials_to = "create journey feed posts",
                 .endpoint = "wordpress/orlendel-feed-post-save",
                 .reply_label = "journey feed post",
                 .inputs = body_inputs<feed_post_save_body>,
                 .reply = partner_reply<jr::WordpressJourneyFeedItemDto>}},
    {.name = "update_seralune_feed_post",
     .states = kJourneyPartnerStates,
     .args = kFeedPostUpdateArgs,
     .label = "Update authenticated Seralune feed post {feedPostId}",
     .partner = {.needs_credentials_to = "edit a journey feed post",
                 .endpoint = "wordpress/orlendel-feed-post-update",
                 .reply_label = "updated journey feed post",
                 .inputs = feed_post_update_inputs,
                 .reply = partner_reply<jr::WordpressJourneyFeedItemDto>}},
    {.name = "delete_seralune_feed_post",
     .states = kJourneyPartnerStates,
     .args = kFeedPostIdArgs,
     .label = "Delete authenticated Seralune feed post {feedPostId}",
     .partner = {.needs_credentials_to = "delete a journey feed post",
                 .endpoint = "wordpress/orlendel-feed-post-delete",
                 .reply_label = "deleted feed post",
                 .inputs = feed_post_id_inputs,
                 .reply = partner_reply_with<json, drop_reply>}},
    {.name = "load_seralune_members",
     .states = kJourneyPartnerStates,
     .args = kCohortArgs,
     .label = "Load Seralune cohort members",
     .partner = {.needs_credentials_to = "load cohort members",
                 .endpoint = "wordpress/orlendel-journey-members",
                 .reply_label = "journey members",
                 .map_route_error = true,
                 .inputs = cohort_query_inputs,
                 .reply = partner_reply_with<jr::WordpressJourneyMembersDto, members_of>}},
    {.name = "save_seralune_member_bio",
     .states = kJourneyPartnerStates,
     .args = kBioSaveArgs,
     .label = "Save Seralune member bio",
     .partner = {.needs_credentials_to = "update your student bio",
                 .endpoint = "wordpress/orlendel-journey-member-bio-save",
                 .reply_label = "journey member bio",
                 .map_route_error = true,
                 .inputs = body_inputs<bio_save_body>,
                 .reply = partner_reply<jr::WordpressJourneyMemberDto>}},
    {.name = "clear_seralune_member_bio",
     .states = kJourneyPartnerStates,
     .args = kBioClearArgs,
     .label = "Clear Seralune member bio",
     .partner = {.needs_credentials_to = "clear a member bio",
                 .endpoint = "wordpress/orlendel-journey-member-bio-clear",
                 .reply_label = "cleared journey member bio",
                 .map_route_error = true,
                 .inputs = body_inputs<bio_clear_body>,
                 .reply = partner_reply<jr::WordpressJourneyMemberDto>}},
    {.name = "set_seralune_member_blocked",
     .states = kJourneyPartnerStates,
     .args = kBlockArgs,
     .label = "{blocked?Block|Unblock} Seralune member",
     .partner = {.needs_credentials_to = "update student blocking",
                 .endpoint = "wordpress/orlendel-journey-member-block-save",
                 .reply_label = "journey member block state",
                 .map_route_error = true,
                 .inputs = body_inputs<block_body>,
                 .reply = partner_reply<jr::WordpressJourneyMemberDto>}},
    {.name = "set_seralune_member_muted",
     .states = kJourneyPartnerStates,
     .args = kMuteArgs,
     .label = "{muted?Mute|Unmute} Seralune member",
     .partner = {.needs_credentials_to = "update member muting",
                 .endpoint = "wordpress/orlendel-journey-member-mute-save",
                 .reply_label = "journey member mute state",
                 .map_route_error = true,
                 .inputs = body_inputs<mute_body>,
                 .reply = partner_reply<jr::WordpressJourneyMemberDto>}},
    {.name = "load_seralune_messages",
     .states = kJourneyPartnerStates,
     .args = kCohortArgs,
     .label = "Load Seralune private messages",
     .partner = {.needs_credentials_to = "load private messages",
                 .endpoint = "wordpress/orlendel-journey-messages",
                 .reply_label = "journey messages",
                 .map_route_error = true,
                 .inputs = cohort_query_inputs,
                 .reply = partner_reply<jr::WordpressJourneyMessagesDto>}},
    {.name = "send_seralune_message",
     .states = kJourneyPartnerStates,
     .args = kMessageSendArgs,
     .label = "Send Seralune private message",
     .partner = {.needs_credentials_to = "send a private message",
                 .endpoint = "wordpress/orlendel-journey-message-save",
                 .reply_label = "journey message",
                 .map_route_error = true,
                 .inputs = message_send_inputs,
                 .reply = partner_reply<jr::WordpressJourneyMessageDto>}},
    {.name = "mark_seralune_messages_read",
     .states = kJourneyPartnerStates,
     .args = kMessageReadArgs,
     .label = "Mark Seralune private conversation read",
     .partner = {.needs_credentials_to = "mark private messages read",
                 .endpoint = "wordpress/orlendel-journey-message-read",
                 .reply_label = "journey message read receipt",
                 .map_route_error = true,
                 .inputs = body_inputs<message_read_body>,
                 .reply = partner_reply<jr::WordpressJourneyMessageReadDto>}},
    {.name = "load_seralune_study_groups",
     .states = kJourneyPartnerStates,
     .args = kCohortArgs,
     .label = "Load Seralune study groups",
     .partner = {.needs_credentials_to = "load study groups",
                 .endpoint = "wordpress/orlendel-journey-study-groups",
                 .reply_label = "journey study groups",
                 .map_route_error = true,
                 .inputs = cohort_query_inputs,
                 .reply = partner_reply<jr::WordpressJourneyStudyGroupsDto>}},
    {.name = "save_seralune_study_group",
     .states = kJourneyPartnerStates,
     .args = kGroupSaveArgs,
     .label = "Save Seralune study group",
     .partner = {.needs_credentials_to = "manage study groups",
                 .endpoint = "wordpress/orlendel-journey-study-group-save",
                 .reply_label = "journey study group",
                 .map_route_error = true,
                 .inputs = body_inputs<group_save_body>,
                 .reply = partner_reply<jr::WordpressJourneyStudyGroupDto>}},
    {.name = "delete_seralune_study_group",
     .states = kJourneyPartnerStates,
     .args = kGroupDeleteArgs,
     .label = "Delete Seralune study group",
     .partner = {.needs_credentials_to = "delete study groups",
                 .endpoint = "wordpress/orlendel-journey-study-group-delete",
                 .reply_label = "deleted journey study group",
                 .map_route_error = true,
                 .inputs = group_delete_inputs,
                 .reply = partner_reply<jr::WordpressJourneyStudyGroupsDto>}},
    {.name = "save_seralune_study_group_assignments",
     .states = kJourneyPartnerStates,
     .args = kAssignmentArgs,
     .label = "Save Seralune study group assignments",
     .partner = {.needs_credentials_to = "manage study groups",
                 .endpoint = "wordpress/orlendel-journey-study-group-assignments",
                 .reply_label = "journey study group assignments",
                 .map_route_error = true,
                 .inputs = body_inputs<assignment_body>,
                 .reply = partner_reply<jr::WordpressJourneyStudyGroupsDto>}},
};

}  // namespace

std::span<const CommandSpec> journey_community_commands() { return journey_command_specs<kJourneyCommunityCommands>; }

}  // namespace solvenar
