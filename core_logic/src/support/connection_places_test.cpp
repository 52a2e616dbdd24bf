/*
 * Drives ConnectionPlaces through Holders, whose close callbacks record a name, so the closed list
 * shows who was evicted and in what order. The shared held counter is read alongside it to check
 * the total. Names are the tests' own labels, separate from the place numbers that take returns.
 */
#include "support/connection_places.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace fellgrove {
namespace {

using Standing = ConnectionPlaces::Standing;

// Places whose holders note their names when told to close.
struct Holders {
  explicit Holders(std::size_t limit, std::size_t unproven_limit) : places(limit, unproven_limit, held) {}
  std::optional<ConnectionPlaces::Place> take(Standing standing, int name) {
    return places.take(standing, [this, name] { closed.push_back(name); });
  }
  // Must stay above places: members are built in declaration order, and the constructor hands this
  // pointer to places.
  std::shared_ptr<std::atomic<int>> held = std::make_shared<std::atomic<int>>(0);
  ConnectionPlaces places;
  std::vector<int> closed;
};

TEST(ConnectionPlaces, NewcomersTakeTheOldestSilentPlaceThenTheOldestSpeakingOneAndNeverAProvenOne) {
  Holders h(4, 2);
  const auto one = h.take(Standing::Speaking, 1);
  ASSERT_TRUE(h.take(Standing::Silent, 2));
  ASSERT_TRUE(h.take(Standing::Silent, 3));  // the unproven share is full: the silent one gives way first
  // Holders 1 and 2 filled the unproven share of 2, so 3 closed 2 and now 4 closes 3, though only
  // two of the four places are held.
  ASSERT_TRUE(h.take(Standing::Silent, 4));
  EXPECT_EQ(h.closed, (std::vector<int>{2, 3}));
  const auto five = h.take(Standing::Speaking, 5);  // the silent one before the older speaking one
  EXPECT_EQ(h.closed, (std::vector<int>{2, 3, 4}));
  ASSERT_TRUE(one && five);
  EXPECT_TRUE(h.places.raise(*one, Standing::Proven));
  EXPECT_TRUE(h.places.raise(*five, Standing::Proven));
  // Both places still count towards the total, but the unproven share is empty again, which leaves
  // room for 6 and 7.
  EXPECT_EQ(h.held->load(), 2);

  ASSERT_TRUE(h.take(Standing::Silent, 6));
  ASSERT_TRUE(h.take(Standing::Speaking, 7));
  EXPECT_EQ(h.held->load(), 4);
  const auto eight = h.take(Standing::Proven, 8);  // every place held: the silent one gives way
  ASSERT_TRUE(h.take(Standing::Silent, 9));     // then the speaking one
  EXPECT_EQ(h.closed, (std::vector<int>{2, 3, 4, 6, 7}));
  // Places are held by 1, 5, 8 and 9 here; 9 is the only unproven one, so it gives way.
  const auto ten = h.take(Standing::Proven, 10);
  EXPECT_EQ(h.closed, (std::vector<int>{2, 3, 4, 6, 7, 9}));
  EXPECT_FALSE(h.take(Standing::Silent, 11)) << "every place is held by a proven connection";
  EXPECT_FALSE(h.take(Standing::Proven, 12));
  EXPECT_EQ(h.held->load(), 4);

  h.places.give_back(*ten);
  EXPECT_EQ(h.held->load(), 3);
  // Takes the place that 10 gave back, so nobody is closed.
  EXPECT_TRUE(h.take(Standing::Silent, 13));
  ASSERT_TRUE(eight);
  h.places.give_back(*eight);
  h.places.give_back(*eight);  // once only
  // Holder 13 had brought the count back to 4; the first return makes it 3 and the second finds no
  // entry to remove.
  EXPECT_EQ(h.held->load(), 3);
}

TEST(ConnectionPlaces, APlaceGivenToANewcomerCannotRiseAndAStandingNeverFalls) {
  Holders h(2, 1);
  const auto first = h.take(Standing::Silent, 1);
  const auto second = h.take(Standing::Silent, 2);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(h.closed, std::vector<int>{1});
  EXPECT_FALSE(h.places.raise(*first, Standing::Speaking));
  EXPECT_FALSE(h.places.raise(*first, Standing::Proven));
  EXPECT_TRUE(h.places.raise(*second, Standing::Proven));
  EXPECT_TRUE(h.places.raise(*second, Standing::Silent));  // no fall: it stays proven
  // Had the second holder fallen back to silent, 3 would have closed it. Instead 3 fits beside it,
  // and 4 then closes 3, the only unproven one.
  ASSERT_TRUE(h.take(Standing::Silent, 3));
  ASSERT_TRUE(h.take(Standing::Silent, 4));
  EXPECT_EQ(h.closed, (std::vector<int>{1, 3}));
}

TEST(ConnectionPlaces, WithEveryPlaceOpenToTheUnprovenANewcomerAlwaysFindsOne) {
  Holders h(3, 3);
  for (int name = 0; name < 10; ++name) ASSERT_TRUE(h.take(Standing::Silent, name));
  // Names 0 to 2 fill the places and 3 to 9 each close the oldest, so 0 to 6 go and 7, 8 and 9
  // remain.
  EXPECT_EQ(h.closed, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(h.held->load(), 3);
}

}  // namespace
}  // namespace fellgrove
