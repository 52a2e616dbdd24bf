// The journey routes of one cohort week: the week page, the feed, discussion posts and feed
// posts, journal entries with voice notes, and lesson completion.

#include <algorithm>
#include <chrono>

#include "record_json.hpp"
#include "route_kit.hpp"
#include "support/encoding.hpp"
#include "support/text.hpp"

namespace solvenar::partner_site {

namespace {

// Weeks count from 1 and the last one is valid: checked_week takes 1 and 75 and refuses 0 and 76.
// Week 0 is left to feed posts and the replies to them.
constexpr std::int64_t kWeeks = 75;
// Lesson completion takes 1 to 365; a journal entry may also carry 0.
constexpr std::int64_t kLessons = 365;
// Counts the raw bytes of the recording, 12,582,912 of them. The entry stores them as base64 text,
// which is a third longer: a note at the limit becomes 16,777,216 characters.
constexpr std::size_t kVoiceNoteLimit = 12 * 1024 * 1024;

// Hands the week back unchanged, so a call can wrap the reading of a parameter. `name` is the
// parameter as the request spells it, "week_number" in a query and "weekNumber" in a body, and
// goes into the error text. A refusal leaves by an exception that run_route turns into the reply,
// so the lines after a check can rely on the range.
std::int64_t checked_week(std::int64_t week, std::string_view name) {
  if (week < 1 || week > kWeeks) refuse(400, "rest_invalid_param", "Invalid parameter(s): " + std::string(name));
  return week;
}

// Checks without changing anything: the caller stores the text as it was sent, outer spaces
// included.
void require_text(const std::string& text, std::string_view code, std::string_view message) {
  if (fellgrove::text::is_blank(text)) refuse(400, code, message);
}

// A block works both ways, a mute one way. If member 5 mutes member 9, the pair {5, 9} hides 9
// from 5, while 9 still sees 5, because the mutes are not searched for the reversed pair. If 5
// blocks 9, neither sees the other: the third test finds {5, 9} when 9 is the viewer.
bool hidden_for(const Community& c, const Member& viewer, std::int64_t author) {
  return c.blocks.contains({viewer.id, author}) || c.mutes.contains({viewer.id, author}) ||
         c.blocks.contains({author, viewer.id});
}

// Collects one week of one cohort by walking the whole lists of the community and keeping the
// records that match both. ctx.cohort refuses a cohort the caller does not belong to, so this
// comes before anything is read.
Reply week(RouteContext& ctx) {
  const auto& cohort = ctx.cohort(ctx.query("cohort_id"));
  const auto number = checked_week(ctx.query_int("week_number"), "week_number");
  const View view = ctx.view();
  nlohmann::json discussions = nlohmann::json::array();
  for (const auto& d : ctx.community.discussions) {
    // Replies are left out here because view.comment already nests them under their parent in
    // "replies"; listing them too would show them twice.
    if (d.cohort_id == cohort && d.week_number == number && d.parent_id.empty()) discussions.push_back(view.comment(d));
  }
  nlohmann::json journals = nlohmann::json::array();
  for (const auto& j : ctx.community.journals) {
    // The caller's own entries appear whether private or public, those of other members only when
    // public.
    if (j.cohort_id == cohort && j.week_number == number && (j.author_id == ctx.me().id || j.is_public)) {
      journals.push_back(view.journal(j));
    }
  }
  nlohmann::json resources = nlohmann::json::array();
  for (const auto& r : ctx.community.resources) {
    if (r.cohort_id == cohort && r.week_number == number) resources.push_back(view.resource(r));
  }
  nlohmann::json out = {{"discussions", discussions}, {"journals", journals}, {"resources", resources}};
  // A week without a video has no "meetingVideo" key at all. If several match, the last one in the
  // list replaces the earlier ones.
  for (const auto& v : ctx.community.meeting_videos) {
    if (v.cohort_id == cohort && v.week_number == number) out["meetingVideo"] = view.meeting_video(v);
  }
  // Looks up with find, so that reading a week does not create an empty record for a member who
  // has completed nothing. The numbers cover the whole cohort, not just the lessons of this week.
  const auto done = ctx.community.completed_lessons.find({cohort, ctx.me().id});
  out["completedLessonNumbers"] = done == ctx.community.completed_lessons.end()
                                      ? nlohmann::json::array()
                                      : nlohmann::json(std::vector<std::int64_t>(done->second.begin(), done->second.end()));
  return json_reply(out);
}

// Merges three kinds of record into one list of items with the same keys, drops what lies in the
// future, sorts newest first and cuts to the limit; the recent uploads are a second list built the
// same way. The parameters are checked before any record is read.
Reply feed(RouteContext& ctx) {
  const auto& cohort = ctx.cohort(ctx.query("cohort_id"));
  const auto current = ctx.optional_query_int("current_week_number");
  if (current) checked_week(*current, "current_week_number");
  const auto limit = ctx.optional_query_int("limit").value_or(30);
  if (limit < 1 || limit > 60) refuse(400, "rest_invalid_param", "Invalid parameter(s): limit");
  // Without this parameter the count is 0 and "recentUploads" is an empty array.
  const auto uploads = ctx.optional_query_int("recent_upload_limit").value_or(0);
  if (uploads < 0 || uploads > 60) refuse(400, "rest_invalid_param", "Invalid parameter(s): recent_upload_limit");

  const View view = ctx.view();
  // With current_week_number 3 an item of week 3 stays and one of week 4 goes; without it no week
  // is held back. Feed posts saved by feed_post_save have week 0 and so pass for any current week.
  const auto visible = [&](std::int64_t author, std::int64_t week) {
    return !hidden_for(ctx.community, ctx.me(), author) && (!current || week <= *current);
  };
  std::vector<nlohmann::json> items;
  for (const auto& p : ctx.community.feed_posts) {
    if (p.cohort_id == cohort && visible(p.author_id, p.week_number)) items.push_back(view.feed_post(p));
  }
  // As the real site does, a feed item's id names its source: "journal-" or "discussion-" before the
  // record's own id, which the pages take off again to find the record in its week.
  for (const auto& j : ctx.community.journals) {
    // Stricter than the week page: a private entry stays out of the feed even for its own author.
    if (j.cohort_id != cohort || !j.is_public || !visible(j.author_id, j.week_number)) continue;
    // The json is const, and indexing a const object with a key it lacks is undefined in
    // nlohmann::json, so view.journal has to go on supplying "authorName".
    const auto entry = view.journal(j);
    items.push_back({{"id", "journal-" + j.id}, {"kind", "journal"}, {"title", "Journal, week " + std::to_string(j.week_number)},
                     {"parentId", ""}, {"authorId", j.author_id}, {"authorName", entry["authorName"]},
                     {"authorAvatarUrl", view.author_avatar(j.author_id)}, {"body", j.body}, {"tag", ""},
                     {"cohortId", j.cohort_id}, {"weekNumber", j.week_number}, {"lessonNumber", j.lesson_number},
                     {"createdAt", j.created_at}, {"permalink", ctx.base_url + "/seralune/journal/" + j.id + "/"},
                     {"canEdit", j.author_id == ctx.me().id}, {"replies", nlohmann::json::array()},
                     {"audioDataUrl", j.audio_data_url}, {"audioFileId", j.audio_file_id}});
  }
  for (const auto& d : ctx.community.discussions) {
    // A reply is no item of its own; it travels inside its parent's "replies".
    if (d.cohort_id != cohort || !d.parent_id.empty() || !visible(d.author_id, d.week_number)) continue;
    auto c = view.comment(d);
    items.push_back({{"id", "discussion-" + d.id}, {"kind", "discussion"}, {"title", "Discussion, week " + std::to_string(d.week_number)},
                     {"parentId", ""}, {"authorId", d.author_id}, {"authorName", c["authorName"]},
                     {"authorAvatarUrl", c["authorAvatarUrl"]}, {"body", d.body}, {"tag", ""},
                     {"cohortId", d.cohort_id}, {"weekNumber", d.week_number}, {"lessonNumber", 0},
                     {"createdAt", d.created_at}, {"permalink", ctx.base_url + "/seralune/discussion/" + d.id + "/"},
                     {"canEdit", d.author_id == ctx.me().id}, {"replies", c["replies"]},
                     {"audioDataUrl", ""}, {"audioFileId", ""}});
  }
  // The demo dates each later week's discussion at its meeting; like a real site, the feed lists
  // only what has been written by now.
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
  // Must come before the cut to the limit, or future items would use up places. With limit 2, now
  // 100 and items from 120, 90 and 80, this order returns 90 and 80; cutting first would return 90
  // alone. An item written at exactly `now` stays. Each item needs an integer "createdAt", those
  // from view.feed_post too.
  std::erase_if(items, [&](const nlohmann::json& i) { return i["createdAt"].get<std::int64_t>() > now; });
  // Being stable, the sort leaves items of the same second in the order they were gathered: feed
  // posts, then journals, then discussions.
  std::ranges::stable_sort(items, std::greater<>{}, [](const nlohmann::json& i) { return i["createdAt"].get<std::int64_t>(); });
  // resize is called only to shrink; a larger size would pad the list with null items.
  if (items.size() > static_cast<std::size_t>(limit)) items.resize(static_cast<std::size_t>(limit));

  std::vector<nlohmann::json> recent;
  // Resources and meeting videos are given the same keys, so the sort below and the page can treat
  // them alike. Only the cohort selects them; current_week_number has no part in this list.
  for (const auto& r : ctx.community.resources) {
    if (r.cohort_id != cohort) continue;
    recent.push_back({{"id", r.id}, {"kind", r.resource_type}, {"label", r.title}, {"description", r.description},
                      {"url", r.url}, {"resourceType", r.resource_type}, {"weekNumber", r.week_number},
                      {"lessonNumber", r.lesson_number}, {"sortOrder", r.sort_order}, {"updatedAt", r.updated_at}});
  }
  for (const auto& v : ctx.community.meeting_videos) {
    if (v.cohort_id != cohort) continue;
    recent.push_back({{"id", v.id}, {"kind", "meeting_video"}, {"label", v.title}, {"description", ""},
                      {"url", v.video_url}, {"resourceType", "video"}, {"weekNumber", v.week_number},
                      {"lessonNumber", 0}, {"sortOrder", 0}, {"updatedAt", v.updated_at}});
  }
  std::ranges::stable_sort(recent, std::greater<>{}, [](const nlohmann::json& i) { return i["updatedAt"].get<std::int64_t>(); });
  if (recent.size() > static_cast<std::size_t>(uploads)) recent.resize(static_cast<std::size_t>(uploads));
  return json_reply({{"items", items}, {"recentUploads", recent}});
}

// A post of a cohort the caller belongs to.
Comment& find_discussion(RouteContext& ctx, const std::string& id) {
  // The result refers into the discussions vector, so it is good only until a post is added or
  // erased. Authorship is not checked here, because the callers differ: an edit is for the author,
  // a deletion also for an administrator.
  auto it = std::ranges::find(ctx.community.discussions, id, &Comment::id);
  if (it == ctx.community.discussions.end()) refuse(404, "orl_not_found", "Discussion post not found.");
  // Called for its refusal alone; the returned cohort is not needed.
  ctx.cohort(it->cohort_id);
  return *it;
}

// The week of a new post or reply: a reply to a feed post belongs to no week (0); everything
// else to a week of the programme. A reply stays in its parent's cohort.
std::int64_t reply_week(RouteContext& ctx, const std::string& cohort, const std::string& parent, std::int64_t week) {
  // A post without a parent starts a thread in a week, so week 0 is refused here.
  if (parent.empty()) return checked_week(week, "weekNumber");
  // Both lists are searched because a parent may be a feed post or a discussion post, and the
  // request does not say which. A feed post wins if both hold the id.
  const auto post = std::ranges::find(ctx.community.feed_posts, parent, &FeedPost::id);
  const auto discussion = std::ranges::find(ctx.community.discussions, parent, &Comment::id);
  std::string parent_cohort;
  if (post != ctx.community.feed_posts.end()) {
    parent_cohort = post->cohort_id;
  } else if (discussion != ctx.community.discussions.end()) {
    parent_cohort = discussion->cohort_id;
  } else {
    refuse(404, "orl_not_found", "The post being replied to was not found.");
  }
  if (parent_cohort != cohort) refuse(400, "rest_invalid_param", "Invalid parameter(s): parentId");
  // Week 0 passes for a feed post's reply alone; with a discussion as the parent it goes on to
  // checked_week and is refused. A reply to a feed post that names another week is held to 1 to 75
  // like the rest.
  if (post != ctx.community.feed_posts.end() && week == 0) return 0;
  return checked_week(week, "weekNumber");
}

// The client chooses the id, which makes a retry harmless: the second request finds the stored
// post and returns it, ignoring the body it sent. The checks run before that lookup, so a retried
// reply still needs its parent to exist.
Reply discussion_save(RouteContext& ctx) {
  const auto& cohort = ctx.cohort(ctx.body_text("cohortId"));
  const auto body = ctx.body_text("body");
  const auto parent = ctx.body_text("parentId");
  const auto week = reply_week(ctx, cohort, parent, ctx.body_int("weekNumber"));
  auto id = ctx.body_text("id");
  require_text(body, "orl_empty_comment", "A discussion post needs some text.");
  require_text(id, "rest_invalid_param", "Invalid parameter(s): id");
  auto existing = std::ranges::find(ctx.community.discussions, id, &Comment::id);
  if (existing != ctx.community.discussions.end()) {
    // A repeated request (the client retries with the same id) gets the post it made.
    if (existing->author_id != ctx.me().id) refuse(409, "orl_duplicate_id", "That id is already in use.");
  } else {
    // push_back may move the whole vector and so invalidate `existing`, which is why it is taken
    // afresh from the end. The values follow the order of Comment's fields.
    ctx.community.discussions.push_back({id, parent, cohort, week, ctx.me().id, body, ctx.now});
    existing = std::prev(ctx.community.discussions.end());
  }
  return json_reply(ctx.view().comment(*existing));
}

Reply discussion_update(RouteContext& ctx) {
  auto& post = find_discussion(ctx, ctx.params.at("discussion_id"));
  const auto body = ctx.body_text("body");
  // An administrator gets no exception here, unlike in discussion_delete.
  if (post.author_id != ctx.me().id) refuse(403, "orl_forbidden", "You can only edit your own discussion posts.");
  require_text(body, "orl_empty_comment", "A discussion post needs some text.");
  post.body = body;
  return json_reply(ctx.view().comment(post));
}

// Removes a post after everything below it: with B a reply to A and C a reply to B, a call for A
// erases C, then B, then A. For a feed post's id only the replies go, since the post itself is in
// another list. `id` must not refer to a string inside c.discussions, because the erasing moves or
// destroys those strings while the id is still being compared.
void erase_thread(Community& c, const std::string& id) {
  // The ids of the children are copied first because the recursive calls erase from the vector
  // this loop walks.
  std::vector<std::string> children;
  for (const auto& d : c.discussions) {
    if (d.parent_id == id) children.push_back(d.id);
  }
  for (const auto& child : children) erase_thread(c, child);
  std::erase_if(c.discussions, [&](const Comment& d) { return d.id == id; });
}

Reply discussion_delete(RouteContext& ctx) {
  const auto id = ctx.params.at("discussion_id");
  const auto& post = find_discussion(ctx, id);
  if (post.author_id != ctx.me().id && !ctx.me().is_admin()) {
    refuse(403, "orl_forbidden", "Only the author or an administrator can delete this post.");
  }
  // `post` is invalid from here on, so the reply uses the copied id.
  erase_thread(ctx.community, id);
  return json_reply({{"deleted", true}, {"id", id}});
}

// Serves both update and delete, so the right to change a post is decided in one place. The result
// refers into the feed_posts vector and ends with the next insertion or removal there.
FeedPost& find_feed_post(RouteContext& ctx) {
  const auto& id = ctx.params.at("feed_post_id");
  auto it = std::ranges::find(ctx.community.feed_posts, id, &FeedPost::id);
  if (it == ctx.community.feed_posts.end()) refuse(404, "orl_not_found", "Feed post not found.");
  ctx.cohort(it->cohort_id);
  if (it->author_id != ctx.me().id && !ctx.me().is_admin()) {
    refuse(403, "orl_forbidden", "Only the author or an administrator can change this post.");
  }
  return *it;
}

// Every member may post to the cohort's feed: an administrator's post is a team post, anyone
// else's a share (the view tells them apart by the author). The title is optional, as the page
// offers it; the text is not.
Reply feed_post_save(RouteContext& ctx) {
  const auto& cohort = ctx.cohort(ctx.body_text("cohortId"));
  // The id is made here and not sent by the client, so unlike a repeated discussion_save a
  // repeated request makes another post. Week 0 marks the post as outside the weeks of the
  // programme.
  FeedPost post{.id = ctx.community.new_id("admin-post-"),
                .cohort_id = cohort,
                .author_id = ctx.me().id,
                .title = ctx.body_text("title"),
                .body = ctx.body_text("body"),
                .tag = ctx.body_text("tag"),
                .week_number = 0,
                .created_at = ctx.now};
  require_text(post.body, "orl_empty_post", "A feed post needs some text.");
  ctx.community.feed_posts.push_back(post);
  return json_reply(ctx.view().feed_post(post));
}

Reply feed_post_update(RouteContext& ctx) {
  auto& post = find_feed_post(ctx);
  // All three texts are read and the body is checked before the first assignment, so a refused
  // request leaves the stored post whole.
  auto title = ctx.body_text("title");
  auto body = ctx.body_text("body");
  auto tag = ctx.body_text("tag");
  require_text(body, "orl_empty_post", "A feed post needs some text.");
  post.title = std::move(title);
  post.body = std::move(body);
  post.tag = std::move(tag);
  return json_reply(ctx.view().feed_post(post));
}

Reply feed_post_delete(RouteContext& ctx) {
  // Copies the id, because the reference from find_feed_post dies when the post is erased, and the
  // reply still needs it.
  const auto id = find_feed_post(ctx).id;
  erase_thread(ctx.community, id);  // its replies
  std::erase_if(ctx.community.feed_posts, [&](const FeedPost& p) { return p.id == id; });
  return json_reply({{"deleted", true}, {"id", id}});
}

// Accepts exactly "0" and "1". A value such as "true" is refused, not quietly taken as private.
bool public_flag(RouteContext& ctx) {
  const auto flag = ctx.part_text("isPublic");
  if (flag != "0" && flag != "1") refuse(400, "rest_invalid_param", "Invalid parameter(s): isPublic");
  return flag == "1";
}

// The voice note of a journal request, or none; the entry keeps it as a data address.
void take_voice_note(RouteContext& ctx, JournalEntry& entry) {
  const auto* part = ctx.request.part("audioFile");
  // Cleared before the part is looked at, so an update that sends no "audioFile" removes the note
  // the entry had.
  entry.audio_data_url.clear();
  entry.audio_file_id.clear();
  if (part == nullptr) return;
  if (!part->content_type.starts_with("audio/")) refuse(400, "orl_invalid_audio", "Voice notes must be audio files.");
  if (part->content.empty() || part->content.size() > kVoiceNoteLimit) {
    refuse(400, "orl_invalid_audio", "Voice notes must hold 1 byte to 12 MB.");
  }
  // The three bytes "abc" sent as "audio/webm" become "data:audio/webm;base64,YWJj". The id is
  // drawn after the checks, so a refused note uses none.
  entry.audio_data_url = "data:" + part->content_type + ";base64," + fellgrove::encoding::base64_encode(part->content);
  entry.audio_file_id = ctx.community.new_id("audio-");
}

// Has to run after take_voice_note, since a voice note alone makes an entry valid and is seen by
// its data address.
void check_journal_text(const JournalEntry& entry) {
  if (fellgrove::text::is_blank(entry.body) && entry.audio_data_url.empty()) {
    refuse(400, "orl_empty_journal", "A journal entry needs text or a voice note.");
  }
}

// Builds the whole entry first and stores it at the end, so a refusal at any step leaves the
// journals as they were.
Reply journal_save(RouteContext& ctx) {
  JournalEntry entry;
  entry.id = ctx.part_text("id");
  entry.cohort_id = ctx.cohort(ctx.part_text("cohortId"));
  const auto week = parse_integer(ctx.part_text("weekNumber"));
  if (!week) refuse(400, "rest_invalid_param", "Invalid parameter(s): weekNumber");
  entry.week_number = checked_week(*week, "weekNumber");
  // The lesson is optional: without the part the entry keeps its default number, but a part that
  // is present must hold an integer from 0 to 365.
  if (auto lesson = ctx.optional_part("lessonNumber")) {
    const auto number = parse_integer(*lesson);
    if (!number || *number < 0 || *number > kLessons) refuse(400, "rest_invalid_param", "Invalid parameter(s): lessonNumber");
    entry.lesson_number = *number;
  }
  entry.body = ctx.part_text("body");
  entry.emotion = ctx.part_text("emotion");
  entry.is_public = public_flag(ctx);
  entry.author_id = ctx.me().id;
  entry.created_at = entry.updated_at = ctx.now;
  require_text(entry.id, "rest_invalid_param", "Invalid parameter(s): id");
  auto existing = std::ranges::find(ctx.community.journals, entry.id, &JournalEntry::id);
  // As with discussions, a repeated id returns the stored entry. This comes before
  // take_voice_note, so a retry does not encode the recording again or draw a new audio id.
  if (existing != ctx.community.journals.end()) {
    if (existing->author_id != ctx.me().id) refuse(409, "orl_duplicate_id", "That id is already in use.");
    return json_reply(ctx.view().journal(*existing));
  }
  take_voice_note(ctx, entry);
  check_journal_text(entry);
  ctx.community.journals.push_back(entry);
  return json_reply(ctx.view().journal(entry));
}

JournalEntry& own_journal(RouteContext& ctx) {
  const auto& id = ctx.params.at("entry_id");
  auto it = std::ranges::find(ctx.community.journals, id, &JournalEntry::id);
  if (it == ctx.community.journals.end()) refuse(404, "orl_not_found", "Journal entry not found.");
  if (it->author_id != ctx.me().id) refuse(403, "orl_forbidden", "You can only change your own journal entries.");
  return *it;
}

// Works on a copy and writes it back in one step, so a refused flag, voice note or empty text
// cannot leave a half-changed entry. The cohort, week, lesson, author and creation time are
// carried over by the copy.
Reply journal_update(RouteContext& ctx) {
  JournalEntry updated = own_journal(ctx);
  updated.body = ctx.part_text("body");
  updated.emotion = ctx.part_text("emotion");
  updated.is_public = public_flag(ctx);
  take_voice_note(ctx, updated);
  check_journal_text(updated);
  updated.updated_at = ctx.now;
  // Looks the entry up again because `updated` is a copy and not the stored record.
  own_journal(ctx) = updated;
  return json_reply(ctx.view().journal(updated));
}

Reply journal_delete(RouteContext& ctx) {
  const auto id = own_journal(ctx).id;
  std::erase_if(ctx.community.journals, [&](const JournalEntry& e) { return e.id == id; });
  return json_reply({{"deleted", true}, {"id", id}});
}

Reply lesson_completion(RouteContext& ctx) {
  const auto& cohort = ctx.cohort(ctx.body_text("cohortId"));
  const auto lesson = ctx.body_int("lessonNumber");
  const auto completed = ctx.body_flag("completed");
  if (lesson < 1 || lesson > kLessons) refuse(400, "rest_invalid_param", "Invalid parameter(s): lessonNumber");
  // The key is the cohort with the member, so the same lesson is ticked separately in each cohort.
  // The record is created on first use, and repeating a request changes nothing: a number is held
  // once, and erasing an absent one does nothing.
  auto& done = ctx.community.completed_lessons[{cohort, ctx.me().id}];
  if (completed) {
    done.insert(lesson);
  } else {
    done.erase(lesson);
  }
  return json_reply({{"lessonNumber", lesson}, {"completed", completed}});
}

}  // namespace

// The first field is the name that PartnerSite::script, remove_route and requests_to go by. The
// two flags say that a signed-in member is needed and that administrators alone may call;
// run_route applies both before the handler. Saving and updating a discussion or journal are both
// POST and are told apart by the number of path segments.
std::vector<Route> journey_routes() {
  return {
      {"orlendel-journey-week", "GET", "/wp-json/orl/v1/app/journey/week", true, false, &week},
      {"orlendel-journey-feed", "GET", "/wp-json/orl/v1/app/journey/feed", true, false, &feed},
      {"orlendel-discussion-save", "POST", "/wp-json/orl/v1/app/journey/discussions", true, false, &discussion_save},
      {"orlendel-discussion-update", "POST", "/wp-json/orl/v1/app/journey/discussions/{discussion_id}", true, false,
       &discussion_update},
      {"orlendel-discussion-delete", "DELETE", "/wp-json/orl/v1/app/journey/discussions/{discussion_id}", true, false,
       &discussion_delete},
      {"orlendel-feed-post-save", "POST", "/wp-json/orl/v1/app/journey/feed-posts", true, false, &feed_post_save},
      {"orlendel-feed-post-update", "PUT", "/wp-json/orl/v1/app/journey/feed-posts/{feed_post_id}", true, false,
       &feed_post_update},
      {"orlendel-feed-post-delete", "DELETE", "/wp-json/orl/v1/app/journey/feed-posts/{feed_post_id}", true, false,
       &feed_post_delete},
      {"orlendel-journal-save", "POST", "/wp-json/orl/v1/app/journey/journals", true, false, &journal_save},
      {"orlendel-journal-update", "POST", "/wp-json/orl/v1/app/journey/journals/{entry_id}", true, false,
       &journal_update},
      {"orlendel-journal-delete", "DELETE", "/wp-json/orl/v1/app/journey/journals/{entry_id}", true, false,
       &journal_delete},
      {"orlendel-journey-lesson-completion-save", "POST", "/wp-json/orl/v1/app/journey/lessons/completion", true, false,
       &lesson_completion},
  };
}

}  // namespace solvenar::partner_site
