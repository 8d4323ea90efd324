// The output stage over the per-prime-row tables, through the input stage and
// no transform between them: an operand's rows loaded, every residue times
// 2*m*2^k (the inverse's scale and a doubling that carries across points,
// rows and blocks), stored row by row with the blocks interleaved, finished.
// The words must be twice the operand: plainly in whole and cut windows
// (linear), rotated one bit round the top (cyclic, 2^(32n) = 1), less the
// top bit at word 0 (negacyclic, 2^(32n) = -1). Rows and
// blocks rotated by one row check that the top's carry wraps to word 0; the
// linear finish leaves the bit above the top in the last block's record.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "multiply/c17/c17_output_stage.h"
#include "tests/multiply/c17/packed_block.h"

namespace {

using namespace kzp;
using c17test::Aligned;
using c17test::Entry;
using c17test::prime_of;

struct Case {
  u32_t f, m, L, B, k;
};
const Case cases[] = {{4, 1, 3, 0, 9}, {5, 3, 3, 2, 7},  {6, 5, 2, 1, 12},
                      {7, 7, 3, 3, 5}, {8, 1, 3, 2, 10}, {9, 3, 2, 2, 11}};

std::vector<u32_t> doubled(const std::vector<u32_t>& x, bool cyclic) {
  std::vector<u32_t> y(x.size());
  for (size_t i = 0; i < x.size(); i++) y[i] = x[i] << 1 | (i > 0 ? x[i - 1] >> 31 : 0);
  if (cyclic) y[0] |= x.back() >> 31;
  return y;
}

// Stores rows 0 .. 2^L - 1 (row r from operand row (r + shift) mod 2^L) and
// answers the stage, finished by `finish` (0 linear, 1 cyclic).
struct RoundTrip {
  const C17_TableEntry& e;
  const Case& c;
  std::vector<s64_t> seams;
  C17_OutputStageStorage place;
  C17_OutputStage* stage = nullptr;
  RoundTrip(const C17_TableEntry& e_, const Case& c_, const std::vector<u32_t>& x, u32_t* out, u64_t lo, u64_t hi,
            u64_t shift)
      : e(e_), c(c_), seams(vst_seam_area_bytes(c_.f, c_.B) / 8) {
    const u64_t rows = (u64_t)1 << c.L, per_block = rows >> c.B, R = e.points;
    stage = make_C17_OutputStage(&place, &e, VST_Window{out, lo, hi}, c.k, c.L, seams.data(), c.B);
    C17_InputStageStorage ip;
    C17_InputStage* in = make_C17_InputStage(&ip, &e, x.data(), x.size());
    Aligned row(4 * e.padded_vectors_all), work(R * c.f);
    for (u64_t t = 0; t < per_block; t++)
      for (u64_t j = 0; j < ((u64_t)1 << c.B); j++) {
        const u64_t r = j * per_block + t;
        in->load(row.p, (r + rows - shift) % rows, work.p);
        for (u32_t i = 0; i < c.f; i++) {
          const u64_t p = prime_of(e, i), N2 = nv_scale(p);
          u64_t* run = row.p + 4 * i * e.padded_vectors;
          for (u64_t n = 0; n < R; n++) run[n] = (u64_t)((unsigned __int128)run[n] * N2 % p);
        }
        stage->store_row(row.p, r, work.p);
      }
  }
  u64_t nv_scale(u64_t p) const {
    u64_t v = 2 * (u64_t)c.m % p;
    for (u32_t i = 0; i < c.k; i++) v = v * 2 % p;
    return v;
  }
};

TEST(C17OutputStage, LinearWindowsGiveTheOperandDoubled) {
  for (const Case& c : cases) {
    Entry E(c.f, c.m, 3, 7, false);
    const C17_TableEntry& e = E.e;
    const u64_t W = C17_input_words_per_row(e.prime_count, e.points), n = W << c.L;
    std::mt19937_64 rng(c.f * 8 + c.m);
    std::vector<u32_t> x(n);
    for (auto& w : x) w = (u32_t)rng();
    x.back() |= 0x80000000u;  // the doubling leaves the top
    const std::vector<u32_t> want = doubled(x, false);
    struct Window {
      const char* name;
      u64_t lo, hi;
    };
    const Window windows[] = {{"whole", 0, n},
                              {"cut in the first and last rows", W / 3, n - W / 2 - 1},
                              {"above the first block", n - W - 5, n},
                              {"one word", W + 1, W + 2}};
    for (const Window& w : windows) {
      SCOPED_TRACE(testing::Message() << "f " << c.f << " m " << c.m << " L " << c.L << " B " << c.B << " " << w.name);
      std::vector<u32_t> out(w.hi - w.lo + 1, 0xdeadbeefu);
      RoundTrip t(e, c, x, out.data(), w.lo, w.hi, 0);
      const s32_t carry = t.stage->finish_linear();
      for (u64_t i = w.lo; i < w.hi; i++) ASSERT_EQ(out[i - w.lo], want[i]) << "word " << i;
      EXPECT_EQ(out[w.hi - w.lo], 0xdeadbeefu) << "written past the window";
      EXPECT_EQ(carry, 0);
      if (w.hi == n) {  // the last block's record holds the bit above the top, which no finish adds
        const s64_t* last = t.seams.data() + (((u64_t)1 << c.B) - 1) * (c.f / 2 + 1);
        EXPECT_EQ(last[0], 1);
        for (u32_t l = 1; l <= c.f / 2; l++) EXPECT_EQ(last[l], 0);
      }
    }
  }
}

TEST(C17OutputStage, CyclicWrapsTheTopToWordZero) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "f " << c.f << " m " << c.m << " L " << c.L << " B " << c.B);
    Entry E(c.f, c.m, 3, 7, false);
    const C17_TableEntry& e = E.e;
    const u64_t W = C17_input_words_per_row(e.prime_count, e.points), n = W << c.L;
    std::mt19937_64 rng(c.f * 8 + c.m + 1);
    std::vector<u32_t> x(n);
    for (auto& w : x) w = (u32_t)rng();
    x[n - W - 1] |= 0x80000000u;  // the top word once rotated: its doubling wraps
    // rows rotated up by one: the operand's last row lands in row 0
    std::vector<u32_t> rotated(n);
    for (u64_t i = 0; i < n; i++) rotated[(i + W) % n] = x[i];
    const std::vector<u32_t> want = doubled(rotated, true);
    std::vector<u32_t> out(n);
    RoundTrip t(e, c, x, out.data(), 0, n, 1);
    EXPECT_EQ(t.stage->finish_cyclic(), 0);
    for (u64_t i = 0; i < n; i++) ASSERT_EQ(out[i], want[i]) << "word " << i;
  }
}

// Modulo 2^(32n) + 1 the bit that the doubling moves above the top comes
// back at word 0 negated: twice the operand less 2^(32n), then less 1.
TEST(C17OutputStage, NegacyclicSubtractsTheTopAtWordZero) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "f " << c.f << " m " << c.m << " L " << c.L << " B " << c.B);
    Entry E(c.f, c.m, 3, 7, false);
    const C17_TableEntry& e = E.e;
    const u64_t W = C17_input_words_per_row(e.prime_count, e.points), n = W << c.L;
    std::mt19937_64 rng(c.f * 8 + c.m + 2);
    std::vector<u32_t> x(n);
    for (auto& w : x) w = (u32_t)rng();
    x.back() |= 0x80000000u;
    x[0] |= 2;  // the subtraction at word 0 borrows nothing
    std::vector<u32_t> want = doubled(x, false);
    want[0] -= 1;
    std::vector<u32_t> out(n);
    RoundTrip t(e, c, x, out.data(), 0, n, 0);
    EXPECT_EQ(t.stage->finish_negacyclic(), 0);
    for (u64_t i = 0; i < n; i++) ASSERT_EQ(out[i], want[i]) << "word " << i;
  }
}

}  // namespace
