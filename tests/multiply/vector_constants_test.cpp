/*
 * Checks the shared table of four-lane double constants. It must sit on a 64-byte boundary, every
 * lane of each trigonometric and root constant must hold the expected bit pattern, and the
 * rounding, scaling, mask and sign entries must hold the values they are compared with below.
 */
#include "multiply/vector_constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace kzp;

namespace {

u64_t bits_of(double x) {
  u64_t b;
  std::memcpy(&b, &x, 8);
  return b;
}

TEST(VectorConstants, CorrectlyRoundedValuesInEveryLane) {
  const VectorConstants& c = vector_constants;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&c) % 64, 0u);
  struct Case {
    const Vec4d& v;
    u64_t bits;
  } cases[] = {
      {c.cos_2pi_5, 0x3fd3c6ef372fe950ull}, {c.cos_4pi_5, 0xbfe9e3779b97f4a8ull},  {c.sin_2pi_5, 0x3fee6f0e134454ffull},
      {c.sin_pi_5, 0x3fe2cf2304755a5eull},  {c.sqrt_half, 0x3fe6a09e667f3bcdull},  {c.cos_pi_8, 0x3fed906bcf328d46ull},
      {c.sin_pi_8, 0x3fd87de2a6aea963ull},  {c.sqrt3_half, 0x3febb67ae8584caaull},
  };
  // Every one of the four lanes is checked, so a single wrong lane fails even when lane 0 is
  // right.
  for (const Case& k : cases)
    for (double lane : k.v.lane) EXPECT_EQ(bits_of(lane), k.bits) << std::hex << k.bits;
  // Close to the library values, within an ulp, as a check on the table itself.
  EXPECT_NEAR(c.cos_2pi_5.lane[3], std::cos(2 * M_PI / 5), 1e-16);
  EXPECT_NEAR(c.sin_pi_8.lane[2], std::sin(M_PI / 8), 1e-16);
  EXPECT_EQ(c.round52.lane[0], 1.5 * std::ldexp(1.0, 52));
  // The two scale entries must be exact reciprocals for their product to be exactly one.
  EXPECT_EQ(c.two_minus48.lane[1] * c.two_48.lane[1], 1.0);
  EXPECT_EQ(c.bit51.lane[2], u64_t(1) << 51);
  EXPECT_EQ(c.low52_mask.lane[3], (u64_t(1) << 52) - 1);
  EXPECT_EQ(c.bbp_sign.lane[0], bits_of(-0.0));
  EXPECT_EQ(c.bbp_two_48_minus1.lane[0] + 1, c.bbp_two_48.lane[0]);
}

}  // namespace
