// The row kernels of the 48-bit NTT against a plain O(R^2) DFT and cyclic
// convolution modulo each prime, for both kernel tables, and the AVX2 table
// against the portable one.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "multiply/c17/c17_row_kernels.h"
#include "multiply/c17/c17_table_entry.h"
#include "tests/multiply/c17/kernel_order.h"
#include "tests/multiply/c17/naive_residues.h"

namespace {

using namespace kzp;
namespace nv = c17naive;
using Row = std::vector<u64_t>;

using nv::frequency_at;

TEST(C17RowKernels, KernelOrderIsAPermutation) {
  const u32_t first[4][8] = {{0, 32, 16, 48, 64, 96, 80, 112},
                             {0, 48, 16, 64, 96, 144, 112, 160},
                             {0, 40, 8, 48, 80, 120, 88, 128},
                             {0, 56, 8, 64, 112, 168, 120, 176}};
  for (u32_t ri = 0; ri < 4; ri++) {
    const u32_t m = 2 * ri + 1, N = m << C17_row_shift(m);
    for (u32_t P = 0; P < 8; P++) EXPECT_EQ(frequency_at(m, P), first[ri][P]) << m << " " << P;
    std::set<u32_t> seen;
    for (u32_t P = 0; P < N; P++) seen.insert(frequency_at(m, P));
    EXPECT_EQ(seen.size(), N);
    EXPECT_EQ(*seen.rbegin(), N - 1);
  }
}

// One prime's block (row levels only) and its plain arithmetic.
struct Prime {
  OwnedBuffer buffer;
  const C17_PrimeBlock* b;
  u32_t m, N;
  u64_t p, w;  // w: the row root, of order N
  Prime(u32_t f, u32_t m_, u32_t i) : buffer(C17_make_prime_block(*c17_prime_set(f, m_), i, {0, 0})), m(m_) {
    b = (const C17_PrimeBlock*)buffer.get();
    const C17_PrimeSet& s = *c17_prime_set(f, m);
    N = m << C17_row_shift(m);
    p = s.primes[i];
    w = nv::root(s.roots[i], s.kmax, C17_row_shift(m), p);
  }
  Row dft(const Row& x) const {
    Row X(N);
    for (u32_t k = 0; k < N; k++) {
      u64_t acc = 0;
      const u64_t wk = nv::pow(w, k, p);
      u64_t t = 1;
      for (u32_t n = 0; n < N; n++, t = nv::mul(t, wk, p)) acc = (acc + nv::mul(nv::residue(x[n], p), t, p)) % p;
      X[k] = acc;
    }
    return X;
  }
  // N times the cyclic convolution of a and b.
  Row convolution(const Row& a, const Row& b) const {
    Row z(N, 0);
    for (u32_t i = 0; i < N; i++)
      for (u32_t j = 0; j < N; j++)
        z[(i + j) % N] = (z[(i + j) % N] + nv::mul(nv::residue(a[i], p), nv::residue(b[j], p), p)) % p;
    for (u64_t& v : z) v = nv::mul(v, N, p);
    return z;
  }
  Row canonical(const Row& x) const {
    Row y(x.size());
    for (size_t i = 0; i < x.size(); i++) y[i] = nv::residue(x[i], p);
    return y;
  }
  // Lanes as sign-extended 64-bit values in [lo*p, hi*p).
  Row random(std::mt19937_64& rng, long long lo, long long hi) const {
    Row x(N);
    std::uniform_int_distribution<long long> d(lo * (long long)p, hi * (long long)p - 1);
    for (u64_t& v : x) v = (u64_t)d(rng);
    return x;
  }
};

bool within(const Row& x, long long lo, long long hi, u64_t p, u32_t lanes = 0xf) {
  for (size_t i = 0; i < x.size(); i++) {
    if (!((lanes >> (i % 4)) & 1)) continue;
    const long long v = nv::value(x[i]);
    if (v < lo * (long long)p || v >= hi * (long long)p) return false;
  }
  return true;
}

struct Input {
  const char* name;
  Row (*make)(const Prime&, std::mt19937_64&);
};
const Input inputs[] = {
    {"random in [-2p, 2p)", [](const Prime& P, std::mt19937_64& r) { return P.random(r, -2, 2); }},
    {"ends of the range",
     [](const Prime& P, std::mt19937_64& r) {
       Row x(P.N);
       for (u32_t i = 0; i < P.N; i++) x[i] = (r() & 1) ? (u64_t)(-2 * (long long)P.p) : 2 * P.p - 1;
       return x;
     }},
    {"p - 1 everywhere", [](const Prime& P, std::mt19937_64&) { return Row(P.N, P.p - 1); }},
    {"impulse at 1",
     [](const Prime& P, std::mt19937_64&) {
       Row x(P.N, 0);
       x[1] = 1;
       return x;
     }},
    {"zeros", [](const Prime& P, std::mt19937_64&) { return Row(P.N, 0); }},
};

const C17_RowKernels* tables[] = {&c17_row_kernels_portable(), &c17_row_kernels_avx2()};

// Forward against the DFT in the kernel order, with the output bounds; then
// multiply and square give N times the cyclic convolutions in natural order.
void check_prime(const C17_RowKernels& K, u32_t f, u32_t m, u32_t i) {
  const Prime P(f, m, i);
  SCOPED_TRACE(testing::Message() << K.name << " m " << m << " f " << f << " prime " << i);
  const u32_t ri = (m - 1) / 2;
  std::mt19937_64 rng(1000 * m + 10 * f + i);
  for (const Input& in : inputs) {
    SCOPED_TRACE(in.name);
    const Row a = in.make(P, rng), b = P.random(rng, -2, 2);
    Row A = a, Bf = b;
    K.fwd[ri](P.b, A.data());
    K.fwd[ri](P.b, Bf.data());
    const Row X = P.dft(a);
    for (u32_t pos = 0; pos < P.N; pos++)
      ASSERT_EQ(nv::residue(A[pos], P.p), X[frequency_at(m, pos)]) << "position " << pos;
    EXPECT_TRUE(within(A, -4, 4, P.p, 0x5));
    EXPECT_TRUE(within(A, -2, 2, P.p, 0xa));

    // Multiply takes the raw forward row and a canonical other.
    const Row other = P.canonical(Bf);
    Row prod = A;
    K.mul[ri](P.b, prod.data(), other.data());
    EXPECT_EQ(other, P.canonical(Bf));
    EXPECT_EQ(P.canonical(prod), P.convolution(a, b));
    EXPECT_TRUE(within(prod, -3, 3, P.p));
    Row sq = P.canonical(A);
    K.sqr[ri](P.b, sq.data());
    EXPECT_EQ(P.canonical(sq), P.convolution(a, a));
    EXPECT_TRUE(within(sq, -3, 3, P.p));
  }
}

TEST(C17RowKernels, ForwardIsTheDftAndInversesConvolve) {
  for (const C17_RowKernels* K : tables)
    for (u32_t m : {1u, 3u, 5u, 7u})
      for (u32_t f : {4u, 9u})
        for (u32_t i : {0u, f - 1}) check_prime(*K, f, m, i);
}

// Every prime of the radix-5 and radix-7 sets: forward, then multiply by
// the all-ones row, gives N times the input. Many rows, so that the radix-m
// sums meet their extremes (a radix-7 sum of twelve reduced terms leaves the
// bias's reach in about one row of a hundred unless it is kept in check).
TEST(C17RowKernels, MultiplyByOnesReturnsTheScaledRow) {
  for (const C17_RowKernels* K : tables)
    for (u32_t m : {5u, 7u})
      for (u32_t f = 4; f <= 9; f++)
        for (u32_t i = 0; i < f; i++) {
          const Prime P(f, m, i);
          const Row one(P.N, 1);
          std::mt19937_64 rng(i);
          for (int trial = 0; trial < 40; trial++) {
            const Row x = P.random(rng, -2, 2);
            Row y = x;
            K->fwd[(m - 1) / 2](P.b, y.data());
            K->mul[(m - 1) / 2](P.b, y.data(), one.data());
            for (u32_t n = 0; n < P.N; n++)
              ASSERT_EQ(nv::residue(y[n], P.p), nv::mul(nv::residue(x[n], P.p), P.N, P.p))
                  << K->name << " f " << f << " m " << m << " prime " << i << " point " << n;
          }
        }
}

// The AVX2 kernels give the portable kernels' residues on the same rows.
TEST(C17RowKernels, Avx2MatchesPortable) {
  const C17_RowKernels &V = c17_row_kernels_avx2(), &S = c17_row_kernels_portable();
  for (u32_t m : {1u, 3u, 5u, 7u})
    for (u32_t f : {6u, 8u}) {
      const Prime P(f, m, 2);
      const u32_t ri = (m - 1) / 2;
      std::mt19937_64 rng(m * f);
      for (int trial = 0; trial < 20; trial++) {
        const Row a = P.random(rng, -2, 2), o = P.canonical(P.random(rng, 0, 1));
        Row av = a, as = a;
        V.fwd[ri](P.b, av.data());
        S.fwd[ri](P.b, as.data());
        ASSERT_EQ(P.canonical(av), P.canonical(as)) << "forward m " << m;
        Row sv = P.canonical(av), ss = sv;
        V.sqr[ri](P.b, sv.data());
        S.sqr[ri](P.b, ss.data());
        ASSERT_EQ(P.canonical(sv), P.canonical(ss)) << "square m " << m;
        V.mul[ri](P.b, av.data(), o.data());
        S.mul[ri](P.b, as.data(), o.data());
        ASSERT_EQ(P.canonical(av), P.canonical(as)) << "multiply m " << m;
      }
    }
}

}  // namespace
