/*
 * Turns each reader call into a service call and a reply. A body fetches the states it needs from
 * the call, returns at the first error, hands the service the store, the arguments and, for a
 * session command, the session's user id and (except for the delete) master key, then writes the
 * returned record as the reply. The catalogue loads and the search also pass on the boot
 * contract's seed records through a shared helper. The table at the end ties the bodies to their
 * names, states, arguments and log labels, so a body and its row have to be changed together.
 */
#include "commands/acim/reader_commands.hpp"

#include <optional>
#include <string>
#include <vector>

#include "book_reader/annotations.hpp"
#include "book_reader/reading_progress.hpp"
#include "book_reader/section_search.hpp"
#include "book_reader/study_catalogue.hpp"
#include "commands/acim/reader_replies.hpp"
#include "commands/auth/boot_contract_access.hpp"
#include "storage/storage_state.hpp"
#include "services/settings_service/user_settings_service.hpp"

namespace solvenar {
namespace {

using fellgrove::CoreError;

// The service's view as the reply, or its error.
template <class T>
CommandResult reply(fellgrove::Result<T> result) {
  if (!result) return command_error(result.error());
  // The view is moved out because the result is a by-value parameter that ends with this call.
  return record_reply(std::move(*result));
}

// The boot contract's seed records, from which the services bring the catalogue up to date.
template <class F>
CommandResult with_seed_records(CommandCall& call, F body) {
  // The store comes first because the boot contract access needs it. An error in either step
  // returns before the body has run.
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) return command_error(storage.error());
  auto contract = boot_contract_access(**storage, call);
  if (!contract) return command_error(contract.error());
  // The body only borrows the store and the records for this call, so it must return a finished
  // reply and keep neither.
  return body(**storage, contract->seed_records);
}

// Empty when "input" reads as an annotation record; else the reader's message.
std::string annotation_input_problem(const nlohmann::json& value) {
  // The record read here is thrown away: as the check of kInput this only has to tell whether the
  // value reads, and save_acim_annotation reads it again for use.
  auto read = visit_acim_annotation_input(value);
  return read ? std::string() : std::move(read.error());
}

constexpr TextArg kSectionId{"sectionId"};
// Same key, but the section may be left out or sent as null; both read as no value.
constexpr auto kSectionFilter = kSectionId.optional_form();
constexpr BooleanArg kCompleted{"completed"};
constexpr BooleanArg kBookmarked{"bookmarked"};
constexpr TextArg kQuery{"query"};
constexpr TextListArg kBooks{"books"};
// The one argument here with a check of its own. A non-empty message from it refuses the call
// while the arguments are being taken.
constexpr AnyArg kInput{"input", annotation_input_problem};
constexpr TextArg kAnnotationId{"annotationId"};

}  // namespace

CommandResult load_acim_catalog(CommandCall& call) {
  return with_seed_records(call, [&](fellgrove::StorageState& store, std::span<const fellgrove::SeedRecord> seeds) {
    const SessionCopy& s = call.session();
    return reply(fellgrove::reader_load_catalog(store, seeds, s.user_id, s.master_key.span()));
  });
}

CommandResult open_acim_section(CommandCall& call) {
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) return command_error(storage.error());
  // Both states are fetched before the section is opened, because opening already saves a new
  // time: a missing settings state has to stop the call while nothing is written yet.
  auto settings = call.state<fellgrove::ProductUserSettingsState>(state_key::product_user_settings);
  if (!settings) return command_error(settings.error());
  const SessionCopy& s = call.session();
  auto opened = fellgrove::reader_open_section(**storage, call[kSectionId], s.user_id, s.master_key.span());
  if (!opened) return command_error(opened.error());
  // The section's new last-opened time is already saved; a failed settings write still fails
  // the call and the opened section is dropped.
  fellgrove::ElementStoreAccess& access = **storage;
  // The value is built from the view the service returned and not from the argument, so a call for
  // "TEXT-0002" stores the id "text-0002".
  if (auto written = fellgrove::set_user_setting(access, **settings, s.user_id, s.master_key.span(),
                                                 "LastACIMLocation", last_acim_location_value(*opened));
      !written) {
    return command_error(written.error());
  }
  // Moved out only now, because the location value above still reads from the section.
  return record_reply(std::move(*opened));
}

CommandResult set_acim_section_state(CommandCall& call) {
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) return command_error(storage.error());
  const SessionCopy& s = call.session();
  // Both flags are required and passed on together, so a caller that wants to change one also has
  // to send the value the other should keep.
  return reply(fellgrove::reader_set_section_state(**storage, call[kSectionId], call[kCompleted], call[kBookmarked],
                                                   s.user_id, s.master_key.span()));
}

CommandResult search_acim_sections(CommandCall& call) {
  return with_seed_records(call, [&](fellgrove::StorageState& store, std::span<const fellgrove::SeedRecord> seeds) {
    const SessionCopy& s = call.session();
    // Held in a local so that the list lasts for the whole service call.
    const std::vector<std::string> books = call[kBooks];
    return reply(fellgrove::reader_search_sections(store, seeds, call[kQuery], books, s.user_id,
                                                   s.master_key.span(), fellgrove::kSearchCommandLimit));
  });
}

