// CRT output kernels against a naive big-integer recombination: a known signed
// coefficient V is cut into its residues, and the kernel must return V's limbs.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "multiply/ntt64/n64_kernels.h"
#include "multiply/ntt64/n64_crt_output.h"
#include "n64_fixture.h"
#include "n64_naive.h"

using namespace kzp;
using namespace n64test;

namespace {

const bool kSmall = sizeof(void*) == 4;

// V mod p for V given as f limbs in two's complement.
u64_t residue(const std::vector<u64_t>& V, u64_t p) {
  bool neg = (s64_t)V.back() < 0;
  std::vector<u64_t> a = V;
  if (neg) {  // |V| = ~V + 1
    u64_t carry = 1;
    for (u64_t& w : a) {
      w = ~w + carry;
      carry = carry && w == 0;
    }
  }
  u64_t r = 0, radix = (1ull << 32) % p;
  for (size_t i = a.size(); i-- > 0;)
    for (int h = 1; h >= 0; h--) r = add_mod(mul_mod(r, radix, p), (a[i] >> (32 * h)) & 0xffffffffu, p);
  return neg && r ? p - r : r;
}

// The row top of one value.
u64_t top_of(const std::vector<u64_t>& V) {
  u64_t t = V.back();
  return (s64_t)t < 0 ? ~t : t;
}

struct Row {
  const N64_TableEntry* e;
  u64_t f, R, stride;
  std::vector<std::vector<u64_t>> values;  // R values of f limbs
  u64_t* residues;
  u64_t* out;
  explicit Row(const N64_TableEntry* e_)
      : e(e_),
        f(e_->f),
        R(e_->row_points),
        stride(e_->row_stride * 4),
        values(R),
        residues((u64_t*)std::aligned_alloc(32, f * stride * 8)),
        out((u64_t*)std::aligned_alloc(32, f * R * 8)) {}
  ~Row() {
    std::free(residues);
    std::free(out);
  }
  void set(u64_t n, const std::vector<u64_t>& V) {
    values[n] = V;
    for (u64_t r = 0; r < f; r++) residues[r * stride + n] = residue(V, e->set.get()->primes[r]);
  }
  // Runs a kernel and checks every value and the row top.
  void check(N64_CrtKernel kernel) {
    std::memset(out, 0xA5, f * R * 8);
    u64_t top = kernel(e, n64_crt_constants(e), residues, out), want = 0;
    for (u64_t n = 0; n < R; n++) {
      want |= top_of(values[n]);
      for (u64_t t = 0; t < f; t++) {
        ASSERT_EQ(out[t * R + n], values[n][t]) << "point " << n << " limb " << t;
      }
    }
    EXPECT_EQ(top, want);
  }
};

// A random coefficient of magnitude below P/2 - 2^-14 P. The quotient estimate
// leaves out the columns below the top three, which costs about 2^-17 P of
// accuracy at nine primes, so values closer to P/2 may come out as V -+ P; the
// coefficients that the redundancy check lets through stay 0.04 P away.
std::vector<u64_t> random_value(const N64_TableEntry* e, Rng& rng) {
  const u64_t* P = e->product.get();
  u64_t f = e->f;
  std::vector<u64_t> V(f);
  for (u64_t t = 0; t < f; t++) V[t] = rng.next();
  u64_t bound = P[f - 1] / 2 - (P[f - 1] >> 14) - 1;
  u64_t shape = rng.below(4);
  V[f - 1] = shape == 0 ? bound : rng.below(bound);  // shape 0: close to the limit
  if (shape == 1) V[f - 1] = rng.below(4);           // small coefficients
  if (rng.next() & 1) {
    u64_t carry = 1;
    for (u64_t& w : V) {
      w = ~w + carry;
      carry = carry && w == 0;
    }
  }
  return V;
}

std::vector<N64_CrtKernel> kernels(u32_t f) {
  std::vector<N64_CrtKernel> k = {n64_crt_kernel_of(n64_kernels_portable(), f), n64_crt_kernel_of(n64_kernels(), f)};
#if defined(TARNEX_X64)
  k.push_back(n64_crt_kernel_of(n64_kernels_avx2(), f));
#endif
  return k;
}

TEST(N64CrtOutput, RecombinesRandomCoefficients) {
  Rng rng(21);
  for (u32_t f = 3; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      if (kSmall && m != (f % 2 ? 1u : 7u)) continue;
      SCOPED_TRACE(testing::Message() << "f=" << f << " m=" << m);
      N64_TableEntry e;
      std::memset(&e, 0, sizeof(e));
      e.init(n64_prime_set(f, m), 0, 0);
      Row row(&e);
      for (u64_t n = 0; n < row.R; n++) row.set(n, random_value(&e, rng));
      for (N64_CrtKernel k : kernels(f)) {
        row.check(k);
        if (HasFatalFailure()) return;
      }
    }
}

// Zeros, all p - 1 (V = -1), and the coefficients at the row-top boundary.
TEST(N64CrtOutput, EdgeValuesAndRowTop) {
  for (u32_t f : {3u, 6u, 9u}) {
    SCOPED_TRACE(testing::Message() << "f=" << f);
    N64_TableEntry e;
    std::memset(&e, 0, sizeof(e));
    e.init(n64_prime_set(f, 5), 0, 0);
    std::vector<u64_t> zero(f, 0), minus1(f, ~0ull), pow(f, 0), npow(f, 0), npow1(f, ~0ull), below(f, ~0ull);
    pow[f - 1] = 1;            // 2^(64(f-1)): top 1
    npow[f - 1] = ~0ull;       // -2^(64(f-1)): top 0
    npow1[f - 1] = ~0ull - 1;  // -2^(64(f-1)) - 1: top 1
    below[f - 1] = 0;          // 2^(64(f-1)) - 1: top 0
    struct Case {
      std::vector<u64_t> v;
      u64_t top;
    };
    std::vector<Case> cases = {{zero, 0}, {minus1, 0}, {below, 0}, {npow, 0}, {pow, 1}, {npow1, 1}};
    for (const Case& c : cases) {
      Row row(&e);
      for (u64_t n = 0; n < row.R; n++) row.set(n, n % 3 == 0 ? c.v : zero);
      for (N64_CrtKernel k : kernels(f)) {
        EXPECT_EQ(k(&e, n64_crt_constants(&e), row.residues, row.out), c.top);
        row.check(k);
        if (HasFatalFailure()) return;
      }
    }
    // residues all p_r - 1 are V = -1
    Row row(&e);
    for (u64_t r = 0; r < f; r++)
      for (u64_t n = 0; n < row.R; n++) row.residues[r * row.stride + n] = e.set.get()->primes[r] - 1;
    for (u64_t n = 0; n < row.R; n++) row.values[n] = minus1;
    for (N64_CrtKernel k : kernels(f)) row.check(k);
  }
}

#if defined(TARNEX_X64)
// Any residues, also those whose value lies at the edge of the range: the two
// instances give the same limbs and the same row top.
TEST(N64CrtOutput, PortableAndAvx2Agree) {
  Rng rng(22);
  for (u32_t f = 3; f <= 9; f++) {
    N64_TableEntry e;
    std::memset(&e, 0, sizeof(e));
    e.init(n64_prime_set(f, 3), 0, 0);
    Row a(&e), b(&e);
    for (u64_t r = 0; r < f; r++)
      for (u64_t n = 0; n < a.R; n++) a.residues[r * a.stride + n] = rng.below(e.set.get()->primes[r]);
    u64_t ta = n64_crt_kernel_of(n64_kernels_portable(), f)(&e, n64_crt_constants(&e), a.residues, a.out);
    u64_t tb = n64_crt_kernel_of(n64_kernels_avx2(), f)(&e, n64_crt_constants(&e), a.residues, b.out);
    EXPECT_EQ(ta, tb);
    ASSERT_EQ(0, std::memcmp(a.out, b.out, f * a.R * 8)) << f;
  }
}
#endif

}  // namespace
