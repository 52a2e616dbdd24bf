/*
 * Defines the commands behind the Seralune pages as one table and hands it out as command specs.
 * Rows with a local body do their work on this machine: they load the cohort overview from
 * storage, or check a link and give it to the shell. The other rows name a partner endpoint, a
 * function that fills the inputs from the call's arguments, and a reply function for the decoded
 * answer. Input functions also do the checks that have to come before sending. Reply functions for
 * weeks and journal entries bring the local mirror in line with the partner's answer before the
 * page gets its result.
 */
#include "commands/journey/journey_content_commands.hpp"

#include <fmt/format.h>

#include "boot/product_boot_contract_state.hpp"
#include "commands/journey/client_record_id.hpp"
#include "commands/journey/cohort_input.hpp"
#include "commands/journey/journey_args.hpp"
#include "commands/journey/journey_links.hpp"
#include "commands/partner/partner_command_frame.hpp"
#include "config/app_config.hpp"
#include "journey/discussion_mirror.hpp"
#include "journey/journal_mirror.hpp"
#include "journey/journey_overview.hpp"
#include "journey/journey_weeks.hpp"
#include "journey/records/journey_views.hpp"
#include "journey/records/resource_records.hpp"
#include "journey/records/week_records.hpp"
#include "journey/week_view.hpp"
#include "log/log_state.hpp"
#include "services/orlendel_wordpress_service/voice_note.hpp"
#include "storage/storage_state.hpp"
#include "support/random.hpp"
#include "support/text.hpp"

