/*
 * Follows a WordPress post from its JSON form to a stored journal element and back to a listed
 * view. The first tests call journal_post_element and estimate_reading_minutes directly, with no
 * store; the JournalStoreTest ones write through refresh_journal_posts into a temporary store and
 * read through list_journal_entries, which brings in ordering, the cap and cached images. Posts
 * start from post(), a readable one, and a test then changes just the fields it is about. Error
 * texts are compared whole, so rewording a message in the service breaks these tests.
 */
#include "services/orlendel_journal_service/journal_posts.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "element/attribute_envelope.hpp"
#include "security/tests/store_fixture.hpp"
#include "services/orlendel_journal_service/featured_image_cache.hpp"
#include "storage/protected_payload.hpp"
#include "support/encoding.hpp"
#include "support/sample_images.hpp"

namespace fellgrove::journal {
namespace {

using nlohmann::json;

// The blanks around the slug, the entity and tag in the title and the bracketed ellipsis in the
// excerpt are there to be cleaned away: post(12) must end up as slug "post-12", title "Post & 12"
// and excerpt "Short". There is no "_embedded" member, so a post has no featured image until a
// test adds one.
json post(std::int64_t id, std::string published = "2026-01-01T10:00:00") {
  return {{"id", id},
          {"slug", " post-" + std::to_string(id) + " "},
          {"link", "https://www.orlendel.example/post-" + std::to_string(id) + "/"},
          {"date", published},
          {"modified", "2026-01-02T10:00:00"},
          {"title", {{"rendered", "Post &amp; <em>" + std::to_string(id) + "</em>"}}},
          {"content", {{"rendered", "<p>First paragraph.</p><p>Second &hellip;</p>"}}},
          {"excerpt", {{"rendered", "<p>Short [&hellip;]</p>"}}}};
}

// Takes the result unchecked, so pass only elements whose payload can be read.
json attributes_of(const Element& element) { return *read_element_payload(element, std::nullopt); }

TEST(JournalPostElement, BuildsTheCachedEntry) {
  json with_image = post(12);
  // The explicit json::array keeps the media list an array holding one object; with bare braces
  // nlohmann picks array or object from the contents.
  with_image["_embedded"] = {{"wp:featuredmedia", json::array({{{"source_url", " https://www.orlendel.example/i.png "},
                                                                {"alt_text", " A &amp; B "}}})}};
  auto built = journal_post_element(with_image);
  ASSERT_TRUE(built.has_value()) << fmt_core_error(built.error());
  const auto& [element, image] = *built;
  EXPECT_EQ(image, "https://www.orlendel.example/i.png");
  EXPECT_EQ(element.element_id, "ORL-JOURNAL-WP-12");
  EXPECT_EQ(element.element_type, "ORLJournalEntry");
  EXPECT_EQ(element.element_address, "Orlendel/Journal/12");
  EXPECT_EQ(element.element_topic, "wordpress-post");
  // Compared as text, so key order and number type count: remoteId is the number 12, while
  // ExternalID in the payload is the text "12".
  EXPECT_EQ(element.element_meta_data,
            R"({"localOnly":true,"provider":"wordpress","remoteId":12,"source":"wordpress/orlendel-posts"})");
  // The revision changes with each build, so only its length can be pinned; the last check of this
  // test covers the change itself.
  EXPECT_EQ(element.element_revision->size(), 36u);
  EXPECT_FALSE(element.element_owner_id.has_value());
  // The raw bytes are looked at because attributes_of gives only what lies under "it", not the
  // input source stored beside it.
  const std::string blob(element.element_data_blob->begin(), element.element_data_blob->end());
  EXPECT_TRUE(blob.starts_with(R"({"InputSource":"API","InputSourceLocked":true,"it":{)")) << blob;
  const json it = attributes_of(element);
  // Equality covers the whole object, so an attribute added to the element must be added here too.
  // The paragraphs are joined by a blank line, and the handful of words rounds up to 1 minute.
  EXPECT_EQ(it, json({{"ExternalID", "12"},
                      {"Slug", "post-12"},
                      {"Title", "Post & 12"},
                      {"Excerpt", "Short"},
                      {"Body", "First paragraph.\n\nSecond \u2026"},
                      {"Permalink", "https://www.orlendel.example/post-12/"},
                      {"FeaturedImageURL", "https://www.orlendel.example/i.png"},
                      {"FeaturedImageAlt", "A & B"},
                      {"PublishedAt", "2026-01-01T10:00:00"},
                      {"ModifiedAt", "2026-01-02T10:00:00"},
                      {"EstimatedMinutes", 1}}));
  EXPECT_NE(journal_post_element(with_image)->first.element_revision, element.element_revision);
}

TEST(JournalPostElement, RefusesPostsItCannotRead) {
  // An accepted post becomes a text of its own, so a wrong acceptance shows up as a plain mismatch
  // and error() is not called on a success.
  auto message = [](json p) {
    auto built = journal_post_element(p);
    return built ? std::string("<accepted>") : fmt_core_error(built.error());
  };
  // Only a positive JSON integer is an id; the text "12" is refused although its digits would do.
  for (json id : {json(0), json(-4), json(12.5), json("12"), json(nullptr)}) {
    json p = post(1);
    p["id"] = id;
    EXPECT_EQ(message(p), "Validation error: WordPress journal post is missing a valid id") << id;
  }
  // A missing "rendered" is reported by its path and without the post id, unlike the unreadable
  // texts below: rendered_post_text is not given the id.
  json no_title = post(3);
  no_title["title"] = {{"raw", "x"}};
  EXPECT_EQ(message(no_title), "Validation error: WordPress post is missing title.rendered");
  json no_content = post(3);
  no_content.erase("content");
  EXPECT_EQ(message(no_content), "Validation error: WordPress post is missing content.rendered");
  json markup_title = post(3);
  markup_title["title"]["rendered"] = "<span></span>";
  EXPECT_EQ(message(markup_title), "Validation error: WordPress journal post '3' is missing readable title or body");
  // Script content must not count as text, or "alert(1)" would pass as a readable body.
  json script_body = post(3);
  script_body["content"]["rendered"] = "<script>alert(1)</script>";
  EXPECT_EQ(message(script_body), "Validation error: WordPress journal post '3' is missing readable title or body");
  // The key is present but blank, so this holds only while the text is trimmed before it is
  // tested. The message names the reply's key, such as "link", not the attribute "Permalink".
  for (const char* key : {"slug", "link", "date", "modified"}) {
    json p = post(3);
    p[key] = "  ";
    EXPECT_EQ(message(p), fmt::format("Validation error: WordPress journal post '3' is missing {}", key));
  }
}

TEST(JournalPostElement, ExcerptFallsBackToTheBodyAndIsCutAt360Characters) {
  auto excerpt = [](json p) { return attributes_of(journal_post_element(p)->first)["Excerpt"].get<std::string>(); };
  json no_excerpt = post(1);
  no_excerpt.erase("excerpt");
  EXPECT_EQ(excerpt(no_excerpt), "First paragraph.\n\nSecond \u2026");
  // Nothing is left once both spellings of the "more" mark are removed, which must lead to the
  // same fallback as an absent excerpt.
  json only_more = post(1);
  only_more["excerpt"]["rendered"] = "<p>[&hellip;]</p> [...]";
  EXPECT_EQ(excerpt(only_more), "First paragraph.\n\nSecond \u2026");

  // 180 two-byte and 180 one-byte characters make 540 bytes but 360 characters, so a limit counted
  // in bytes would cut this text.
  std::string exact;
  for (int i = 0; i < 360; ++i) exact += (i % 2 == 0) ? "\u00E9" : "x";  // two-byte characters count once
  json whole = post(1);
  whole["excerpt"]["rendered"] = exact;
  EXPECT_EQ(excerpt(whole), exact);
  // 359 letters, a space and "bc" are 362 characters, over the limit. What remains is 360 with the
  // ellipsis, which follows the last letter with no space between.
  json longer = post(1);
  longer["excerpt"]["rendered"] = std::string(359, 'a') + " bc";
  EXPECT_EQ(excerpt(longer), std::string(359, 'a') + "\u2026");
}

TEST(JournalPostElement, FeaturedImagePrefersTheLargeSize) {
  auto image = [](json media) {
    json p = post(1);
    p["_embedded"] = {{"wp:featuredmedia", json::array({media})}};
    return journal_post_element(p)->second;
  };
  EXPECT_EQ(image({{"media_details", {{"sizes", {{"large", {{"source_url", "https://l"}}}}}}}, {"source_url", "https://s"}}),
            "https://l");
  EXPECT_EQ(image({{"media_details", {{"sizes", {{"medium", {{"source_url", "https://m"}}}}}}}, {"source_url", "https://s"}}),
            "https://s");
  // The fallback to the outer source_url is for an absent large size only; a large address that is
  // not text gives no image at all.
  EXPECT_EQ(image({{"media_details", {{"sizes", {{"large", {{"source_url", 5}}}}}}}, {"source_url", "https://s"}}), "");
  json no_media = post(1);
  EXPECT_EQ(journal_post_element(no_media)->second, "");
}

TEST(EstimateReadingMinutes, CountsWordsPerTwoHundredTwenty) {
  // Words are split at newlines as well as spaces, and the trailing newline must not add a word.
  auto words = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "word\n";
    return text;
  };
  // No words still give the minimum of 1. 221 / 220 is just over 1 and rounds up to 2; 441 / 220
  // is just over 2 and rounds up to 3.
  EXPECT_EQ(estimate_reading_minutes(""), 1);
  EXPECT_EQ(estimate_reading_minutes(words(220)), 1);
  EXPECT_EQ(estimate_reading_minutes(words(221)), 2);
  EXPECT_EQ(estimate_reading_minutes(words(441)), 3);
}

// GoogleTest builds a new fixture for each test, so the entry and log line counts below start from
// nothing.
class JournalStoreTest : public ::testing::Test {
 protected:
  Result<std::vector<std::string>> refresh(const json& posts) {
    return refresh_journal_posts(store_.storage(), posts, log_);
  }
  // A fatal ASSERT cannot be used in a function that returns a value, so a failed listing is
  // recorded and an empty list handed back.
  std::vector<JournalPostView> listed() {
    auto entries = list_journal_entries(store_.storage());
    EXPECT_TRUE(entries.has_value()) << fmt_core_error(entries.error());
    return entries ? *entries : std::vector<JournalPostView>{};
  }
  fellgrove::testing::TempStore store_;
  LogState log_;
};

TEST_F(JournalStoreTest, RefreshWritesPostsAndAnswersEachImageOnce) {
  json posts = json::array();
  for (int id : {1, 2, 3}) {
    json p = post(id);
    // Posts 1 and 2 share an address and post 3 has none, so one address must come back for three
    // posts.
    if (id != 3) p["_embedded"] = {{"wp:featuredmedia", json::array({{{"source_url", "https://www.orlendel.example/same.png"}}})}};
    posts.push_back(p);
  }
  auto addresses = refresh(posts);
  ASSERT_TRUE(addresses.has_value()) << fmt_core_error(addresses.error());
  EXPECT_EQ(*addresses, std::vector<std::string>{"https://www.orlendel.example/same.png"});
  ASSERT_EQ(listed().size(), 3u);
  // A second refresh rewrites the post whole under the same id.
  json changed = json::array({post(1)});
  changed[0]["title"]["rendered"] = "Renamed";
  ASSERT_TRUE(refresh(changed).has_value());
  auto entries = listed();
  // Still three: post 1 was replaced, and posts 2 and 3 stay although the second reply does not
  // mention them.
  ASSERT_EQ(entries.size(), 3u);
  auto renamed = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.id == "1"; });
  EXPECT_EQ(renamed->title, "Renamed");
}

