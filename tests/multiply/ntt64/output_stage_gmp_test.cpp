// Output stages against GMP: residue rows of the convolution of two random
// operands' points (naive, modulo each prime) must give the words of the
// operands' product (mpz_mul), its residue modulo 2^(32H) - 1 (cyclic) and
// modulo 2^(32H) + 1 (negacyclic); windows anywhere in the product, every
// chunk shift, rows from several threads.
#include <gmp.h>
#include <gtest/gtest.h>
#include <vector>
#include "n64_fixture.h"
#include "output_stage_harness.h"

using namespace kzp;
using namespace n64test;

namespace {

// Owns one mpz_t from init to clear; copying is deleted so each value is cleared exactly once.
struct Z {
  mpz_t v;
  Z() { mpz_init(v); }
  ~Z() { mpz_clear(v); }
  Z(const Z&) = delete;
};
// Reads n 32-bit words, least significant first, in native byte order.
void set_words(mpz_t z, const u32_t* w, u64_t n) { mpz_import(z, n, -1, 4, 0, 0, w); }
std::vector<u32_t> words_of(const mpz_t z, u64_t n) {
  // mpz_export leaves out leading zero words (and writes nothing for zero), so the zero prefill
  // supplies them; resizing keeps the low n words.
  std::vector<u32_t> w(n + 4, 0);
  size_t count = 0;
  mpz_export(w.data(), &count, -1, 4, 0, 0, z);
  w.resize(n);
  return w;
}

// The residue rows of the convolution of the points of a and b (f - 1 words
// each), cyclic over N points with the wrapped terms added (+1), subtracted
// (-1), or linear (0: nothing wraps), times the length m*2^k.
Residues convolution(const N64_TableEntry* e, const std::vector<u32_t>& a, const std::vector<u32_t>& b, u64_t N,
                     int wrap, u32_t k) {
  const u32_t f = e->f;
  Residues r(f, std::vector<u64_t>(N, 0));
  auto points = [&](const std::vector<u32_t>& x, u64_t p) {
    // A ceiling of words over f - 1: for f = 5 and 10 words, (10 + 3) / 4 = 3 points, with the
    // last point zero-padded to two words.
    std::vector<u64_t> v((x.size() + f - 2) / (f - 1));
    for (u64_t n = 0; n < v.size(); n++) {
      std::vector<u32_t> w(f - 1, 0);
      for (u32_t t = 0; t < f - 1 && (f - 1) * n + t < x.size(); t++) w[t] = x[(f - 1) * n + t];
      v[n] = words_mod(w.data(), f - 1, p);
    }
    return v;
  };
  for (u32_t j = 0; j < f; j++) {
    const u64_t p = e->set.get()->primes[j];
    const std::vector<u64_t> pa = points(a, p), pb = points(b, p);
    // 128-bit sums let the unreduced products accumulate without overflow before one reduction per
    // point.
    std::vector<unsigned __int128> acc(N, 0);
    for (u64_t i = 0; i < pa.size(); i++)
      for (u64_t t = 0; t < pb.size(); t++) {
        u64_t n = i + t, prod = (u64_t)((unsigned __int128)pa[i] * pb[t] % p);
        // A term past point N - 1 wraps to n - N; for negacyclic it is negated, with 0 kept as 0
        // so the value stays below p.
        if (n >= N) {
          n -= N;
          if (wrap < 0) prod = prod ? p - prod : 0;
        }
        acc[n] += prod;
      }
    // Each residue is scaled by m*2^k modulo p, which is the length factor the stage receives in
    // every row.
    const u64_t length = (u64_t)((unsigned __int128)(e->m % p) * pow_mod(2, k, p) % p);
    for (u64_t n = 0; n < N; n++) r[j][n] = (u64_t)((unsigned __int128)(u64_t)(acc[n] % p) * length % p);
  }
  return r;
}

struct Shape {
  u32_t f, m, L;
};
const Shape kShapes[] = {{3, 1, 3}, {4, 3, 2}, {5, 7, 2}, {6, 5, 2}, {7, 3, 2}, {8, 7, 1}, {9, 1, 2}};

s32_t depth_for(u32_t f) { return f <= 4 ? 5 : f <= 8 ? 6 : 7; }

TEST(N64OutputStageGmp, LinearProductsAndWindows) {
  Rng rng(101);
  for (const Shape& s : kShapes) {
    BuiltEntry be(s.f, s.m, depth_for(s.f));
    const N64_TableEntry* e = be.entry;
    // N points over 2^L rows; rw is the number of 32-bit words in one row, and H the number of
    // product words.
    const u64_t R = e->row_points, N = R << s.L, rw = R * (s.f - 1), H = rw << s.L;
    const u32_t k = e->row_shift + s.L;
    // Operands that together fill the product but for a few words, cut mid-point.
    const u64_t na = H / 2 - 3, nb = H - na - 5;
    std::vector<u32_t> a(na), b(nb);
    for (auto& x : a) x = (u32_t)rng.next();
    for (auto& x : b) x = (u32_t)rng.next();
    // All-ones low words give the largest first point of each operand.
    a[0] = b[0] = ~0u;
    Z A, B, P;
    set_words(A.v, a.data(), na);
    set_words(B.v, b.data(), nb);
    mpz_mul(P.v, A.v, B.v);
    const std::vector<u32_t> full = words_of(P.v, H);
    const Residues res = convolution(e, a, b, N, 0, k);
    // The windows are: the whole product, one starting at word 1, one straddling the first and
    // last row seams, one inside the second row, the top 7 words and a single middle word.
    const u64_t windows[][2] = {
        {0, H}, {1, H}, {rw - 2, H - rw + 3}, {rw + 5, 3 * rw / 2}, {H - 7, H}, {H / 2, H / 2 + 1}};
    for (u32_t c = 0; c <= s.L; c++)
      for (const auto& w : windows) {
        SCOPED_TRACE(testing::Message() << "f " << s.f << " m " << s.m << " c " << c << " window [" << w[0] << ", "
                                        << w[1] << ")");
        StageResult r = run_stage(e, res, s.L, k, c, w[0], w[1], Finish::Linear, c > 0 ? 2 : 1);
        ASSERT_TRUE(std::equal(r.words.begin(), r.words.end(), full.begin() + w[0]));
        // A window that reaches word H must leave no carry, because the linear product fits in H
        // words.
        if (w[1] == H) {
          EXPECT_EQ(r.finish, 0);
        }
      }
  }
}

TEST(N64OutputStageGmp, CyclicAndNegacyclicProducts) {
  Rng rng(102);
  for (const Shape& s : kShapes) {
    BuiltEntry be(s.f, s.m, depth_for(s.f));
    const N64_TableEntry* e = be.entry;
    const u64_t R = e->row_points, N = R << s.L, H = R * (s.f - 1) << s.L;
    const u32_t k = e->row_shift + s.L;
    std::vector<u32_t> a(H), b(H);
    for (auto& x : a) x = (u32_t)rng.next();
    for (auto& x : b) x = (u32_t)rng.next();
    Z A, B, P, M, G;
    set_words(A.v, a.data(), H);
    set_words(B.v, b.data(), H);
    mpz_mul(P.v, A.v, B.v);
    for (int wrap : {1, -1}) {
      // M is 2^(32H) - 1 for wrap 1 and 2^(32H) + 1 for wrap -1.
      mpz_set_ui(M.v, 1);
      mpz_mul_2exp(M.v, M.v, 32 * H);
      if (wrap > 0)
        mpz_sub_ui(M.v, M.v, 1);
      else
        mpz_add_ui(M.v, M.v, 1);
      Z want;
      mpz_mod(want.v, P.v, M.v);
      const Residues res = convolution(e, a, b, N, wrap, k);
      for (u32_t c : {0u, s.L}) {
        SCOPED_TRACE(testing::Message() << "f " << s.f << " m " << s.m << " c " << c << " wrap " << wrap);
        StageResult r =
            run_stage(e, res, s.L, k, c, 0, H, wrap > 0 ? Finish::Cyclic : Finish::Negacyclic, c > 0 ? 3 : 1);
        set_words(G.v, r.words.data(), H);
        // A set finish flag stands for bit 32H, which only a negacyclic result can need.
        if (wrap < 0 && r.finish) mpz_setbit(G.v, 32 * H);
        if (wrap > 0) {
          EXPECT_EQ(r.finish, 0);
        }
        // The assembled value must already be below M, so it is checked before the reduction that
        // compares it to GMP's residue.
        EXPECT_LT(mpz_cmp(G.v, M.v), 0);
        mpz_mod(G.v, G.v, M.v);
        EXPECT_EQ(mpz_cmp(G.v, want.v), 0);
      }
    }
  }
}

}  // namespace