namespace solvenar {
namespace {

namespace api = fellgrove::api;
namespace jr = fellgrove::journey;
using fellgrove::CoreError;
using fellgrove::Result;
using fellgrove::Status;

// ---- states and arguments --------------------------------------------------------------------

constexpr std::string_view kOverviewStates[] = {state_key::storage, state_key::security,
                                                state_key::product_boot_contract, state_key::log};
// For the rows that read the seed records in their reply step (load_seralune_week) or set
// ensure_seed (journal save and update). A row that starts to call seed_records_of belongs on this
// list.
constexpr auto& kSeededPartnerStates = kSeededPartnerCommandStates;
constexpr auto& kPartnerStates = kPartnerCommandStates;
constexpr std::string_view kLinkStates[] = {state_key::storage, state_key::security, state_key::log};

using namespace journey_args;

// The label placeholders in the table, such as {lessonNumber}, {entryId} and {resourceId}, repeat
// these argument names, so a renamed argument needs its labels changed too.
constexpr IntegerArg kLesson{"lessonNumber"};
constexpr BooleanArg kCompleted{"completed"};
constexpr TextArg kUrl{"url"};
constexpr TextArg kEmotion{"emotion"};
// Not sent as a text input: add_voice_note parses it and sends the result as a file.
constexpr TextArg kAudioDataUrl{"audioDataUrl"};
constexpr BooleanArg kIsPublic{"isPublic"};
constexpr TextArg kEntry{"entryId"};
constexpr TextArg kResource{"resourceId"};
constexpr TextArg kDescription{"description"};
constexpr TextArg kResourceType{"resourceType"};
constexpr IntegerArg kSortOrder{"sortOrder"};
constexpr TextArg kVideoUrl{"videoUrl"};

constexpr ArgSpec kWeekArgs[] = {kSessionToken, kCohort, kWeek};
constexpr ArgSpec kCompletionArgs[] = {kSessionToken, kCohort, kLesson, kCompleted};
constexpr ArgSpec kLinkArgs[] = {kSessionToken, kUrl};
// The clientId is what the new entry's id is made from. An update has no such argument because it
// names an existing entry.
constexpr ArgSpec kJournalSaveArgs[] = {kSessionToken, kCohort,  kWeek,          kLesson,
                                        kBody,         kEmotion, kAudioDataUrl, kIsPublic, kClientId};
constexpr ArgSpec kJournalUpdateArgs[] = {kSessionToken, kEntry, kBody, kEmotion, kAudioDataUrl, kIsPublic};
constexpr ArgSpec kEntryArgs[] = {kSessionToken, kEntry};
constexpr ArgSpec kCohortIdArgs[] = {kSessionToken, kCohort};
constexpr ArgSpec kResourceIdArgs[] = {kSessionToken, kResource};
// One list serves both new and changed resources: a blank resourceId asks for a new one, see
// resource_save_inputs.
constexpr ArgSpec kResourceSaveArgs[] = {kSessionToken, kResource, kCohort, kWeek,         kLesson,
                                         kTitle,        kDescription, kUrl, kResourceType, kSortOrder};
constexpr ArgSpec kMeetingVideoArgs[] = {kSessionToken, kCohort, kWeek, kTitle, kVideoUrl};

// ---- shared steps ----------------------------------------------------------------------------

Result<std::span<const fellgrove::SeedRecord>> seed_records_of(CommandCall& call) {
  auto contract = call.state<fellgrove::ProductBootContractState>(state_key::product_boot_contract);
  if (!contract) return fellgrove::fail(std::move(contract.error()));
  // The contract lives as long as the program.
  return std::span<const fellgrove::SeedRecord>((*contract)->contract().seed_records);
}

// The voice note of a journal call, as the file input "audioFile" (none for a blank text).
Status add_voice_note(CommandCall& call, api::ApiInputValues& inputs) {
  // There are three outcomes to keep apart: an error for text that is no valid voice note, success
  // without a value when there is no note, and success with the note. Only the last adds an input,
  // so an entry without a recording goes out with no audioFile at all.
  auto note = fellgrove::wordpress::parse_voice_note_data_url(call[kAudioDataUrl]);
  if (!note) return fellgrove::fail(std::move(note.error()));
  // The first star opens the Result and the second the optional inside it; the note is moved
  // because it can be large.
  if (note->has_value()) inputs.insert_or_assign("audioFile", std::move(**note));
  return {};
}

// What the journal mirror would refuse, checked before anything is sent.
Status check_journal_text(CommandCall& call) {
  // Without this step the partner site could accept an entry that mirror_journal_entry then fails
  // to store, and the page would show an error for an entry that does exist. Text and voice note
  // are judged in one call, and both the save and the update run it before they fill in any input.
  return jr::check_journey_journal_text(call[kBody], call[kAudioDataUrl]);
}

// ---- load_seralune ------------------------------------------------------------------------------

CommandResult load_overview(CommandCall& call) {
  // Nothing is sent for the overview: the cohorts come from local storage and the seed records, so
  // this command asks for no partner sign-in.
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) return command_error(storage.error());
  auto seeds = seed_records_of(call);
  if (!seeds) return command_error(seeds.error());
  auto view = jr::load_journey_cohorts(**storage, *seeds);
  if (!view) return command_error(view.error());
  return JsonText{jr::to_json_reply(std::move(*view))};
}

// ---- load_seralune_week -------------------------------------------------------------------------

Status week_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  add_cohort_input(inputs, call, CohortSpacing::AsReceived);
  add_decimal_input(inputs, "week_number", call[kWeek]);
  return {};
}

// Turns the partner's answer into the page's view in three steps: write discussions and editable
// journal entries to the mirror, read the week back from storage, then move the answer itself into
// that view. The order matters, because the read has to see what was just written and the last
// step uses the reply up. A failed storage step fails the whole command, even though the partner
// has answered.
Result<jr::SeraluneWeekView> week_view(CommandCall& call, jr::WordpressJourneyWeekDto reply) {
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) return fellgrove::fail(std::move(storage.error()));
  auto seeds = seed_records_of(call);
  if (!seeds) return fellgrove::fail(std::move(seeds.error()));
  // The one state here that may be missing: without a log the week still loads, and refused
  // records are passed over without a line.
  auto log = call.state<fellgrove::LogState>(state_key::log);
  // Passed to the sync to be told of records the mirror does not take, so that one bad record
  // costs a warning and not the whole week. It captures call and log by reference and must not be
  // kept beyond this function.
  const jr::MirrorRefusal refused = [&](std::string_view kind, std::string_view id, const CoreError& why) {
    if (!log) return;
    // The id and the error text can carry characters from the partner's reply. Escaping is done on
    // the finished line, so a line break inside an id cannot split one warning into two.
    fellgrove::append_log(**log, fellgrove::LogLevel::Warning,
                          fellgrove::text::escape_control_chars(fmt::format(
                              "Seralune week {} skipped {} '{}': {}", call[kWeek], kind, id,
                              fellgrove::fmt_core_error(why))));
  };
  // Only the entries picked here go to the journal mirror; the others stay in the reply. This has
  // to happen while reply.journals is still whole, before take_week_reply.
  const auto editable = jr::collect_editable_journal_entries(reply.journals);
  // Shared by the sync and the read that follows, so it is made before the first and has to live
  // until the second is done.
  jr::JourneyOwners owners(**storage);
  if (auto mirrored = jr::sync_journey_week_records(**storage, *seeds, reply.discussions, editable, refused, owners);
      !mirrored) {
    return fellgrove::fail(std::move(mirrored.error()));
  }
  // Reads from storage after the sync, so the view holds the records just mirrored together with
  // those already there.
  auto view = jr::load_journey_week_records(**storage, *seeds, call[kCohort], call[kWeek], owners);
  if (!view) return fellgrove::fail(std::move(view.error()));
  // Takes the reply over, so nothing below may read it.
  jr::take_week_reply(*view, std::move(reply));
  // The explicit move is needed: *view is an lvalue, and returning it plainly would copy the whole
  // week.
  return std::move(*view);
}

