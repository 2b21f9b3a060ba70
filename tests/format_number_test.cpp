#include <gtest/gtest.h>
#include "numtext/numtext.hpp"
TEST(FormatNumber, Smoke) { EXPECT_EQ(numtext::formatNumber(2.5), "2.5"); }
