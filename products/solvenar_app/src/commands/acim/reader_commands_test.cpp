#include "commands/acim/reader_commands.hpp"

#include <gtest/gtest.h>

#include "book_reader/tests/reader_fixture.hpp"
#include "commands/acim/reader_replies.hpp"
#include "security/local_login.hpp"
#include "security/tests/account_fixture.hpp"
#include "services/settings_service/user_settings_service.hpp"
#include "support/json_text.hpp"

namespace solvenar {
namespace {

using fellgrove::testing::TempStore;
using nlohmann::json;

const fellgrove::UserSettingDefinition kLastLocation{std::nullopt, "LastACIMLocation", "Last ACIM Location", "",
                                                     "ACIM Reader", "",           "Readonly",           std::nullopt};

class ReaderCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    fellgrove::testing::create_fast_account(t.access(), "Reader", "reader@example.org", "secret-pin", defs);
    auto session = fellgrove::login_human_user(t.access(), "reader@example.org", "secret-pin", settings);
    ASSERT_TRUE(session) << fellgrove::fmt_core_error(session.error());
    token = session->session_token;
    user_id = session->user_id;
    key = session->master_key;
    ASSERT_TRUE(security.replace(*session));
  }
  std::vector<fellgrove::LogEntry> log_lines() { return log.snapshot(); }
  json call(ReaderReply (*command)(ReaderStates&, const json&), json args) {
    auto r = command(states, args);
    EXPECT_TRUE(r) << r.error();
    return r ? *fellgrove::json::parse_json(*r) : json();
  }

  TempStore t;
  std::vector<fellgrove::UserSettingDefinition> defs{kLastLocation};
  fellgrove::ProductUserSettingsState settings{defs};
  fellgrove::SecurityState security;
  fellgrove::LogState log;
  std::vector<fellgrove::SeedRecord> seeds = fellgrove::testing::small_library();
  ReaderStates states{t.storage(), security, log, seeds, &settings};
  std::string token, user_id;
  fellgrove::SecretBytes key;
};

