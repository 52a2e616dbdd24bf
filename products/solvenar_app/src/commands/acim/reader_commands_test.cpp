// The reader commands and the study catalogue command through the command road: argument
// refusals (the annotation record among them) run nothing and log nothing, the session check
// comes before the service, replies keep their declared order, and each call logs one line.

#include "commands/acim/reader_commands.hpp"

#include <gtest/gtest.h>

#include "book_reader/tests/reader_fixture.hpp"
#include "boot/product_boot_contract_state.hpp"
#include "commands/acim/reader_replies.hpp"
#include "lib/command_registry.hpp"
#include "lib/dispatcher.hpp"
#include "lib/session_gate.hpp"
#include "log/log_state.hpp"
#include "security/local_login.hpp"
#include "security/tests/account_fixture.hpp"
#include "services/settings_service/user_settings_service.hpp"
#include "support/json_text.hpp"

namespace solvenar {
namespace {

using fellgrove::LogLevel;
using fellgrove::testing::TempStore;
using nlohmann::json;

// The only definition the settings state is built with; it carries the name under which
// open_acim_section stores its value.
const fellgrove::UserSettingDefinition kLastLocation{std::nullopt, "LastACIMLocation", "Last ACIM Location", "",
                                                     "ACIM Reader", "",           "Readonly",           std::nullopt};

// Registers by hand the states the reader commands ask for, creates one account and signs it in,
// so that a test can send calls through the real registry, dispatcher and session check. The
// session's token, user id and key are kept for use in arguments and for reading the store
// directly.
class ReaderCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store is borrowed from the fixture for the states' lifetime.
    states.manage(std::string(state_key::storage), std::shared_ptr<fellgrove::StorageState>(std::shared_ptr<void>(), &t.storage()));
    // The states from here on are shared with the fixture's own members, so a test can look at or
    // change what the commands work on.
    states.manage(std::string(state_key::security), security);
    states.manage(std::string(state_key::product_user_settings), settings);
    // A contract whose seed records are a small library: the services bring the catalogue up to
    // date from them.
    fellgrove::ProductBootContract contract;
    // Six sections, which the catalogue reply in the opening test counts. They are not in the
    // store yet: the first command that takes seed records brings them in.
    contract.seed_records = fellgrove::testing::small_library();
    states.manage(std::string(state_key::product_boot_contract),
                  std::make_shared<fellgrove::ProductBootContractState>(std::move(contract)));
    states.manage(std::string(state_key::log), log);

    // The account is made with the same definitions the settings state holds, so that the login
    // below and the commands agree on which settings there are.
    fellgrove::testing::create_fast_account(t.access(), "Reader", "reader@example.org", "secret-pin", settings->definitions);
    // Logging in only returns a session. It does not become the active one until it is handed to
    // the security state at the end of this method.
    auto session = fellgrove::login_human_user(t.access(), "reader@example.org", "secret-pin", *settings);
    ASSERT_TRUE(session) << fellgrove::fmt_core_error(session.error());
    token = session->session_token;
    user_id = session->user_id;
    // Needed by the test that reads the stored settings past the commands, straight from the
    // store.
    key = session->master_key;
    // From here on the session check accepts the token. The session is passed as a copy, after its
    // parts have been saved above.
    ASSERT_TRUE(security->replace(*session));
  }

  Reply run(std::string_view name, json args) {
    const CommandSpec* spec = command_registry().find(name);
    EXPECT_NE(spec, nullptr) << name;
    // The real session check is used, so a command marked with session = true needs the token of
    // the active session.
    return run_command(*spec, std::move(args), states, nullptr, require_session_check());
  }
  // A call expected to succeed: its reply parsed.
  json call(std::string_view name, json args) {
    // Returns a null JSON value after a refused call, so the test goes on and its later
    // expectations fail as well. Tests that expect a refusal or compare the exact text use run
    // instead.
    Reply r = run(name, std::move(args));
    EXPECT_TRUE(r.ok) << r.body;
    return r.ok ? json::parse(r.body) : json();
  }
  std::vector<fellgrove::LogEntry> log_lines() { return log->snapshot(); }

