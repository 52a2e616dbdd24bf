// The journey record reader on any bytes: the text read as JSON (depth-limited), then as each
// kind of partner reply; every outcome is a record or a reading error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "journey/records/discussion_records.hpp"
#include "journey/records/feed_records.hpp"
#include "journey/records/member_records.hpp"
#include "journey/records/message_records.hpp"
#include "journey/records/record_codec.hpp"
#include "journey/records/resource_records.hpp"
#include "journey/records/week_records.hpp"
#include "support/json_text.hpp"

namespace {

template <class R>
void read_as(const nlohmann::json& value) {
  (void)fellgrove::journey::journey_dto_from_value<R>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = fellgrove::json::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) return 0;
  using namespace fellgrove::journey;
  read_as<WordpressJourneyFeedDto>(*value);
  read_as<SeraluneCommentDto>(*value);
  read_as<SeraluneJournalEntryDto>(*value);
  read_as<WordpressJourneyMembersDto>(*value);
  read_as<WordpressJourneyStudyGroupsDto>(*value);
  read_as<WordpressJourneyMessagesDto>(*value);
  read_as<WordpressJourneyWeekDto>(*value);
  read_as<WordpressJourneyResourceDto>(*value);
  return 0;
}
