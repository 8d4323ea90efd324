// Point arithmetic and pointwise products against GMP modulo 2^N+1, for point
// sizes beyond the schoolbook tests' reach: every operation, random roots and
// the boundaries of their ranges, both pointwise ways (Karatsuba below 24
// words, the FFT from 36).
#include <gtest/gtest.h>

#include "hnt_reference.h"
#include "multiply/fft/fft_twiddles.h"
#include "multiply/hnt/hnt_pointwise.h"
#include "multiply/hnt/hnt_point.h"
#include "multiply/lookup_tables.h"
#include "tests/numbers/gmp_util.h"

using namespace kzp;
using numtest::Mpz;

namespace {

// GMP model of the ring modulo M = 2^N + 1 with N = 32n. There w = 2^(3N/4) - 2^(N/4) squares to
// 2, because 2^N = -1 turns 2^(3N/2) into -2^(N/2). Since 2 has order 2N, w has order 4N = 128n.
struct Ring {
  u64_t n;
  Mpz M, w;
  explicit Ring(u64_t n_) : n(n_) {
    const u64_t N = 32 * n;
    mpz_set_ui(M, 1);
    mpz_mul_2exp(M, M, N);
    mpz_add_ui(M, M, 1);
    Mpz a, b;
    mpz_set_ui(a, 1);
    mpz_mul_2exp(a, a, 3 * N / 4);
    mpz_set_ui(b, 1);
    mpz_mul_2exp(b, b, N / 4);
    mpz_sub(w, a, b);
  }
  void get(mpz_t z, const u32_t* p) const { numtest::to_mpz(z, p, n + 1); }
  // Reduces into [0, M) and exports as n + 1 32-bit words, least significant first. Only 2^N
  // itself sets the top word, and any unused words stay zero.
  hnttest::Point put(const mpz_t z) const {
    Mpz r;
    mpz_mod(r, z, M);
    hnttest::Point p(n + 1, 0);
    size_t count = 0;
    mpz_export(p.data(), &count, -1, 4, 0, 0, r);
    return p;
  }
  // x * w^e, e any integer (negative allowed).
  hnttest::Point root(const u32_t* x, s64_t e) const {
    const s64_t order = s64_t(128 * n);
    Mpz X, E, R;
    get(X, x);
    // Folds e into [0, order) so that negative exponents give inverse powers. For example, e = -1
    // becomes 128n - 1, and w^(128n) = 1.
    mpz_powm_ui(R, w, u64_t(((e % order) + order) % order), M);
    mpz_mul(R, R, X);
    return put(R);
  }
};

// Indexes below the count of interesting points return those points. Later indexes return random
// points with a zero top word.
hnttest::Point random_point(u64_t n, std::mt19937& rng, int i) {
  auto special = hnttest::interesting_points(n, rng, 0);
  if (i < (int)special.size()) return special[i];
  hnttest::Point p(n + 1, 0);
  for (u64_t j = 0; j < n; j++) p[j] = rng();
  return p;
}

TEST(HntPointGmp, EveryOperationOnLongPoints) {
  std::mt19937 rng(101);
  for (u64_t n : {20, 36, 64, 132, 1024}) {
    SCOPED_TRACE(testing::Message() << "n " << n);
    const Ring R(n);
    const u64_t N = 32 * n;
    for (int i = 0; i < 12; i++) {
      // q counts down while p counts up, pairing different special and random points.
      const hnttest::Point p = random_point(n, rng, i), q = random_point(n, rng, 11 - i);
      Mpz P, Q, S, D;
      R.get(P, p.data());
      R.get(Q, q.data());
      mpz_add(S, P, Q);
      mpz_sub(D, P, Q);
      hnttest::Point a = p, d(n + 1);
      HNT_add_sub_to(a.data(), q.data(), n, d.data());
      ASSERT_EQ(a, R.put(S));
      ASSERT_EQ(d, R.put(D));
      // Roots: the ends of every range and random exponents.
      std::vector<u64_t> exps = {0, 1, 2, 63, 64, 65, N / 2 - 1, N / 2, N - 1, N, N + 1, 2 * N - 1, 2 * N, 4 * N - 1};
      for (int r = 0; r < 6; r++) exps.push_back(rng() % (4 * N));
      for (u64_t e : exps) {
        hnttest::Point out(n + 1);
        HNT_mul_root(p.data(), n, e, out.data());
        ASSERT_EQ(out, R.root(p.data(), s64_t(e))) << "w^" << e;
        HNT_mul_root_inv(p.data(), n, e, out.data());
        ASSERT_EQ(out, R.root(p.data(), -s64_t(e))) << "w^-" << e;
      }
      // Butterflies by words and by bits, forward and inverse.
      for (u64_t s : {u64_t(1), u64_t(33), N / 2 + 5, N - 1}) {
        hnttest::Point x = p, r(n + 1);
        HNT_butterfly_fwd_c32i(x.data(), q.data(), n, s, r.data());
        ASSERT_EQ(x, R.put(S));
        ASSERT_EQ(r, R.root(R.put(D).data(), s64_t(2 * s))) << "fwd bits " << s;
        x = p;
        HNT_butterfly_inv_c32i(x.data(), q.data(), n, s, r.data());
        const hnttest::Point qs = R.root(q.data(), -s64_t(2 * s));
        Mpz QS, A, B;
        R.get(QS, qs.data());
        mpz_add(A, P, QS);
        mpz_sub(B, P, QS);
        ASSERT_EQ(x, R.put(A)) << "inv bits " << s;
        ASSERT_EQ(r, R.put(B)) << "inv bits " << s;
      }
      // z whole words shift by 32z bits, which is w^(64z).
      for (u64_t z : {u64_t(0), u64_t(1), n / 2, n - 1}) {
        hnttest::Point x = p, r(n + 1);
        HNT_butterfly_fwd_words(x.data(), q.data(), n, z, r.data());
        ASSERT_EQ(r, R.root(R.put(D).data(), s64_t(64 * z))) << "fwd words " << z;
      }
    }
  }
}

TEST(HntPointGmp, PointwiseProductsBothWays) {
  // Tables widened for the longest point.
  LookupTableSet set;
  set.size = 1;
  // The FFT table is widened to 32 * 1024 bits, the longest point tested.
  static_cast<FFT_LookupTable&>(set.get_or_add<FFT_LookupTable>(TABLE_FFT)).widen_exact(32 * 1024);
  LookupTableEntry tables;
  LookupTableBuffer::allocate_and_build(tables, set);
  std::mt19937 rng(104);
  for (u64_t n : {4, 20, 36, 64, 132, 1024}) {
    HNT_Pointwise pw;
    pw.setup(n, &tables.tables);
    SCOPED_TRACE(testing::Message() << "n " << n << " mode " << pw.mode);
    // Points of 24 words or more use mode 1, the FFT, while 4 and 20 stay on Karatsuba.
    EXPECT_EQ(pw.mode, n >= 24 ? 1u : 0u);
    // Eight extra words leave room to round the scratch pointer up to a 64-byte boundary, which
    // skips at most 56 bytes.
    std::vector<u64_t> scratch(pw.scratch_bytes() / 8 + 8);
    void* S = (void*)(((uintptr_t)scratch.data() + 63) & ~uintptr_t(63));
    const Ring R(n);
    for (int i = 0; i < 12; i++) {
      const hnttest::Point p = random_point(n, rng, i), q = random_point(n, rng, (i * 5) % 12);
      Mpz P, Q, PP, PQ;
      R.get(P, p.data());
      R.get(Q, q.data());
      mpz_mul(PP, P, P);
      mpz_mul(PQ, P, Q);
      hnttest::Point a = p;
      HNT_pointwise_sqr_any(pw, a.data(), S);
      ASSERT_EQ(a, R.put(PP)) << "square " << i;
      // Besides having the right value, each result must be in normal form.
      ASSERT_TRUE(hnttest::normal(a.data(), n));
      a = p;
      HNT_pointwise_mul(pw, S, a.data(), q.data());
      ASSERT_EQ(a, R.put(PQ)) << "product " << i;
      ASSERT_TRUE(hnttest::normal(a.data(), n));
    }
  }
}

}  // namespace
