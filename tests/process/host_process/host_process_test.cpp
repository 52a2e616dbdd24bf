// The process tests' child helper itself: what it says of a child that ends on its own.

#include <gtest/gtest.h>

#include "support/host_process.hpp"
#include "support/temp_folder.hpp"

namespace fellgrove::testing {
namespace {

TEST(HostProcessHelper, AChildThatEndsBeforeItsReadyLineKeepsItsOwnExitCode) {
  struct Case {
    const char* binary;
    int code;
  };
  for (const Case& c : {Case{"/bin/false", 1}, Case{"/bin/true", 0}}) {
    TempFolder work;
    HostProcess child(c.binary, work.path());
    EXPECT_FALSE(child.wait_ready(std::chrono::seconds(60))) << c.binary;
    EXPECT_EQ(child.wait_exit(), c.code) << c.binary;
    EXPECT_EQ(child.wait_exit(), c.code) << c.binary << ", asked again";
  }
}

}  // namespace
}  // namespace fellgrove::testing