TEST_F(JournalStoreTest, AReplyThatIsNoPostListWritesNothing) {
  EXPECT_EQ(fmt_core_error(refresh(json::object()).error()),
            "Validation error: Orlendel WordPress response was not a post list");
  // An empty list is an error rather than a quiet success, which lets load_partner_journal mark
  // the entries it still has as cached content.
  EXPECT_EQ(fmt_core_error(refresh(json::array()).error()),
            "Validation error: Orlendel WordPress response contained no published posts");
  EXPECT_TRUE(listed().empty());
  EXPECT_EQ(fmt_core_error(check_posts_reply({200, std::nullopt, api::TextBody{"x"}}).error()),
            "Validation error: Orlendel WordPress response was not JSON");
  EXPECT_EQ(fmt_core_error(check_posts_reply({200, std::nullopt, api::JsonBody{json::object()}}).error()),
            "Validation error: Orlendel WordPress response was not a post list");
}

TEST_F(JournalStoreTest, AnUnreadablePostIsSkippedAndLoggedWhileTheOthersAreWritten) {
  json bad = post(2);
  bad["id"] = "two";
  // The good post comes after the bad one, so its entry and image address prove that the loop
  // carries on past the failure.
  json image_after = post(3);
  image_after["_embedded"] = {{"wp:featuredmedia", json::array({{{"source_url", "https://www.orlendel.example/3.png"}}})}};
  auto addresses = refresh(json::array({post(1), bad, image_after}));
  ASSERT_TRUE(addresses.has_value()) << fmt_core_error(addresses.error());
  EXPECT_EQ(*addresses, std::vector<std::string>{"https://www.orlendel.example/3.png"});
  EXPECT_EQ(listed().size(), 2u);
  auto lines = log_.snapshot();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, LogLevel::Warning);
  EXPECT_EQ(lines[0].message,
            "Skipped an unreadable Solvenar App journal post: Validation error: WordPress journal post is missing a "
            "valid id");
}

