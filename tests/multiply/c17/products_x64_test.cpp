// Products of the 48-bit NTT against the schoolbook product: every prime set
// at the shortest length, the cache-block split, the tasks, the weighted
// transforms and the redundancy check.
#include <gtest/gtest.h>

#include "multiply/c17/c17_recombine.h"
#include "multiply/c17/c17_residue.h"
#include "tests/multiply/c17/c17_test_util.h"
#include "tests/multiply/all_ones_squares.h"

namespace {

using namespace c17test;
using multest::naive_mul;
using multest::random_words;

std::vector<u32_t> ones(size_t n) { return std::vector<u32_t>(n, 0xffffffffu); }

TEST(C17Products, EverySetAtTheShortestLengthsMatchesTheSchoolbookProduct) {
  std::mt19937_64 rng(17);
  for (u32_t f = 4; f <= 9; f++) {
    for (u32_t m = 1; m <= 7; m += 2) {
      for (u32_t k : {4u, 6u}) {
        Rig rig(f, m, k);
        const u64_t W = rig.words();
        const size_t na = W / 2, nb = W - na;
        SCOPED_TRACE("f=" + std::to_string(f) + " m=" + std::to_string(m) + " k=" + std::to_string(k));
        const auto a = random_words<u32_t>(rng, na), b = random_words<u32_t>(rng, nb);
        EXPECT_EQ(rig.mul(a, b), naive_mul(a, b));
        const auto x = ones(na), y = ones(nb);
        EXPECT_EQ(rig.mul(x, y), naive_mul(x, y));
        EXPECT_EQ(rig.sqr(x), naive_mul(x, x));
        const auto c = random_words<u32_t>(rng, 3);
        EXPECT_EQ(rig.mul(a, c), naive_mul(a, c));
      }
    }
  }
}

}  // namespace