  // Declared before the registry and so destroyed after it, which matters because the registry
  // holds the store through a pointer that does not own it.
  TempStore t;
  std::shared_ptr<fellgrove::ProductUserSettingsState> settings =
      std::make_shared<fellgrove::ProductUserSettingsState>(std::vector{kLastLocation});
  std::shared_ptr<fellgrove::SecurityState> security = std::make_shared<fellgrove::SecurityState>();
  std::shared_ptr<fellgrove::LogState> log = fellgrove::new_log_state();
  StateRegistry states;
  std::string token, user_id;
  fellgrove::SecretBytes key;
};

TEST_F(ReaderCommands, RefusedArgumentsRunNothingAndLogNothing) {
  // The token "x" is not a valid one, yet the expected texts speak of arguments: they are looked
  // at before the session. In the JSON literals a braced list made up only of pairs that start
  // with a string becomes an object and other lists an array, so {"a", "b", "c", "d", "e"} is the
  // array form of an annotation with five of its six strings.
  const std::tuple<std::string_view, json, std::string> cases[] = {
      {"set_acim_section_state", {{"sessionToken", "x"}, {"sectionId", "text-0001"}, {"completed", true}},
       "invalid args `bookmarked` for command `set_acim_section_state`: command set_acim_section_state missing "
       "required key bookmarked"},
      {"set_acim_section_state",
       {{"sessionToken", "x"}, {"sectionId", "text-0001"}, {"completed", "yes"}, {"bookmarked", true}},
       "invalid args `completed` for command `set_acim_section_state`: invalid type: string \"yes\", expected a "
       "boolean"},
      {"list_acim_annotations", {{"sessionToken", "x"}, {"sectionId", 5}},
       "invalid args `sectionId` for command `list_acim_annotations`: invalid type: integer `5`, expected a string"},
      {"search_acim_sections", {{"sessionToken", "x"}, {"query", "ab"}, {"books", nullptr}},
       "invalid args `books` for command `search_acim_sections`: invalid type: null, expected a sequence"},
      {"search_acim_sections", {{"sessionToken", "x"}, {"query", "ab"}},
       "invalid args `books` for command `search_acim_sections`: command search_acim_sections missing required key "
       "books"},
      {"search_acim_sections", {{"sessionToken", "x"}, {"query", "ab"}, {"books", "manual"}},
       "invalid args `books` for command `search_acim_sections`: invalid type: string \"manual\", expected a "
       "sequence"},
      {"open_acim_section", {{"sectionId", "text-0001"}},
       "invalid args `sessionToken` for command `open_acim_section`: command open_acim_section missing required key "
       "sessionToken"},
      {"save_acim_annotation", {{"sessionToken", "x"}},
       "invalid args `input` for command `save_acim_annotation`: command save_acim_annotation missing required key "
       "input"},
      {"save_acim_annotation", {{"sessionToken", "x"}, {"input", nullptr}},
       "invalid args `input` for command `save_acim_annotation`: invalid type: null, expected struct "
       "AcimAnnotationInput"},
      {"save_acim_annotation", {{"sessionToken", "x"}, {"input", "note"}},
       "invalid args `input` for command `save_acim_annotation`: invalid type: string \"note\", expected struct "
       "AcimAnnotationInput"},
      {"save_acim_annotation", {{"sessionToken", "x"}, {"input", {"a", "b", "c", "d", "e"}}},
       "invalid args `input` for command `save_acim_annotation`: invalid length 5, expected struct "
       "AcimAnnotationInput with 6 elements"},
      {"save_acim_annotation", {{"sessionToken", "x"}, {"input", {"a", "b", "c", "d", "e", "f", "g"}}},
       "invalid args `input` for command `save_acim_annotation`: invalid length 7, expected fewer elements in array"},
      {"save_acim_annotation",
       {{"sessionToken", "x"},
        {"input", {{"sectionId", "s"}, {"kind", "k"}, {"anchor", "a"}, {"selectedText", "t"}, {"color", "c"}}}},
       "invalid args `input` for command `save_acim_annotation`: missing field `note`"},
      {"save_acim_annotation",
       {{"sessionToken", "x"},
        {"input",
         {{"sectionId", "s"}, {"kind", "k"}, {"anchor", "a"}, {"selectedText", "t"}, {"note", nullptr}, {"color", ""}}}},
       "invalid args `input` for command `save_acim_annotation`: invalid type: null, expected a string"},
  };
  for (const auto& [name, args, error] : cases) {
    Reply r = run(name, args);
    // The expected text is printed to tell which case was accepted by mistake; the test stops
    // there, since the body would then be a reply and not an error.
    ASSERT_FALSE(r.ok) << error;
    EXPECT_EQ(r.body, error);
  }
  // The whole log is checked without a starting count, so this also relies on SetUp writing no
  // line.
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(ReaderCommands, SessionFailuresComeBeforeTheServiceAndLogOneErrorLine) {
  // A well-formed annotation with a stranger's token: refused by the check, nothing saved.
  Reply r = run("save_acim_annotation",
                {{"sessionToken", "not-the-token"}, {"input", {"workbook-0001", "Comment", "p:1", "x", "", "blue"}}});
  EXPECT_EQ(r.body, "Security error: Invalid session token");
  auto lines = log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, LogLevel::Error);
  // The message is checked from both ends because the time between them differs from run to run.
  EXPECT_TRUE(lines[0].message.starts_with("Save Solvenar App ACIM annotation failed in ")) << lines[0].message;
  EXPECT_TRUE(lines[0].message.ends_with(" ms: Security error: Invalid session token")) << lines[0].message;
  // The same list with the valid token is empty, which shows that the refused call stored nothing
  // for this user.
  EXPECT_EQ(call("list_acim_annotations", {{"sessionToken", token}}).dump(), "[]");
}

