/*
 * Turns the stored records of a community into the JSON replies of the site, as one viewer sees
 * them from one base address. Every method only reads the shared community, viewer and base_url,
 * so the same record can give different edit, block and mute flags for different viewers. Names
 * and pictures are looked up by member id while the JSON is built, and larger replies are put
 * together from smaller ones: groups from members, feed posts from comments, comments from their
 * own replies.
 */
#include "record_json.hpp"

#include <algorithm>

#include "support/encoding.hpp"

namespace solvenar::partner_site {

using nlohmann::json;

// An empty path stays empty, so a missing picture does not turn into a link to the site's front
// page. Nothing is put between the two parts, so a path must begin with a slash.
std::string View::absolute(const std::string& path) const { return path.empty() ? path : base_url + path; }

// With inline pictures on, the stored bytes are returned as a data URL and need no second request.
// A path with no stored image falls back to the absolute address.
std::string View::picture(const std::string& path) const {
  if (!community.inline_pictures) return absolute(path);
  const auto it = community.images.find(path);
  if (it == community.images.end()) return absolute(path);
  return "data:" + it->second.content_type + ";base64," + fellgrove::encoding::base64_encode(it->second.bytes);
}

// Records can outlive their author: an id without a member gives a fixed name here and an empty
// avatar below, so old comments and messages can still be shown.
std::string View::author_name(std::int64_t id) const {
  const auto* m = community.member(id);
  return m == nullptr ? "Former member" : m->display_name;
}

std::string View::author_avatar(std::int64_t id) const {
  const auto* m = community.member(id);
  return m == nullptr ? "" : picture(m->avatar_path);
}

// Builds the thread by recursion: each comment scans all discussions for those that name it as
// parent, and replies keep their stored order. The recursion ends at a comment without replies, so
// parent ids must never form a loop.
json View::comment(const Comment& c) const {
  json replies = json::array();
  for (const auto& r : community.discussions) {
    if (r.parent_id == c.id) replies.push_back(comment(r));
  }
  return {{"id", c.id},
          {"parentId", c.parent_id},
          {"cohortId", c.cohort_id},
          {"weekNumber", c.week_number},
          {"authorId", c.author_id},
          {"authorName", author_name(c.author_id)},
          {"authorAvatarUrl", author_avatar(c.author_id)},
          {"body", c.body},
          {"createdAt", c.created_at},
          {"replies", replies}};
}

json View::journal(const JournalEntry& e) const {
  // Only the author may edit a journal entry. An administrator gets no exception here, unlike with
  // feed posts.
  return {{"id", e.id},
          {"cohortId", e.cohort_id},
          {"weekNumber", e.week_number},
          {"lessonNumber", e.lesson_number},
          {"authorName", author_name(e.author_id)},
          {"body", e.body},
          {"emotion", e.emotion},
          {"audioDataUrl", e.audio_data_url},
          {"audioFileId", e.audio_file_id},
          {"isPublic", e.is_public},
          {"canEdit", e.author_id == viewer.id},
          {"createdAt", e.created_at},
          {"updatedAt", e.updated_at}};
}

json View::feed_post(const FeedPost& p) const {
  json replies = json::array();
  // Replies to a feed post are kept among the discussions with the post's id as parent. Post and
  // comment ids therefore share one space, and an id used by both would show the same replies
  // under each.
  for (const auto& r : community.discussions) {
    if (r.parent_id == p.id) replies.push_back(comment(r));
  }
  const auto* author = community.member(p.author_id);
  // The kind follows the author's present role, so it changes when the role does, and a post whose
  // author is gone counts as "share". The parent, lesson and audio fields are constants for feed
  // posts.
  return {{"id", p.id},
          {"kind", author != nullptr && author->is_admin() ? "admin" : "share"},
          {"title", p.title},
          {"parentId", ""},
          {"authorId", p.author_id},
          {"authorName", author_name(p.author_id)},
          {"authorAvatarUrl", author_avatar(p.author_id)},
          {"body", p.body},
          {"tag", p.tag},
          {"cohortId", p.cohort_id},
          {"weekNumber", p.week_number},
          {"lessonNumber", 0},
          {"createdAt", p.created_at},
          {"permalink", base_url + "/seralune/feed/" + p.id + "/"},
          {"canEdit", p.author_id == viewer.id || viewer.is_admin()},
          {"replies", replies},
          {"audioDataUrl", ""},
          {"audioFileId", ""}};
}

json View::member(const Member& m) const {
  json lines = json::array();
  std::size_t start = 0;
  // Splits the bio at newlines and drops empty lines: "Hi\n\nBye" gives "Hi" from 0, nothing from
  // 3 and "Bye" from 4. A start equal to the size is still valid for substr and yields an empty
  // line, which covers an empty bio and a trailing newline.
  while (start <= m.bio.size()) {
    const auto end = m.bio.find('\n', start);
    const auto line = m.bio.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Block and mute pairs are looked up with the viewer first, so the flags tell what the viewer
  // did to this member and not the reverse.
  return {{"id", m.id},
          {"displayName", m.display_name},
          {"searchAliases", m.search_aliases},
          {"avatarUrl", picture(m.avatar_path)},
          {"isAdmin", m.is_admin()},
          {"bio", m.bio},
          {"bioLines", lines},
          {"isBlocked", community.blocks.contains({viewer.id, m.id})},
          {"isMuted", community.mutes.contains({viewer.id, m.id})}};
}

// A custom name wins; without one, group number 3 is called "Study Group 3".
std::string group_name(const StudyGroup& g) {
  return g.custom_name.empty() ? "Study Group " + std::to_string(g.number) : g.custom_name;
}

json View::study_group(const StudyGroup& g) const {
  json students = json::array();
  json leaders = json::array();
  // Ids without a member are skipped in the detailed lists but stay in the id lists and the count.
  // With four student ids and one member gone, studentCount is 4 while students holds three.
  for (auto id : g.student_ids) {
    if (const auto* m = community.member(id)) students.push_back(member(*m));
  }
  for (auto id : g.leader_ids) {
    if (const auto* m = community.member(id)) leaders.push_back(member(*m));
  }
  return {{"id", g.id},
          {"cohortId", g.cohort_id},
          {"number", g.number},
          {"name", group_name(g)},
          {"customName", g.custom_name},
          {"studentIds", g.student_ids},
          {"leaderIds", g.leader_ids},
          {"students", students},
          {"leaders", leaders},
          {"studentCount", static_cast<std::int64_t>(g.student_ids.size())}};
}

json View::study_groups(const std::string& cohort_id) const {
  json groups = json::array();
  for (const auto& g : community.study_groups) {
    if (g.cohort_id == cohort_id) groups.push_back(study_group(g));
  }
  // The viewer may be in no group of this cohort, which is sent as an empty myGroupId.
  const auto* mine = community.group_of(cohort_id, viewer.id);
  return {{"currentUserId", viewer.id},
          {"isAdmin", viewer.is_admin()},
          {"myGroupId", mine == nullptr ? "" : mine->id},
          {"groups", groups}};
}

json View::message(const Message& m) const {
  const StudyGroup* group = nullptr;
  for (const auto& g : community.study_groups) {
    if (g.id == m.study_group_id) group = &g;
  }
  // The kind of message depends on the stored group id, not on whether the group was found. A
  // message to a deleted group thus stays a group message with an empty name, and is not taken for
  // a direct one.
  const bool to_group = !m.study_group_id.empty();
  return {{"id", m.id},
          {"cohortId", m.cohort_id},
          {"senderId", m.sender_id},
          {"senderName", author_name(m.sender_id)},
          {"recipientId", m.recipient_id},
          {"recipientName", to_group ? (group == nullptr ? "" : group_name(*group)) : author_name(m.recipient_id)},
          {"recipientType", to_group ? "group" : "direct"},
          {"studyGroupId", m.study_group_id},
          {"studyGroupName", group == nullptr ? "" : group_name(*group)},
          {"body", m.body},
          {"createdAt", m.created_at},
          {"readAt", m.read_at}};
}

json View::resource(const Resource& r) const {
  return {{"id", r.id},
          {"cohortId", r.cohort_id},
          {"weekNumber", r.week_number},
          {"lessonNumber", r.lesson_number},
          {"title", r.title},
          {"description", r.description},
          {"url", r.url},
          {"resourceType", r.resource_type},
          {"sortOrder", r.sort_order},
          {"updatedAt", r.updated_at}};
}

json View::meeting_video(const MeetingVideo& v) const {
  return {{"id", v.id},
          {"cohortId", v.cohort_id},
          {"weekNumber", v.week_number},
          {"title", v.title},
          {"videoUrl", v.video_url},
          {"updatedAt", v.updated_at}};
}

json View::report(const Report& r) const {
  return {{"id", r.id},
          {"targetKind", r.target_kind},
          {"targetId", r.target_id},
          {"cohortId", r.cohort_id},
          {"weekNumber", r.week_number},
          {"createdAt", r.created_at}};
}

json View::post(const Post& p) const {
  json out = {{"id", p.id},
              {"date", p.date},
              {"modified", p.modified},
              {"slug", p.slug},
              {"status", "publish"},
              {"link", base_url + "/" + p.slug + "/"},
              {"title", {{"rendered", p.title_html}}},
              {"content", {{"rendered", p.content_html}, {"protected", false}}},
              {"excerpt", {{"rendered", p.excerpt_html}, {"protected", false}}}};
  // A post without a picture has no _embedded key at all, so readers must test for it before they
  // look inside.
  if (!p.image_path.empty()) {
    const auto url = absolute(p.image_path);
    // The media list holds one object, whose id is derived from the post's: post 12 gets media
    // 120. The large size and the source use the same address.
    out["_embedded"] = {
        {"wp:featuredmedia",
         json::array({{{"id", p.id * 10},
                       {"alt_text", p.image_alt},
                       {"source_url", url},
                       {"media_details", {{"sizes", {{"large", {{"source_url", url}}}}}}}}})}};
  }
  return out;
}

// Checks no credentials and always reports an authenticated member, so call it only after the
// sign-in has been accepted. The roles appear both inside the user and at the top level, and the
// two must agree.
json View::membership(const Member& m) const {
  const json user = {{"id", m.id},
                     {"displayName", m.display_name},
                     {"email", m.email},
                     {"roles", m.roles},
                     {"avatarUrl", picture(m.avatar_path)},
                     {"username", m.login}};
  return {{"authenticated", true},
          {"user", user},
          {"roles", m.roles},
          {"isAdmin", m.is_admin()},
          {"message", "Signed in as " + m.display_name + "."}};
}

}  // namespace solvenar::partner_site
