// The standalone tables and row helpers, the per-prime cores and the printers.
#include <gtest/gtest.h>
#include <random>
#include "multiply/vst/vst_diagnostics.h"
#include "multiply/vst/vst_multiplier.h"
#include "multiply/vst/vst_standalone.h"
#include "tests/platform/console_capture.h"
#include "vst_test_util.h"

using namespace kzp;
using namespace vsttest;

namespace {

// Fills `rows` rows of `row_stride * 4` doubles each, matching the row offsets used by the tests
// below.
std::vector<double> random_rows(const VST_PrimeBlock* b, u64_t rows, std::mt19937_64& rng) {
  std::vector<double> d(rows * b->row_stride * 4);
  // Draws centred residues: `rng() % p` minus `p / 2`, so for p = 7 every value lies in -3..3.
  for (auto& v : d) v = (double)((s64_t)(rng() % (u64_t)b->p_scalar) - (s64_t)(b->p_scalar / 2));
  return d;
}

TEST(VstStandalone, PrimeTablesMatchTheEntrysBlocks) {
  BuiltEntry e(6, 3);
  const VST_PrimeSet* set = vst_prime_set(6, 3);
  VST_PrimeTableFull full(set, 2, 8, 8);
  const VST_PrimeBlock* a = full.block();
  const VST_PrimeBlock* b = e.block(2);
  // The blocks agree byte for byte up to the `levels` field, then on the kernel and on the vector
  // tables.
  EXPECT_EQ(std::memcmp(a, b, offsetof(VST_PrimeBlock, levels)), 0);
  EXPECT_EQ(a->row_points, 3u << vst_row_shift(3));
  EXPECT_EQ(a->forward_kernel(), b->forward_kernel());
  // `D` is used again below to compare the owned entry's block 4 at the same level.
  const u32_t D = vst_row_shift(3) + 8;  // the deepest vector level
  // At level L the comparison covers `8 << (L - 1)` bytes, e.g. 32 bytes at level 3.
  for (u32_t L : {3u, D}) EXPECT_EQ(std::memcmp(a->fwd_vector(L), b->fwd_vector(L), 8 << (L - 1)), 0);
  // {2, 0}: no vector tables, a level area of one vector holding entry 0
  VST_PrimeTable small(set, 0, 2, 0);
  EXPECT_EQ(small.block()->fwd_scalar(0)[0], 1.0);
  EXPECT_EQ(small.block()->levels[VST_FWD_VECTOR + 3].get(), nullptr);
  VST_TableEntry owned{};
  owned.init(set, 8, 8);
  // `buffer` stays in scope until the comparison below reads `owned`'s block 4.
  OwnedBuffer buffer = VST_TableEntry_build_owned(&owned);
  EXPECT_EQ(std::memcmp(owned.prime_block(4)->fwd_vector(D), e.block(4)->fwd_vector(D), 8 << (D - 1)), 0);
}

// Forward then inverse radix-4 pass at the same level and column: 4*x in every row.
TEST(VstStandalone, RowPassesRoundTripAndHelpers) {
  BuiltEntry e(5, 1);
  const VST_PrimeBlock* b = e.block(1);
  const Zp z(b->p_scalar);
  std::mt19937_64 rng(8);
  for (u64_t col : {0ull, 3ull}) {
    auto d = random_rows(b, 8, rng), orig = d;
    VST_rowpass_fwd_r4(b, d.data(), 2, 6, col);
    VST_rowpass_inv_r4(b, d.data(), 2, 6, col);
    for (u64_t t = 0; t < 4; t++)
      for (u64_t i = 0; i < b->row_points; i++) {
        // Only rows 0, 2, 4 and 6 of the eight are checked: the pass at stride 2 takes every
        // second row.
        const u64_t at = t * 2 * b->row_stride * 4 + i;
        // The unscaled forward and inverse pair leaves each value times 4 modulo p.
        ASSERT_EQ(z.of(d[at]), z.mul(z.of(orig[at]), 4)) << col << " " << t << " " << i;
      }
  }
  auto row = random_rows(b, 1, rng), orig = row;
  VST_scale_row(b, row.data(), 3);
  // A shift of 3 divides by 2^3, so multiplying back by 8 modulo p gives the original.
  for (u64_t i = 0; i < b->row_points; i++) EXPECT_EQ(z.mul(z.of(row[i]), 8), z.of(orig[i]));
  // `random_rows` keeps every magnitude within p/2, so the ratio stays at or below 0.5.
  EXPECT_LE(VST_row_max_ratio(b, orig.data()), 0.5);
  orig[7] = -4;
  EXPECT_GE(VST_row_max_scaled(b, orig.data()), 4.0 * 33554432.0);
}

// The cores against the block kernels' computation: with every record holding
// twiddle 1 and step 1, forward then inverse gives 4 (8) times the rows.
TEST(VstStandalone, CoresRoundTrip) {
  BuiltEntry e(4, 7);
  const VST_PrimeBlock* b = e.block(3);
  const Zp z(b->p_scalar);
  std::mt19937_64 rng(6);
  for (int n : {4, 8}) {
    std::vector<VST_TwiddleRecord> rec(n);
    for (auto& r : rec)
      for (auto& v : r.v)
        for (double& x : v) x = 1.0;
    auto d = random_rows(b, n, rng), orig = d;
    if (n == 4)
      VST_fwd_core_r4(b, d.data(), 1, rec.data()), VST_inv_core_r4(b, d.data(), 1, rec.data());
    else
      VST_fwd_core_r8(b, d.data(), 1, rec.data()), VST_inv_core_r8(b, d.data(), 1, rec.data());
    for (int r = 0; r < n; r++)
      for (u64_t i = 0; i < b->row_points; i++) {
        const u64_t at = r * b->row_stride * 4 + i;
        // Radix n leaves each value times n modulo p.
        ASSERT_EQ(z.of(d[at]), z.mul(z.of(orig[at]), n)) << n << " " << r;
      }
    // The cores leave the records unchanged.
    EXPECT_EQ(rec[1].v[2][0], 1.0);
  }
}

TEST(VstStandalone, PrintersAndKernelLabel) {
  kzp_test::ScopedCapture capture;
  alignas(32) double head[16] = {5.9, 0, 0, 0, -0.7, 0, 0, 0, 1, 2, 3, 4, -5, 6, 7, 8};
  print_prime_block((const VST_PrimeBlock*)head);
  // The two header values print truncated toward zero (5.9 as 5, -0.7 as 0), then two braced
  // 4-double vectors.
  EXPECT_EQ(capture.sink.text, "5\t0\t{1, 2, 3, 4}{-5, 6, 7, 8}\n");
  capture.sink.text.clear();
  VST_print_kernel_label();
  const std::string want =
      std::string("VST\t: ") + (sizeof(void*) == 8 ? "f64v2: x64 AVX2 ~ Tolva" : "f64v0: Default ~ Corvo");
  EXPECT_NE(capture.sink.text.find(want), std::string::npos) << capture.sink.text;
}

}  // namespace
