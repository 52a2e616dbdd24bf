/*
 * Drives the journal refresh as a full command against a scripted site and checks the reply, the
 * requests the site received and the log lines. SetUp saves a sign-in, so a test that wants none
 * clears it first. Storage lasts for the length of a test, which lets a second refresh meet what
 * the first one cached. Calling serve or site.answer again replaces the site's behaviour between
 * two refreshes.
 */
#include "commands/journal/journal_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/membership/tests/partner_command_fixture.hpp"
#include "services/orlendel_journal_service/featured_image_cache.hpp"
#include "support/encoding.hpp"
#include "support/sample_images.hpp"

namespace solvenar {
namespace {

using namespace testing;
using fellgrove::LogLevel;
using nlohmann::json;

const std::string kPng = fellgrove::testing::whole_png();
const std::string kInlinePng = "data:image/png;base64," + fellgrove::encoding::base64_encode(kPng);

struct JournalCommand : PartnerCommandTest {
  void SetUp() override {
    PartnerCommandTest::SetUp();
    ASSERT_TRUE(with_session("save_wordpress_member_credentials", {{"login", "ann"}, {"password", "pw"}}).ok);
  }

  // One post as the site would list it. The id is pasted after "2026-03-0", so it must be a single
  // digit from 1 to 9 to give a valid date, and a higher id is a newer post. Without an image path
  // the "_embedded" key is left out altogether.
  json post(int id, std::string image_path = "") const {
    json p = {{"id", id},
              {"slug", "post-" + std::to_string(id)},
              {"link", site.url("/post-" + std::to_string(id) + "/")},
              {"date", "2026-03-0" + std::to_string(id) + "T08:00:00"},
              {"modified", "2026-03-09T08:00:00"},
              {"title", {{"rendered", "Post " + std::to_string(id)}}},
              {"content", {{"rendered", "<p>Body of post " + std::to_string(id) + ".</p>"}}}};
    if (!image_path.empty()) p["_embedded"] = {{"wp:featuredmedia", json::array({{{"source_url", site.url(image_path)}}})}};
    return p;
  }

  // Posts at "/wp-json/orl/v1/app/posts"; images under "/img/" (a ".png" one is a PNG, others 404).
  void serve(json posts) {
    // The list is turned into text once and captured by value, so the handler can outlive this
    // call. Any target outside "/img/" gets the post list, whatever its path or query.
    site.answer([posts = posts.dump()](const RecordedRequest& request) {
      if (request.target.starts_with("/img/")) {
        if (!request.target.ends_with(".png")) return json_reply(404, "{}");
        ScriptedResponse image;
        image.body = kPng;
        return image;
      }
      return json_reply(200, posts);
    });
  }

  Reply refresh() { return with_session("load_solvenar_app_journal"); }

