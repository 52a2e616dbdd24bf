/*
 * Checks parse_script_line from both sides: one line with every kind of reply must come out as the
 * matching ScriptedReply values, and a table of faulty lines must each give its exact refusal
 * text. The lines are only parsed; no site is started and no delay is waited for.
 */
#include "script_line.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include <nlohmann/json.hpp>

namespace solvenar::partner_site {
namespace {

using nlohmann::json;

// One line carries six replies in a fixed order, and the checks below pick them by index: an
// error, a page, a JSON body, a pause alone, an empty object, and an error sent after the route.
// Inserting a reply shifts the indexes that follow.
TEST(ScriptLineTest, EachKindOfReplyBecomesTheScriptedReplyItNames) {
  const auto line = parse_script_line(
      R"({"script": "orlendel-journey-feed", "replies": [)"
      R"({"status": 401, "code": "incorrect_password", "message": "The password you entered is incorrect."},)"
      R"({"status": 503, "html": "<html><body><h1>Down</h1></body></html>", "delayMs": 20},)"
      R"({"status": 200, "json": {"items": []}},)"
      R"({"delayMs": 35000}, {},)"
      R"({"status": 502, "code": "orl_gateway", "message": "Bad gateway.", "afterRoute": true}]})");
  // An ASSERT, because the lines below dereference the result; it ends the test here and prints
  // the parser's text instead.
  ASSERT_TRUE(line.has_value()) << line.error();
  EXPECT_EQ(line->route, "orlendel-journey-feed");
  // Guards the indexing below against running past the end of the list.
  ASSERT_EQ(line->replies.size(), 6u);

  const auto& refused = line->replies[0];
  EXPECT_EQ(refused.status, 401);
  // Compared as parsed JSON, so key order and spacing in the body do not matter. The status is
  // expected inside "data" as well as on the reply.
  EXPECT_EQ(json::parse(*refused.body),
            json({{"code", "incorrect_password"}, {"message", "The password you entered is incorrect."},
                  {"data", {{"status", 401}}}}));
  EXPECT_EQ(refused.content_type, "application/json; charset=UTF-8");

  const auto& page = line->replies[1];
  EXPECT_EQ(page.status, 503);
  EXPECT_EQ(page.body, "<html><body><h1>Down</h1></body></html>");
  EXPECT_EQ(page.content_type, "text/html; charset=UTF-8");
  EXPECT_EQ(page.delay, std::chrono::milliseconds(20));

  EXPECT_EQ(line->replies[2].status, 200);
  // json::array() is written out because empty braces would make a null, not an empty list.
  EXPECT_EQ(json::parse(*line->replies[2].body), json({{"items", json::array()}}));

  // Without an answer the request reaches the route, after the pause.
  EXPECT_FALSE(line->replies[3].body.has_value());
  EXPECT_EQ(line->replies[3].delay, std::chrono::milliseconds(35000));
  EXPECT_FALSE(line->replies[4].body.has_value());
  // An empty object sets no delay, so the pause stays at zero.
  EXPECT_EQ(line->replies[4].delay, std::chrono::milliseconds(0));

  // Only the last reaches the route before it answers.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(line->replies[i].after_route) << i;
  // The flag does not replace the answer: this reply keeps its own status along with after_route.
  EXPECT_TRUE(line->replies[5].after_route);
  EXPECT_EQ(line->replies[5].status, 502);
}

// Where a line has more than one fault, the expected text also fixes the order of the checks. The
// line with "route" in place of "script" must be refused for the unknown key, not for the missing
// script.
TEST(ScriptLineTest, ALineThatIsNotAScriptIsRefusedWithWhatIsWrong) {
  // Several rows sit just past a limit: 600 for the status, -1 and 600001 for the delay. The third
  // row lacks its closing brace, so it fails as JSON although its content looks right. A missing
  // status, 600 and the text "503" all expect the same refusal.
  const struct {
    const char* line;
    const char* refusal;
  } cases[] = {
      {"", "a script line is one JSON object"},
      {"[1]", "a script line is one JSON object"},
      {R"({"script": "orlendel-journey-feed", "replies": [{}])", "a script line is one JSON object"},
      {R"({"route": "orlendel-journey-feed", "replies": [{}]})", "unknown key 'route'"},
      {R"({"replies": [{}]})", "script names a route"},
      {R"({"script": "orlendel-nowhere", "replies": [{}]})", "the site has no route 'orlendel-nowhere'"},
      {R"({"script": "orlendel-journey-feed"})", "replies is a list of at least one reply"},
      {R"({"script": "orlendel-journey-feed", "replies": []})", "replies is a list of at least one reply"},
      {R"({"script": "orlendel-journey-feed", "replies": [503]})", "each reply is a JSON object"},
      {R"({"script": "orlendel-journey-feed", "replies": [{"status": 503, "body": "x"}]})", "unknown reply key 'body'"},
      {R"({"script": "orlendel-journey-feed", "replies": [{"status": 503}]})",
       "status needs code and message, html or json"},
      {R"({"script": "orlendel-journey-feed", "replies": [{"html": "<p>x</p>"}]})",
       "status is a whole number from 100 to 599"},
      {R"({"script": "orlendel-journey-feed", "replies": [{"status": 600, "html": "x"}]})",
       "status is a whole number from 100 to 599"},
      {R"({"script": "orlendel-journey-feed", "replies": [{"status": "503", "html": "x"}]})",
       "status is a whole number from 100 to 599"},
      {R"({"script": "orlendel-journey-feed", "replies": [{"status": 401, "code": "incorrect_password"}]})",
       "code and message are both texts"},
      {R"({"script": "orlendel-journey-feed", "replies": [{"status": 503, "html": "x", "json": {}}]})",
       "a reply gives one of code and message, html or json"},
      {R"({"script": "orlendel-journey-feed", "replies": [{"status": 503, "html": 5}]})", "html is a text"},
      {R"({"script": "orlendel-journey-feed", "replies": [{"delayMs": -1}]})",
       "delayMs is a whole number from 0 to 600000"},
      {R"({"script": "orlendel-journey-feed", "replies": [{"delayMs": 600001}]})",
       "delayMs is a whole number from 0 to 600000"},
      {R"({"script": "orlendel-journey-feed", "replies": [{"delayMs": 1.5}]})",
       "delayMs is a whole number from 0 to 600000"},
      {R"({"script": "orlendel-journey-feed", "replies": [{"afterRoute": true}]})",
       "afterRoute needs an answer to send in place of the route's"},
      {R"({"script": "orlendel-journey-feed", "replies": [{"status": 502, "html": "x", "afterRoute": 1}]})",
       "afterRoute is true or false"},
  };
  for (const auto& c : cases) {
    // Adds the script line to a failure's output, since every row fails at the same source lines.
    SCOPED_TRACE(c.line);
    const auto parsed = parse_script_line(c.line);
    // error() may only be read when there is no value, so a line accepted by mistake ends the test
    // here and leaves the later rows unchecked.
    ASSERT_FALSE(parsed.has_value());
    // The whole text is compared, so rewording a refusal in the parser means changing its rows
    // here.
    EXPECT_EQ(parsed.error(), c.refusal);
  }
}

}  // namespace
}  // namespace solvenar::partner_site