TEST_F(ReaderCommands, OpeningRecordsTheLastLocationAndRepliesInDeclaredOrder) {
  // Loaded first because open_acim_section takes no seed records: without this call the store
  // would have no section to open.
  json catalog = call("load_acim_catalog", {{"sessionToken", token}});
  EXPECT_EQ(catalog["totalSections"], 6);
  // Null and not an empty string as long as no section has been opened.
  EXPECT_TRUE(catalog["lastOpenedSectionId"].is_null());
  // Sent in upper case on purpose: the reply and the stored setting carry the id in lower case,
  // the log label the argument as typed. The raw reply is kept because parsing it into this JSON
  // type sorts the keys and would lose their order.
  Reply raw = run("open_acim_section", {{"sessionToken", token}, {"sectionId", "TEXT-0002"}});
  ASSERT_TRUE(raw.ok) << raw.body;
  // The time cannot be known beforehand, so it is taken from the reply and put into both expected
  // texts.
  const std::int64_t at = json::parse(raw.body)["lastOpenedAt"].get<std::int64_t>();
  // In the format string doubled braces stand for single ones, and the lone pair takes the time.
  EXPECT_EQ(raw.body, fmt::format(R"({{"id":"text-0002","book":"text","title":"Second","plainText":"Stones and water.",)"
                                  R"("sortOrder":2,"completed":false,"bookmarked":false,"lastOpenedAt":{}}})",
                                  at));
  // Reads past the commands with the user's own key, so the check covers what was really stored
  // and not what a reply claims.
  auto values = fellgrove::list_user_settings(t.access(), user_id, key.span());
  ASSERT_TRUE(values);
  // Here the keys are in byte order (book, lastOpenedAt, sectionId, title), unlike the reply
  // above, and the time is the same one, so both come from a single opening.
  EXPECT_EQ(values->at("LastACIMLocation"),
            fmt::format(R"({{"book":"text","lastOpenedAt":{},"sectionId":"text-0002","title":"Second"}})", at));
  EXPECT_TRUE(log_lines().back().message.starts_with("Open Solvenar App ACIM section 'TEXT-0002' completed in "));
  // The catalogue now names the opened section, where the first load answered null.
  EXPECT_EQ(call("load_acim_catalog", {{"sessionToken", token}})["lastOpenedSectionId"], "text-0002");

  // A section id from outside reaches the log line with its control characters escaped.
  Reply missing = run("open_acim_section", {{"sessionToken", token}, {"sectionId", "x\ny"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_TRUE(log_lines().back().message.starts_with("Open Solvenar App ACIM section 'x\\ny' failed in "))
      << log_lines().back().message;
}

TEST_F(ReaderCommands, AnnotationRoundTripAndDeleteAnswersNull) {
  call("load_acim_catalog", {{"sessionToken", token}});  // seeds the sections
  // The array form gives the six fields by position: section, kind, anchor, selected text, note,
  // colour.
  json saved = call("save_acim_annotation",
                    {{"sessionToken", token}, {"input", {"workbook-0001", "Comment", "p:1", "Nothing", "a note", "BLUE"}}});
  // Sent as "BLUE": the colour is answered in lower case.
  EXPECT_EQ(saved["color"], "blue");
  // A null section means no filter, and so does leaving the key out, as the second listing below
  // shows.
  json listed = call("list_acim_annotations", {{"sessionToken", token}, {"sectionId", nullptr}});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], saved["id"]);
  EXPECT_EQ(call("list_acim_annotations", {{"sessionToken", token}}).size(), 1u);
  // The id comes from the save's reply, so this also shows that the answered id is the one the
  // store knows.
  Reply deleted = run("delete_acim_annotation", {{"sessionToken", token}, {"annotationId", saved["id"]}});
  ASSERT_TRUE(deleted.ok) << deleted.body;
  EXPECT_EQ(deleted.body, "null");
  EXPECT_EQ(log_lines().back().level, LogLevel::Info);
  EXPECT_TRUE(log_lines().back().message.starts_with("Delete Solvenar App ACIM annotation completed in "));
  // Compared as text, so that an empty array is told apart from null or an object.
  EXPECT_EQ(call("list_acim_annotations", {{"sessionToken", token}}).dump(), "[]");
}

TEST_F(ReaderCommands, SearchAndStateReplies) {
  // An empty list of books does not shut out any hit: the match below is in the book "text". It is
  // written as json::array() because a default JSON value is null, which this argument refuses. No
  // catalogue load is needed first, since the search itself gets the seed records.
  Reply hits = run("search_acim_sections", {{"sessionToken", token}, {"query", "Lantern"}, {"books", json::array()}});
  ASSERT_TRUE(hits.ok) << hits.body;
  // "Lantern" finds "A lantern by the river.", so case does not matter. Only the start is
  // compared, which leaves room for further hits.
  EXPECT_TRUE(hits.body.starts_with(R"([{"sectionId":"text-0001","book":"text","title":"Opening","snippet":"A lantern )"
                                    R"(by the river.","sortOrder":1,"completed":false,"bookmarked":false})"));
  EXPECT_TRUE(log_lines().back().message.starts_with("Search Solvenar App ACIM library completed in "));
  // This command takes no seed records and relies on the search above having brought the sections
  // into the store.
  Reply state = run("set_acim_section_state",
                    {{"sessionToken", token}, {"sectionId", "manual-0002"}, {"completed", true}, {"bookmarked", false}});
  ASSERT_TRUE(state.ok) << state.body;
  // The time is still 0: setting the flags does not count as opening the section.
  EXPECT_EQ(state.body, R"({"sectionId":"manual-0002","book":"manual","completed":true,"bookmarked":false,"lastOpenedAt":0})");
  EXPECT_TRUE(log_lines().back().message.starts_with("Update Solvenar App ACIM section state 'manual-0002' completed in "));
  // One character is a valid text argument, so this refusal comes from the search and not from the
  // reading of arguments.
  Reply short_query = run("search_acim_sections", {{"sessionToken", token}, {"query", "a"}, {"books", json::array()}});
  EXPECT_EQ(short_query.body, "Validation error: ACIM search requires at least two characters");
}