// ---- set_seralune_lesson_completion -----------------------------------------------------------

Status completion_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  // The three values travel as one JSON input named "body", unlike the journal calls, which send
  // each value as an input of its own.
  add_json_input(inputs, "body", body_of(call, kCohort, kLesson, kCompleted));
  return {};
}

// ---- links ----------------------------------------------------------------------------------------

CommandResult open_link(CommandCall& call, const std::string& link) {
  // The link must already have passed one of the validators in journey_links, as nothing is
  // checked here. A call without a shell is turned into a failed status, so that both kinds of
  // failure end in the same reply below and open_url is not called on a null pointer.
  fellgrove::Status opened = call.shell() != nullptr
                                 ? call.shell()->open_url(link)
                                 : fellgrove::fail(CoreError::internal("no shell is running"));
  if (!opened) return command_error("Unable to open the link: " + opened.error().message);
  return nullptr;
}

// The allowed host comes from the configuration and not from the page, so the page's arguments
// cannot widen the set of hosts that may open.
CommandResult open_zoom_meeting(CommandCall& call) {
  auto link = validate_zoom_meeting_link(call[kUrl], call.registry().configuration().values.seralune_meeting_host);
  if (!link) return command_error(link.error());
  return open_link(call, *link);
}

// Any host is accepted here, only the scheme is limited. The validator's error is already the
// plain text for the page, not a CoreError.
CommandResult open_external_link(CommandCall& call) {
  auto link = validate_external_link(call[kUrl]);
  if (!link) return command_error(std::move(link.error()));
  return open_link(call, *link);
}

// ---- journal entries ------------------------------------------------------------------------------

Status journal_save_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  // Storage is needed before sending because the week is looked up locally first.
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) return fellgrove::fail(std::move(storage.error()));
  // An entry for a cohort and week that the local store cannot find is refused here, before the
  // partner site has stored anything. The week found is not used further; only the success counts.
  if (auto week = jr::find_journey_week(**storage, call[kCohort], call[kWeek]); !week) {
    return fellgrove::fail(std::move(week.error()));
  }
  if (auto checked = check_journal_text(call); !checked) return checked;
  // The id is settled on this side before the request goes out. A clientId that gives no usable
  // record id ends the command here.
  auto id = client_record_id(call[kClientId]);
  if (!id) return fellgrove::fail(std::move(id.error()));
  // A new entry sends its id as "id"; update and delete send theirs as "entry_id".
  add_text_input(inputs, "id", std::move(*id));
  add_arg_inputs(inputs, call, kCohort, kWeek, kLesson, kBody, kEmotion, kIsPublic);
  return add_voice_note(call, inputs);
}

// Sends the entry's id and the fields an edit may change. Cohort, week and lesson are left out, so
// an edit does not move an entry to another week, and no local week lookup is needed as in the
// save.
Status journal_update_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  if (auto checked = check_journal_text(call); !checked) return checked;
  add_text_input(inputs, "entry_id", std::string(fellgrove::text::trim(call[kEntry])));
  add_arg_inputs(inputs, call, kBody, kEmotion, kIsPublic);
  return add_voice_note(call, inputs);
}

