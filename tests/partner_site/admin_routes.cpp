// The administrator routes: clearing a member's bio, study groups and their assignments,
// meeting videos and resources. The dispatcher lets only administrators reach them.

#include <algorithm>

#include "record_json.hpp"
#include "route_kit.hpp"
#include "support/text.hpp"

namespace solvenar::partner_site {

namespace {

// Weeks run from 1 to 75, the same last week that add_programme fills. With the flag set, 0 passes
// too and stands for the whole programme: resource_save accepts it, while meeting_video_save
// refuses it.
std::int64_t checked_programme_week(std::int64_t week, bool whole_programme_allowed) {
  if (week < (whole_programme_allowed ? 0 : 1) || week > 75) {
    refuse(400, "rest_invalid_param", "Invalid parameter(s): weekNumber");
  }
  return week;
}

// Looks only at the start of the text and compares case exactly, so an empty value or an
// upper-case scheme is refused. The key goes into the message, so pass the field's name as the
// request body spells it.
void require_http_url(const std::string& url, std::string_view key) {
  if (!url.starts_with("https://") && !url.starts_with("http://")) {
    refuse(400, "rest_invalid_param", "Invalid parameter(s): " + std::string(key));
  }
}

Reply bio_clear(RouteContext& ctx) {
  const auto& cohort = ctx.cohort(ctx.body_text("cohortId"));
  auto* member = ctx.community.member(ctx.body_int("memberId"));
  // The member is used below without another test, so this relies on refuse not returning. An
  // administrator passes in_cohort for any cohort.
  if (member == nullptr || !member->in_cohort(cohort)) refuse(404, "orl_unknown_member", "No such member in this cohort.");
  member->bio.clear();
  return json_reply(ctx.view().member(*member));
}

// A blank id asks for a new group and a known id renames that group. A filled id that matches no
// group of this cohort is refused, not created.
Reply study_group_save(RouteContext& ctx) {
  const auto& cohort = ctx.cohort(ctx.body_text("cohortId"));
  const auto id = ctx.body_text("id");
  const auto name = ctx.body_text("name");
  auto& groups = ctx.community.study_groups;
  auto it = std::ranges::find_if(groups, [&](const StudyGroup& g) { return g.id == id && g.cohort_id == cohort; });
  if (it == groups.end()) {
    if (!fellgrove::text::is_blank(id)) refuse(404, "orl_unknown_group", "No such study group in this cohort.");
    // The new number is one above the cohort's highest, or 1 for its first group; other cohorts do
    // not count. Groups 1, 2 and 3 give 4, and still give 4 once group 2 is deleted.
    std::int64_t number = 1;
    for (const auto& g : groups) {
      if (g.cohort_id == cohort) number = std::max(number, g.number + 1);
    }
    groups.push_back({ctx.community.new_id("group-"), cohort, number, "", {}, {}});
    // push_back may move the elements, so the old iterator cannot be used again; the new group is
    // the last one.
    it = std::prev(groups.end());
  }
  // Runs for new and existing groups alike. A blank name is stored as an empty custom name, which
  // group-402 of the demo data also has.
  it->custom_name = std::string(fellgrove::text::trim(name));
  return json_reply(ctx.view().study_group(*it));
}

// The request replaces both lists instead of adding to them, so a member it leaves out drops out
// of the group. Both lists are checked in full before the first change, so a refused request
// leaves the groups as they were.
Reply study_group_assignments(RouteContext& ctx) {
  const auto& cohort = ctx.cohort(ctx.body_text("cohortId"));
  const auto id = ctx.body_text("groupId");
  const auto students = ctx.body_int_list("studentIds");
  const auto leaders = ctx.body_int_list("leaderIds");
  auto& groups = ctx.community.study_groups;
  auto it = std::ranges::find_if(groups, [&](const StudyGroup& g) { return g.id == id && g.cohort_id == cohort; });
  if (it == groups.end()) refuse(404, "orl_unknown_group", "No such study group in this cohort.");
  for (auto member : students) {
    const auto* m = ctx.community.member(member);
    if (m == nullptr || !m->in_cohort(cohort)) refuse(400, "rest_invalid_param", "Invalid parameter(s): studentIds");
  }
  for (auto member : leaders) {
    const auto* m = ctx.community.member(member);
    if (m == nullptr || !m->in_cohort(cohort)) refuse(400, "rest_invalid_param", "Invalid parameter(s): leaderIds");
  }
  // A student belongs to one group of a cohort: assigning moves the student here.
  for (auto& g : groups) {
    // The target group is skipped because its list is rebuilt below. Moving student 4 into
    // group-401 takes 4 out of group-402. Leader lists are left alone, so one member can lead
    // several groups.
    if (g.cohort_id != cohort || g.id == id) continue;
    std::erase_if(g.student_ids, [&](std::int64_t s) { return std::ranges::find(students, s) != students.end(); });
  }
  // Rebuilding from empty keeps the order of the request and drops repeats: 4, 5, 4 becomes 4, 5.
  it->student_ids.clear();
  for (auto s : students) {
    if (std::ranges::find(it->student_ids, s) == it->student_ids.end()) it->student_ids.push_back(s);
  }
  it->leader_ids.clear();
  for (auto l : leaders) {
    if (std::ranges::find(it->leader_ids, l) == it->leader_ids.end()) it->leader_ids.push_back(l);
  }
  // Answers with the cohort's groups, not just this one, because other groups may have lost
  // students.
  return json_reply(ctx.view().study_groups(cohort));
}

Reply study_group_delete(RouteContext& ctx) {
  const auto& cohort = ctx.cohort(ctx.query("cohort_id"));
  // The key has to match the {group_id} placeholder in this route's path in admin_routes.
  const auto& id = ctx.params.at("group_id");
  const auto removed = std::erase_if(ctx.community.study_groups,
                                     [&](const StudyGroup& g) { return g.id == id && g.cohort_id == cohort; });
  // The number of erased entries doubles as the existence test, so no separate search is needed.
  if (removed == 0) refuse(404, "orl_unknown_group", "No such study group in this cohort.");
  return json_reply(ctx.view().study_groups(cohort));
}

Reply meeting_video_save(RouteContext& ctx) {
  MeetingVideo video{.id = ctx.body_text("id"),
                     .cohort_id = ctx.cohort(ctx.body_text("cohortId")),
                     .week_number = checked_programme_week(ctx.body_int("weekNumber"), false),
                     .title = ctx.body_text("title"),
                     .video_url = ctx.body_text("videoUrl"),
                     .updated_at = ctx.now};
  require_http_url(video.video_url, "videoUrl");
  // The id must be settled before the erase below, which compares ids.
  if (fellgrove::text::is_blank(video.id)) video.id = ctx.community.new_id("video-");
  // One video per week: saving replaces the week's video.
  auto& videos = ctx.community.meeting_videos;
  // Both tests are needed when a video changes week. Saving the video of week 3 with week 5
  // removes its old entry by id and the previous video of week 5 by cohort and week.
  std::erase_if(videos, [&](const MeetingVideo& v) {
    return v.id == video.id || (v.cohort_id == video.cohort_id && v.week_number == video.week_number);
  });
  videos.push_back(video);
  return json_reply(ctx.view().meeting_video(video));
}

Reply meeting_video_delete(RouteContext& ctx) { return ctx.delete_entry(ctx.community.meeting_videos, "Meeting video"); }

Reply resource_save(RouteContext& ctx) {
  Resource r{.id = ctx.body_text("id"),
             .cohort_id = ctx.cohort(ctx.body_text("cohortId")),
             .week_number = checked_programme_week(ctx.body_int("weekNumber"), true),
             .lesson_number = ctx.body_int("lessonNumber"),
             .title = ctx.body_text("title"),
             .description = ctx.body_text("description"),
             .url = ctx.body_text("url"),
             .resource_type = ctx.body_text("resourceType"),
             .sort_order = ctx.body_int("sortOrder"),
             .updated_at = ctx.now};
  if (fellgrove::text::is_blank(r.title)) refuse(400, "rest_invalid_param", "Invalid parameter(s): title");
  require_http_url(r.url, "url");
  auto& resources = ctx.community.resources;
  // The search goes by id alone, so saving a known id with another cohort moves the resource
  // there. The whole entry is replaced, not merged.
  auto it = std::ranges::find(resources, r.id, &Resource::id);
  if (fellgrove::text::is_blank(r.id) || it == resources.end()) {
    // Only a blank id is replaced by a new one. A filled id that is not found is added under that
    // id, unlike in study_group_save.
    if (fellgrove::text::is_blank(r.id)) r.id = ctx.community.new_id("res-");
    resources.push_back(r);
  } else {
    *it = r;
  }
  return json_reply(ctx.view().resource(r));
}

Reply resource_delete(RouteContext& ctx) { return ctx.delete_entry(ctx.community.resources, "Resource"); }

}  // namespace

std::vector<Route> admin_routes() {
  constexpr bool admin = true;
  return {
      {"orlendel-journey-member-bio-clear", "POST", "/wp-json/orl/v1/app/admin/journey/members/bio/clear", true, admin,
       &bio_clear},
      {"orlendel-journey-study-group-save", "POST", "/wp-json/orl/v1/app/admin/journey/study-groups", true, admin,
       &study_group_save},
      {"orlendel-journey-study-group-assignments", "POST",
       "/wp-json/orl/v1/app/admin/journey/study-groups/assignments", true, admin, &study_group_assignments},
      {"orlendel-journey-study-group-delete", "DELETE", "/wp-json/orl/v1/app/admin/journey/study-groups/{group_id}",
       true, admin, &study_group_delete},
      {"orlendel-meeting-video-save", "POST", "/wp-json/orl/v1/app/admin/journey/meeting-videos", true, admin,
       &meeting_video_save},
      {"orlendel-meeting-video-delete", "DELETE", "/wp-json/orl/v1/app/admin/journey/meeting-videos/{entry_id}", true,
       admin, &meeting_video_delete},
      {"orlendel-resource-save", "POST", "/wp-json/orl/v1/app/admin/journey/resources", true, admin, &resource_save},
      {"orlendel-resource-delete", "DELETE", "/wp-json/orl/v1/app/admin/journey/resources/{entry_id}", true, admin,
       &resource_delete},
  };
}

std::span<const Route> partner_routes() {
  // Built once, on the first call, and kept for the life of the program, so the returned span
  // stays valid.
  static const std::vector<Route> all = [] {
    std::vector<Route> routes;
    for (auto group : {member_routes(), journey_routes(), community_routes(), admin_routes()}) {
      routes.insert(routes.end(), group.begin(), group.end());
    }
    return routes;
  }();
  return all;
}

}  // namespace solvenar::partner_site