TEST_F(JournalStoreTest, ListingIsNewestFirstAtMost24WithTextTiesByIdDescending) {
  json posts = json::array();
  for (int id = 1; id <= 30; ++id) posts.push_back(post(id, fmt::format("2026-01-{:02}T00:00:00", id)));
  // Posts 9 and 10 occur again with a later date and replace their January versions, leaving 30
  // entries. The tied ids compare as text, so "9" precedes "10"; then come 30 down to 11 at
  // indexes 2 to 21, and 8 and 7 fill the last two of the 24 places.
  posts.push_back(post(9, "2026-02-01T00:00:00"));
  posts.push_back(post(10, "2026-02-01T00:00:00"));
  ASSERT_TRUE(refresh(posts).has_value());
  auto entries = listed();
  ASSERT_EQ(entries.size(), 24u);
  EXPECT_EQ(entries[0].id, "9");
  EXPECT_EQ(entries[1].id, "10");
  EXPECT_EQ(entries[2].id, "30");
  EXPECT_EQ(entries[22].id, "8");
  EXPECT_EQ(entries[23].id, "7");
  // Members keep their declared order instead of nlohmann's alphabetical one, and the ellipsis is
  // written as UTF-8 rather than as an escape.
  EXPECT_EQ(serialize_journal_entry(entries[0]),
            R"({"id":"9","slug":"post-9","title":"Post & 9","excerpt":"Short","body":"First paragraph.\n\nSecond …",)"
            R"("permalink":"https://www.orlendel.example/post-9/","featuredImageUrl":"","featuredImageAlt":"",)"
            R"("publishedAt":"2026-02-01T00:00:00","modifiedAt":"2026-01-02T10:00:00","estimatedMinutes":1})");
  EXPECT_EQ(serialize_journal_reply({{}, true}), R"({"entries":[],"usingCachedContent":true})");
}

