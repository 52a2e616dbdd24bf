#pragma once
// The stand-in's reply records as JSON, with the exact camelCase keys that the program reads.
// Views are built for one signed-in member (`viewer`): what it may edit, whom it blocked or
// muted. Addresses below the site are made absolute with `base_url`.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "community.hpp"

namespace solvenar::partner_site {

struct View {
  const Community& community;
  const Member& viewer;
  const std::string& base_url;

  std::string absolute(const std::string& path) const;  // empty stays empty
  // A member picture's address: absolute, or the picture itself as a data address when the site
  // inlines pictures.
  std::string picture(const std::string& path) const;
  std::string author_name(std::int64_t id) const;
  std::string author_avatar(std::int64_t id) const;

  nlohmann::json comment(const Comment& c) const;  // with its replies, nested
  nlohmann::json journal(const JournalEntry& e) const;
  nlohmann::json feed_post(const FeedPost& p) const;
  nlohmann::json member(const Member& m) const;
  nlohmann::json study_group(const StudyGroup& g) const;
  nlohmann::json study_groups(const std::string& cohort_id) const;
  nlohmann::json message(const Message& m) const;
  nlohmann::json resource(const Resource& r) const;
  nlohmann::json meeting_video(const MeetingVideo& v) const;
  nlohmann::json report(const Report& r) const;
  nlohmann::json post(const Post& p) const;  // a WordPress post with its embedded featured media
  // The member login and avatar reply.
  nlohmann::json membership(const Member& m) const;
};

std::string group_name(const StudyGroup& g);

}  // namespace solvenar::partner_site