TEST_F(ReaderCommands, TheStudyCatalogueAnswersWithoutASession) {
  // Ends the session made in SetUp, so the success below cannot depend on one.
  ASSERT_TRUE(security->clear_if(token));
  // Without a session token among its arguments the command accepts an empty object.
  Reply r = run("load_solvenar_app_catalog", json::object());
  ASSERT_TRUE(r.ok) << r.body;
  const json catalog = json::parse(r.body);
  // Only the shape is checked here; the exact keys are covered by the reply tests further down.
  EXPECT_TRUE(catalog["paths"].is_array());
  EXPECT_TRUE(catalog["resources"].is_array());
  EXPECT_EQ(log_lines().back().level, LogLevel::Info);
  EXPECT_TRUE(log_lines().back().message.starts_with("Load Solvenar App catalog Elements completed in "));
}

TEST(ReaderReplies, AnnotationInputArrayAndObjectReadAlike) {
  auto from_array = visit_acim_annotation_input(json::array({"s", "k", "a", "t", "n", "c"}));
  // The extra key "id" holds a number on purpose: unknown keys are passed over whatever their
  // type.
  auto from_object = visit_acim_annotation_input(
      {{"sectionId", "s"}, {"kind", "k"}, {"anchor", "a"}, {"selectedText", "t"}, {"note", "n"}, {"color", "c"},
       {"id", 5}});
  ASSERT_TRUE(from_array);
  ASSERT_TRUE(from_object);
  EXPECT_EQ(*from_array, *from_object);
  // A value that is neither object nor array is refused with its own type named in the message.
  EXPECT_EQ(visit_acim_annotation_input("x").error(), "invalid type: string \"x\", expected struct AcimAnnotationInput");
}

