// The forward block kernels over packed rows: the column pass against the
// level rule of the decimation in frequency (and against the radix levels on
// the same rows unpacked), the whole blocks and the deeper blocks' split
// against the plain formula of their levels and twiddle rows; AVX2 and
// portable twins alike (bit for bit where they pack), and nothing touched
// outside a call's rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "multiply/c17/c17_block_kernels.h"
#include "multiply/c17/c17_tile_leaves.h"
#include "tests/multiply/c17/packed_block.h"

namespace {

using namespace kzp;
namespace nv = c17naive;
using c17test::Aligned;
using c17test::Block;
using c17test::Entry;
using c17test::prime_of;

constexpr u64_t SENTINEL = 0x5a5a5a5a5a5a5a5aull;

// The power-of-two root of order 2^b of prime j.
u64_t root_pow2(const C17_TableEntry& e, u32_t j, u32_t b) {
  return nv::pow(e.prime_set->roots[j], (u64_t)e.m << (e.prime_set->kmax - b), prime_of(e, j));
}

// A block's copy in memory of its own (a Block's words are not copied with it).
void copy(Block& to, const Block& from) { std::memcpy(to.data.p, from.data.p, from.rows * from.row_words * 8); }

void fill(Block& X, u64_t seed) {
  std::mt19937_64 rng(seed);
  for (u32_t i = 0; i < X.e.prime_count; i++)
    for (u64_t r = 0; r < X.rows; r++)
      for (u64_t q = 0; q < X.R; q++) X.set(i, r, q, rng() % prime_of(X.e, i));
}

// Points checked in a row: both ends, a few in between (every packing slot
// of a 16-point group among them).
std::vector<u64_t> points_of(u64_t R) { return {0, 1, 5, 12, 15, 16 + 13, R / 2 + 3, R - 4, R - 1}; }

struct Shape {
  u32_t f, m;
};
const Shape shapes[] = {{5, 1}, {4, 3}};

TEST(C17BlockKernels, ColumnPassIsTheLevelRuleOnTheUnpackedRows) {
  struct Case {
    u32_t h, extra;  // b = h + extra
    bool last_column;
  };
  // h = 2, 3 at column 0 and at a column; the splits 4 = 2 + 2, 5 = 2 + 3,
  // 6 = 3 + 3, 7 = 3 + 4 (the 4 split again).
  const Case cases[] = {{2, 0, false}, {2, 2, true}, {3, 0, false}, {3, 1, true},  {3, 2, true},
                        {4, 0, false}, {4, 1, true}, {5, 1, true},  {6, 0, false}, {7, 1, true}};
  for (const Shape& sh : shapes) {
    Entry E(sh.f, sh.m, 3, 9, false);
    const C17_TableEntry& e = E.e;
    const u64_t rw = 4 * e.padded_vectors, R = e.points;
    for (const Case& c : cases) {
      const u32_t h = c.h, b = h + c.extra;
      const u64_t j = c.last_column ? ((u64_t)1 << (b - h)) - 1 : 0, n = (u64_t)1 << h, s = 2, t = 2;
      SCOPED_TRACE(testing::Message() << "f " << sh.f << " m " << sh.m << " h " << h << " b " << b << " j " << j);
      Block X(e, h + 1);  // rows k*t, t = 2
      fill(X, h * 97 + b + sh.m);
      Block before(e, h + 1);
      copy(before, X);
      const u32_t i = sh.f - 1;
      const C17_PrimeBlock* pb = e.prime_blocks + i;
      const u64_t p = pb->prime;
      Aligned xa(n * s * rw), xp(n * s * rw), xr(n * s * rw);
      for (Aligned* a : {&xa, &xp, &xr})
        for (u64_t w = 0; w < n * s * rw; w++) a->p[w] = SENTINEL;
      const u64_t* y = X.prime_row(0, i);
      c17_block_kernels_avx2().fwd_unpack_levels(&e, pb, h, xa.p, s, y, t, b, j);
      c17_block_kernels_portable().fwd_unpack_levels(&e, pb, h, xp.p, s, y, t, b, j);
      ASSERT_TRUE(X.same_bits(before)) << "the packed rows are only read";
      if (h == 3) {
        // The named leaves are what the column pass runs at three levels.
        Aligned xl(n * s * rw);
        for (u64_t w = 0; w < n * s * rw; w++) xl.p[w] = SENTINEL;
        if (j == 0)
          C17_fwd_unpack_r8(&e, pb, xl.p, s, y, t, b);
        else
          C17_fwd_unpack_r8_tw(&e, pb, xl.p, s, y, t, b, j);
        ASSERT_EQ(std::vector<u64_t>(xl.p, xl.p + n * s * rw), std::vector<u64_t>(xa.p, xa.p + n * s * rw))
            << "the leaf differs from the column pass";
      }
      // The radix levels on the same rows unpacked plainly.
      for (u64_t k = 0; k < n; k++)
        for (u64_t q = 0; q < R; q++) xr.p[k * s * rw + q] = X.get(i, k * t, q);
      C17_fwd_radix(pb, h, s, xr.p, b, j);
      const u64_t omega = root_pow2(e, i, b);
      for (u64_t k = 0; k < n; k++) {
        for (u64_t q = 0; q < R; q++) {
          const u64_t got = xa.p[k * s * rw + q];
          ASSERT_LE(std::llabs(nv::value(got)), (long long)(2 * p)) << "row " << k << " point " << q;
          ASSERT_LE(std::llabs(nv::value(xp.p[k * s * rw + q])), (long long)(2 * p)) << "portable";
          ASSERT_EQ(nv::residue(got, p), nv::residue(xp.p[k * s * rw + q], p)) << "portable, row " << k;
          ASSERT_EQ(nv::residue(got, p), nv::residue(xr.p[k * s * rw + q], p)) << "row " << k << " point " << q;
        }
        for (u64_t q : points_of(R)) {
          u64_t want = 0;
          for (u64_t r = 0; r < n; r++) {
            const u64_t ex = ((j + (r << (b - h))) * nv::rev((u32_t)k, h)) % ((u64_t)1 << b);
            want = (want + nv::mul(X.get(i, r * t, q), nv::pow(omega, ex, p), p)) % p;
          }
          ASSERT_EQ(nv::residue(xa.p[k * s * rw + q], p), want) << "row " << k << " point " << q;
        }
        // The spare vector and the rows between the call's are left alone.
        for (u64_t w = 4 * e.vectors; w < s * rw; w++) ASSERT_EQ(xa.p[k * s * rw + w], SENTINEL) << "row " << k;
      }
    }
  }
}

// A twiddle record per output row: random canonical running multipliers and
// a random step (the same in all lanes), each with its companion.
std::vector<C17_TwiddleRecord> random_records(const C17_TableEntry& e, u32_t L, u64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<C17_TwiddleRecord> rec((u64_t)e.prime_count << L);
  for (u32_t i = 0; i < e.prime_count; i++) {
    const u64_t p = prime_of(e, i);
    for (u64_t k = 0; k < ((u64_t)1 << L); k++) {
      C17_TwiddleRecord& r = rec[((u64_t)i << L) + k];
      const u64_t step = rng() % p;
      for (int l = 0; l < 4; l++) {
        r.step[l] = step, r.step_c[l] = nv::companion(step, p);
        r.jump[l] = 0, r.jump_c[l] = 0;
        r.running[l] = rng() % p;
      }
    }
  }
  return rec;
}

TEST(C17BlockKernels, BlocksAreTheRowTransformTimesTheRunningTwiddles) {
  // Whole blocks of 2 and 3 levels, and the split of 4 (2 + 2), 5 (2 + 3),
  // 7 (3 + 4) levels into column and row passes; the block's rows c = 2
  // transform rows apart, the others left alone.
  for (const Shape& sh : shapes) {
    Entry E(sh.f, sh.m, 3, 7, false);
    const C17_TableEntry& e = E.e;
    const u64_t rw = 4 * e.padded_vectors, R = e.points, c = 2;
    for (u32_t L : {2u, 3u, 4u, 5u, 7u}) {
      SCOPED_TRACE(testing::Message() << "f " << sh.f << " m " << sh.m << " L " << L);
      const u64_t n = (u64_t)1 << L;
      Block X(e, L + 1);
      fill(X, L * 31 + sh.m);
      Block A(e, L + 1), P(e, L + 1);
      copy(A, X), copy(P, X);
      const std::vector<C17_TwiddleRecord> rec = random_records(e, L, L + sh.f);
      std::vector<C17_TwiddleRecord> ra = rec, rp = rec;
      C17_TwiddleState sa{ra.data(), L, e.prime_count, 0}, sp{rp.data(), L, e.prime_count, 0};
      // The scratch holds exactly the 2^L rows of one prime; a guard follows.
      Aligned scratch(n * rw + 64);
      for (u64_t w = 0; w < n * rw + 64; w++) scratch.p[w] = SENTINEL;
      if (L <= 3) {
        const C17_BlockKernels& K = c17_block_kernels_portable();
        (L == 2 ? C17_fwd_block_r4 : C17_fwd_block_r8)(&e, scratch.p, A.data.p, c, sa);
        (L == 2 ? K.fwd_block_r4 : K.fwd_block_r8)(&e, scratch.p, P.data.p, c, &sp);
      } else {
        c17_table_kernels_avx2().fwd_block(&e, L, scratch.p, A.data.p, c, &sa);
        c17_table_kernels_portable().fwd_block(&e, L, scratch.p, P.data.p, c, &sp);
      }
      ASSERT_TRUE(A.same_bits(P)) << "AVX2 and portable differ";
      for (u64_t k = 0; k < n; k++)
        for (u64_t w = 4 * e.vectors; w < rw; w++) ASSERT_EQ(scratch.p[k * rw + w], SENTINEL) << "spare of row " << k;
      for (u64_t k = 0; k < rec.size(); k++)
        for (int l = 0; l < 4; l++) ASSERT_EQ(rp[k].running[l], ra[k].running[l]) << "record " << k;
      for (u64_t w = n * rw; w < n * rw + 64; w++) ASSERT_EQ(scratch.p[w], SENTINEL) << "past the scratch rows";
      for (u32_t i = 0; i < e.prime_count; i++) {
        const u64_t p = prime_of(e, i), omega = root_pow2(e, i, L);
        for (u64_t k = 0; k < n; k++) {
          const C17_TwiddleRecord& r0 = rec[((u64_t)i << L) + k];
          // The record moved on by step^(R/4).
          for (int l = 0; l < 4; l++)
            ASSERT_EQ(ra[((u64_t)i << L) + k].running[l], nv::mul(r0.running[l], nv::pow(r0.step[l], e.vectors, p), p));
          ASSERT_EQ(X.get(i, c * k + 1, 7), A.get(i, c * k + 1, 7)) << "a row between the block's";
          for (u64_t q : points_of(R)) {
            u64_t sum = 0;
            for (u64_t t = 0; t < n; t++)
              sum = (sum + nv::mul(X.get(i, c * t, q), nv::pow(omega, t * nv::rev((u32_t)k, L), p), p)) % p;
            const u64_t tw = nv::mul(r0.running[q % 4], nv::pow(r0.step[0], q / 4, p), p);
            ASSERT_EQ(A.get(i, c * k, q), nv::mul(sum, tw, p)) << "prime " << i << " row " << k << " point " << q;
          }
        }
      }
    }
  }
}

TEST(C17BlockKernels, WholeBlocksAreTheRowPassOnTheUnpackedRows) {
  // The same scratch serves every prime; the result is the unpacked rows
  // through the row pass of the tile, prime by prime.
  Entry E(6, 1, 3, 7, false);
  const C17_TableEntry& e = E.e;
  const u64_t rw = 4 * e.padded_vectors;
  for (u32_t L : {2u, 3u}) {
    SCOPED_TRACE(testing::Message() << "L " << L);
    const u64_t n = (u64_t)1 << L;
    Block X(e, L);
    fill(X, 7 + L);
    Block B(e, L);
    copy(B, X);
    std::vector<C17_TwiddleRecord> ra = random_records(e, L, 3 * L), rb = ra;
    C17_TwiddleState sa{ra.data(), L, e.prime_count, 0};
    Aligned scratch(n * rw);
    (L == 2 ? C17_fwd_block_r4 : C17_fwd_block_r8)(&e, scratch.p, X.data.p, 1, sa);
    for (u32_t i = 0; i < e.prime_count; i++) {
      const C17_PrimeBlock* pb = e.prime_blocks + i;
      for (u64_t k = 0; k < n; k++) c17_table_kernels_avx2().unpack_row(pb, B.prime_row(k, i), scratch.p + k * rw);
      C17_fwd_pack_levels(&e, pb, L, scratch.p, 1, B.prime_row(0, i), 1, rb.data() + ((u64_t)i << L));
    }
    ASSERT_TRUE(X.same_bits(B));
  }
}

TEST(C17BlockKernels, ScratchAtItsBoundsStaysWithinTwicePrime) {
  // The largest prime of the engine, scratch lanes at +-2p: the radix levels
  // leave them within 2p, the row pass packs them right. In the mixed rows
  // the first row of the row pass's last level nears p and the second 8p,
  // where a reduction left out would spoil the product that follows.
  u32_t f = 0, m = 0, at = 0;
  u64_t top = 0;
  for (u32_t ff = 4; ff <= 9; ff++)
    for (u32_t mm : {1u, 3u, 5u, 7u})
      for (u32_t i = 0; i < ff; i++)
        if (c17_prime_set(ff, mm)->primes[i] > top) top = c17_prime_set(ff, mm)->primes[i], f = ff, m = mm, at = i;
  Entry E(f, m, 3, 6, false);
  const C17_TableEntry& e = E.e;
  const C17_PrimeBlock* pb = e.prime_blocks + at;
  const u64_t p = pb->prime, rw = 4 * e.padded_vectors, R = e.points;
  const s64_t P2 = 2 * (s64_t)p, P32 = -(3 * (s64_t)p - 1) / 2;
  struct Case {
    const char* name;
    s64_t row[8];
  };
  const Case cases[] = {{"all 2p", {P2, P2, P2, P2, P2, P2, P2, P2}},
                        {"all -2p", {-P2, -P2, -P2, -P2, -P2, -P2, -P2, -P2}},
                        {"mixed", {P2, P2, P2, P2, P32, P2, P32, P2}}};
  for (const Case& c : cases)
    for (u32_t L : {2u, 3u, 4u}) {
      SCOPED_TRACE(testing::Message() << c.name << " L " << L);
      const u64_t n = (u64_t)1 << L;
      std::vector<u64_t> z(n);
      for (u64_t r = 0; r < n; r++) z[r] = (u64_t)c.row[r % 8];
      // Radix levels at column 0 and at a column of a deeper transform.
      for (u64_t j : {(u64_t)0, (u64_t)3}) {
        const u32_t b = L + 2;
        Aligned x(n * rw);
        for (u64_t r = 0; r < n; r++)
          for (u64_t q = 0; q < R; q++) x.p[r * rw + q] = z[r];
        C17_fwd_radix(pb, L, 1, x.p, b, j);
        const u64_t omega = root_pow2(e, at, b);
        for (u64_t k = 0; k < n; k++) {
          u64_t want = 0;
          for (u64_t r = 0; r < n; r++) {
            const u64_t ex = ((j + (r << (b - L))) * nv::rev((u32_t)k, L)) % ((u64_t)1 << b);
            want = (want + nv::mul(nv::residue(z[r], p), nv::pow(omega, ex, p), p)) % p;
          }
          for (u64_t q : {(u64_t)0, R - 1}) {
            ASSERT_EQ(nv::residue(x.p[k * rw + q], p), want) << "column " << j << " row " << k;
            ASSERT_LE(std::llabs(nv::value(x.p[k * rw + q])), (long long)(2 * p)) << "column " << j << " row " << k;
          }
        }
      }
      // The row pass with twiddles of 1.
      Aligned x(n * rw), y(n * 4 * e.packed_stride);
      for (u64_t r = 0; r < n; r++)
        for (u64_t q = 0; q < R; q++) x.p[r * rw + q] = z[r];
      std::vector<C17_TwiddleRecord> rec(n);
      for (C17_TwiddleRecord& r : rec)
        for (int l = 0; l < 4; l++) r.step[l] = 1, r.step_c[l] = nv::companion(1, p), r.running[l] = 1;
      C17_fwd_pack_levels(&e, pb, L, x.p, 1, y.p, 1, rec.data());
      const u64_t omega = root_pow2(e, at, L);
      for (u64_t k = 0; k < n; k++) {
        u64_t want = 0;
        for (u64_t r = 0; r < n; r++)
          want = (want + nv::mul(nv::residue(z[r], p), nv::pow(omega, r * nv::rev((u32_t)k, L), p), p)) % p;
        for (u64_t q : {(u64_t)0, (u64_t)13, R - 1})
          ASSERT_EQ(c17_packed_residue(y.p + k * 4 * e.packed_stride, 1, q, 0), want) << "row " << k;
      }
    }
}

}  // namespace
