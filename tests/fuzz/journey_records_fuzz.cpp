// The journey record reader on any bytes: the text read as JSON (depth-limited), then as each
// kind of partner reply; every outcome is a record or a reading error. The same bytes read
// straight from the text into each record must give the same outcome: the same record, or the
// same error text. And the fast reader of JSON events must give nlohmann's reader's events for
// every text that it reads, and read none that that reader refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "journey/records/discussion_records.hpp"
#include "journey/records/feed_records.hpp"
#include "journey/records/member_records.hpp"
#include "journey/records/message_records.hpp"
#include "journey/records/record_codec.hpp"
#include "journey/records/resource_records.hpp"
#include "journey/records/week_records.hpp"
#include "support/json_event_log.hpp"
#include "support/json_event_reader.hpp"
#include "support/json_text.hpp"
#include "support/record_text_reading.hpp"

namespace {

template <class R>
std::string outcome_text(const std::expected<fellgrove::records::RecordReading<R>, std::string>& outcome) {
  if (!outcome) return "not JSON: " + outcome.error();
  if (!*outcome) return "does not fit: " + outcome->error().text;
  if constexpr (fellgrove::records::WritableRecord<R>) {
    return fellgrove::journey::to_json_reply(**outcome);
  } else {
    return "read";  // a record that is only read: that it read, here
  }
}

template <class R>
void read_as(std::string_view text, const std::expected<nlohmann::json, std::string>& value) {
  std::expected<fellgrove::records::RecordReading<R>, std::string> by_value = std::unexpected(std::string());
  if (value) {
    by_value = fellgrove::records::read_record_value<R>(*value);
  } else {
    by_value = std::unexpected(value.error());
  }
  if (outcome_text<R>(fellgrove::records::read_record_text<R>(text)) != outcome_text<R>(by_value)) std::abort();
}

void read_events(std::string_view text) {
  fellgrove::testing::JsonEventLog ours;
  if (!fellgrove::json::read_json_events(text, ours)) return;
  fellgrove::testing::JsonEventLog theirs;
  if (!fellgrove::testing::nlohmann_json_events(text, theirs) || ours.lines != theirs.lines) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  read_events(text);
  const auto value = fellgrove::json::parse_outside_json(text);
  using namespace fellgrove::journey;
  read_as<WordpressJourneyFeedDto>(text, value);
  read_as<SeraluneCommentDto>(text, value);
  read_as<SeraluneJournalEntryDto>(text, value);
  read_as<WordpressJourneyMembersDto>(text, value);
  read_as<WordpressJourneyStudyGroupsDto>(text, value);
  read_as<WordpressJourneyMessagesDto>(text, value);
  read_as<WordpressJourneyWeekDto>(text, value);
  read_as<WordpressJourneyResourceDto>(text, value);
  return 0;
}
