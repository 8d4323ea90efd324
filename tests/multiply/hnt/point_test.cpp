// Point arithmetic modulo 2^N+1 against the schoolbook reference: every
// operation on the points that carry (0, 1, 2^N - 1, 2^N, runs of zero and
// all-ones words, random ones), every shift, quadrant and boundary at the
// smallest point and samples of them at larger ones; outputs always in normal
// form.
#include "multiply/hnt/hnt_point.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/multiply/hnt/hnt_reference.h"

using namespace kzp;
using namespace hnttest;

namespace {

// Point sizes: all of them in the 64-bit program, the first two under the
// 32-bit program's emulator.
std::vector<u64_t> sizes() {
  // Four-byte pointers mark the 32-bit program.
  if (sizeof(void*) == 4) return {4, 8};
  return {4, 8, 12, 16, 36};
}

// The shifts in [lo, hi) worth running: all at the smallest point, else the
// edges, the multiples of 32 near them and a spread of others.
std::vector<u64_t> shifts(u64_t lo, u64_t hi, u64_t n) {
  std::vector<u64_t> s;
  // At n 4 every shift is run.
  if (n == 4) {
    for (u64_t x = lo; x < hi; x++) s.push_back(x);
    return s;
  }
  for (u64_t x = lo; x < hi; x++) {
    const u64_t r = x - lo, l = hi - x;
    // r and l are the distances from the two ends. The filter keeps the first and last few shifts,
    // those at or just past a multiple of 32 from either end, and every r with r % 37 == 5. For lo
    // 0 and hi 64 it keeps 0-2, 5, 31-33, 42, 62 and 63.
    if (r < 3 || l < 3 || (r % 32) < 2 || (l % 32) < 2 || r % 37 == 5) s.push_back(x);
  }
  return s;
}

// The destination is filled with 0xDEADBEEF before the call, so a word the kernel leaves unwritten
// shows up as a mismatch.
Point run(const std::function<void(const u32_t*, u32_t*)>& op, const Point& x, u64_t n) {
  Point d(n + 1, 0xDEADBEEF);
  op(x.data(), d.data());
  return d;
}

// Checks normal form as well as the value, using the n of the enclosing loop.
#define EXPECT_POINT(got, want, what)                                                                                  \
  do {                                                                                                                 \
    EXPECT_TRUE(normal((got).data(), n)) << what;                                                                      \
    EXPECT_EQ(got, want) << what;                                                                                      \
  } while (0)

// Runs every pair of interesting points through both add/sub forms. The in-place form must leave
// the sum in p2 and the difference in q2, matching the out-of-place results.
TEST(HntPoint, AddSubAllPairs) {
  std::mt19937 rng(7);
  for (u64_t n : sizes()) {
    const auto pts = interesting_points(n, rng, 3);
    for (const Point& a : pts) {
      for (const Point& b : pts) {
        Point p = a, d(n + 1, 7);
        HNT_add_sub_to(p.data(), b.data(), n, d.data());
        EXPECT_POINT(p, add(a, b, n), "sum, n " << n);
        EXPECT_POINT(d, sub(a, b, n), "difference, n " << n);
        Point p2 = a, q2 = b;
        HNT_add_sub(p2.data(), q2.data(), n);
        EXPECT_EQ(p2, p);
        EXPECT_EQ(q2, d);
      }
    }
    // The named edge cases: 2^N + 2^N = 2^N - 1, 0 - 1 = 2^N, p - p = 0.
    Point m = minus_one(n), m2 = m, d(n + 1);
    HNT_add_sub_to(m2.data(), m.data(), n, d.data());
    Point all(n + 1, 0xFFFFFFFFu);
    all[n] = 0;
    EXPECT_EQ(m2, all);
    EXPECT_EQ(d, zero(n));
    Point z = zero(n);
    HNT_add_sub_to(z.data(), small(n, 1).data(), n, d.data());
    EXPECT_EQ(d, minus_one(n));
  }
}

TEST(HntPoint, PowersOfTwoEveryShift) {
  std::mt19937 rng(11);
  for (u64_t n : sizes()) {
    const u64_t N = 32 * n;
    for (const Point& x : interesting_points(n, rng, 2)) {
      Point want = x;  // x * 2^s, advanced one doubling at a time
      for (u64_t s = 0; s < 2 * N; s++, want = add(want, want, n)) {
        // Past n 4, only shifts at or next to a multiple of 32 and shifts with s % 97 == 3 are
        // checked. want still doubles at every step.
        if (n > 4 && s % 32 != 0 && (s % 32) != 1 && (s % 32) != 31 && s % 97 != 3) continue;
        // From s = N on, 2^s = -2^(s - N) because 2^N = -1, so the negating kernels take t = s -
        // N.
        const u64_t t = s < N ? s : s - N;
        Point got;
        // Whole-word shifts go to the word kernels with t / 32 words, and other shifts to the bit
        // kernels.
        if (t % 32 == 0) {
          got = run(
              [&](const u32_t* a, u32_t* d) {
                if (s < N)
                  HNT_mul_pow2_words(a, n, t / 32, d);
                else
                  HNT_mul_pow2_words_neg(a, n, t / 32, d);
              },
              x, n);
        } else {
          got = run(
              [&](const u32_t* a, u32_t* d) {
                if (s < N)
                  HNT_mul_pow2_bits(a, n, t, d);
                else
                  HNT_mul_pow2_bits_neg(a, n, t, d);
              },
              x, n);
        }
        EXPECT_POINT(got, want, "n " << n << " s " << s);
      }
    }
  }
}

TEST(HntPoint, OddRootsEveryQuadrantAndBoundary) {
  using Kernel = void (*)(const u32_t*, u64_t, u64_t, u32_t*);
  const Kernel words[4] = {HNT_mul_sqrt2_words_q0, HNT_mul_sqrt2_words_q1, HNT_mul_sqrt2_words_q2,
                           HNT_mul_sqrt2_words_q3};
  const Kernel bits[4] = {HNT_mul_sqrt2_bits_q0, HNT_mul_sqrt2_bits_q1, HNT_mul_sqrt2_bits_q2, HNT_mul_sqrt2_bits_q3};
  std::mt19937 rng(13);
  for (u64_t n : sizes()) {
    const u64_t N = 32 * n;
    for (const Point& x : interesting_points(n, rng, 1)) {
      // x * 2^S * (2^(N/2) - 1) for S = j*N/2 + o, advanced one doubling at a time.
      Point xm = sub(shift(x, N / 2, n), x, n);
      // j picks the quadrant kernel and o the offset within it. The reference shifts xm by the
      // full S.
      for (u64_t j = 0; j < 4; j++) {
        for (u64_t o : shifts(0, N / 2, n)) {
          const Point want = shift(xm, j * N / 2 + o, n);
          Point got = run(
              [&](const u32_t* a, u32_t* d) {
                // Offsets on a word boundary use the word kernel with o / 32 words.
                if (o % 32 == 0)
                  words[j](a, n, o / 32, d);
                else
                  bits[j](a, n, o, d);
              },
              x, n);
          EXPECT_POINT(got, want, "n " << n << " quadrant " << j << " o " << o);
        }
      }
    }
  }
}

// Takes w from the reference. Each exponent is applied forward and then undone.
TEST(HntPoint, RootsAndTheirInverses) {
  std::mt19937 rng(17);
  for (u64_t n : sizes()) {
    const u64_t N = 32 * n;
    const Point w = root(n);
    for (const Point& x : interesting_points(n, rng, 1)) {
      const Point xw = mul(x, w, n);
      for (u64_t e : shifts(0, 4 * N, n)) {
        // w^(2h) = 2^h and w^(2h+1) = 2^h * w.
        const Point want = e % 2 == 0 ? shift(x, e / 2, n) : shift(xw, e / 2, n);
        Point got = run([&](const u32_t* a, u32_t* d) { HNT_mul_root(a, n, e, d); }, x, n);
        EXPECT_POINT(got, want, "n " << n << " e " << e);
        // Applying the inverse root to the result must give x back exactly.
        Point back = run([&](const u32_t* a, u32_t* d) { HNT_mul_root_inv(a, n, e, d); }, got, n);
        EXPECT_POINT(back, x, "inverse, n " << n << " e " << e);
      }
      // e = 4N is the full order of w, so its inverse acts as the identity.
      Point back = run([&](const u32_t* a, u32_t* d) { HNT_mul_root_inv(a, n, 4 * N, d); }, x, n);
      EXPECT_EQ(back, x);
      // w applied twice is a doubling; w^(2N) negates.
      Point once = run([&](const u32_t* a, u32_t* d) { HNT_mul_root(a, n, 1, d); }, x, n);
      Point twice = run([&](const u32_t* a, u32_t* d) { HNT_mul_root(a, n, 1, d); }, once, n);
      EXPECT_EQ(twice, add(x, x, n));
      Point negated = run([&](const u32_t* a, u32_t* d) { HNT_mul_root(a, n, 2 * N, d); }, x, n);
      EXPECT_EQ(negated, neg(x, n));
    }
  }
}

// Forward butterflies give (a + b, (a - b) * 2^s), and inverse ones give (a + b * 2^-s, a - b *
// 2^-s). Shifts on a word boundary go to the word kernels.
TEST(HntPoint, ButterfliesAgainstTheirDefinitions) {
  std::mt19937 rng(19);
  for (u64_t n : sizes()) {
    const u64_t N = 32 * n;
    const auto pts = interesting_points(n, rng, 2);
    for (u64_t s : shifts(0, N, n)) {
      for (size_t i = 0; i < pts.size(); i += 2) {
        const Point& a = pts[i];
        const Point& b = pts[(i * 3 + 1) % pts.size()];
        const Point sum = add(a, b, n), diff = sub(a, b, n);
        // 2^(2N) = 1 modulo 2^N + 1, so a shift by 2N - s undoes 2^s.
        const Point bs = shift(b, 2 * N - s, n);  // b * 2^-s
        const std::string what = "n " + std::to_string(n) + " s " + std::to_string(s);
        // r starts filled with 3 so unwritten words cannot pass.
        Point p = a, r(n + 1, 3);
        if (s % 32 == 0)
          HNT_butterfly_fwd_words(p.data(), b.data(), n, s / 32, r.data());
        else
          HNT_butterfly_fwd_c32i(p.data(), b.data(), n, s, r.data());
        EXPECT_POINT(p, sum, "forward sum, " << what);
        EXPECT_POINT(r, shift(diff, s, n), "forward difference, " << what);
        p = a;
        if (s % 32 == 0)
          HNT_butterfly_inv_words(p.data(), b.data(), n, s / 32, r.data());
        else
          HNT_butterfly_inv_c32i(p.data(), b.data(), n, s, r.data());
        EXPECT_POINT(p, add(a, bs, n), "inverse sum, " << what);
        EXPECT_POINT(r, sub(a, bs, n), "inverse difference, " << what);
        // The _to variants read a and b and write both results to u and v, which start filled with
        // 1 and 2.
        if (s % 32 == 0) {
          Point u(n + 1, 1), v(n + 1, 2);
          HNT_butterfly_fwd_words_to(a.data(), b.data(), n, s / 32, u.data(), v.data());
          EXPECT_POINT(u, sum, "forward to, " << what);
          EXPECT_POINT(v, shift(diff, s, n), "forward to, " << what);
          HNT_butterfly_inv_words_to(a.data(), b.data(), n, s / 32, u.data(), v.data());
          EXPECT_POINT(u, add(a, bs, n), "inverse to, " << what);
          EXPECT_POINT(v, sub(a, bs, n), "inverse to, " << what);
        }
      }
    }
  }
}

// The two general passes with both shifts free, over the whole range [0, 2N).
TEST(HntPoint, GeneralPassesBothShifts) {
  std::mt19937 rng(23);
  for (u64_t n : sizes()) {
    const u64_t N = 32 * n;
    const auto pts = interesting_points(n, rng, 2);
    std::uniform_int_distribution<u64_t> any(0, 2 * N - 1);
    // Runs 400 trials at n 4 and 60 at larger points.
    for (int trial = 0; trial < (n == 4 ? 400 : 60); trial++) {
      u64_t s1 = any(rng), s2 = any(rng);
      // Every fifth trial forces s1 to 0 and every seventh rounds s2 down to whole words, so those
      // cases recur.
      if (trial % 5 == 0) s1 = 0;
      if (trial % 7 == 0) s2 = 32 * (s2 / 32);
      const Point& a = pts[trial % pts.size()];
      // b's index mixes trial with trial / size, so the pairs change from one pass over the points
      // to the next.
      const Point& b = pts[(trial / pts.size() + 3 * trial + 1) % pts.size()];
      const std::string what = "n " + std::to_string(n) + " shifts " + std::to_string(s1) + ", " + std::to_string(s2);
      Point r1(n + 1, 5), r2(n + 1, 6);
      // rotate_sum_diff shifts after adding and subtracting. rotate_read shifts each input first
      // and then adds and subtracts.
      HNT_rotate_sum_diff(a.data(), b.data(), n, r1.data(), s1, r2.data(), s2);
      EXPECT_POINT(r1, shift(add(a, b, n), s1, n), what);
      EXPECT_POINT(r2, shift(sub(a, b, n), s2, n), what);
      const Point as = shift(a, s1, n), bs = shift(b, s2, n);
      HNT_rotate_read(a.data(), s1, b.data(), s2, n, r1.data(), r2.data());
      EXPECT_POINT(r1, add(as, bs, n), what);
      EXPECT_POINT(r2, sub(as, bs, n), what);
      // In place where the shift allows it.
      Point x = a;
      // With s1 at 0 the sum is written over x itself, and the null second output asks for no
      // difference.
      HNT_rotate_read(x.data(), 0, b.data(), s2, n, x.data(), nullptr);
      EXPECT_POINT(x, add(a, bs, n), what);
    }
  }
}

}  // namespace
