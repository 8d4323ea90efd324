// The input stage over the per-prime-row tables: every residue of the rows it
// loads against the point's value taken plainly from the operand's bits and
// reduced in 128-bit arithmetic, at the operand's ends (empty, cut inside a
// row, ending on a row boundary, all bits set); and the AVX2 reduction against
// the portable one on fields at their widest.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "multiply/c17/c17_input_kernels.h"
#include "multiply/c17/c17_input_stage.h"
#include "multiply/c17/c17_table_kernels.h"
#include "tests/multiply/c17/packed_block.h"

namespace {

using namespace kzp;
using c17test::Aligned;
using c17test::Entry;
using c17test::prime_of;

// Bits [lo, lo + 24) of the words (zero past their end).
u64_t bits24(const std::vector<u32_t>& w, u64_t lo) {
  u64_t v = 0;
  for (u32_t j = 0; j < 24; j++) {
    const u64_t bit = lo + j, word = bit / 32;
    if (word < w.size()) v |= (u64_t)((w[word] >> (bit % 32)) & 1) << j;
  }
  return v;
}
// The point at bit lo of b bits, modulo p.
u64_t point_mod(const std::vector<u32_t>& w, u64_t lo, u32_t b, u64_t p) {
  unsigned __int128 acc = 0;
  for (u32_t j = b; j > 0; j -= 24) acc = ((acc << 24) | bits24(w, lo + j - 24)) % p;
  return (u64_t)acc;
}

struct Shape {
  u32_t f, m;
};
const Shape shapes[] = {{4, 1}, {5, 3}, {6, 5}, {7, 7}, {8, 1}, {9, 3}, {9, 7}};

constexpr u64_t PAD = 0x5a5a5a5a5a5a5a5aull;

// Rows 0 .. 3 of operands that end at different places: each lane the
// point's residue, rows past the end zero (pad vectors too), the pad vectors
// of whole rows read from the operand untouched (a row cut by the operand's
// end is staged in the destination, pads included).
TEST(C17InputStage, RowsAreThePointsResiduesUpToTheOperandsEnd) {
  for (const Shape& s : shapes) {
    Entry E(s.f, s.m, 3, 7, false);
    const C17_TableEntry& e = E.e;
    const u64_t W = C17_input_words_per_row(e.prime_count, e.points), R = e.points, b = 24 * (s.f - 1);
    ASSERT_EQ(W * 32, b * R);
    struct Operand {
      const char* name;
      u64_t n;
      bool ones;
    };
    const Operand operands[] = {
        {"empty", 0, false},
        {"cut inside row 1", W + W / 3 + 1, false},
        {"ends on row 2", 2 * W, false},
        {"all bits set", 3 * W + 7, true},
        {"one word", 1, false},
    };
    std::mt19937_64 rng(s.f * 16 + s.m);
    for (const Operand& op : operands) {
      SCOPED_TRACE(testing::Message() << "f " << s.f << " m " << s.m << " " << op.name);
      std::vector<u32_t> words(op.n + 1);
      for (auto& x : words) x = op.ones ? 0xffffffffu : (u32_t)rng();
      words[op.n] = 0xdeadbeefu;  // beyond the operand: never read
      std::vector<u32_t> seen(words.begin(), words.begin() + op.n);
      C17_InputStageStorage place;
      C17_InputStage* st = make_C17_InputStage(&place, &e, words.data(), op.n);
      ASSERT_NE(st, nullptr);
      Aligned row(4 * e.padded_vectors_all), work(R * (s.f / 2));
      for (u64_t r = 0; r < 4; r++) {
        SCOPED_TRACE(testing::Message() << "row " << r);
        for (u64_t j = 0; j < 4 * e.padded_vectors_all; j++) row.p[j] = PAD;
        st->load(row.p, r, work.p);
        const bool zero_row = r * W >= op.n, cut = !zero_row && (r + 1) * W > op.n;
        for (u32_t i = 0; i < s.f; i++) {
          const u64_t p = prime_of(e, i);
          const u64_t* run = row.p + 4 * i * e.padded_vectors;
          for (u64_t n = 0; n < R; n++) {
            const u64_t want = zero_row ? 0 : point_mod(seen, b * (r * R + n), (u32_t)b, p);
            ASSERT_EQ(run[n], want) << "prime " << i << " point " << n;
          }
          if (!cut) {
            for (u32_t l = 0; l < 4; l++) ASSERT_EQ(run[R + l], zero_row ? 0 : PAD) << "pad of prime " << i;
          }
        }
      }
    }
  }
}

// The AVX2 reduction against the portable one, bit for bit, on random
// fields and fields with every bit set: the prime count's kernel of both
// input kernel tables and the entry kernels' reduction.
TEST(C17InputStage, Avx2ReductionMatchesPortable) {
  for (const Shape& s : shapes) {
    SCOPED_TRACE(testing::Message() << "f " << s.f << " m " << s.m);
    Entry E(s.f, s.m, 3, 7, false);
    const C17_TableEntry& e = E.e;
    const u64_t R = e.points, U = s.f / 2;
    std::mt19937_64 rng(s.f + 100 * s.m);
    Aligned planes(R * U), a(4 * e.padded_vectors_all), p(4 * e.padded_vectors_all);
    Aligned ia(4 * e.padded_vectors_all), ip(4 * e.padded_vectors_all);
    for (int full = 0; full < 2; full++) {
      for (u64_t u = 0; u < U; u++) {
        const u64_t mask = (u == U - 1 && s.f % 2 == 0) ? 0xffffffull : 0xffffffffffffull;
        for (u64_t n = 0; n < R; n++) planes.p[u * R + n] = full ? mask : rng() & mask;
      }
      c17_table_kernels_avx2().reduce_row(&e, planes.p, a.p);
      c17_table_kernels_portable().reduce_row(&e, planes.p, p.p);
      c17_input_kernels_avx2().reduce_row[s.f - 4](&e, ia.p, planes.p);
      c17_input_kernels_portable().reduce_row[s.f - 4](&e, ip.p, planes.p);
      for (u32_t i = 0; i < s.f; i++)
        for (u64_t n = 0; n < R; n++) {
          const u64_t j = 4 * i * e.padded_vectors + n;
          ASSERT_EQ(a.p[j], p.p[j]) << "prime " << i << " point " << n;
          ASSERT_EQ(ia.p[j], p.p[j]) << "prime " << i << " point " << n;
          ASSERT_EQ(ip.p[j], p.p[j]) << "prime " << i << " point " << n;
          ASSERT_LT(a.p[j], prime_of(e, i));
        }
    }
  }
}

// Operand words a row: 24*(f - 1) bits a point, R points; none for a prime
// count the engine has no stage for.
TEST(C17InputStage, WordsPerRowFollowThePointWidth) {
  struct Case {
    u32_t f;
    u64_t R, words;
  };
  const Case cases[] = {{4, 128, 288}, {5, 192, 576},  {6, 160, 600}, {7, 224, 1008},
                        {8, 128, 672}, {9, 224, 1344}, {3, 128, 0},   {10, 128, 0}};
  for (const Case& c : cases) EXPECT_EQ(C17_input_words_per_row(c.f, c.R), c.words) << c.f << " " << c.R;
}

}  // namespace
