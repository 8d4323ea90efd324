// ExactFloat arithmetic against GMP: random operands of 1 to a few thousand
// words at scattered exponents; after every operation the value is compared
// with the exact GMP result and the hash with the value reduced by mpz_mod.
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include "exact_float_test_util.h"
#include "gmp_util.h"
#include "number_test_util.h"

using namespace kzp;
using namespace numtest;

namespace {

template <typename T>
class ExactFloatGmp : public ::testing::Test {};
TYPED_TEST_SUITE(ExactFloatGmp, WordTypes);

// An exact value m * W^e.
struct Ref {
  // m is the integer formed by all words; e counts whole words.
  Mpz m;
  s64_t e = 0;
};

template <typename W>
void to_ref(Ref& r, const ExactFloat<W>& x) {
  to_mpz(r.m, x.T, x.L);
  r.e = x.exp;
}

// m * W^e modulo 2^61 - 1, W^-1 by GMP's modular inverse.
template <typename W>
u64_t ref_hash(const Ref& r) {
  // p is 2^61 - 1 and w is 2^bits. For a negative e, w is replaced by its inverse modulo p so that
  // powm with |e| yields W^e. Example: for 64-bit words 2^64 is 8 mod p, and its inverse is 2^58.
  Mpz p, w, t, h;
  mpz_set_ui(p, 1);
  mpz_mul_2exp(p, p, 61);
  mpz_sub_ui(p, p, 1);
  mpz_set_ui(w, 1);
  mpz_mul_2exp(w, w, sizeof(W) * 8);
  if (r.e < 0) mpz_invert(w, w, p);
  mpz_powm_ui(t, w, (unsigned long)std::llabs(r.e), p);
  mpz_mul(h, r.m, t);
  return mod_m61(h);
}

// Puts both values at the lower exponent.
template <typename W>
void align(Ref& a, Ref& b) {
  // The mantissa with the higher exponent is multiplied by 2^(bits * gap), leaving both values
  // unchanged. Example: 32-bit words with a.e 3 and b.e 1 shift a.m by 64 bits and set a.e to 1.
  constexpr unsigned bits = sizeof(W) * 8;
  if (a.e > b.e) {
    mpz_mul_2exp(a.m, a.m, bits * (a.e - b.e));
    a.e = b.e;
  } else if (b.e > a.e) {
    mpz_mul_2exp(b.m, b.m, bits * (b.e - a.e));
    b.e = a.e;
  }
}

// The record holds exactly the value of want, a valid shape and the right hash.
template <typename W>
::testing::AssertionResult matches(const ExactFloat<W>& x, const Ref& want) {
  // The shape rules are: at least one word, a nonzero top word, and the words ending within base +
  // AL. Low zero words are allowed.
  if (x.L == 0 || x.T[x.L - 1] == 0) return ::testing::AssertionFailure() << "top word zero, L " << x.L;
  if (x.T + x.L > x.base + x.AL) return ::testing::AssertionFailure() << "past capacity";
  Ref a, b;
  to_ref(a, x);
  mpz_set(b.m, want.m);
  b.e = want.e;
  align<W>(a, b);
  // Comparing after alignment lets a record that keeps extra low zero words still match.
  if (mpz_cmp(a.m, b.m) != 0) return ::testing::AssertionFailure() << "value differs";
  // The expected hash comes from the reference value, never from the record itself.
  u64_t h = ref_hash<W>(want);
  if (x.hash != h) return ::testing::AssertionFailure() << "hash " << x.hash << " want " << h;
  return ::testing::AssertionSuccess();
}

template <typename W>
size_t random_size(std::mt19937_64& rng, size_t limit) {
  // log-uniform: short and long operands alike
  double f = std::uniform_real_distribution<double>(0, std::log((double)limit))(rng);
  // f is uniform in [0, ln limit), so sizes spread log-uniformly from 1 up to limit.
  return std::min(limit, (size_t)std::exp(f));
}

template <typename W>
EF<W> random_record(std::mt19937_64& rng, size_t limit) {
  size_t n = random_size<W>(rng, limit);
  // Exponents fall in [-20, 20]. One case in four is moved by up to n words more, so operands
  // often do not overlap.
  s64_t e = (s64_t)(rng() % 41) - 20;
  if (rng() % 4 == 0) e += (s64_t)(rng() % (2 * n + 1)) - (s64_t)n;
  return EF<W>(random_top<W>(rng, n, (int)(rng() % 4)), e, n + 1);
}

TYPED_TEST(ExactFloatGmp, SumsDifferencesAndShifts) {
  using W = TypeParam;
  constexpr s64_t bits = sizeof(W) * 8;
  std::mt19937_64 rng(2024 + sizeof(W));
  for (int it = 0; it < 400; it++) {
    EF<W> A = random_record<W>(rng, 3000), B = random_record<W>(rng, 3000);
    Ref ra, rb;
    to_ref(ra, A.x);
    to_ref(rb, B.x);
    align<W>(ra, rb);
    // room spans from the lowest exponent to the highest top, plus one word for a carry. Example:
    // exp -2 with L 5 and exp 1 with L 4 give 5 - (-2) + 1 = 8.
    upL_t room = (upL_t)(std::max(A.x.exp + (s64_t)A.x.L, B.x.exp + (s64_t)B.x.L) - std::min(A.x.exp, B.x.exp)) + 1;

    Ref sum;
    mpz_add(sum.m, ra.m, rb.m);
    sum.e = ra.e;
    EF<W> S(room);
    S.x.set_add(A.x, B.x);
    ASSERT_TRUE(matches(S.x, sum)) << "add " << it;

    // Equal values are skipped because a zero difference ends the program.
    int c = mpz_cmp(ra.m, rb.m);
    if (c != 0) {
      const ExactFloat<W>& big = c > 0 ? A.x : B.x;
      const ExactFloat<W>& small = c > 0 ? B.x : A.x;
      Ref diff;
      mpz_sub(diff.m, c > 0 ? ra.m : rb.m, c > 0 ? rb.m : ra.m);
      diff.e = ra.e;
      // a larger value can still stop lower than the smaller one's top
      if (big.exp + (s64_t)big.L >= small.exp + (s64_t)small.L) {
        EF<W> D(room);
        D.x.set_sub(big, small);
        ASSERT_TRUE(matches(D.x, diff)) << "sub " << it;
      }
    }

    // the sum minus a term, in place
    Ref back;
    mpz_set(back.m, sum.m);
    mpz_sub(back.m, back.m, rb.m);
    back.e = sum.e;
    // The in-place subtraction runs only when B's exponent is not below the minuend's; an operand
    // below its positions is an invalid parameter.
    EF<W> S2(room + 1);
    S2.x.set_efp(S.x);
    ASSERT_TRUE(matches(S2.x, sum)) << "copy " << it;
    if (B.x.exp >= S2.x.exp) {
      S2.x -= B.x;
      ASSERT_TRUE(matches(S2.x, back)) << "in place " << it;
    }

    // shifts by any number of bits, both ways
    s64_t k = (s64_t)(rng() % (6 * bits + 1)) - 3 * bits;
    EF<W> H(A.x.L + 1);
    H.x.set_efp(A.x);
    H.x <<= k;
    Ref sh;
    to_ref(sh, A.x);
    // Example with 64-bit words and k = -70: t = 2, the mantissa is shifted by 58 bits, and e
    // drops by 2.
    s64_t t = k < 0 ? (-k + bits - 1) / bits : 0;  // whole words taken below
    mpz_mul_2exp(sh.m, sh.m, (unsigned long)(k + t * bits));
    sh.e -= t;
    ASSERT_TRUE(matches(H.x, sh)) << "shift " << k << " " << it;
    EXPECT_EQ(H.x.check_hash(), 0u);
  }
}

TYPED_TEST(ExactFloatGmp, ProductsSquaresAndPairs) {
  using W = TypeParam;
  std::mt19937_64 rng(77 + sizeof(W));
  const size_t limit = 3000;
  // The context is sized for the product of two operands at the size limit.
  ProductContext<W> pc(2 * limit);
  for (int it = 0; it < 120; it++) {
    EF<W> A = random_record<W>(rng, limit), B = random_record<W>(rng, limit), C = random_record<W>(rng, limit);
    Ref ra, rb, rc;
    to_ref(ra, A.x);
    to_ref(rb, B.x);
    to_ref(rc, C.x);
    Ref ab, bc, aa;
    mpz_mul(ab.m, ra.m, rb.m);
    ab.e = ra.e + rb.e;
    mpz_mul(bc.m, rb.m, rc.m);
    bc.e = rb.e + rc.e;
    mpz_mul(aa.m, ra.m, ra.m);
    aa.e = 2 * ra.e;

    EF<W> X(A.x.L + B.x.L), Q(2 * A.x.L);
    X.x.set_mul(pc.ctx, A.x, B.x);
    ASSERT_TRUE(matches(X.x, ab)) << "mul " << it << " " << A.x.L << "x" << B.x.L;
    Q.x.set_sqr(pc.ctx, A.x);
    ASSERT_TRUE(matches(Q.x, aa)) << "sqr " << it << " " << A.x.L;

    // Lowering the exponent by 0 to 4 makes set_mul pad with low zero words, and the result's
    // exponent must equal e exactly.
    s64_t e = ab.e - (s64_t)(rng() % 5);
    EF<W> E(A.x.L + B.x.L + 5);
    E.x.set_mul(pc.ctx, A.x, B.x, e);
    ASSERT_TRUE(matches(E.x, ab)) << "extend " << it;
    EXPECT_EQ(E.x.exp, e);

    s64_t f = std::min(ab.e, bc.e) - (s64_t)(rng() % 3);
    // Each capacity adds the zero words needed to extend the product down to exponent f.
    EF<W> PX(A.x.L + B.x.L + (upL_t)(ab.e - f)), PY(B.x.L + C.x.L + (upL_t)(bc.e - f));
    ExactFloat<W>::set_mul_pair(pc.ctx, PX.x, PY.x, A.x, B.x, C.x);
    ASSERT_TRUE(matches(PX.x, ab)) << "pair " << it;
    ASSERT_TRUE(matches(PY.x, bc)) << "pair " << it;
    ExactFloat<W>::set_mul_pair_exp(pc.ctx, PX.x, PY.x, A.x, B.x, C.x, f);
    ASSERT_TRUE(matches(PX.x, ab)) << "pair exp " << it;
    ASSERT_TRUE(matches(PY.x, bc)) << "pair exp " << it;
    EXPECT_EQ(PX.x.exp, f);
    EXPECT_EQ(PY.x.exp, f);
  }
}

}  // namespace
