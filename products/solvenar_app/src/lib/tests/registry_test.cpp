// The command registry against the program's full command table: every row that has landed
// matches its declared states, arguments, session check and timing line, and the permission
// table grants exactly the registered commands.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands/command_args.hpp"
#include "lib/command_registry.hpp"
#include "lib/permissions.hpp"

namespace solvenar {
namespace {

// The table is written out by hand and not derived from the registry, so a command that is added
// or changed there needs its line here changed as well, or the first test fails.
struct ExpectedCommand {
  const char* name;
  // These are the letters state_codes produces. Both sides are sorted before they are compared, so
  // the order is free but a repeated letter counts: "SSL" would not match "SL".
  const char* states;  // S storage, C security, U user settings, B boot contract, H http, I interview, L log
  // Compared as one whole string with what arg_keys builds, so both the order of the keys and the
  // single blank between them count.
  const char* args;    // page keys, blank-separated
  bool session;
  bool timed;
};

// All commands the page may call, as the program defines them; rows land as their services do.
const ExpectedCommand kAllCommands[] = {
    {"create_local_user", "SUBL", "name email phone password pinReminder", false, true},
    {"login_local_user", "SCUL", "email password", false, true},
    {"logout_local_user", "SCL", "sessionToken", true, true},
    {"login_acim_user", "SCUL", "pin", false, true},
    {"bootstrap_acim_user", "SCUBL", "", false, true},
    {"start_boot_sequence", "SL", "", false, false},
    {"get_product_metadata", "", "", false, false},
    {"get_yaml_files", "", "", false, false},
    {"get_system_logs_public", "L", "", false, false},
    {"frontend_log", "L", "level message", false, false},
    {"graceful_shutdown", "", "", false, false},
    {"get_user_settings", "SCL", "sessionToken", true, true},
    {"update_user_setting", "SCUL", "sessionToken settingName settingValue", true, true},
    {"load_solvenar_app_catalog", "SBL", "", false, true},
    {"start_ios_journal_voice_recording", "L", "", false, true},
    {"stop_ios_journal_voice_recording", "L", "", false, true},
    {"load_acim_catalog", "SCBL", "sessionToken", true, true},
    {"open_acim_section", "SCUL", "sessionToken sectionId", true, true},
    {"set_acim_section_state", "SCL", "sessionToken sectionId completed bookmarked", true, true},
    {"search_acim_sections", "SCBL", "sessionToken query books", true, true},
    {"list_acim_annotations", "SCL", "sessionToken sectionId", true, true},
    {"save_acim_annotation", "SCL", "sessionToken input", true, true},
    {"delete_acim_annotation", "SCL", "sessionToken annotationId", true, true},
    {"authenticate_wordpress_member", "SCHL", "sessionToken login password", true, true},
    {"authenticate_saved_wordpress_member", "SCHL", "sessionToken", true, true},
    {"save_wordpress_member_credentials", "SCL", "sessionToken login password", true, true},
    {"load_saved_wordpress_member_login", "SCL", "sessionToken", true, true},
    {"clear_wordpress_member_credentials", "SCL", "sessionToken", true, true},
    {"open_wordpress_password_reset", "L", "", false, true},
    {"update_wordpress_member_avatar", "SCHL", "sessionToken fileName contentType avatarBase64", true, true},
    {"prewarm_wordpress_connection", "SCH", "sessionToken", true, false},
    {"load_solvenar_app_journal", "SCHL", "sessionToken", true, true},
    {"load_seralune", "SCBL", "sessionToken", true, true},
    {"load_seralune_week", "SCBHL", "sessionToken cohortId weekNumber", true, true},
    {"load_seralune_resources", "SCHL", "sessionToken cohortId", true, true},
    {"save_seralune_resource", "SCHL", "sessionToken resourceId cohortId weekNumber lessonNumber title description url resourceType sortOrder", true, true},
    {"delete_seralune_resource", "SCHL", "sessionToken resourceId", true, true},
    {"save_seralune_meeting_video", "SCHL", "sessionToken cohortId weekNumber title videoUrl", true, true},
    {"open_seralune_zoom_meeting", "SCL", "sessionToken url", true, true},
    {"open_seralune_external_link", "SCL", "sessionToken url", true, true},
    {"save_seralune_journal_entry", "SCBHL", "sessionToken cohortId weekNumber lessonNumber body emotion audioDataUrl isPublic clientId", true, true},
    {"update_seralune_journal_entry", "SCBHL", "sessionToken entryId body emotion audioDataUrl isPublic", true, true},
    {"delete_seralune_journal_entry", "SCHL", "sessionToken entryId", true, true},
    {"set_seralune_lesson_completion", "SCHL", "sessionToken cohortId lessonNumber completed", true, true},
    {"add_seralune_comment", "SCBHL", "sessionToken cohortId weekNumber body parentId clientId", true, true},
    {"update_seralune_comment", "SCBHL", "sessionToken commentId body", true, true},
    {"delete_seralune_comment", "SCHL", "sessionToken commentId", true, true},
    {"load_seralune_feed", "SCHL", "sessionToken cohortId currentWeekNumber limit recentUploadLimit", true, true},
    {"save_seralune_feed_post", "SCHL", "sessionToken cohortId tag title body", true, true},
    {"update_seralune_feed_post", "SCHL", "sessionToken feedPostId tag title body", true, true},
    {"delete_seralune_feed_post", "SCHL", "sessionToken feedPostId", true, true},
    {"report_seralune_content", "SCHL", "sessionToken targetKind targetId cohortId weekNumber reason context", true, true},
    {"load_seralune_members", "SCHL", "sessionToken cohortId", true, true},
    {"save_seralune_member_bio", "SCHL", "sessionToken cohortId memberId bio", true, true},
    {"clear_seralune_member_bio", "SCHL", "sessionToken cohortId memberId", true, true},
    {"set_seralune_member_blocked", "SCHL", "sessionToken cohortId memberId blocked", true, true},
    {"set_seralune_member_muted", "SCHL", "sessionToken cohortId memberId muted", true, true},
    {"load_seralune_messages", "SCHL", "sessionToken cohortId", true, true},
    {"send_seralune_message", "SCHL", "sessionToken cohortId recipientId studyGroupId body clientId", true, true},
    {"mark_seralune_messages_read", "SCHL", "sessionToken cohortId partnerId", true, true},
    {"load_seralune_study_groups", "SCHL", "sessionToken cohortId", true, true},
    {"save_seralune_study_group", "SCHL", "sessionToken cohortId groupId name", true, true},
    {"delete_seralune_study_group", "SCHL", "sessionToken cohortId groupId", true, true},
    {"save_seralune_study_group_assignments", "SCHL", "sessionToken cohortId groupId studentIds leaderIds", true, true},
    {"start_interview_room", "IL", "", false, false},
    {"stop_interview_room", "I", "", false, false},
    {"poll_interview_signals", "I", "peer", false, false},
    {"send_interview_signal", "I", "target payload", false, false},
    {"save_interview_recording_chunk", "I", "callId track chunk", false, false},};

// Turns a row's state keys into the letters of the table, one per key, in the row's own order. A
// new state key needs a branch here and a letter in ExpectedCommand. Until then it comes out as
// '?', which no line of the table contains, so its command fails the comparison instead of
// slipping through.
std::string state_codes(const CommandSpec& row) {
  std::string out;
  for (auto key : row.states) {
    if (key == state_key::storage) out += 'S';
    else if (key == state_key::security) out += 'C';
    else if (key == state_key::product_user_settings) out += 'U';
    else if (key == state_key::product_boot_contract) out += 'B';
    else if (key == state_key::partner_site) out += 'H';
    else if (key == state_key::interview) out += 'I';
    else if (key == state_key::log) out += 'L';
    else out += '?';
  }
  return out;
}

// Puts a blank before each key but the first, so none stands at either end: the keys email and
// password give "email password", just as the table writes them.
std::string arg_keys(const CommandSpec& row) {
  std::string out;
  for (const auto& a : row.args) {
    if (!out.empty()) out += ' ';
    out += a.key;
  }
  return out;
}

// Scans from the top and returns the first line with this name, or null when there is none. The
// comparison is by text, since name is a string_view. The result points into the constant table,
// so it stays valid for the whole run.
const ExpectedCommand* expected(std::string_view name) {
  for (const auto& e : kAllCommands) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

// Goes from the registry to the table and not the other way round. A line of the table without a
// registered row is no failure here; the two HaveLanded tests below name commands that must be
// present.
TEST(CommandRegistry, EveryRegisteredCommandMatchesTheProgramsTable) {
  const auto& registry = command_registry();
  // With no rows the loop below would not run and the test would pass without comparing anything.
  ASSERT_FALSE(registry.rows().empty());
  for (const CommandSpec& row : registry.rows()) {
    SCOPED_TRACE(std::string(row.name));
    const ExpectedCommand* e = expected(row.name);
    // This has to stop the test and not just record a failure, because e is dereferenced below.
    ASSERT_NE(e, nullptr) << "not a command of the program";
    // The table writes the codes in one fixed order; a command takes its states in the order
    // its own description gives, so only the set is compared.
    std::string taken = state_codes(row), listed = e->states;
    // A row that takes its states as "LBUS" and a line that lists "SUBL" both become "BLSU".
    std::sort(taken.begin(), taken.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(taken, listed);
    // The arguments are not sorted as the states are: a row with the right keys in another order
    // fails.
    EXPECT_EQ(arg_keys(row), e->args);
    EXPECT_EQ(row.session, e->session);
    EXPECT_EQ(row.timed(), e->timed);
    // A row carries its work in one member or the other. With both null it could match the table
    // and still have nothing to run.
    EXPECT_TRUE(row.body != nullptr || row.async_body != nullptr);
    if (row.session) {
      // The token has to be the first argument, not merely one of them. The test for an empty list
      // comes before front(), which is undefined on an empty list.
      EXPECT_EQ(row.args.empty() ? "" : row.args.front().key, "sessionToken");
    }
    if (row.timed()) {
      EXPECT_NE(state_codes(row).find('L'), std::string::npos) << "a timed command needs logState";
    }
  }
}

// Gives the hand-made rows below a non-null body, so that each refused row departs from a usable
// one just by the flaw its case is about. The call is left untouched.
CommandResult checked_row(CommandCall&) { return nullptr; }

// Each refused row is paired with the exact problem text, which names the argument or the missing
// token. A change to the wording in command_row_problem therefore has to be made here too.
TEST(CommandRegistry, ARowWhoseArgumentsDoNotHoldTogetherIsRefused) {
  constexpr TextArg kName{"name"};
  constexpr IntegerArg kWeek{"weekNumber"};
  constexpr BooleanArg kMuted{"muted"};
  constexpr OptionalTextArg kMaybeToken{"sessionToken"};
  constexpr ArgSpec kTwice[] = {kName, kWeek, kName};
  // Holds one argument of each kind the labels below refer to: the token, a text, an integer and a
  // Boolean.
  constexpr ArgSpec kSound[] = {kSessionToken, kName, kWeek, kMuted};
  constexpr ArgSpec kNoToken[] = {kName};
  // The key is the right one but the argument is optional, and the row is still refused: a
  // protected command must require its token.
  constexpr ArgSpec kOptionalToken[] = {kMaybeToken};
  // The label cases show which placeholder fits which argument. "{name}" and "{weekNumber}" insert
  // a text or an integer, while "{muted?Mute|Unmute}" picks one of two words by a Boolean. The
  // forms do not mix: a choice on the text argument name, or a bare "{muted}", is refused with the
  // same wording as "{week}", which is no key at all.
  const std::pair<CommandSpec, std::string> rows[] = {
      {{.name = "sound", .args = kSound, .session = true, .label = "{muted?Mute|Unmute} '{name}' week {weekNumber}",
        .body = checked_row},
       ""},
      {{.name = "twice", .args = kTwice, .body = checked_row}, "declares name twice"},
      {{.name = "unguarded", .args = kNoToken, .session = true, .body = checked_row}, "is protected without sessionToken"},
      {{.name = "loose", .args = kOptionalToken, .session = true, .body = checked_row}, "is protected without sessionToken"},
      {{.name = "stray", .args = kSound, .label = "Week {week}", .body = checked_row}, "labels {week} without such an argument"},
      {{.name = "choice", .args = kSound, .label = "{name?a|b}", .body = checked_row}, "labels {name} without such an argument"},
      {{.name = "plain", .args = kSound, .label = "{muted}", .body = checked_row}, "labels {muted} without such an argument"},
  };
  for (const auto& [row, problem] : rows) EXPECT_EQ(command_row_problem(row), problem) << row.name;
  // The same check over the real registry, so a new row with a doubled key or a misspelled
  // placeholder in its label fails here under its own name.
  for (const CommandSpec& row : command_registry().rows()) EXPECT_EQ(command_row_problem(row), "") << row.name;
}

TEST(CommandRegistry, TheProgramsTableHoldsSixtyNineCommandsOfWhichFiftyAreProtected) {
  std::set<std::string> names;
  int protected_count = 0, timed_count = 0;
  for (const auto& e : kAllCommands) {
    names.insert(e.name);
    // A bool adds 0 or 1. Of the 69 lines, 19 have no session check, which leaves 50, and 12 are
    // untimed, which leaves 57. The line for prewarm_wordpress_connection is the only one that is
    // protected but untimed.
    protected_count += e.session;
    timed_count += e.timed;
  }
  // The set drops repeated names, so a command listed twice would lower this number. That matters
  // because expected() would only ever find the first of the two lines.
  EXPECT_EQ(names.size(), 69u);
  EXPECT_EQ(protected_count, 50);
  EXPECT_EQ(timed_count, 57);
}

// Closes the direction the first test leaves open: a command that drops out of the registry is
// noticed here, not there.
TEST(CommandRegistry, TheSystemCommandsWithoutTheStoreHaveLanded) {
  for (const char* name : {"frontend_log", "get_system_logs_public", "graceful_shutdown", "get_product_metadata",
                           "start_ios_journal_voice_recording", "stop_ios_journal_voice_recording"}) {
    EXPECT_NE(command_registry().find(name), nullptr) << name;
  }
}

TEST(CommandRegistry, TheAccountAndReaderCommandsHaveLanded) {
  for (const char* name : {"create_local_user", "login_local_user", "logout_local_user", "login_acim_user",
                           "bootstrap_acim_user", "load_acim_catalog", "open_acim_section", "set_acim_section_state",
                           "search_acim_sections", "list_acim_annotations", "save_acim_annotation",
                           "delete_acim_annotation", "load_solvenar_app_catalog"}) {
    EXPECT_NE(command_registry().find(name), nullptr) << name;
  }
}

TEST(CommandRegistry, MatchingIsExact) {
  const auto& registry = command_registry();
  EXPECT_NE(registry.find("frontend_log"), nullptr);
  // These names differ from a registered one by case, by a blank at either end, by a missing tail
  // or by one letter more. A lookup that folded case, trimmed or matched prefixes would find one
  // of them.
  for (const char* name : {"Frontend_log", "frontend_log ", " frontend_log", "frontend", "frontend_logs", ""}) {
    EXPECT_EQ(registry.find(name), nullptr) << '"' << name << '"';
  }
}

TEST(Permissions, EveryCommandHasItsAllowAndDenyPermission) {
  const auto manifests = build_manifests(command_registry());
  const auto& app = manifests.at(std::string(kApplicationManifest));
  // Two permissions per command. Together with the lookups in the loop, the count rules out extra
  // entries that belong to no registered command.
  EXPECT_EQ(app.permissions.size(), 2 * command_registry().rows().size());
  for (const CommandSpec& row : command_registry().rows()) {
    const std::string k = kebab_name(row.name);
    // The pair must exist before the at() calls below, which throw on a missing key.
    ASSERT_TRUE(app.permissions.contains("allow-" + k)) << row.name;
    ASSERT_TRUE(app.permissions.contains("deny-" + k)) << row.name;
    EXPECT_EQ(app.permissions.at("allow-" + k).allow, std::vector<std::string>{std::string(row.name)});
    EXPECT_TRUE(app.permissions.at("allow-" + k).deny.empty());
    EXPECT_EQ(app.permissions.at("deny-" + k).deny, std::vector<std::string>{std::string(row.name)});
  }
  EXPECT_EQ(kebab_name("save_seralune_study_group_assignments"), "save-seralune-study-group-assignments");
}

// The second argument of check tells whether the page is the app's own. The same command and
// window are tried with both values, so the origin alone decides between grant and refusal.
TEST(Permissions, TheDefaultCapabilityGrantsTheAppsPageEveryCommandAndNothingElse) {
  const auto& table = permission_table();
  for (const CommandSpec& row : command_registry().rows()) {
    EXPECT_TRUE(table.check(row.name, true, "main")) << row.name;
    EXPECT_FALSE(table.check(row.name, false, "main")) << "a remote page is refused " << row.name;
  }
  // The opener's command is granted on top of the registry's own rows, so it needs a check of its
  // own.
  EXPECT_TRUE(table.check(kOpenUrlCommand, true, "main"));
  EXPECT_FALSE(table.check("no_such_command", true, "main"));
  EXPECT_FALSE(table.check("Frontend_log", true, "main"));
  // The deny permissions exist in the manifest, but the default capability puts none of them in
  // force.
  EXPECT_TRUE(table.denied.empty());
  EXPECT_EQ(acl_refusal_text("Frontend_log"), "Command Frontend_log not allowed by ACL");
}

TEST(Permissions, TheOpenerScopeAdmitsOnlyWebMailAndTelephoneAddresses) {
  const auto& table = permission_table();
  for (const char* url : {"https://example.org/a", "http://example.org", "mailto:a@example.org", "tel:+123"}) {
    EXPECT_TRUE(url_in_opener_scope(table, url)) << url;
  }
  // The scope is a list of what is admitted, so a scheme that is not on it is refused, whether it
  // names a local file, a script or another protocol.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org", "solvenar://localhost/"}) {
    EXPECT_FALSE(url_in_opener_scope(table, url)) << url;
  }
}

}  // namespace
}  // namespace solvenar