CommandResult list_acim_annotations(CommandCall& call) {
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) return command_error(storage.error());
  const SessionCopy& s = call.session();
  const std::optional<std::string> section_id = call[kSectionFilter];
  std::optional<std::string_view> filter;
  // The view points into section_id, which therefore has to live until the service returns.
  // Without a section id the filter stays empty and the list is not narrowed to a section.
  if (section_id) filter = *section_id;
  return reply(fellgrove::reader_list_annotations(**storage, filter, s.user_id, s.master_key.span()));
}

CommandResult save_acim_annotation(CommandCall& call) {
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) return command_error(storage.error());
  // Read cleanly when the arguments were taken.
  auto input = visit_acim_annotation_input(call[kInput]);
  // The same reader has already accepted this value as the check of kInput, so an error here is
  // reported as internal and not as a refused argument.
  if (!input) return command_error(CoreError::internal(input.error()));
  const SessionCopy& s = call.session();
  return reply(fellgrove::reader_save_annotation(**storage, std::move(*input), s.user_id, s.master_key.span()));
}

CommandResult delete_acim_annotation(CommandCall& call) {
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) return command_error(storage.error());
  // Unlike the other session commands, the delete passes only the user id and no master key.
  auto deleted = fellgrove::reader_delete_annotation(**storage, call[kAnnotationId], call.session().user_id);
  if (!deleted) return command_error(deleted.error());
  // There is no record to answer with; the null reaches the caller as the JSON text null.
  return nullptr;
}

CommandResult load_solvenar_app_catalog(CommandCall& call) {
  // Nothing is captured, since neither the session nor an argument is used.
  return with_seed_records(call, [](fellgrove::StorageState& store, std::span<const fellgrove::SeedRecord> seeds) {
    return reply(fellgrove::load_study_catalog(store, seeds));
  });
}

namespace {

// Rows whose bodies go through with_seed_records list the boot contract, and the one that writes a
// setting lists the settings. The security state is in the lists of the session commands and
// absent from kCatalogStates, whose command has no session.
constexpr std::string_view kContractStates[] = {state_key::storage, state_key::security,
                                                state_key::product_boot_contract, state_key::log};
constexpr std::string_view kSettingsStates[] = {state_key::storage, state_key::security,
                                                state_key::product_user_settings, state_key::log};
constexpr std::string_view kPlainStates[] = {state_key::storage, state_key::security, state_key::log};
constexpr std::string_view kCatalogStates[] = {state_key::storage, state_key::product_boot_contract, state_key::log};

// These lists hold the same constants the bodies index the call with, so a key, its type and its
// check are stated once. The session token is listed although no body reads it.
constexpr ArgSpec kOpenArgs[] = {kSessionToken, kSectionId};
constexpr ArgSpec kStateArgs[] = {kSessionToken, kSectionId, kCompleted, kBookmarked};
constexpr ArgSpec kSearchArgs[] = {kSessionToken, kQuery, kBooks};
constexpr ArgSpec kListArgs[] = {kSessionToken, kSectionFilter};
constexpr ArgSpec kSaveArgs[] = {kSessionToken, kInput};
constexpr ArgSpec kDeleteArgs[] = {kSessionToken, kAnnotationId};

// A placeholder in a label is filled with the argument as sent: opening "TEXT-0002" logs
// 'TEXT-0002' although the section's id is text-0002. The last row leaves session and args at
// their defaults, so it runs without a token.
constexpr CommandSpec kReaderCommands[] = {
    {.name = "load_acim_catalog", .states = kContractStates, .args = kSessionOnlyArgs, .session = true,
     .label = "Load Solvenar App ACIM catalog Elements", .body = load_acim_catalog},
    {.name = "open_acim_section", .states = kSettingsStates, .args = kOpenArgs, .session = true,
     .label = "Open Solvenar App ACIM section '{sectionId}'", .body = open_acim_section},
    {.name = "set_acim_section_state", .states = kPlainStates, .args = kStateArgs, .session = true,
     .label = "Update Solvenar App ACIM section state '{sectionId}'", .body = set_acim_section_state},
    {.name = "search_acim_sections", .states = kContractStates, .args = kSearchArgs, .session = true,
     .label = "Search Solvenar App ACIM library", .body = search_acim_sections},
    {.name = "list_acim_annotations", .states = kPlainStates, .args = kListArgs, .session = true,
     .label = "List Solvenar App ACIM annotations", .body = list_acim_annotations},
    {.name = "save_acim_annotation", .states = kPlainStates, .args = kSaveArgs, .session = true,
     .label = "Save Solvenar App ACIM annotation", .body = save_acim_annotation},
    {.name = "delete_acim_annotation", .states = kPlainStates, .args = kDeleteArgs, .session = true,
     .label = "Delete Solvenar App ACIM annotation", .body = delete_acim_annotation},
    {.name = "load_solvenar_app_catalog", .states = kCatalogStates,
     .label = "Load Solvenar App catalog Elements", .body = load_solvenar_app_catalog},
};

}  // namespace

// The rows have static storage, so the span stays valid for the whole run.
std::span<const CommandSpec> reader_commands() { return kReaderCommands; }

}  // namespace solvenar