TEST(ReaderReplies, CatalogueWritesEveryKeyWithEscapedTexts) {
  fellgrove::AcimCatalogView view;
  // The title holds a backslash and a newline and the id a quote, so the three kinds of escape
  // appear in one reply.
  view.sections.push_back({"a\"b", "text", "Ti\\tle\n", 1, false, true, 0});
  // The totals are set by hand, because the writer copies them and does not count the sections;
  // the completed total keeps its default of 0.
  view.total_sections = 1;
  view.bookmarked_sections = 1;
  EXPECT_EQ(record_reply(view).text,
            R"({"sections":[{"id":"a\"b","book":"text","title":"Ti\\tle\n","sortOrder":1,"completed":false,)"
            R"("bookmarked":true,"lastOpenedAt":0}],"totalSections":1,"completedSections":0,"bookmarkedSections":1,)"
            R"("lastOpenedSectionId":null})");
}

TEST(ReaderReplies, EachViewIsWrittenWithEveryKeyInItsDeclaredOrder) {
  const fellgrove::AcimSectionView section{"text-1", "text", "Ti\u00e9\x01", -3, true, false, INT64_MIN};
  // The largest unsigned value is 18446744073709551615. Written as a signed number it would come
  // out as -1, and through a double it would be rounded.
  fellgrove::AcimCatalogView catalog{{section}, UINT64_MAX, 2, 0, "text-1"};
  EXPECT_EQ(record_reply(catalog).text,
            R"({"sections":[{"id":"text-1","book":"text","title":"Tié\u0001","sortOrder":-3,"completed":true,)"
            R"("bookmarked":false,"lastOpenedAt":-9223372036854775808}],"totalSections":18446744073709551615,)"
            R"("completedSections":2,"bookmarkedSections":0,"lastOpenedSectionId":"text-1"})");
  // Empty lists, zeros and an unset id keep their keys, so a client finds the same set of keys in
  // every catalogue.
  EXPECT_EQ(record_reply(fellgrove::AcimCatalogView{}).text,
            R"({"sections":[],"totalSections":0,"completedSections":0,"bookmarkedSections":0,"lastOpenedSectionId":null})");
  // The tab and the backslash are escaped but the slash is not.
  EXPECT_EQ(record_reply(fellgrove::AcimOpenedSectionView{"m-1", "manual", "T", "a\tb/\\", 1, false, true, 9}).text,
            R"({"id":"m-1","book":"manual","title":"T","plainText":"a\tb/\\","sortOrder":1,"completed":false,)"
            R"("bookmarked":true,"lastOpenedAt":9})");
  EXPECT_EQ(record_reply(fellgrove::AcimSectionStateView{"s", "b", false, true, 0}).text,
            R"({"sectionId":"s","book":"b","completed":false,"bookmarked":true,"lastOpenedAt":0})");
  const std::vector<fellgrove::AcimSearchHitView> hits{{"s", "b", "t", "\"x\"", 4, true, true}};
  EXPECT_EQ(record_reply(hits).text,
            R"([{"sectionId":"s","book":"b","title":"t","snippet":"\"x\"","sortOrder":4,"completed":true,)"
            R"("bookmarked":true}])");
  // The two notes differ in which texts are empty: an empty text is written as "" and neither left
  // out nor turned into null.
  const std::vector<fellgrove::AcimAnnotationView> notes{
      {"n1", "s", "b", "highlight", "p1", "sel", "", "#ff0", 1, 2}, {"n2", "s2", "b", "note", "", "", "x\ny", "", 3, 4}};
  EXPECT_EQ(record_reply(notes).text,
            R"([{"id":"n1","sectionId":"s","book":"b","kind":"highlight","anchor":"p1","selectedText":"sel","note":"",)"
            R"("color":"#ff0","createdAt":1,"updatedAt":2},{"id":"n2","sectionId":"s2","book":"b","kind":"note",)"
            R"("anchor":"","selectedText":"","note":"x\ny","color":"","createdAt":3,"updatedAt":4}])");
  // A single annotation, as a save answers it, has the same form as an element of the list.
  EXPECT_EQ(record_reply(notes[0]).text,
            R"({"id":"n1","sectionId":"s","book":"b","kind":"highlight","anchor":"p1","selectedText":"sel","note":"",)"
            R"("color":"#ff0","createdAt":1,"updatedAt":2})");
  // An empty list is still a reply of its own, the text [].
  EXPECT_EQ(record_reply(std::vector<fellgrove::AcimAnnotationView>{}).text, "[]");
  fellgrove::StudyCatalog study;
  study.paths.push_back({"p", "t.k", "s.k", "l.k", {"r1", "r2"}, true, 2});
  // The short texts are all different, so two swapped fields would show. The empty emotion tags
  // must come out as [] and the sort order keeps its minus sign.
  study.resources.push_back({"r1", "t", "s", "te", "re", "pr", "audio", "to", {}, "lv", 15, {"c"}, false, -1});
  EXPECT_EQ(record_reply(study).text,
            R"({"paths":[{"id":"p","titleKey":"t.k","summaryKey":"s.k","levelKey":"l.k","resourceIds":["r1","r2"],)"
            R"("featured":true,"sortOrder":2}],"resources":[{"id":"r1","titleKey":"t","summaryKey":"s",)"
            R"("teachingKey":"te","reflectionKey":"re","practiceKey":"pr","format":"audio","topicKey":"to",)"
            R"("emotionTags":[],"levelKey":"lv","estimatedMinutes":15,"collectionKeys":["c"],"featured":false,)"
            R"("sortOrder":-1}]})");
  // Only four of the eight fields go into the stored value; the plain text, the sort order and the
  // flags are left out.
  EXPECT_EQ(last_acim_location_value({"m-1", "manual", "T\u00e9", "text", 1, false, true, 9}),
            R"({"book":"manual","lastOpenedAt":9,"sectionId":"m-1","title":"Té"})");
}

}  // namespace
}  // namespace solvenar
