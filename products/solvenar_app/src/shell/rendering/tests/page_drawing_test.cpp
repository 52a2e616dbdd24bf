/*
 * Checks the script's text without running it in a page.
 */
#include "shell/rendering/page_drawing.hpp"

#include <gtest/gtest.h>

#include <string>

namespace solvenar {
namespace {

TEST(PageDrawing, OnlyAPageDrawnWithoutTheCompositorIsMarked) {
  EXPECT_EQ(page_drawing_script(true), "");
  // The literal name makes a changed kUncompositedMarkAttribute fail here.
  EXPECT_NE(page_drawing_script(false).find("setAttribute('data-compositor', 'off')"), std::string::npos);
}

}  // namespace
}  // namespace solvenar
