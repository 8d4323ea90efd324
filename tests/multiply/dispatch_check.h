// Checks the products of the "Ram" registries of one word size against a
// reference product: full squares and products, and windows, exact where no low
// words are dropped and at most 2 units low in their lowest word where they are.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "multiply/registry.h"
#include "mul_test_util.h"

namespace multest {

template <typename W>
struct RamDispatch;

// The primary template is only declared, so `check_dispatch` compiles only for `u64_t` and
// `u32_t`, and each specialization binds that word size's registry and its four dispatchers.
template <>
struct RamDispatch<u64_t> {
  // The registry is used only to size the multiplication memory through `kzp_mul_memory_B`.
  static const RamRegistry64& registry() { return ram64_registry(); }
  static void sqr(const MulContext& c, u64_t* o, const u64_t* a, upL_t n) { RamMul64_dispatch_sqr(c, o, a, n); }
  static void mul(const MulContext& c, u64_t* o, const u64_t* a, upL_t na, const u64_t* b, upL_t nb) {
    RamMul64_dispatch_mul(c, o, a, na, b, nb);
  }
  static void sqr_range(const MulContext& c, u64_t* o, upL_t s, upL_t e, const u64_t* a, upL_t n) {
    RamMul64_dispatch_sqr_range(c, o, s, e, a, n);
  }
  static void mul_range(const MulContext& c, u64_t* o, upL_t s, upL_t e, const u64_t* a, upL_t na, const u64_t* b,
                        upL_t nb) {
    RamMul64_dispatch_mul_range(c, o, s, e, a, na, b, nb);
  }
};

template <>
struct RamDispatch<u32_t> {
  static const RamRegistry32& registry() { return ram32_registry(); }
  static void sqr(const MulContext& c, u32_t* o, const u32_t* a, upL_t n) { RamMul32_dispatch_sqr(c, o, a, n); }
  static void mul(const MulContext& c, u32_t* o, const u32_t* a, upL_t na, const u32_t* b, upL_t nb) {
    RamMul32_dispatch_mul(c, o, a, na, b, nb);
  }
  static void sqr_range(const MulContext& c, u32_t* o, upL_t s, upL_t e, const u32_t* a, upL_t n) {
    RamMul32_dispatch_sqr_range(c, o, s, e, a, n);
  }
  static void mul_range(const MulContext& c, u32_t* o, upL_t s, upL_t e, const u32_t* a, upL_t na, const u32_t* b,
                        upL_t nb) {
    RamMul32_dispatch_mul_range(c, o, s, e, a, na, b, nb);
  }
};

// exact - got over equal-length word arrays, when it is 0, 1 or 2; else -1.
template <typename W>
int window_deficit(const std::vector<W>& exact, const std::vector<W>& got) {
  W borrow = 0;
  W low = 0;
  for (size_t i = 0; i < exact.size(); i++) {
    W d = exact[i] - got[i] - borrow;
    // A borrow leaves this word when `exact[i] < got[i]`, or when their difference is smaller than
    // the incoming borrow, which happens only if the difference is 0 and the borrow is 1.
    borrow = (exact[i] < got[i]) || (exact[i] - got[i] < borrow);
    // The lowest word keeps its difference. Any nonzero higher word means the gap exceeds one
    // lowest-word unit count, so the result is -1.
    if (i == 0)
      low = d;
    else if (d != 0)
      return -1;
  }
  // A final borrow means `got` exceeds `exact`, giving -1. For example, exact {1, 8} and got {max,
  // 7} give a low difference of 2 with a borrow, then 8 - 7 - 1 = 0 with no borrow, so the result
  // is 2.
  return (borrow || low > 2) ? -1 : (int)low;
}

template <typename W>
using Reference = std::function<std::vector<W>(const std::vector<W>&, const std::vector<W>&)>;

// One operand pair through every dispatcher; a square of a when b is empty.
template <typename W>
void check_dispatch(const std::vector<W>& a, const std::vector<W>& b, const Reference<W>& ref) {
  using D = RamDispatch<W>;
  // For a square, `y` aliases `a`, so `nb` equals `na` and the reference multiplies `a` by itself.
  const bool square = b.empty();
  const std::vector<W>& y = square ? a : b;
  const upL_t na = a.size(), nb = y.size(), L = na + nb;
  SCOPED_TRACE(testing::Message() << (square ? "square " : "product ") << na << " x " << nb);
  const std::vector<W> exact = ref(a, y);
  ASSERT_EQ(exact.size(), L);
  // One context, sized for the full length `L`, serves the full product and every window, since
  // windows are clipped to `L`.
  TestContext t(kzp_mul_memory_B(D::registry(), L, 1, false));

  const W FILL = (W)0x3c3c3c3c3c3c3c3cull;
  // The four extra `FILL` words past `L` show any write beyond the product.
  std::vector<W> out(L + 4, FILL);
  if (square)
    D::sqr(t.ctx, out.data(), a.data(), na);
  else
    D::mul(t.ctx, out.data(), a.data(), na, y.data(), nb);
  EXPECT_EQ(std::vector<W>(out.begin(), out.begin() + L), exact);
  EXPECT_TRUE(std::all_of(out.begin() + L, out.end(), [&](W w) { return w == FILL; }));
  EXPECT_TRUE(t.tail_intact());

  const upL_t shorter = std::min(na, nb);
  // Some windows are empty or run past `L` for short operands. For example, with `L` = 2, {L/2,
  // L/2+3} becomes 1..2 and {shorter+1, L} becomes 2..2, which is skipped.
  const upL_t windows[][2] = {{0, L},           {1, L - 1},           {shorter, L},
                              {0, 1},           {L / 2, L / 2 + 3},   {L - 1, L},
                              {shorter + 1, L}, {na + nb / 2, L - 1}, {shorter / 2, shorter + 2}};
  for (const auto& w : windows) {
    upL_t s = w[0], e = std::min<upL_t>(w[1], L);
    if (s >= e) continue;
    SCOPED_TRACE(testing::Message() << "window " << s << ".." << e);
    std::fill(out.begin(), out.end(), FILL);
    if (square)
      D::sqr_range(t.ctx, out.data(), s, e, a.data(), na);
    else
      D::mul_range(t.ctx, out.data(), s, e, a.data(), na, y.data(), nb);
    // The range output starts at `out[0]` and holds product words `s` through `e - 1`.
    std::vector<W> want(exact.begin() + s, exact.begin() + e), got(out.begin(), out.begin() + (e - s));
    // A window that starts at or below the shorter length must be exact. Otherwise only its lowest
    // word may fall short, by 0 to 2 units.
    if (s <= shorter)
      EXPECT_EQ(got, want);
    else
      EXPECT_GE(window_deficit(want, got), 0);
    EXPECT_TRUE(std::all_of(out.begin() + (e - s), out.end(), [&](W x) { return x == FILL; }));
    EXPECT_TRUE(t.tail_intact());
  }
}

// Operand lengths around the kernel and registry thresholds of each word size:
// pairs {na, nb}, nb = 0 for a square.
template <typename W>
std::vector<std::pair<upL_t, upL_t>> threshold_shapes() {
  // The word size alone selects the list, and an `nb` of 0 marks a square, for which
  // `check_dispatch` takes an empty `b`.
  if (sizeof(W) == 8)
    return {{1, 0},   {2, 0},   {30, 0},  {31, 0},  {32, 0},  {39, 0},  {40, 0},  {1, 1},   {1, 79}, {30, 30},
            {31, 31}, {32, 32}, {40, 40}, {39, 41}, {31, 49}, {62, 18}, {16, 64}, {50, 30}, {79, 1}, {26, 27}};
  return {{1, 0},   {21, 0},  {22, 0},   {23, 0},   {44, 0},  {80, 0},  {1, 1},   {13, 13}, {14, 14}, {15, 15},
          {80, 80}, {1, 159}, {14, 146}, {45, 100}, {28, 90}, {29, 29}, {42, 70}, {14, 42}, {14, 43}, {70, 14}};
}

}  // namespace multest
