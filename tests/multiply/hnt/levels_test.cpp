// The level kernels against a naive transform over Z/(2^N+1): powers of w by
// repeated products, sums by the schoolbook.
#include <gtest/gtest.h>

#include "hnt_reference.h"
#include "multiply/hnt/hnt_levels.h"
#include "multiply/hnt/hnt_parameters.h"
#include "multiply/hnt/hnt_point.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using namespace hnttest;

namespace {

// a * b modulo 2^N+1: the schoolbook product folded in n-word pieces
// (p0 - p1 + p2, since 2^N = -1).
Point fast_mul(const Point& a, const Point& b, u64_t n) {
  // Points are below 2^N + 1, so their product needs at most 2n + 1 words; 3n words leave room for
  // every piece of the fold.
  std::vector<u32_t> prod(3 * n, 0);
  for (u64_t i = 0; i <= n; i++) {
    u64_t c = 0;
    for (u64_t j = 0; j <= n; j++) {
      const u64_t t = (u64_t)a[i] * b[j] + prod[i + j] + c;
      prod[i + j] = (u32_t)t;
      c = t >> 32;
    }
    // The carry out of each row moves upward only as far as it goes and never past the end of
    // prod.
    for (u64_t j = i + n + 1; c != 0 && j < prod.size(); j++) {
      const u64_t t = (u64_t)prod[j] + c;
      prod[j] = (u32_t)t;
      c = t >> 32;
    }
  }
  Point r = zero(n);
  // Each n-word piece lands in an (n + 1)-word point with top word 0, so add and sub can reduce it
  // like any residue.
  for (u64_t piece = 0; piece < 3; piece++) {
    Point p = zero(n);
    std::copy(prod.begin() + piece * n, prod.begin() + piece * n + n, p.begin());
    r = piece % 2 == 0 ? add(r, p, n) : sub(r, p, n);
  }
  return r;
}

struct Fixture {
  u64_t n;
  std::vector<Point> w;  // w^0 .. w^(4N - 1)
  HNT_Context ctx;
  explicit Fixture(u64_t n_) : n(n_) {
    Point x = small(n, 1), r = root(n);
    // With N = 32n, 4N is 128n; each power is the previous one times w.
    for (u64_t e = 0; e < 128 * n; e++) {
      w.push_back(x);
      x = fast_mul(x, r, n);
    }
    ctx.n = n;
    // One point takes n + 1 words and stride counts words per point, so points sit back to back.
    ctx.stride = n + 1;
  }
  // The exponent is reduced modulo the table size, and negatives wrap, so pw(-1) is the last
  // power.
  const Point& pw(s64_t e) const {
    const s64_t M = s64_t(w.size());
    return w[size_t(((e % M) + M) % M)];
  }
};

// Points of 2^a at stride s among filler points, in one buffer.
struct Buffer {
  std::vector<u32_t> words;
  u64_t n, s;
  // Room for 2^a points at stride s plus two slots, all set to a filler word so untouched gaps
  // stay recognisable.
  Buffer(u64_t n_, u32_t a, u64_t s_) : words(((u64_t(1) << a) * s_ + 2) * (n_ + 1), 0x5A5A5A5Au), n(n_), s(s_) {}
  // Point j starts j * s slots in; with n = 4 and s = 3, point 2 starts at word 30.
  u32_t* at(u64_t j) { return words.data() + j * s * (n + 1); }
  Point get(u64_t j) { return Point(at(j), at(j) + n + 1); }
  void set(u64_t j, const Point& p) { std::copy(p.begin(), p.end(), at(j)); }
  // Scratch begins at the second-to-last slot and so may use both spare slots.
  u32_t* scratch() { return words.data() + ((words.size() / (n + 1)) - 2) * (n + 1); }
};

std::vector<Point> random_points(u64_t n, u64_t count, std::mt19937& rng) {
  std::vector<Point> v;
  auto special = interesting_points(n, rng, 0);
  for (u64_t j = 0; j < count; j++) {
    Point p = zero(n);
    // Every fifth point (j % 5 == 3) cycles through the special points; the rest are random with a
    // top word of 0.
    if (j % 5 == 3) {
      p = special[j % special.size()];
    } else {
      for (u64_t i = 0; i < n; i++) p[i] = rng();
    }
    v.push_back(p);
  }
  return v;
}

// The forward formula: position p holds w^(c*k) * sum_j x_j psi^(j*k), k = bitrev(p).
std::vector<Point> naive_forward(const Fixture& f, const std::vector<Point>& x, u32_t a, u64_t c) {
  // psi is the step in w's exponent for one 2^a-point root: n = 4, a = 3 gives 512 / 8 = 64.
  const u64_t P = u64_t(1) << a, psi = (128 * f.n) >> a;
  std::vector<Point> y(P);
  for (u64_t p = 0; p < P; p++) {
    const u64_t k = HNT_bitrev(p, a);
    Point sum = zero(f.n);
    for (u64_t j = 0; j < P; j++) sum = add(sum, fast_mul(x[j], f.pw(s64_t(j * k * psi)), f.n), f.n);
    // The twist w^(c*k) is applied after the sum, as the formula states.
    y[p] = fast_mul(sum, f.pw(s64_t(c * k)), f.n);
  }
  return y;
}

struct Shape {
  u64_t n;
  u32_t max_a;
};
#if defined(TARNEX_X64)
// The wider shapes run only with TARNEX_X64 defined; the naive transform costs P^2 products per
// call.
const Shape SHAPES[] = {{4, 8}, {8, 7}, {12, 6}, {16, 6}};
#else
const Shape SHAPES[] = {{4, 6}, {8, 5}, {12, 4}, {16, 4}};
#endif

TEST(HntLevels, ForwardMatchesFormulaAndInverseUndoesIt) {
  std::mt19937 rng(22);
  for (const Shape& sh : SHAPES) {
    Fixture f(sh.n);
    for (u32_t a = 2; a <= sh.max_a; a++) {
      // The largest c tried is one below 128n / 2^a; n = 4, a = 2 gives 127.
      const u64_t cmax = (128 * sh.n >> a) - 1;
      for (u64_t s : {1, 3}) {
        for (u64_t c : {u64_t(0), u64_t(1), cmax}) {
          SCOPED_TRACE(testing::Message() << "n " << sh.n << " a " << a << " s " << s << " c " << c);
          const auto x = random_points(sh.n, u64_t(1) << a, rng);
          Buffer b(sh.n, a, s);
          for (u64_t j = 0; j < x.size(); j++) b.set(j, x[j]);
          HNT_forward_strided(f.ctx, a, b.scratch(), b.at(0), s, c);
          const auto y = naive_forward(f, x, a, c);
          for (u64_t p = 0; p < y.size(); p++) {
            ASSERT_EQ(b.get(p), y[p]) << "position " << p;
          }
          HNT_inverse_strided(f.ctx, a, b.scratch(), b.at(0), s, c);
          for (u64_t j = 0; j < x.size(); j++) {
            // The inverse brings back each input scaled by 2^a, which equals a doublings.
            ASSERT_EQ(b.get(j), shift(x[j], a, sh.n)) << "point " << j;
          }
        }
      }
    }
  }
}

// The contiguous forward and the input kernel give what the strided one gives;
// the fused square-and-inverse gives 2^a times the cyclic convolution's
// transform squared back.
TEST(HntLevels, ContiguousInputAndFusedKernels) {
  std::mt19937 rng(7);
  for (const Shape& sh : SHAPES) {
    Fixture f(sh.n);
    for (u32_t a = 2; a <= std::min<u32_t>(sh.max_a, 6); a++) {
      SCOPED_TRACE(testing::Message() << "n " << sh.n << " a " << a);
      const u64_t P = u64_t(1) << a;
      const auto x = random_points(sh.n, P, rng);
      Buffer b1(sh.n, a, 1), b2(sh.n, a, 1), b3(sh.n, a, 1);
      for (u64_t j = 0; j < P; j++) {
        b1.set(j, x[j]);
        b2.set(j, x[j]);
      }
      HNT_forward_strided(f.ctx, a, b1.scratch(), b1.at(0), 1, 0);
      HNT_forward_contiguous(f.ctx, a, b2.scratch(), b2.at(0));
      // Every word is compared, filler and scratch slots included.
      ASSERT_EQ(b1.words, b2.words);
      // Operand blocks of v = 1 word: point t gets word t; past the end zero.
      std::vector<u32_t> operand(P - 3);
      for (auto& w : operand) w = rng();
      const HNT_Input in{operand.data(), operand.size(), 1, sh.n};
      HNT_forward_input(f.ctx, in, 0, a, b3.scratch(), b3.at(0), 1, 0);
      std::vector<Point> xs(P, zero(sh.n));
      for (u64_t j = 0; j < operand.size(); j++) xs[j][0] = operand[j];
      const auto y = naive_forward(f, xs, a, 0);
      for (u64_t p = 0; p < P; p++) ASSERT_EQ(b3.get(p), y[p]) << "input position " << p;
      // Square point by point and invert: the cyclic self-convolution times 2^a.
      f.ctx.pointwise.setup(sh.n, nullptr);
      // Pointwise scratch plus 16 points, with 64 bytes of slack that absorb up to 63 bytes lost
      // when S is rounded up to a 64-byte boundary.
      std::vector<u8_t> room(f.ctx.pointwise.scratch_bytes() + 16 * (sh.n + 1) + 64);
      u32_t* S = (u32_t*)(((uintptr_t)room.data() + 63) & ~uintptr_t(63));
      HNT_sqr_inverse_contiguous(f.ctx, a, S, b3.at(0));
      for (u64_t t = 0; t < P; t++) {
        Point conv = zero(sh.n);
        // Coefficient t sums x_i times x_(t - i) with the index wrapped modulo P, which is the
        // cyclic convolution.
        for (u64_t i = 0; i < P; i++) conv = add(conv, fast_mul(xs[i], xs[(t + P - i) % P], sh.n), sh.n);
        ASSERT_EQ(b3.get(t), shift(conv, a, sh.n)) << "coefficient " << t;
      }
    }
  }
}

// One level is below the two that every other test starts from, so both kernels must stop the
// child with exit code 1 and this message.
TEST(HntLevelsDeath, TooFewLevelsStop) {
  HNT_Context ctx;
  ctx.n = 4;
  ctx.stride = 5;
  std::vector<u32_t> d(40);
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        HNT_forward_strided(ctx, 1, d.data() + 20, d.data(), 1, 0);
      },
      ::testing::ExitedWithCode(1), "Invalid Function Parameters:");
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        HNT_inverse_output(ctx, HNT_Output{}, 0, false, 1, d.data() + 20, d.data(), 1, 0);
      },
      ::testing::ExitedWithCode(1), "Invalid Function Parameters:");
}

}  // namespace