namespace {

// Above 2^12 points the top levels run over the columns of the block matrix.
TEST(C17Products, ColumnLevelsAndTasksGiveTheSchoolbookProductWordForWord) {
  std::mt19937_64 rng(18);
  struct Case {
    u32_t f, m, k;
  };
  for (const Case c : {Case{4, 1, 14}, Case{5, 1, 13}}) {
    SCOPED_TRACE("f=" + std::to_string(c.f) + " m=" + std::to_string(c.m) + " k=" + std::to_string(c.k));
    Rig one(c.f, c.m, c.k);
    const u64_t W = one.words();
    const auto a = random_words<u32_t>(rng, W / 2), b = random_words<u32_t>(rng, W - W / 2);
    const auto expect = naive_mul(a, b);
    EXPECT_EQ(one.mul(a, b), expect);
    for (u64_t tasks : {2, 3, 8}) {
      Rig rig(c.f, c.m, c.k, tasks);
      EXPECT_EQ(rig.mul(a, b), expect) << tasks << " tasks";
    }
  }
}

// Above m*2^24 points outer passes twist the rows of a region into cyclic
// transforms of their own; lowering the longest direct region reaches them
// (one pass, two passes, the weighted top region, tasks) at small lengths.
// Their image is the direct transform's residue for residue, and their
// products are its words.
TEST(C17Products, OuterPassesGiveTheDirectImageAndProducts) {
  std::mt19937_64 rng(23);
  struct Case {
    u32_t f, m, k, direct;
    u64_t tasks;
  };
  const Case cases[] = {{4, 1, 14, 8, 1}, {9, 3, 10, 5, 3}, {6, 5, 12, 4, 1}, {8, 7, 9, 4, 8}, {4, 1, 17, 4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f << "/" << c.m << "/" << c.k << " direct " << c.direct << " tasks "
                                    << c.tasks);
    Rig ref(c.f, c.m, c.k, 1), rig(c.f, c.m, c.k, c.tasks, c.direct);
    const C17_Entry& e = *ref.t->entry;
    const u64_t W = ref.words(), N = ref.t->N;
    const auto a = random_words<u32_t>(rng, W / 2), b = random_words<u32_t>(rng, W / 2);
    for (bool nega : {false, true}) {
      ref.t->load_operand(ref.A, a.data(), a.size(), ref.scratch);
      ref.t->transform_forward(ref.A, nega, ref.scratch);
      rig.t->load_operand(rig.A, a.data(), a.size(), rig.scratch);
      rig.t->transform_forward(rig.A, nega, rig.scratch);
      const u64_t* x = (const u64_t*)ref.A;
      const u64_t* y = (const u64_t*)rig.A;
      u64_t wrong = 0;
      for (u32_t g = 0; g < e.groups; g++)
        for (u64_t j = 0; j < N; j++)
          for (u32_t l = 0; l < 4; l++) {
            const u64_t p = e.tables[g].k.prime[l], at = 4 * (g * N + j) + l;
            wrong += c17_canonical_of(x[at], p) != c17_canonical_of(y[at], p);
          }
      EXPECT_EQ(wrong, 0u) << (nega ? "weighted" : "plain");
    }
    EXPECT_EQ(rig.mul(a, b), ref.mul(a, b));
    const auto x = ones(W / 2);
    EXPECT_EQ(rig.sqr(x), ref.sqr(x));
    std::vector<u32_t> cyc(W), neg(W), want(W);
    for (Rig* r : {&ref, &rig}) {
      r->t->forward_c(r->B, b.data(), b.size(), r->scratch);
      r->t->forward_c(r->A, a.data(), a.size(), r->scratch);
      r->t->inverse_fmul_c(r->A, r->B, (r == &ref ? want : cyc).data(), r->scratch);
    }
    EXPECT_EQ(cyc, want);
    for (Rig* r : {&ref, &rig}) {
      r->t->forward_n(r->B, x.data(), x.size(), r->scratch);
      r->t->forward_n(r->A, a.data(), a.size(), r->scratch);
      r->t->inverse_fmul_n(r->A, r->B, (r == &ref ? want : neg).data(), r->scratch);
    }
    EXPECT_EQ(neg, want);
  }
  // The products of the smaller cases against the schoolbook product.
  Rig rig(6, 3, 9, 3, 4);
  const u64_t W = rig.words();
  const auto a = random_words<u32_t>(rng, W / 2), b = random_words<u32_t>(rng, W - W / 2);
  EXPECT_EQ(rig.mul(a, b), naive_mul(a, b));
}

TEST(C17Products, CyclicAndNegacyclicProductsMatchTheFoldedProduct) {
  std::mt19937_64 rng(19);
  struct Case {
    u32_t f, m, k;
  };
  for (const Case c : {Case{4, 1, 5}, Case{9, 5, 4}, Case{4, 1, 13}, Case{6, 3, 5}}) {
    SCOPED_TRACE("f=" + std::to_string(c.f) + " m=" + std::to_string(c.m) + " k=" + std::to_string(c.k));
    Rig rig(c.f, c.m, c.k, 3);
    const u64_t N = rig.words();
    for (int pattern = 0; pattern < 2; pattern++) {
      const auto a = pattern == 0 ? random_words<u32_t>(rng, N) : ones(N);
      const auto b = pattern == 0 ? random_words<u32_t>(rng, N) : ones(N);
      const auto prod = naive_mul(a, b);
      std::vector<u32_t> out(N);
      u32_t flag;
      rig.t->forward_c(rig.B, b.data(), N, rig.scratch);
      rig.t->forward_c(rig.A, a.data(), N, rig.scratch);
      rig.t->inverse_fmul_c(rig.A, rig.B, out.data(), rig.scratch);
      auto cyc = fold(prod, N, 1, flag);
      // Zero modulo W^N - 1 may come out as all ones.
      EXPECT_EQ(out, cyc);
      rig.t->forward_n(rig.B, b.data(), N, rig.scratch);
      rig.t->forward_n(rig.A, a.data(), N, rig.scratch);
      const u32_t top = rig.t->inverse_fmul_n(rig.A, rig.B, out.data(), rig.scratch);
      EXPECT_EQ(out, fold(prod, N, -1, flag));
      EXPECT_EQ(top, 0u);
    }
  }
}

// (W^N - 1)^2 = 1 + W^N*(W^N - 2) is -1 + ... : A = W^N - 1 squares to
// W^N modulo W^N + 1 times ... the top flag: (-2)^2 = 4 is plain; A = W^N with
// the all-zero words and flag: A = -1, A^2 = 1. The flag case comes from
// A*B = -1: A = 1, B = W^N - 1 + ... = -2: 1*(W^N - 1) = -2 mod W^N + 1.
TEST(C17Products, NegacyclicProductThatIsMinusOneSetsTheTopFlag) {
  Rig rig(4, 1, 5);
  const u64_t N = rig.words();
  // a = W^(N/2), b = W^(N/2): a*b = W^N = -1, the residue W^N: zero words, flag.
  std::vector<u32_t> a(N, 0);
  a[N / 2] = 1;
  std::vector<u32_t> out(N, 7);
  rig.t->forward_n(rig.B, a.data(), N, rig.scratch);
  rig.t->forward_n(rig.A, a.data(), N, rig.scratch);
  const u32_t top = rig.t->inverse_fmul_n(rig.A, rig.B, out.data(), rig.scratch);
  EXPECT_EQ(top, 1u);
  EXPECT_EQ(out, std::vector<u32_t>(N, 0));
}

TEST(C17Products, PortableKernelsGiveTheSameWords) {
  std::mt19937_64 rng(20);
  Rig avx(8, 5, 13, 3), portable(8, 5, 13, 3);
  portable.t->kernels = &c17_kernels_portable();
  const u64_t W = avx.words();
  const auto a = random_words<u32_t>(rng, W / 2), b = random_words<u32_t>(rng, W / 2);
  EXPECT_EQ(avx.mul(a, b), portable.mul(a, b));
  const auto x = ones(W / 2);
  EXPECT_EQ(avx.sqr(x), portable.sqr(x));
}

TEST(C17Products, WindowsMatchTheWholeProduct) {
  std::mt19937_64 rng(21);
  Rig rig(7, 3, 6, 2);
  const u64_t W = rig.words();
  const auto a = random_words<u32_t>(rng, W / 2), b = ones(W / 2);
  const auto whole = naive_mul(a, b);
  for (u64_t lo : {0ul, 1ul, 37ul, W / 2}) {
    for (u64_t hi : {lo + 1, W / 2 + 5, W}) {
      std::vector<u32_t> out(hi - lo);
      rig.t->forward(rig.B, b.data(), b.size(), rig.scratch);
      rig.t->forward(rig.A, a.data(), a.size(), rig.scratch);
      rig.t->inverse_fmul(rig.A, rig.B, out.data(), lo, hi, rig.scratch);
      EXPECT_EQ(out, std::vector<u32_t>(whole.begin() + lo, whole.begin() + hi)) << lo << ".." << hi;
    }
  }
}

TEST(C17Products, ACorruptedResidueFailsTheRedundancyCheck) {
  std::mt19937_64 rng(22);
  Rig rig(4, 3, 6);
  const u64_t W = rig.words();
  const auto a = random_words<u32_t>(rng, W / 2);
  std::vector<u32_t> out(W);
  rig.t->forward(rig.A, a.data(), a.size(), rig.scratch);
  ((u64_t*)rig.A)[4 * 17 + 2] ^= (u64_t)1 << 20;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    rig.t->inverse_fsqr(rig.A, out.data(), 0, W, rig.scratch);
    ADD_FAILURE() << "no exception";
  } catch (const kz_exception& e) {
    EXPECT_EQ(e.code, 1);
  }
  const std::string text = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("Redundancy Check Failed:  Coefficient is too large."), std::string::npos) << text;
}

