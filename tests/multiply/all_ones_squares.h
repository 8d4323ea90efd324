// The squares of all ones at a transform's full capacity: every digit is the
// largest, so every coefficient reaches the largest value a correct product can
// have, and the redundancy check must pass each of them. With C the capacity in
// bits the results are known:
//
//   cyclic      (2^C - 1)^2 = 0 modulo 2^C - 1   (all zeros or all ones)
//   negacyclic  (2^C - 1)^2 = 4 modulo 2^C + 1   (carry flag 0)
//   linear      (2^(C/2) - 1)^2 = 2^C - 2^(C/2 + 1) + 1, whole and its top half
//
// The cyclic square runs through both word types.
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "multiply/multiplier.h"
#include "platform/types.h"

namespace multest {

inline void expect_all_ones_squares(kzp::CrtTransform& t, kzp::u64_t capacity_bits) {
  using namespace kzp;
  const upL_t C = (upL_t)(capacity_bits / 32);
  std::vector<u64_t> area((t.buffer_bytes + t.scratch_bytes) / 8 + 16);
  char* T = (char*)(((uintptr_t)area.data() + 63) & ~(uintptr_t)63);
  char* S = T + t.buffer_bytes;
  const std::vector<u32_t> ones(C, ~0u);
  std::vector<u32_t> out(C, 0x5a5a5a5a);

  EXPECT_NO_THROW({
    t.forward_c(T, ones.data(), C, S);
    t.inverse_fsqr_c(T, out.data(), S);
  }) << "cyclic";
  EXPECT_TRUE(out == ones || out == std::vector<u32_t>(C, 0)) << "cyclic";

  const std::vector<u64_t> ones64(C / 2, ~u64_t(0));
  std::vector<u64_t> out64(C / 2, 7);
  EXPECT_NO_THROW({
    t.forward_c(T, ones64.data(), C / 2, S);
    t.inverse_fsqr_c(T, out64.data(), S);
  }) << "cyclic, 64-bit words";
  EXPECT_TRUE(out64 == ones64 || out64 == std::vector<u64_t>(C / 2, 0)) << "cyclic, 64-bit words";

  u32_t carry = 9;
  EXPECT_NO_THROW({
    t.forward_n(T, ones.data(), C, S);
    carry = t.inverse_fsqr_n(T, out.data(), S);
  }) << "negacyclic";
  std::vector<u32_t> four(C, 0);
  four[0] = 4;
  EXPECT_EQ(carry, 0u) << "negacyclic";
  EXPECT_EQ(out, four) << "negacyclic";

  std::vector<u32_t> sq(C, 0);
  sq[0] = 1;
  std::fill(sq.begin() + C / 2, sq.end(), ~0u);
  sq[C / 2] = ~1u;
  EXPECT_NO_THROW({
    t.forward(T, ones.data(), C / 2, S);
    t.inverse_fsqr(T, out.data(), 0, C, S);
  }) << "linear";
  EXPECT_EQ(out, sq) << "linear";
  std::vector<u32_t> top(C / 2, 0);
  EXPECT_NO_THROW({
    t.forward(T, ones.data(), C / 2, S);
    t.inverse_fsqr(T, top.data(), C / 2, C, S);
  }) << "window";
  EXPECT_TRUE(std::equal(top.begin(), top.end(), sq.begin() + C / 2)) << "window";
}

}  // namespace multest