  // The messages logged since the caller noted lines().size(), oldest first. Noting the count just
  // before a refresh keeps the lines of SetUp and earlier refreshes out of the comparison.
  std::vector<std::string> messages_after(std::size_t count) {
    std::vector<std::string> out;
    auto all = lines();
    for (std::size_t i = count; i < all.size(); ++i) out.push_back(all[i].message);
    return out;
  }
};

TEST_F(JournalCommand, WithoutASavedSignInNothingIsAsked) {
  ASSERT_TRUE(with_session("clear_wordpress_member_credentials").ok);
  EXPECT_EQ(refresh().body, "Saved WordPress credentials are required to load the journal");
  // The refusal has to come before any network traffic, so an error text alone would not be enough
  // here.
  EXPECT_TRUE(site.requests().empty());
  EXPECT_EQ(lines().back().level, LogLevel::Error);
}

TEST_F(JournalCommand, ARefreshCachesPostsAndImagesAndAnswersThemNewestFirst) {
  serve(json::array({post(1, "/img/one.png"), post(2, "/img/missing.jpg"), post(3)}));
  const std::size_t before = lines().size();
  const Reply reply = refresh();
  ASSERT_TRUE(reply.ok) << reply.body;
  const json answer = json::parse(reply.body);
  EXPECT_EQ(answer["usingCachedContent"], false);
  ASSERT_EQ(answer["entries"].size(), 3u);
  // Posts 1, 2 and 3 are dated March 1, 2 and 3, so the answer reverses the served order: index 0
  // is post 3, index 1 is post 2 and index 2 is post 1.
  EXPECT_EQ(answer["entries"][0]["id"], "3");
  // Post 2's image answers 404, which leaves its URL empty but keeps the post in the list.
  EXPECT_EQ(answer["entries"][1]["featuredImageUrl"], "");
  EXPECT_EQ(answer["entries"][2]["featuredImageUrl"], kInlinePng);
  EXPECT_EQ(answer["entries"][2]["body"], "Body of post 1.");
  const auto posts_request = site.requests().at(0);
  EXPECT_EQ(posts_request.target, "/wp-json/orl/v1/app/posts?per_page=24&page=1");
  EXPECT_EQ(posts_request.header("X-Orlendel-Authorization"), "Basic YW5uOnB3");
  // The timing line first, then the warning.
  EXPECT_THAT(messages_after(before),
              ::testing::ElementsAre(
                  ::testing::StartsWith("Refresh Solvenar App journal Elements completed in "),
                  "Could not cache 1 Solvenar App featured image(s); fallback artwork will be used where needed. "
                  "First error: Internal error: Featured image download returned HTTP 404 Not Found"));

  // The cached image is not fetched again.
  const std::size_t requests = site.requests().size();
  ASSERT_TRUE(refresh().ok);
  std::size_t image_requests = 0;
  for (std::size_t i = requests; i < site.requests().size(); ++i) {
    // The comparison adds 1 or 0. Only the image that was cached is counted, as the post list is
    // asked for again and the missing image may be too.
    image_requests += site.requests()[i].target == "/img/one.png";
  }
  EXPECT_EQ(image_requests, 0u);
}

TEST_F(JournalCommand, AnUnavailableSiteAnswersFromTheCache) {
  serve(json::array({post(1), post(2)}));
  // This first refresh fills the cache that the second one falls back on once the site answers
  // 503.
  ASSERT_TRUE(refresh().ok);
  site.answer([](const RecordedRequest&) { return json_reply(503, R"({"code":"down"})"); });
  const std::size_t before = lines().size();
  const Reply reply = refresh();
  ASSERT_TRUE(reply.ok) << reply.body;
  const json answer = json::parse(reply.body);
  EXPECT_EQ(answer["usingCachedContent"], true);
  EXPECT_EQ(answer["entries"].size(), 2u);
  EXPECT_THAT(messages_after(before),
              ::testing::ElementsAre(::testing::StartsWith("Refresh Solvenar App journal Elements completed in "),
                                     "Solvenar App journal refresh was unavailable; using cached Elements"));
}

TEST_F(JournalCommand, WithNothingCachedTheRefreshErrorIsTheAnswer) {
  // SetUp stores only the sign-in, so there are no entries to fall back on and the reply is the
  // error itself. The two answers cover an HTTP failure and a successful reply of the wrong shape.
  site.answer([](const RecordedRequest&) { return json_reply(404, R"({"code":"rest_no_route"})"); });
  EXPECT_EQ(refresh().body,
            "Internal error: Orlendel WordPress request 'wordpress/orlendel-posts' failed: Internal error: API "
            "endpoint 'wordpress/orlendel-posts' returned HTTP 404 Not Found: {\"code\":\"rest_no_route\"}");
  site.answer([](const RecordedRequest&) { return json_reply(200, R"({"code":"not a list"})"); });
  EXPECT_EQ(refresh().body, "Validation error: Orlendel WordPress response was not a post list");
  EXPECT_EQ(lines().back().level, LogLevel::Error);
}

TEST_F(JournalCommand, AnUnreadablePostIsSkippedAndTheRestServed) {
  json bad = post(2);
  // Dropping one required field spoils post 2 only: post 1 is still served, and the skip is logged
  // ahead of the other lines, hence front().
  bad.erase("link");
  serve(json::array({post(1), bad}));
  const std::size_t before = lines().size();
  const Reply reply = refresh();
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(json::parse(reply.body)["entries"].size(), 1u);
  EXPECT_EQ(messages_after(before).front(),
            "Skipped an unreadable Solvenar App journal post: Validation error: WordPress journal post '2' is missing "
            "link");
}

TEST_F(JournalCommand, ACachedImageCutShortIsFetchedAgainAndTheListingShowsIt) {
  serve(json::array({post(1, "/img/one.png")}));
  ASSERT_TRUE(refresh().ok);
  const auto file = fellgrove::journal::featured_image_file_name(fellgrove::journal::featured_image_cache_dir(*storage),
                                                                 site.url("/img/one.png"));
  // The stream is a temporary, so it is closed and its bytes are on file before the next refresh
  // starts. Half of a PNG stays under the expected name, which shows that the file's mere presence
  // does not count as a cached image.
  std::ofstream(file, std::ios::trunc | std::ios::binary) << kPng.substr(0, kPng.size() / 2);
  const std::size_t requests = site.requests().size();
  const Reply reply = refresh();
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(json::parse(reply.body)["entries"][0]["featuredImageUrl"], kInlinePng);
  EXPECT_EQ(site.requests().back().target, "/img/one.png");
  EXPECT_EQ(site.requests().size(), requests + 2);  // the posts, then the image again
}

TEST_F(JournalCommand, OnlyUnreadablePostsLeaveNoPublishedPosts) {
  json bad = post(1);
  // An id of 0 makes the post unreadable. With the only post skipped, the refresh ends in an
  // error, not in an empty list.
  bad["id"] = 0;
  serve(json::array({bad}));
  EXPECT_EQ(refresh().body, "Validation error: Orlendel journal returned no published posts");
}

}  // namespace
}  // namespace solvenar
