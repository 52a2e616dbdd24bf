/*
 * Checks the header parser on its own, then walks one origin through start, pooled end and
 * unpooled end. Time is passed in as offsets from a single captured instant, so no test sleeps.
 */
#include "services/api_layer/http/origin_habits.hpp"

#include <gtest/gtest.h>

namespace fellgrove::http {
namespace {

using namespace std::chrono_literals;

TEST(KeepAliveTimeout, ReadsTheTimeoutParameterOnly) {
  // Parameter order, letter case and outer blanks do not matter; a missing, signed or suffixed
  // number yields nothing.
  const std::vector<std::pair<std::string_view, std::optional<std::chrono::seconds>>> cases = {
      {"timeout=5", 5s},
      {"timeout=75, max=1000", 75s},
      {"max=100,Timeout=12", 12s},
      {" timeout=3 ", 3s},
      {"max=100", std::nullopt},
      {"", std::nullopt},
      {"timeout=", std::nullopt},
      {"timeout=-1", std::nullopt},
      {"timeout=5s", std::nullopt},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(keep_alive_timeout(value), expected) << value;
}

TEST(OriginHabits, AReplyTeachesTheIdleLimitAndWarmthLastsThatLong) {
  OriginHabits habits(4s);
  const std::string site = "https://site.test";
  const auto now = OriginHabits::Clock::now();
  EXPECT_EQ(habits.idle_limit(site), 4s);
  EXPECT_FALSE(habits.warm(site, now));

  habits.transfer_started(site);
  EXPECT_TRUE(habits.warm(site, now));  // under way
  habits.transfer_ended(site, OriginHabits::Reply{"timeout=30", true}, now);
  // The advertised 30 s less the one-second margin.
  EXPECT_EQ(habits.idle_limit(site), 29s);
  EXPECT_TRUE(habits.multiplexes(site));
  EXPECT_TRUE(habits.warm(site, now + 28s));
  EXPECT_FALSE(habits.warm(site, now + 29s));
  // What one origin teaches leaves the others on the default.
  EXPECT_EQ(habits.idle_limit("https://other.test"), 4s);

  // A reply without the header goes back to the default; one whose connection closed leaves
  // nothing warm.
  habits.transfer_started(site);
  habits.transfer_ended(site, OriginHabits::Reply{std::nullopt, false}, now);
  EXPECT_EQ(habits.idle_limit(site), 4s);
  EXPECT_FALSE(habits.multiplexes(site));
  // A fresh book is needed here: in the first one the site was already pooled at `now` and would
  // still be warm.
  OriginHabits closed(4s);
  closed.transfer_started(site);
  closed.transfer_ended(site, std::nullopt, now);
  EXPECT_FALSE(closed.warm(site, now));
}

}  // namespace
}  // namespace fellgrove::http