Status entry_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  add_text_input(inputs, "entry_id", std::string(fellgrove::text::trim(call[kEntry])));
  return {};
}

// Serves both the save and the update, so the entry may be new to the mirror or already in it. It
// runs on the partner's decoded answer, which means the mirror receives what the partner returned
// and not what the page typed.
Result<jr::SeraluneJournalEntryDto> mirror_journal_entry(CommandCall& call, jr::SeraluneJournalEntryDto entry) {
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) return fellgrove::fail(std::move(storage.error()));
  // The page is given the record that the mirror hands back, not the partner's reply as it came.
  return jr::save_journey_journal_record(**storage, entry);
}

// The reply's content is ignored; it only has to be JSON. The local copy goes after the partner
// has answered, so a refused delete leaves the mirror as it was.
Status unmirror_journal_entry(CommandCall& call, nlohmann::json) {
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) return fellgrove::fail(std::move(storage.error()));
  return jr::delete_journey_journal_record(**storage, call[kEntry]);
}

// ---- resources and meeting videos -----------------------------------------------------------

Status resources_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  add_cohort_input(inputs, call, CohortSpacing::AsReceived);
  return {};
}

Status resource_id_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  // The endpoint takes the resource's id under the name "entry_id", the same name the journal
  // delete uses.
  add_text_input(inputs, "entry_id", std::string(fellgrove::text::trim(call[kResource])));
  return {};
}

Status resource_save_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  std::string id(fellgrove::text::trim(call[kResource]));
  // A blank id means a new resource. For example, "  " trims to an empty text and gets a fresh
  // UUID, while " r7 " becomes "r7" and keeps pointing at the existing resource.
  if (id.empty()) {
    auto fresh = fellgrove::random::new_uuid_v4();
    if (!fresh) return fellgrove::fail(std::move(fresh.error()));
    id = std::move(*fresh);
  }
  // kResource is left out of this list on purpose: the page's text may be blank or padded, so the
  // settled id is added under "id" afterwards.
  nlohmann::json body =
      body_of(call, kCohort, kDescription, kLesson, kResourceType, kSortOrder, kTitle, kUrl, kWeek);
  body["id"] = std::move(id);
  add_json_input(inputs, "body", std::move(body));
  return {};
}

Status meeting_video_inputs(CommandCall& call, api::ApiInputValues& inputs) {
  // The command has no id argument, so each save carries a new UUID; calling it twice for one week
  // sends two different ids.
  auto id = fellgrove::random::new_uuid_v4();
  if (!id) return fellgrove::fail(std::move(id.error()));
  nlohmann::json body = body_of(call, kCohort, kTitle, kVideoUrl, kWeek);
  body["id"] = std::move(*id);
  add_json_input(inputs, "body", std::move(body));
  return {};
}

// ---- the table ----------------------------------------------------------------------------------

