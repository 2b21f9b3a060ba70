#include <gtest/gtest.h>
#include <sstream>
#include "numtext/numtext.hpp"
TEST(ReadNumber, Smoke) { std::istringstream in("2.5"); double v = 0; numtext::readNumber(in, v); EXPECT_EQ(v, 2.5); }