TEST_F(JournalStoreTest, ABlankStoredAttributeFailsTheListing) {
  auto built = journal_post_element(post(5));
  json it = attributes_of(built->first);
  it["Slug"] = " ";
  // Inserted straight into the store, since journal_post_element would refuse a blank slug.
  // Reading is stricter than refreshing: one bad stored entry fails the whole listing, where a bad
  // post is merely skipped.
  Element broken = new_element_with_source(built->first.element_id, "ORLJournalEntry", built->first.element_address,
                                           it, "API", true);
  ASSERT_TRUE(store_.storage().insert_element(broken).has_value());
  EXPECT_EQ(fmt_core_error(list_journal_entries(store_.storage()).error()),
            "Validation error: Orlendel journal Element is missing Slug");
}

TEST_F(JournalStoreTest, ACachedImageIsInlinedAndAMissingOneLeavesTheAddressEmpty) {
  json p = post(4);
  p["_embedded"] = {{"wp:featuredmedia", json::array({{{"source_url", "https://www.orlendel.example/4.png"}}})}};
  ASSERT_TRUE(refresh(json::array({p})).has_value());
  // The element does hold the remote address, but the view leaves it out until the image is
  // cached.
  EXPECT_EQ(listed().at(0).featured_image_url, "");
  const auto dir = featured_image_cache_dir(store_.storage());
  std::filesystem::create_directories(dir);
  // The file name comes from the same address the post carries, which is how the listing finds it.
  // The temporary stream closes at the end of the statement, so the bytes are on file before the
  // next listing reads them.
  std::ofstream(featured_image_file_name(dir, "https://www.orlendel.example/4.png"), std::ios::binary)
      << fellgrove::testing::whole_png();
  EXPECT_EQ(listed().at(0).featured_image_url,
            "data:image/png;base64," + encoding::base64_encode(fellgrove::testing::whole_png()));
}

}  // namespace
}  // namespace fellgrove::journal
