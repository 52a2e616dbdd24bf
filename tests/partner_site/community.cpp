/*
 * Answers questions about the members, cohorts and study groups of an in-memory community, and
 * builds two ready-made data sets for it. basic_community gives an administrator and one student;
 * demo_community starts from that and passes the same object through a chain of helpers that
 * append to its lists. The rows refer to each other by plain ids, which nothing here checks, so
 * changing an id means changing the rows that use it. Times are fixed numbers, not read from the
 * clock, so each build gives the same data.
 */
#include "community.hpp"

#include <algorithm>

#include "support/encoding.hpp"
#include "support/text.hpp"

namespace solvenar::partner_site {

// Either spelling counts, in any letter case, but the whole role must match: "Admin" passes and
// "site-admin" does not.
bool Member::is_admin() const {
  return std::ranges::any_of(roles, [](const std::string& role) {
    return fellgrove::text::ascii_iequals(role, "administrator") || fellgrove::text::ascii_iequals(role, "admin");
  });
}

// An administrator counts as a member of any cohort, even one that does not exist; has_cohort is
// the test for existence.
bool Member::in_cohort(const std::string& cohort_id) const {
  return is_admin() || std::ranges::find(cohort_ids, cohort_id) != cohort_ids.end();
}

// Gives null for an unknown id, so callers must test the result. The pointer leads into the
// members list and must not be kept while members are added or removed.
const Member* Community::member(std::int64_t id) const {
  auto it = std::ranges::find(members, id, &Member::id);
  return it == members.end() ? nullptr : &*it;
}

Member* Community::member(std::int64_t id) {
  auto it = std::ranges::find(members, id, &Member::id);
  return it == members.end() ? nullptr : &*it;
}

bool Community::has_cohort(const std::string& cohort_id) const {
  return std::ranges::find(cohort_ids, cohort_id) != cohort_ids.end();
}

// Students and leaders both count as belonging. The first match in list order wins, which matters
// for a member who leads several groups. In the demo data member 10 gets group-403 as its leader,
// and member 11 gets null.
const StudyGroup* Community::group_of(const std::string& cohort_id, std::int64_t member_id) const {
  for (const auto& group : study_groups) {
    if (group.cohort_id != cohort_id) continue;
    if (std::ranges::find(group.student_ids, member_id) != group.student_ids.end() ||
        std::ranges::find(group.leader_ids, member_id) != group.leader_ids.end()) {
      return &group;
    }
  }
  return nullptr;
}

// One counter serves all prefixes, so a number is not reused between, say, "group-" and "res-"
// ids. Ids written by hand in the demo data do not advance it.
std::string Community::new_id(const std::string& prefix) { return prefix + std::to_string(next_serial++); }

std::string sample_png() {
  // A 16 x 16 sage-green square.
  static const auto bytes = fellgrove::encoding::hex_decode(
      "89504e470d0a1a0a0000000d494844520000001000000010080200000090916836000000164944415478da63c8ee2f24"
      "09318c6a18d5307c350000f5956b10ea8590c70000000049454e44ae426082");
  return std::string(bytes->begin(), bytes->end());
}

std::string sample_jpeg() {
  // The head of a JPEG file: enough for a reader that recognises images by their first bytes.
  static constexpr char head[] = "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xD9";
  // The bytes contain zeros, so the length must come from the array: a plain C string would end
  // after the first four bytes. The 1 taken off is the literal's closing zero.
  return std::string(head, sizeof head - 1);
}

Community basic_community() {
  Community c;
  c.cohort_ids = {kFoundingCohort, kCurrentCohort};
  // Ids 1 and 2 are fixed points: the demo rows name the administrator as 1 and the demo student
  // as 2.
  c.members.push_back(Member{.id = 1,
                             .login = kAdminLogin,
                             .email = "orla@example.org",
                             .password = kAdminPassword,
                             .application_password = "",
                             .display_name = "Orla Venn",
                             .roles = {"administrator"},
                             .cohort_ids = {kFoundingCohort, kCurrentCohort},
                             .avatar_path = "/wp-content/uploads/avatars/orla.png",
                             .bio = "Guide of the Seralune programme.",
                             .search_aliases = {"orla", "Orla Venn"}});
  c.members.push_back(Member{.id = 2,
                             .login = kStudentLogin,
                             .email = "demo@example.org",
                             .password = kStudentPassword,
                             .application_password = kStudentApplicationPassword,
                             .display_name = "Demo Student",
                             .roles = {"subscriber"},
                             .cohort_ids = {kCurrentCohort},
                             .avatar_path = "",
                             .bio = "",
                             .search_aliases = {"demo"}});
  // The key must equal the administrator's avatar_path above, or the path would lead to no image.
  c.images["/wp-content/uploads/avatars/orla.png"] = Image{"image/png", sample_png()};
  return c;
}

namespace {

// Lies 892800 seconds, ten days and eight hours, after the kCohortStart of add_programme, so it
// falls in week 2.
constexpr std::int64_t kDemoTime = 1789200000;  // a few days into the current cohort

// Ids go on from the two members of basic_community. The later helpers use them as bare numbers
// for authors, senders and group members, so renumbering a row here changes who wrote what. The
// e-mail address, password and search alias all come from the login, which therefore has to be
// unique.
void add_students(Community& c) {
  const struct {
    std::int64_t id;
    const char* login;
    const char* name;
    const char* bio;
  } students[] = {
      {3, "maren", "Maren Holt", "Reads the lesson at dawn, before the house wakes."},
      {4, "tobias", "Tobias Ferrand", "Second time through the Workbook."},
      {5, "ines", "Ines Carvalho", ""},
      {6, "kofi", "Kofi Mensah", "Keeps the lesson on a card in his pocket.\nAsks good questions."},
      {7, "liesel", "Liesel Brandt", "New to the course; glad of the company."},
      {8, "ravi", "Ravi Anand", ""},
      {9, "sofia", "Sofia Marin", "Writes her journal in the evening, by the window."},
      {10, "emeka", "Emeka Obi", "Facilitates the Thursday reading circle."},
      {11, "hanna", "Hanna Lund", ""},
  };
  for (const auto& s : students) {
    c.members.push_back(Member{.id = s.id,
                               .login = s.login,
                               .email = std::string(s.login) + "@example.org",
                               .password = std::string(s.login) + "-pass",
                               .application_password = "",
                               .display_name = s.name,
                               .roles = {"subscriber"},
                               .cohort_ids = {kCurrentCohort},
                               .avatar_path = "",
                               .bio = s.bio,
                               .search_aliases = {s.login}});
  }
}

// The first three posts form a thread two replies deep: 103 answers 102, which answers 101. An
// empty parent id marks the start of a thread, as in 101 and 104.
void add_week_content(Community& c) {
  c.discussions.push_back({"discussion-101", "", kCurrentCohort, 1, 3, "What stayed with you from the first lessons?",
                           kDemoTime});
  c.discussions.push_back({"discussion-102", "discussion-101", kCurrentCohort, 1, 1, "Thank you for opening this, Maren.",
                           kDemoTime + 600});
  c.discussions.push_back({"discussion-103", "discussion-102", kCurrentCohort, 1, 2, "The quiet at the end of the day.",
                           kDemoTime + 900});
  c.discussions.push_back({"discussion-104", "", kCurrentCohort, 2, 4, "A question for the next meeting.",
                           kDemoTime + 86400});
  c.journals.push_back({"journal-201", kCurrentCohort, 1, 1, 2, "Began slowly, and that was enough.", "calm",
                        "", "", false, kDemoTime + 300, kDemoTime + 300});
  // The one demo journal entry with its flag set to true, in line with its text about sharing.
  c.journals.push_back({"journal-202", kCurrentCohort, 1, 2, 3, "Shared with the group: a patient morning.",
                        "grateful,hopeful", "", "", true, kDemoTime + 1200, kDemoTime + 1200});
  c.completed_lessons[{kCurrentCohort, 2}] = {1, 2};
}

// A short silent WAV file: the voice note of a demo journal entry.
std::string silent_wav() {
  constexpr std::uint32_t kSamples = 800;  // 0.1 s at 8 kHz, 8-bit mono
  std::string wav = "RIFF";
  // Writes the lowest byte first, as WAV requires, whatever the byte order of the machine: 8000 is
  // 0x1F40 and becomes 40 1F 00 00.
  const auto le32 = [&wav](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) wav += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  const auto le16 = [&wav](std::uint16_t v) {
    wav += static_cast<char>(v & 0xFF);
    wav += static_cast<char>(v >> 8);
  };
  // The size counts what follows this field: 4 bytes for "WAVE", 24 for the format chunk and 8 for
  // the data header make 36, plus 800 samples. The whole file is 844 bytes.
  le32(36 + kSamples);
  wav += "WAVEfmt ";
  le32(16);
  le16(1);  // PCM
  // The fields from here on must agree with each other: one channel, 8000 samples a second, 8000
  // bytes a second, 1 byte per sample frame and 8 bits per sample.
  le16(1);
  le32(8000);
  le32(8000);
  le16(1);
  le16(8);
  wav += "data";
  le32(kSamples);
  // 8-bit WAV samples are unsigned, so silence is the middle value 0x80; zeros would be the lowest
  // level instead.
  wav.append(kSamples, static_cast<char>(0x80));
  return wav;
}

// The rest of the programme, so that whichever week the page opens holds something: a
// discussion post for every later week, the recordings of the first twenty meetings and reading
// notes for each week.
void add_programme(Community& c) {
  constexpr std::int64_t kCohortStart = 1788307200;  // 2026-09-02
  constexpr std::int64_t kWeek = 7 * 86400;
  const char* prompts[] = {"Which line of this week's lessons stayed with you?",
                           "A practice that helped this week, and one that did not.",
                           "What would you like to bring to Wednesday's meeting?"};
  // Discussion posts for weeks 1 and 2 come from add_week_content. The remainder of n by 3 picks
  // both author and prompt: week 3 gives member 3 and the first prompt, week 4 member 4 and the
  // second, week 5 member 5 and the third, then it repeats.
  for (std::int64_t n = 3; n <= 75; ++n) {
    // Week 1 opens at the cohort's start, hence n - 1: week 3 opens 14 days later. The post
    // follows 19 hours after the opening.
    const std::int64_t opens = kCohortStart + (n - 1) * kWeek;
    c.discussions.push_back({"discussion-w" + std::to_string(n), "", kCurrentCohort, n, 3 + n % 3,
                             prompts[n % 3], opens + 19 * 3600});
    c.resources.push_back({"res-w" + std::to_string(n), kCurrentCohort, n, 0, "Reading notes, week " + std::to_string(n),
                           "Notes for this week's lessons.", "https://example.org/notes/week-" + std::to_string(n),
                           "document", 1, opens});
  }
  // Week 1 has its video from add_library, which makes twenty in all. That keeps one video per
  // week, the rule that meeting_video_save holds to.
  for (std::int64_t n = 2; n <= 20; ++n) {
    c.meeting_videos.push_back({"video-w" + std::to_string(n), kCurrentCohort, n, "Week " + std::to_string(n) + " meeting",
                                "https://www.youtube.com/embed/dQw4w9WgXcQ", kCohortStart + (n - 1) * kWeek + 22 * 3600});
  }
  // The recording is stored inside the entry as a data URL, so playing it needs no separate file.
  // Its time is ten days after the cohort's start, in week 2.
  c.journals.push_back({"journal-203", kCurrentCohort, 2, 6, 2, "Recorded after the walk home.", "peaceful",
                        "data:audio/wav;base64," + fellgrove::encoding::base64_encode(silent_wav()), "audio-203",
                        false, kCohortStart + kWeek + 3 * 86400, kCohortStart + kWeek + 3 * 86400});
}

// Feed posts of the administrator, with the members' replies (replies to a feed post belong to
// no week).
void add_feed(Community& c) {
  c.feed_posts.push_back({"admin-post-301", kCurrentCohort, 1, "Welcome to Seralune",
                          "The first meeting is on Wednesday evening. Bring a notebook.", "announcement", 1,
                          kDemoTime - 3600});
  c.feed_posts.push_back({"admin-post-302", kCurrentCohort, 1, "Week two", "This week we read together.", "", 2,
                          kDemoTime + 86400 * 7});
  c.feed_posts.push_back({"admin-post-303", kCurrentCohort, 1, "Reading circles",
                          "Three study groups meet this term; look for yours in the directory.", "groups", 1,
                          kDemoTime + 7200});
  // Replies share the discussions list with the week posts; week 0 and the parent id tell them
  // apart. 313 answers 312, not the post itself, so finding its feed post means following the
  // parents up to admin-post-301. Each reply is timed later than what it answers.
  c.discussions.push_back({"feed-reply-311", "admin-post-301", kCurrentCohort, 0, 6, "Notebook ready. See you there.",
                           kDemoTime - 1800});
  c.discussions.push_back({"feed-reply-312", "admin-post-301", kCurrentCohort, 0, 9,
                           "Is the meeting recorded for those who work late?", kDemoTime - 1200});
  c.discussions.push_back({"feed-reply-313", "feed-reply-312", kCurrentCohort, 0, 1,
                           "Yes: the recording is on the week page the next morning.", kDemoTime - 600});
  c.discussions.push_back({"feed-reply-314", "admin-post-303", kCurrentCohort, 0, 10,
                           "The Thursday circle has room for two more.", kDemoTime + 7800});
}

void add_messages_and_groups(Community& c) {
  // The group numbers are 1 to 3, so study_group_save gives the next group 4. No student is in two
  // groups, as study_group_assignments also ensures.
  c.study_groups.push_back({"group-401", kCurrentCohort, 1, "Morning Readers", {2, 3}, {1}});
  c.study_groups.push_back({"group-402", kCurrentCohort, 2, "", {4, 5}, {}});
  c.study_groups.push_back({"group-403", kCurrentCohort, 3, "Thursday Circle", {6, 7, 8, 9}, {10}});
  // A row names either a second member with an empty group id, or 0 and a group id. The senders of
  // group messages belong to those groups. Only 502 and 507 have a second time, 100 seconds after
  // the first; the others hold 0.
  c.messages.push_back({"msg-501", kCurrentCohort, 3, 2, "", "Shall we read lesson 3 together?", kDemoTime + 200, 0});
  c.messages.push_back({"msg-502", kCurrentCohort, 2, 3, "", "Yes, gladly.", kDemoTime + 400, kDemoTime + 500});
  c.messages.push_back({"msg-503", kCurrentCohort, 1, 0, "group-401", "Group call moved to Friday.",
                        kDemoTime + 800, 0});
  c.messages.push_back({"msg-504", kCurrentCohort, 6, 2, "", "Welcome! Which group did you join?", kDemoTime + 1000, 0});
  c.messages.push_back({"msg-505", kCurrentCohort, 3, 0, "group-401", "I will bring tea on Friday.", kDemoTime + 1300, 0});
  c.messages.push_back({"msg-506", kCurrentCohort, 10, 0, "group-403", "Thursday at seven, as usual.",
                        kDemoTime + 1600, 0});
  c.messages.push_back({"msg-507", kCurrentCohort, 9, 10, "", "Could you send me the reading list?", kDemoTime + 1900,
                        kDemoTime + 2000});
}

void add_library(Community& c) {
  c.resources.push_back({"res-601", kCurrentCohort, 1, 1, "Meeting notes, week one", "Notes from the first meeting.",
                         "https://example.org/notes/week-1", "document", 1, kDemoTime});
  // Week 0 ties the resource to the whole programme, the case that resource_save allows and
  // meeting videos do not have.
  c.resources.push_back({"res-602", kCurrentCohort, 0, 0, "Reading plan", "The whole programme at a glance.",
                         "https://example.org/notes/plan", "link", 2, kDemoTime});
  c.meeting_videos.push_back({"video-701", kCurrentCohort, 1, "Week one meeting",
                              "https://www.youtube.com/embed/dQw4w9WgXcQ", kDemoTime + 3600});
}

void add_posts(Community& c) {
  const struct {
    std::int64_t id;
    const char* slug;
    const char* title;
    const char* body;
    const char* date;
  } posts[] = {
      {903, "a-quiet-start", "A quiet start",
       "<p>Every programme begins with a single lesson.</p><p>Take it <em>slowly</em>.</p>", "2026-09-20T08:00:00"},
      {902, "notes-from-the-garden", "Notes from the garden",
       "<p>We met outside this week.</p><ul><li>Bring a chair</li><li>Bring water</li></ul>", "2026-09-13T08:00:00"},
      {901, "welcome-seralune", "Welcome, Seralune &amp; friends",
       "<p>The September cohort opens its doors.</p>", "2026-09-02T08:00:00"},
  };
  for (const auto& p : posts) {
    // The path is built from the slug and used twice, in the post and as the key in images, so the
    // two cannot differ. Slugs must be unique, or two posts would share one image.
    const std::string image = "/wp-content/uploads/2026/09/" + std::string(p.slug) + ".png";
    c.posts.push_back(Post{.id = p.id,
                           .slug = p.slug,
                           .title_html = p.title,
                           .content_html = p.body,
                           .excerpt_html = std::string("<p>") + p.title + "</p>",
                           .date = p.date,
                           .modified = p.date,
                           .image_path = image,
                           .image_alt = p.title});
    c.images[image] = Image{"image/png", sample_png()};
  }
}

}  // namespace

// basic_community comes first because it creates members 1 and 2 and the cohorts. The helpers only
// add data and read nothing from each other, so their order decides just the order of the lists:
// add_programme runs last and its entries follow the hand-written ones.
Community demo_community() {
  Community c = basic_community();
  add_students(c);
  add_week_content(c);
  add_feed(c);
  add_messages_and_groups(c);
  add_library(c);
  add_posts(c);
  add_programme(c);
  return c;
}

}  // namespace solvenar::partner_site
