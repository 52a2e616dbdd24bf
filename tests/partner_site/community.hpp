#pragma once
// The stand-in partner site's community: members with their roles and cohorts, and everything
// the members wrote or the administrators manage, held in memory as plain values. The site
// (partner_site.hpp) owns one and guards it with its lock; nothing here is thread-safe.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace solvenar::partner_site {

struct Member {
  std::int64_t id = 0;
  std::string login;  // the WordPress user name
  std::string email;
  std::string password;
  std::string application_password;  // WordPress's own REST sign-in; empty: none
  std::string display_name;
  std::vector<std::string> roles;  // "administrator", "subscriber", ...
  std::vector<std::string> cohort_ids;
  std::string avatar_path;  // below the site's address; empty: no picture
  std::string bio;
  std::vector<std::string> search_aliases;

  bool is_admin() const;
  bool in_cohort(const std::string& cohort_id) const;
};

struct Comment {
  std::string id;
  std::string parent_id;  // empty for a post of the week's discussion
  std::string cohort_id;
  std::int64_t week_number = 0;
  std::int64_t author_id = 0;
  std::string body;
  std::int64_t created_at = 0;
};

struct JournalEntry {
  std::string id;
  std::string cohort_id;
  std::int64_t week_number = 0;
  std::int64_t lesson_number = 0;
  std::int64_t author_id = 0;
  std::string body;
  std::string emotion;
  std::string audio_data_url;
  std::string audio_file_id;
  bool is_public = false;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
};

struct FeedPost {
  std::string id;
  std::string cohort_id;
  std::int64_t author_id = 0;
  std::string title;
  std::string body;
  std::string tag;
  std::int64_t week_number = 0;
  std::int64_t created_at = 0;
};

struct Message {
  std::string id;
  std::string cohort_id;
  std::int64_t sender_id = 0;
  std::int64_t recipient_id = 0;  // 0 for a study-group message
  std::string study_group_id;
  std::string body;
  std::int64_t created_at = 0;
  std::int64_t read_at = 0;
};

struct StudyGroup {
  std::string id;
  std::string cohort_id;
  std::int64_t number = 0;
  std::string custom_name;
  std::vector<std::int64_t> student_ids;
  std::vector<std::int64_t> leader_ids;
};

struct Resource {
  std::string id;
  std::string cohort_id;
  std::int64_t week_number = 0;
  std::int64_t lesson_number = 0;
  std::string title;
  std::string description;
  std::string url;
  std::string resource_type;
  std::int64_t sort_order = 0;
  std::int64_t updated_at = 0;
};

struct MeetingVideo {
  std::string id;
  std::string cohort_id;
  std::int64_t week_number = 0;
  std::string title;
  std::string video_url;
  std::int64_t updated_at = 0;
};

struct Report {
  std::string id;
  std::int64_t reporter_id = 0;
  std::string target_kind;
  std::string target_id;
  std::string cohort_id;
  std::int64_t week_number = 0;
  std::string reason;
  std::string context;
  std::int64_t created_at = 0;
};

// A published blog post, its texts as rendered HTML.
struct Post {
  std::int64_t id = 0;
  std::string slug;
  std::string title_html;
  std::string content_html;
  std::string excerpt_html;
  std::string date;      // "2026-11-02T09:00:00"
  std::string modified;
  std::string image_path;  // below the site's address; empty: no featured image
  std::string image_alt;
};

struct Image {
  std::string content_type;
  std::string bytes;
};

// Wrong passwords in a row at the login route, and the end of a lock-out (seconds since the epoch).
struct LoginAttempts {
  int failures = 0;
  std::int64_t locked_until = 0;
};

struct Community {
  std::vector<std::string> cohort_ids;
  std::vector<Member> members;
  std::vector<Comment> discussions;
  std::vector<JournalEntry> journals;
  std::vector<FeedPost> feed_posts;
  std::vector<Message> messages;
  std::vector<StudyGroup> study_groups;
  std::vector<Resource> resources;
  std::vector<MeetingVideo> meeting_videos;
  std::vector<Report> reports;
  std::map<std::pair<std::string, std::int64_t>, std::set<std::int64_t>> completed_lessons;  // (cohort, member)
  std::set<std::pair<std::int64_t, std::int64_t>> blocks;  // (member, blocked member)
  std::set<std::pair<std::int64_t, std::int64_t>> mutes;   // (member, muted member)
  std::vector<Post> posts;  // newest first
  std::map<std::string, Image> images;  // by path below the site's address
  std::int64_t next_serial = 1000;
  std::map<std::int64_t, LoginAttempts> login_attempts;  // by member id
  // Member pictures travel as data addresses: a browser that does not trust the site's test
  // authority (the demonstration's) still shows them.
  bool inline_pictures = false;

  const Member* member(std::int64_t id) const;
  Member* member(std::int64_t id);
  bool has_cohort(const std::string& cohort_id) const;
  const StudyGroup* group_of(const std::string& cohort_id, std::int64_t member_id) const;
  // A new site-made id: `prefix` followed by a serial number.
  std::string new_id(const std::string& prefix);
};

// The two cohorts of the programme, "2025-founding" and "2026-september".
inline constexpr const char* kFoundingCohort = "2025-founding";
inline constexpr const char* kCurrentCohort = "2026-september";

// The sign-ins of the built-in members (also in the README).
inline constexpr const char* kAdminLogin = "orla";
inline constexpr const char* kAdminPassword = "orla-admin-pass";
inline constexpr const char* kStudentLogin = "demo";
inline constexpr const char* kStudentPassword = "demo-pass-2026";
inline constexpr const char* kStudentApplicationPassword = "abcd EFGH ijkl MNOP qrst UVWX";

// Both cohorts, the administrator (id 1, in both cohorts) and one student (id 2, in the
// current cohort); nothing written yet.
Community basic_community();

// The basic community with ten students in all, three study groups, a week of discussions and
// journals, feed posts with replies, messages, resources, meeting videos and three published
// posts with pictures.
Community demo_community();

// Small valid pictures for the featured images and avatars.
std::string sample_png();
std::string sample_jpeg();

}  // namespace solvenar::partner_site
