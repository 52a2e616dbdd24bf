/*
 * Joins a partner's week reply to a locally built week view, and picks the cohort to open. Replies
 * and resources are taken by value, so their texts and lists can be moved out instead of copied.
 */
#include "journey/records/journey_views.hpp"

#include <utility>

namespace fellgrove::journey {

SeraluneConnectionView connection_from_resource(WordpressJourneyResourceDto resource) {
  return SeraluneConnectionView{
      .id = std::move(resource.id),
      .label = std::move(resource.title),
      .description = std::move(resource.description),
      .url = std::move(resource.url),
      .resource_type = std::move(resource.resource_type),
      .lesson_number = resource.lesson_number,
      .sort_order = resource.sort_order,
      .updated_at = resource.updated_at,
  };
}

void take_week_reply(SeraluneWeekView& view, WordpressJourneyWeekDto reply) {
  view.comments = std::move(reply.discussions);

  view.journal_entries.clear();
  for (auto& entry : reply.journals) {
    if (entry.can_edit) view.journal_entries.push_back(std::move(entry));
  }

  if (reply.meeting_video.has_value()) {
    auto& video = *reply.meeting_video;
    view.meeting_video_id = std::move(video.id);
    view.meeting_video_title = std::move(video.title);
    view.meeting_video_updated_at = video.updated_at;
    view.meeting_embed_url = std::move(video.video_url);
  } else {
    // meeting_embed_url is left alone here: without a video in the reply the stored link stays and
    // still counts for has_meeting_video below.
    view.meeting_video_id.clear();
    view.meeting_video_title.clear();
    view.meeting_video_updated_at = 0;
  }

  view.connections.clear();
  view.connections.reserve(reply.resources.size());
  for (auto& resource : reply.resources) view.connections.push_back(connection_from_resource(std::move(resource)));

  view.completed_lesson_numbers = std::move(reply.completed_lesson_numbers);
  // Has to come after the video branch, which may replace the link, even with an empty one.
  view.summary.has_meeting_video = !view.meeting_embed_url.empty();
}

std::string default_cohort_id(const std::vector<SeraluneCohortView>& cohorts) {
  // Walks backwards: with the statuses "active", "enrolling" and some other one, the second cohort
  // is returned.
  for (auto it = cohorts.rbegin(); it != cohorts.rend(); ++it) {
    if (it->status == "enrolling" || it->status == "active") return it->id;
  }
  // Calling back() on an empty vector is undefined, hence the check first.
  return cohorts.empty() ? std::string() : cohorts.back().id;
}

}  // namespace fellgrove::journey
