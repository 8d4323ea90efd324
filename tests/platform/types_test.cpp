/*
 * Checks that kzp::WORD_BITS equals the pointer width in bits for this build.
 */
#include <gtest/gtest.h>
#include "platform/types.h"
TEST(Types, WordSize) { EXPECT_EQ(kzp::WORD_BITS, (int)(sizeof(void*) * 8)); }
