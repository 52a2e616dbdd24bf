#include <gtest/gtest.h>
TEST(WindowSmoke, Placeholder) {}