// The vector recombination against the scalar one: the same point values (as
// digit sums) for values near zero, near the bound and far past it (random
// residues), and both flag the last.
std::vector<s64_t> normalized(const std::vector<s64_t>& coefs, u32_t f, u64_t P, u64_t i) {
  std::vector<s64_t> d(f);
  s64_t carry = 0;
  for (u32_t t = 0; t < f; t++) {
    const s64_t v = coefs[t * P + i] + carry;
    if (t + 1 < f) {
      d[t] = v & (s64_t)C17_MASK48;
      carry = (v - d[t]) / ((s64_t)1 << 48);
    } else {
      d[t] = v;
    }
  }
  return d;
}

TEST(C17Recombine, VectorFormGivesTheScalarValues) {
  std::mt19937_64 rng(23);
  for (u32_t f : {4u, 6u, 9u}) {
    const C17_Entry& e = C17_global_entries()[c17_entry_index(f, 3)];
    SCOPED_TRACE("f=" + std::to_string(f));
    const u32_t kb = 12, lanes = 4 * e.groups;
    const u64_t P = 16;
    // Points 0..11: residues of X = v*2^(48(f-1)) + low for |v| <= 2^kb,
    // y_j = X*(P/p_j)^-1 mod p_j; points 12..15: all p_j - 1, then random.
    std::vector<u64_t> res(lanes * P, 0);
    for (u64_t i = 0; i < P; i++) {
      const s64_t v = i < 4 ? (s64_t)(rng() % 8192) - 4096 : i < 8 ? ((i & 1) ? 4095 : -4096) : 0;
      const u64_t low = rng() & C17_MASK48;
      for (u32_t j = 0; j < f; j++) {
        const u64_t p = e.set->primes[j];
        u64_t x = (u64_t)(v < 0 ? (s64_t)p + v % (s64_t)p : v % (s64_t)p);
        for (u32_t t = 0; t + 1 < f; t++) x = c17_mul_exact(x, ((u64_t)1 << 48) % p, p);
        x = (x + low % p) % p;
        u64_t cof = 1;
        for (u32_t q = 0; q < f; q++)
          if (q != j) cof = c17_mul_exact(cof, e.set->primes[q] % p, p);
        const u64_t y = i < 12 ? c17_mul_exact(x, c17_pow_exact(cof, p - 2, p), p) : (i == 12 ? p - 1 : rng() % p);
        res[lanes * i + j] = y;
      }
    }
    std::vector<s64_t> a(f * P), b(f * P);
    const u64_t ta = c17_kernels_portable().recombine(&e, kb, 8, res.data(), a.data());
    const u64_t tb = c17_kernels_avx2().recombine(&e, kb, 8, res.data(), b.data());
    // The first 8 points lie within the bound (the first 4 at its ends).
    EXPECT_EQ(ta, 0u);
    EXPECT_EQ(tb, 0u);
    for (u64_t i = 0; i < 8; i++) EXPECT_EQ(normalized(a, f, 8, i), normalized(b, f, 8, i)) << i;
    // All 16: random residues lie far past any bound.
    std::vector<s64_t> c(f * P), d(f * P);
    EXPECT_NE(c17_kernels_portable().recombine(&e, kb, P, res.data(), c.data()), 0u);
    EXPECT_NE(c17_kernels_avx2().recombine(&e, kb, P, res.data(), d.data()), 0u);
    for (u64_t i = 0; i < P; i++) EXPECT_EQ(normalized(c, f, P, i), normalized(d, f, P, i)) << i;
  }
}

// The squares of all ones at full capacity carry the largest coefficients a
// correct product has: the redundancy check passes them, for every radix.
TEST(C17Products, AllOnesSquaresAtFullCapacityPassTheCheck) {
  for (u32_t f : {4u, 9u})
    for (u32_t m = 1; m <= 7; m += 2)
      for (u32_t k : {4u, 13u}) {
        SCOPED_TRACE(testing::Message() << "f " << f << " m " << m << " k " << k);
        Rig rig(f, m, k, 2);
        multest::expect_all_ones_squares(*rig.t, rig.words() * 32);
      }
}

}  // namespace
