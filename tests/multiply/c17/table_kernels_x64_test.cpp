// The in-table kernels of the 48-bit NTT over blocks of 2^a packed rows:
// forward against a plain DFT of the block's m*2^(s+a) points per prime,
// inverse products against plain cyclic shifts and a plain convolution, the
// packed row format against a plain reading of it, the in-scratch kernels
// against the passes, and the AVX2 table against the portable one (whose row
// kernels are the portable ones too).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "multiply/c17/c17_packed.h"
#include "multiply/c17/c17_row_kernels.h"
#include "multiply/c17/c17_table_kernels.h"
#include "tests/multiply/c17/naive_residues.h"
#include "tests/multiply/c17/packed_block.h"

namespace {

using namespace kzp;
namespace nv = c17naive;
using c17test::Aligned;
using c17test::Block;
using c17test::Entry;
using c17test::frequency_of;
using c17test::prime_of;
using c17test::Words;
using c17test::block_root;

struct Input {
  const char* name;
  u64_t (*value)(u64_t p, u64_t n, std::mt19937_64& rng);
};
const Input inputs[] = {
    {"random", [](u64_t p, u64_t, std::mt19937_64& r) { return r() % p; }},
    {"p - 1 everywhere", [](u64_t p, u64_t, std::mt19937_64&) { return p - 1; }},
    {"0 and p - 1", [](u64_t p, u64_t n, std::mt19937_64&) { return n % 3 == 1 ? 0 : p - 1; }},
};

void fill(Block& b, const Input& in, std::mt19937_64& rng) {
  for (u32_t i = 0; i < b.e.prime_count; i++) {
    Words x(b.N);
    for (u64_t n = 0; n < b.N; n++) x[n] = in.value(prime_of(b.e, i), n, rng);
    b.set_prime(i, x);
  }
}

struct Case {
  u32_t f, m, A, B;
  std::vector<u32_t> levels;
};
// Radices 1, 3, 5, 7; the deepest blocks split their passes again.
const Case cases[] = {
    {4, 1, 8, 8, {2, 3, 4, 7, 8}},
    {5, 3, 6, 7, {2, 3, 4, 5, 6}},
    {9, 5, 5, 7, {3, 4, 5}},
    {6, 7, 5, 7, {2, 5}},
};

// Forward, then the products: the block's DFT per prime in the order the
// passes leave it; the product with the transform of an impulse at z gives
// N' times the block shifted by z, the square N' times its self-convolution
// (checked plainly where it is cheap, else against the product with itself).
void check_block(const Entry& E, u32_t a, u64_t seed) {
  const C17_TableEntry& e = E.e;
  SCOPED_TRACE(testing::Message() << E.K->name << " f " << e.prime_count << " m " << e.m << " a " << a);
  std::mt19937_64 rng(seed);
  Aligned scratch(((u64_t)1 << a) * 4 * e.padded_vectors + 4 * e.padded_vectors);
  for (const Input& in : inputs) {
    SCOPED_TRACE(in.name);
    Block x(e, a);
    fill(x, in, rng);
    Block X(e, a);
    std::memcpy(X.data.p, x.data.p, x.rows * x.row_words * 8);
    E.K->forward_in_table(&e, a, scratch.p, X.data.p);
    for (u32_t i = 0; i < e.prime_count; i++) {
      const u64_t p = prime_of(e, i), w = block_root(e, i, a);
      const Words in_points = x.prime_points(i);
      const u64_t checks = x.N <= 512 ? x.N : 48;
      for (u64_t c = 0; c < checks; c++) {
        const u64_t pos = x.N <= 512 ? c : rng() % x.N, r = pos / x.R, P = pos % x.R;
        const u64_t k = frequency_of(x, r, P), wk = nv::pow(w, k, p);
        u64_t acc = 0, t = 1;
        for (u64_t n = 0; n < x.N; n++, t = nv::mul(t, wk, p)) acc = (acc + nv::mul(in_points[n], t, p)) % p;
        ASSERT_EQ(X.get(i, r, P), acc) << "prime " << i << " row " << r << " position " << P;
      }
    }

    // The impulse at z, transformed, as the second operand.
    const u64_t z = rng() % x.N;
    Block D(e, a);
    for (u32_t i = 0; i < e.prime_count; i++) D.set(i, z / x.R, z % x.R, 1);
    E.K->forward_in_table(&e, a, scratch.p, D.data.p);
    Block Dcopy(e, a);
    std::memcpy(Dcopy.data.p, D.data.p, D.rows * D.row_words * 8);
    Block Y(e, a);
    std::memcpy(Y.data.p, X.data.p, X.rows * X.row_words * 8);
    E.K->inverse_fmul_in_table(&e, a, scratch.p, Y.data.p, D.data.p);
    ASSERT_TRUE(D.same_bits(Dcopy)) << "the second operand was written";
    for (u32_t i = 0; i < e.prime_count; i++) {
      const u64_t p = prime_of(e, i);
      const Words src = x.prime_points(i), got = Y.prime_points(i);
      for (u64_t n = 0; n < x.N; n++)
        ASSERT_EQ(got[n], nv::mul(src[(n + x.N - z) % x.N], x.N % p, p)) << "prime " << i << " point " << n;
    }

    Block S(e, a), M(e, a);
    std::memcpy(S.data.p, X.data.p, X.rows * X.row_words * 8);
    std::memcpy(M.data.p, X.data.p, X.rows * X.row_words * 8);
    E.K->inverse_fsqr_in_table(&e, a, scratch.p, S.data.p);
    E.K->inverse_fmul_in_table(&e, a, scratch.p, M.data.p, X.data.p);
    ASSERT_TRUE(S.same_bits(M)) << "square and product with itself differ";
    if (x.N <= 512 || (x.N <= 2048 && &in == inputs)) {
      const u32_t i = e.prime_count - 1;
      const u64_t p = prime_of(e, i);
      const Words s = x.prime_points(i), got = S.prime_points(i);
      Words conv(x.N, 0);
      for (u64_t u = 0; u < x.N; u++)
        for (u64_t v = 0; v < x.N; v++) conv[(u + v) % x.N] = (conv[(u + v) % x.N] + nv::mul(s[u], s[v], p)) % p;
      for (u64_t n = 0; n < x.N; n++) ASSERT_EQ(got[n], nv::mul(conv[n], x.N % p, p)) << "point " << n;
    }
  }
}

TEST(C17TableKernels, ForwardIsTheDftAndInversesConvolve) {
  for (const Case& c : cases)
    for (bool portable : {false, true}) {
      const Entry E(c.f, c.m, c.A, c.B, portable);
      for (u32_t a : c.levels) check_block(E, a, 100 * c.f + c.m + a);
    }
}

// The same blocks through both tables give the same packed rows.
TEST(C17TableKernels, Avx2MatchesPortable) {
  for (const Case& c : cases) {
    const Entry V(c.f, c.m, c.A, c.B, false), S(c.f, c.m, c.A, c.B, true);
    for (u32_t a : c.levels) {
      SCOPED_TRACE(testing::Message() << "f " << c.f << " m " << c.m << " a " << a);
      std::mt19937_64 rng(a);
      Aligned scratch(((u64_t)1 << a) * 4 * V.e.padded_vectors + 4 * V.e.padded_vectors);
      Block x(V.e, a), y(V.e, a), xs(S.e, a), ys(S.e, a);
      fill(x, inputs[0], rng);
      fill(y, inputs[0], rng);
      std::memcpy(xs.data.p, x.data.p, x.rows * x.row_words * 8);
      std::memcpy(ys.data.p, y.data.p, y.rows * y.row_words * 8);
      V.K->forward_in_table(&V.e, a, scratch.p, x.data.p);
      S.K->forward_in_table(&S.e, a, scratch.p, xs.data.p);
      ASSERT_TRUE(x.same_bits(xs)) << "forward";
      V.K->forward_in_table(&V.e, a, scratch.p, y.data.p);
      S.K->forward_in_table(&S.e, a, scratch.p, ys.data.p);
      Block q(V.e, a), qs(S.e, a);
      std::memcpy(q.data.p, x.data.p, x.rows * x.row_words * 8);
      std::memcpy(qs.data.p, x.data.p, x.rows * x.row_words * 8);
      V.K->inverse_fsqr_in_table(&V.e, a, scratch.p, q.data.p);
      S.K->inverse_fsqr_in_table(&S.e, a, scratch.p, qs.data.p);
      ASSERT_TRUE(q.same_bits(qs)) << "square";
      V.K->inverse_fmul_in_table(&V.e, a, scratch.p, x.data.p, y.data.p);
      S.K->inverse_fmul_in_table(&S.e, a, scratch.p, xs.data.p, ys.data.p);
      ASSERT_TRUE(x.same_bits(xs)) << "product";
    }
  }
}

// Unpacking a block, every level in the scratch at once and then the row
// output (or the row kernels first, the inverse levels, the packing) give
// the passes' packed rows; between levels the lanes keep their bounds,
// within 2p forward and 4p after the reducing inverse leaves.
TEST(C17TableKernels, InScratchLevelsMatchThePasses) {
  for (const Case& c : cases)
    for (bool portable : {false, true}) {
      const Entry E(c.f, c.m, c.A, c.B, portable);
      const C17_TableEntry& e = E.e;
      const C17_TableKernels& K = *E.K;
      for (u32_t a : c.levels)
        for (const Input& in : inputs) {
          SCOPED_TRACE(testing::Message() << K.name << " f " << c.f << " m " << c.m << " a " << a << " " << in.name);
          std::mt19937_64 rng(7 * a);
          const u64_t rows = (u64_t)1 << a, rw = 4 * e.padded_vectors;
          Aligned scratch((rows + 1) * rw), own((rows + 1) * rw);
          Block x(e, a), X(e, a), Y(e, a);
          fill(x, in, rng);
          std::memcpy(X.data.p, x.data.p, x.rows * x.row_words * 8);
          K.forward_in_table(&e, a, scratch.p, X.data.p);
          for (u32_t i = 0; i < e.prime_count; i++) {
            const C17_PrimeBlock* pb = e.prime_blocks + i;
            const long long p = (long long)pb->prime;
            for (u64_t r = 0; r < rows; r++) K.unpack_row(pb, x.prime_row(r, i), own.p + r * rw);
            K.fwd_in_scratch(pb, a, 1, own.p, a, 0);
            for (u64_t r = 0; r < rows; r++)
              for (u64_t l = 0; l < 4 * pb->vectors; l++) {
                const long long v = nv::value(own.p[r * rw + l]);
                ASSERT_TRUE(v >= -2 * p && v < 2 * p) << "forward lane " << v;
              }
            for (u64_t r = 0; r < rows; r++) K.fwd_row_output(pb, own.p + r * rw, Y.prime_row(r, i));
          }
          ASSERT_TRUE(X.same_bits(Y)) << "forward";

          Block Z(e, a);
          std::memcpy(Z.data.p, X.data.p, X.rows * X.row_words * 8);
          K.inverse_fsqr_in_table(&e, a, scratch.p, Z.data.p);
          for (u32_t i = 0; i < e.prime_count; i++) {
            const C17_PrimeBlock* pb = e.prime_blocks + i;
            const long long p = (long long)pb->prime;
            for (u64_t r = 0; r < rows; r++) {
              K.unpack_row(pb, X.prime_row(r, i), own.p + r * rw);
              pb->row_sqr(pb, own.p + r * rw);
            }
            K.inv_in_scratch(pb, a, 1, own.p, a, 0);
            for (u64_t r = 0; r < rows; r++)
              for (u64_t l = 0; l < 4 * pb->vectors; l++) {
                const long long v = nv::value(own.p[r * rw + l]);
                ASSERT_TRUE(v > -4 * p && v < 4 * p) << "inverse lane " << v;
              }
            for (u64_t r = 0; r < rows; r++) K.pack_row(pb, own.p + r * rw, Y.prime_row(r, i));
          }
          ASSERT_TRUE(Z.same_bits(Y)) << "inverse";
        }
    }
}

// Packing and unpacking keep every canonical residue, p - 1 and 0 among
// them, in R/16 groups of 96 bytes; the pad vector of an unpacked row is
// left alone.
TEST(C17TableKernels, PackedRowsRoundTrip) {
  for (const C17_TableKernels* K : {&c17_table_kernels_portable(), &c17_table_kernels_avx2()})
    for (u32_t m : {1u, 3u, 5u, 7u}) {
      const OwnedBuffer one = C17_make_prime_block(*c17_prime_set(4, m), 3, {0, 0});
      const C17_PrimeBlock* pb = (const C17_PrimeBlock*)one.get();
      const u64_t R = pb->points, p = pb->prime;
      EXPECT_EQ(R / 16, (u64_t)(m == 1 ? 8 : m == 3 ? 12 : m == 5 ? 10 : 14));
      std::mt19937_64 rng(m);
      Aligned row(R + 4), packed(3 * R / 4 + 4), back(R + 4);
      for (u64_t j = 0; j < R; j++) row.p[j] = j % 5 == 0 ? p - 1 : j % 5 == 1 ? 0 : rng() % p;
      // Lazy lanes within 8p pack to their canonical residues.
      Aligned lazy(R + 4);
      for (u64_t j = 0; j < R; j++) lazy.p[j] = row.p[j] + (j % 3 == 0 ? 7 * p : 0) - (j % 3 == 1 ? 8 * p : 0);
      K->pack_row(pb, lazy.p, packed.p);
      for (u64_t j = 0; j < R; j++) ASSERT_EQ(c17_packed_residue(packed.p, 1, j, 0), row.p[j]) << K->name << " " << j;
      for (u64_t l = 0; l < 4; l++) back.p[R + l] = 0xabc + l;
      K->unpack_row(pb, packed.p, back.p);
      for (u64_t j = 0; j < R; j++) ASSERT_EQ(back.p[j], row.p[j]) << K->name << " " << j;
      for (u64_t l = 0; l < 4; l++) EXPECT_EQ(back.p[R + l], 0xabc + l);
    }
}

// Lanes at the ends of what the in-scratch kernels accept: forward rows of
// -2p and 2p - 1 (an earlier level's range), inverse rows just inside 5p
// (past what the row kernels leave). The levels keep their bounds, within 2p
// forward and 4p inverse, and give the residues of the same levels run on
// the canonical rows.
TEST(C17TableKernels, InScratchLevelsHoldTheirBoundsAtTheLimits) {
  for (const C17_TableKernels* K : {&c17_table_kernels_portable(), &c17_table_kernels_avx2()})
    for (u32_t m : {1u, 7u}) {
      const Entry E(6, m, 5, 6, false);
      const C17_PrimeBlock* pb = E.e.prime_blocks + 5;
      const long long p = (long long)pb->prime;
      const u64_t rw = 4 * pb->padded_vectors, lanes = 4 * pb->vectors;
      for (u32_t e = 2; e <= 5; e++)
        for (bool forward : {true, false}) {
          SCOPED_TRACE(testing::Message() << K->name << " m " << m << " levels " << e << (forward ? " forward" : " inverse"));
          const u64_t rows = (u64_t)1 << e;
          Aligned lazy(rows * rw), plain(rows * rw);
          std::mt19937_64 rng(e);
          for (u64_t r = 0; r < rows; r++)
            for (u64_t l = 0; l < lanes; l++) {
              const bool low = ((r + l) % 3 == 0) != (rng() % 4 == 0);
              const long long v = forward ? (low ? -2 * p : 2 * p - 1) : (low ? -5 * p + 1 : 5 * p - 1);
              lazy.p[r * rw + l] = (u64_t)v;
              plain.p[r * rw + l] = nv::residue((u64_t)v, (u64_t)p);
            }
          (forward ? K->fwd_in_scratch : K->inv_in_scratch)(pb, e, 1, lazy.p, e, 0);
          (forward ? K->fwd_in_scratch : K->inv_in_scratch)(pb, e, 1, plain.p, e, 0);
          const long long lo = forward ? -2 * p : -4 * p + 1, hi = forward ? 2 * p : 4 * p;
          for (u64_t r = 0; r < rows; r++)
            for (u64_t l = 0; l < lanes; l++) {
              const u64_t x = lazy.p[r * rw + l];
              ASSERT_TRUE(nv::value(x) >= lo && nv::value(x) < hi) << "row " << r << " lane " << l << " " << nv::value(x);
              ASSERT_EQ(nv::residue(x, (u64_t)p), nv::residue(plain.p[r * rw + l], (u64_t)p)) << "row " << r;
            }
        }
    }
}

}  // namespace