TEST_F(ReaderCommands, RefusedArgumentsRunNothingAndLogNothing) {
  const std::tuple<ReaderReply (*)(ReaderStates&, const json&), json, std::string> cases[] = {
      {set_acim_section_state, {{"sessionToken", "x"}, {"sectionId", "text-0001"}, {"completed", true}},
       "invalid args `bookmarked` for command `set_acim_section_state`: command set_acim_section_state missing "
       "required key bookmarked"},
      {set_acim_section_state,
       {{"sessionToken", "x"}, {"sectionId", "text-0001"}, {"completed", "yes"}, {"bookmarked", true}},
       "invalid args `completed` for command `set_acim_section_state`: invalid type: string \"yes\", expected a "
       "boolean"},
      {list_acim_annotations, {{"sessionToken", "x"}, {"sectionId", 5}},
       "invalid args `sectionId` for command `list_acim_annotations`: invalid type: integer `5`, expected a string"},
      {search_acim_sections, {{"sessionToken", "x"}, {"query", "ab"}, {"books", nullptr}},
       "invalid args `books` for command `search_acim_sections`: invalid type: null, expected a sequence"},
      {search_acim_sections, {{"sessionToken", "x"}, {"query", "ab"}, {"books", "manual"}},
       "invalid args `books` for command `search_acim_sections`: invalid type: string \"manual\", expected a "
       "sequence"},
      {open_acim_section, {{"sectionId", "text-0001"}},
       "invalid args `sessionToken` for command `open_acim_section`: command open_acim_section missing required key "
       "sessionToken"},
      {save_acim_annotation, {{"sessionToken", "x"}, {"input", nullptr}},
       "invalid args `input` for command `save_acim_annotation`: invalid type: null, expected struct "
       "AcimAnnotationInput"},
      {save_acim_annotation, {{"sessionToken", "x"}, {"input", {"a", "b", "c", "d", "e"}}},
       "invalid args `input` for command `save_acim_annotation`: invalid length 5, expected struct "
       "AcimAnnotationInput with 6 elements"},
      {save_acim_annotation, {{"sessionToken", "x"}, {"input", {"a", "b", "c", "d", "e", "f", "g"}}},
       "invalid args `input` for command `save_acim_annotation`: invalid length 7, expected fewer elements in array"},
      {save_acim_annotation,
       {{"sessionToken", "x"},
        {"input", {{"sectionId", "s"}, {"kind", "k"}, {"anchor", "a"}, {"selectedText", "t"}, {"color", "c"}}}},
       "invalid args `input` for command `save_acim_annotation`: missing field `note`"},
      {save_acim_annotation,
       {{"sessionToken", "x"},
        {"input",
         {{"sectionId", "s"}, {"kind", "k"}, {"anchor", "a"}, {"selectedText", "t"}, {"note", nullptr}, {"color", ""}}}},
       "invalid args `input` for command `save_acim_annotation`: invalid type: null, expected a string"},
      {save_acim_annotation,
       {{"sessionToken", "x"}, {"input", {{"sectionId", "s"}, {"anchor", "a"}, {"selectedText", "t"}, {"note", ""}}}},
       "invalid args `input` for command `save_acim_annotation`: missing field `kind`"},
  };
  for (const auto& [command, args, error] : cases) {
    auto r = command(states, args);
    ASSERT_FALSE(r) << error;
    EXPECT_EQ(r.error(), error);
  }
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(ReaderCommands, SessionFailuresAnswerTheCheckTextAndLogOneErrorLine) {
  auto r = load_acim_catalog(states, {{"sessionToken", "not-the-token"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Security error: Invalid session token");
  auto lines = log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, fellgrove::LogLevel::Error);
  EXPECT_TRUE(lines[0].message.starts_with("Load Solvenar App ACIM catalog Elements failed in "));
  EXPECT_TRUE(lines[0].message.ends_with(" ms: Security error: Invalid session token"));
}

TEST_F(ReaderCommands, OpeningRecordsTheLastLocationAndRepliesInDeclaredOrder) {
  json catalog = call(load_acim_catalog, {{"sessionToken", token}});
  EXPECT_EQ(catalog["totalSections"], 6);
  EXPECT_TRUE(catalog["lastOpenedSectionId"].is_null());
  auto raw = open_acim_section(states, {{"sessionToken", token}, {"sectionId", "TEXT-0002"}});
  ASSERT_TRUE(raw) << raw.error();
  json opened = *fellgrove::json::parse_json(*raw);
  std::int64_t at = opened["lastOpenedAt"].get<std::int64_t>();
  EXPECT_EQ(*raw, fmt::format(R"({{"id":"text-0002","book":"text","title":"Second","plainText":"Stones and water.",)"
                              R"("sortOrder":2,"completed":false,"bookmarked":false,"lastOpenedAt":{}}})",
                              at));
  auto values = fellgrove::list_user_settings(t.access(), user_id, key.span());
  ASSERT_TRUE(values);
  EXPECT_EQ(values->at("LastACIMLocation"),
            fmt::format(R"({{"book":"text","lastOpenedAt":{},"sectionId":"text-0002","title":"Second"}})", at));
  auto lines = log_lines();
  EXPECT_TRUE(lines.back().message.starts_with("Open Solvenar App ACIM section 'TEXT-0002' completed in "));
  EXPECT_EQ(call(load_acim_catalog, {{"sessionToken", token}})["lastOpenedSectionId"], "text-0002");
}

TEST_F(ReaderCommands, AnnotationRoundTripAndDeleteAnswersNull) {
  call(load_acim_catalog, {{"sessionToken", token}});  // seeds the sections
  json saved = call(save_acim_annotation,
                    {{"sessionToken", token},
                     {"input", {"workbook-0001", "Comment", "p:1", "Nothing", "a note", "BLUE"}}});
  EXPECT_EQ(saved["color"], "blue");
  json listed = call(list_acim_annotations, {{"sessionToken", token}, {"sectionId", nullptr}});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], saved["id"]);
  EXPECT_EQ(call(list_acim_annotations, {{"sessionToken", token}}).size(), 1u);
  auto deleted = delete_acim_annotation(states, {{"sessionToken", token}, {"annotationId", saved["id"]}});
  ASSERT_TRUE(deleted);
  EXPECT_EQ(*deleted, "null");
  EXPECT_TRUE(log_lines().back().message.starts_with("Delete Solvenar App ACIM annotation completed in "));
  EXPECT_EQ(call(list_acim_annotations, {{"sessionToken", token}}).dump(), "[]");
}

TEST_F(ReaderCommands, SearchAndStateReplies) {
  auto hits = search_acim_sections(states, {{"sessionToken", token}, {"query", "Lantern"}, {"books", json::array()}});
  ASSERT_TRUE(hits) << hits.error();
  EXPECT_TRUE(hits->starts_with(R"([{"sectionId":"text-0001","book":"text","title":"Opening","snippet":"A lantern )"
                                R"(by the river.","sortOrder":1,"completed":false,"bookmarked":false})"));
  EXPECT_TRUE(log_lines().back().message.starts_with("Search Solvenar App ACIM library completed in "));
  auto state = set_acim_section_state(
      states, {{"sessionToken", token}, {"sectionId", "manual-0002"}, {"completed", true}, {"bookmarked", false}});
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(*state, R"({"sectionId":"manual-0002","book":"manual","completed":true,"bookmarked":false,"lastOpenedAt":0})");
  auto short_query = search_acim_sections(states, {{"sessionToken", token}, {"query", "a"}, {"books", json::array()}});
  EXPECT_EQ(short_query.error(), "Validation error: ACIM search requires at least two characters");
}

TEST(ReaderReplies, AnnotationInputArrayAndObjectReadAlike) {
  auto from_array = visit_acim_annotation_input(json::array({"s", "k", "a", "t", "n", "c"}));
  auto from_object = visit_acim_annotation_input(
      {{"sectionId", "s"}, {"kind", "k"}, {"anchor", "a"}, {"selectedText", "t"}, {"note", "n"}, {"color", "c"},
       {"id", 5}});
  ASSERT_TRUE(from_array);
  ASSERT_TRUE(from_object);
  EXPECT_EQ(*from_array, *from_object);
  EXPECT_EQ(visit_acim_annotation_input("x").error(), "invalid type: string \"x\", expected struct AcimAnnotationInput");
}

TEST(ReaderReplies, CatalogueWritesEveryKeyWithEscapedTexts) {
  fellgrove::AcimCatalogView view;
  view.sections.push_back({"a\"b", "text", "Ti\\tle\n", 1, false, true, 0});
  view.total_sections = 1;
  view.bookmarked_sections = 1;
  EXPECT_EQ(fellgrove::json::record_json(acim_catalog_view_json(view)),
            R"({"sections":[{"id":"a\"b","book":"text","title":"Ti\\tle\n","sortOrder":1,"completed":false,)"
            R"("bookmarked":true,"lastOpenedAt":0}],"totalSections":1,"completedSections":0,"bookmarkedSections":1,)"
            R"("lastOpenedSectionId":null})");
}

}  // namespace
}  // namespace solvenar
