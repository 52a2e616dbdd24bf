/*
 * Runs the name check on temporary folders of empty ordinary files, so the results do not depend
 * on the machine's own devices.
 */
#include "shell/rendering/graphics_device.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace solvenar {
namespace {

TEST(GraphicsDevice, ARenderNodeOrACardCountsAndNothingElseDoes) {
  struct Case {
    std::vector<std::string> nodes;
    bool expected;
  };
  // In the third case by-path matches neither prefix but card1 does, so listing order does not
  // matter.
  const std::vector<Case> cases = {
      {{"renderD128"}, true},
      {{"card0"}, true},
      {{"by-path", "card1", "renderD129"}, true},
      {{}, false},
      {{"by-path", "controlD64"}, false},
  };
  for (const auto& c : cases) {
    fellgrove::testing::TempFolder folder;
    for (const auto& node : c.nodes) std::ofstream(folder.path() / node) << "";
    EXPECT_EQ(has_graphics_device(folder.path()), c.expected) << ::testing::PrintToString(c.nodes);
  }
}

TEST(GraphicsDevice, AMissingDeviceFolderMeansNoDevice) {
  fellgrove::testing::TempFolder folder;
  // Nothing creates dri, so opening the iterator fails and the loop never runs.
  EXPECT_FALSE(has_graphics_device(folder.path() / "dri"));
}

}  // namespace
}  // namespace solvenar