constexpr PartnerCommand kJourneyContentCommands[] = {
    {.name = "load_seralune", .states = kOverviewStates, .args = kSessionOnlyArgs, .label = "Load Seralune cohorts",
     .local = load_overview},
    {.name = "load_seralune_week",
     .states = kSeededPartnerStates,
     .args = kWeekArgs,
     .label = "Load Seralune week {weekNumber}",
     .partner = {.prelude = {.needs_credentials_to = "load journey discussions and journals"},
                 .endpoint = "wordpress/orlendel-journey-week",
                 .reply_label = "journey week",
                 .inputs = week_inputs,
                 .reply = partner_reply_with<jr::WordpressJourneyWeekDto, week_view>}},
    {.name = "set_seralune_lesson_completion",
     .states = kPartnerStates,
     .args = kCompletionArgs,
     .label = "Update Seralune lesson {lessonNumber} completion",
     .partner = {.prelude = {.needs_credentials_to = "update Journey lesson progress"},
                 .endpoint = "wordpress/orlendel-journey-lesson-completion-save",
                 .reply_label = "journey lesson completion",
                 .map_route_error = true,
                 .inputs = completion_inputs,
                 .reply = partner_reply<jr::WordpressJourneyLessonCompletionDto>}},
    {.name = "open_seralune_zoom_meeting", .states = kLinkStates, .args = kLinkArgs,
     .label = "Open Seralune Zoom meeting", .local = open_zoom_meeting},
    {.name = "open_seralune_external_link", .states = kLinkStates, .args = kLinkArgs,
     .label = "Open Seralune external link", .local = open_external_link},
    {.name = "save_seralune_journal_entry",
     .states = kSeededPartnerStates,
     .args = kJournalSaveArgs,
     .label = "Save authenticated Seralune week {weekNumber} journal entry",
     .partner = {.prelude = {.needs_credentials_to = "save a journal entry", .ensure_seed = true},
                 .endpoint = "wordpress/orlendel-journal-save",
                 .reply_label = "journal entry",
                 .inputs = journal_save_inputs,
                 .reply = partner_reply_with<jr::SeraluneJournalEntryDto, mirror_journal_entry>}},
    {.name = "update_seralune_journal_entry",
     .states = kSeededPartnerStates,
     .args = kJournalUpdateArgs,
     .label = "Update authenticated Seralune journal entry {entryId}",
     .partner = {.prelude = {.needs_credentials_to = "update a journal entry", .ensure_seed = true},
                 .endpoint = "wordpress/orlendel-journal-update",
                 .reply_label = "updated journal entry",
                 .inputs = journal_update_inputs,
                 .reply = partner_reply_with<jr::SeraluneJournalEntryDto, mirror_journal_entry>}},
    {.name = "delete_seralune_journal_entry",
     .states = kPartnerStates,
     .args = kEntryArgs,
     .label = "Delete authenticated Seralune journal entry {entryId}",
     .partner = {.prelude = {.needs_credentials_to = "delete a journal entry"},
                 .endpoint = "wordpress/orlendel-journal-delete",
                 .reply_label = "deleted journal entry",
                 .inputs = entry_inputs,
                 .reply = partner_reply_with<nlohmann::json, unmirror_journal_entry>}},
    {.name = "load_seralune_resources",
     .states = kPartnerStates,
     .args = kCohortIdArgs,
     .label = "Load Seralune resources",
     .partner = {.prelude = {.needs_credentials_to = "load journey resources"},
                 .endpoint = "wordpress/orlendel-journey-resources",
                 .reply_label = "journey resources",
                 .inputs = resources_inputs,
                 .reply = partner_reply<jr::WordpressJourneyResourcesDto>}},
    {.name = "delete_seralune_resource",
     .states = kPartnerStates,
     .args = kResourceIdArgs,
     .label = "Delete Seralune resource {resourceId}",
     .partner = {.prelude = {.needs_credentials_to = "delete journey resources"},
                 .endpoint = "wordpress/orlendel-resource-delete",
                 .reply_label = "deleted journey resource",
                 .inputs = resource_id_inputs,
                 .reply = partner_reply_with<nlohmann::json, drop_reply>}},
    {.name = "save_seralune_resource",
     .states = kPartnerStates,
     .args = kResourceSaveArgs,
     .label = "Save Seralune week {weekNumber} resource",
     .partner = {.prelude = {.needs_credentials_to = "manage journey resources"},
                 .endpoint = "wordpress/orlendel-resource-save",
                 .reply_label = "journey resource",
                 .inputs = resource_save_inputs,
                 .reply = partner_reply<jr::WordpressJourneyResourceDto>}},
    {.name = "save_seralune_meeting_video",
     .states = kPartnerStates,
     .args = kMeetingVideoArgs,
     .label = "Save Seralune week {weekNumber} meeting video",
     .partner = {.prelude = {.needs_credentials_to = "manage meeting videos"},
                 .endpoint = "wordpress/orlendel-meeting-video-save",
                 .reply_label = "journey meeting video",
                 .inputs = meeting_video_inputs,
                 .reply = partner_reply<jr::WordpressJourneyMeetingVideoDto>}},
};

}  // namespace

// The table is a template argument here, so it has to remain a constexpr array at namespace scope.
std::span<const CommandSpec> journey_content_commands() { return partner_command_specs<kJourneyContentCommands>; }

}  // namespace solvenar
