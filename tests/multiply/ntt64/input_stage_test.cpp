// Input stages against residues computed directly: the operand cut into points
// of 32*(f-1) bits, each reduced modulo each prime by plain arithmetic; every f
// and m, operands ending inside a row and inside a point, rows beyond the end,
// no read at or beyond the operand's last word, and both kernel sets.
#include "multiply/ntt64/n64_kernels.h"
#include "multiply/ntt64/n64_input_stage.h"
#include <gtest/gtest.h>
#include <vector>
#include "tests/multiply/guarded_words.h"
#include "n64_fixture.h"
#include "output_stage_harness.h"

using namespace kzp;
using namespace n64test;
using ntt32test::GuardedWords;

namespace {

const bool kSmall = sizeof(void*) == 4;

s32_t depth_for(u32_t f) { return f <= 4 ? 5 : f <= 8 ? 6 : 7; }

// The residues of point n (words (f-1)*n onward, zero beyond length) modulo p.
u64_t point_mod(const u32_t* words, u64_t length, u32_t f, u64_t n, u64_t p) {
  std::vector<u32_t> point(f - 1, 0);
  for (u32_t t = 0; t < f - 1; t++) {
    const u64_t i = (f - 1) * n + t;
    if (i < length) point[t] = words[i];
  }
  return words_mod(point.data(), f - 1, p);
}

// Checks the f prime rows of row i in dst (the spare vectors too when the row
// lies beyond the operand).
void check_row(const N64_TableEntry* e, const u32_t* words, u64_t length, u64_t i, const u64_t* dst) {
  const u64_t R = e->row_points, stride = e->row_stride * 4, f = e->f;
  const bool beyond = i * R * (f - 1) >= length;
  for (u32_t j = 0; j < f; j++) {
    const u64_t p = e->set.get()->primes[j];
    for (u64_t k = 0; k < R; k++)
      ASSERT_EQ(dst[j * stride + k], point_mod(words, length, f, i * R + k, p))
          << "f " << f << " m " << e->m << " length " << length << " row " << i << " prime " << j << " point " << k;
    if (beyond) {
      for (u64_t k = R; k < stride; k++) ASSERT_EQ(dst[j * stride + k], 0u) << "spare vector of a row beyond the end";
    }
  }
}

// Operand words: row 0 all ones (every point 2^(32(f-1)) - 1), then random words
// with the values p, 2p and p - 1 of the first prime at the first points of row 1.
std::vector<u32_t> operand_words(const N64_TableEntry* e, u64_t count, Rng& rng) {
  const u64_t W = e->row_points * (e->f - 1), f = e->f, p = e->set.get()->primes[0];
  std::vector<u32_t> w(count);
  for (u64_t i = 0; i < count; i++) w[i] = i < W ? ~0u : (u32_t)rng.next();
  const u64_t special[3] = {p, 2 * p, p - 1};
  for (u64_t s = 0; s < 3; s++) {
    const u64_t at = W + s * (f - 1);
    for (u64_t t = 0; t < f - 1 && at + t < count; t++)
      w[at + t] = t == 0 ? (u32_t)special[s] : t == 1 ? (u32_t)(special[s] >> 32) : 0;
  }
  return w;
}

TEST(N64InputStage, RowsAgainstDirectResidues) {
  Rng rng(5);
  for (u32_t f = 3; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      if (kSmall && m != (f % 2 ? 1 : 3)) continue;
      BuiltEntry be(f, m, depth_for(f));
      const N64_TableEntry* e = be.entry;
      const u64_t W = e->row_points * (f - 1);
      // ends: exactly after two rows, inside row 2 inside a point, at a point end
      for (u64_t length : {2 * W, 2 * W + W / 2 + 1, 2 * W + 3 * (f - 1)}) {
        const std::vector<u32_t> words = operand_words(e, length, rng);
        GuardedWords op(length);
        for (u64_t i = 0; i < length; i++) op[i] = words[i];
        N64_InputStageStorage storage;
        N64_InputStage* stage = make_N64_InputStage(&storage, e, op.data(), length);
        ASSERT_NE(stage, nullptr);
        EXPECT_EQ(stage->words_per_row, W);
        std::vector<u64_t> dst(N64_InputStage::destination_bytes(e) / 8), work(N64_InputStage::work_bytes(e) / 8);
        for (u64_t i = 0; i < 4; i++) {
          std::fill(dst.begin(), dst.end(), 0xABABABABABABABABull);
          stage->load(dst.data(), i, work.data());
          check_row(e, words.data(), length, i, dst.data());
        }
      }
    }
}

TEST(N64InputStage, EmptyOperandAndFactory) {
  BuiltEntry be(4, 5, 5);
  N64_InputStageStorage storage;
  N64_InputStage* stage = make_N64_InputStage(&storage, be.entry, nullptr, 0);
  ASSERT_NE(stage, nullptr);
  std::vector<u64_t> dst(N64_InputStage::destination_bytes(be.entry) / 8, 7),
      work(N64_InputStage::work_bytes(be.entry) / 8);
  for (u64_t i : {0, 3}) {
    stage->load(dst.data(), i, work.data());
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](u64_t x) { return x == 0; }));
  }
  EXPECT_EQ(make_N64_InputStage(nullptr, be.entry, nullptr, 0), nullptr);
  N64_TableEntry other;
  std::memset(&other, 0, sizeof other);
  other.f = 2;
  EXPECT_EQ(make_N64_InputStage(&storage, &other, nullptr, 0), nullptr);
}

// f = 3: the work buffer after unpack is the row's words.
TEST(N64InputStage, ThreePrimeUnpackIsACopy) {
  BuiltEntry be(3, 7, 5);
  const u64_t W = 2 * be.entry->row_points;
  std::vector<u32_t> words(W);
  Rng rng(9);
  for (auto& w : words) w = (u32_t)rng.next();
  std::vector<u64_t> work(W / 2);
  for (auto kernels : {n64_input_kernels_of(n64_kernels(), 3), n64_input_kernels_of(n64_kernels_portable(), 3)}) {
    kernels.unpack(be.entry, work.data(), words.data());
    EXPECT_EQ(std::memcmp(work.data(), words.data(), W * 4), 0);
  }
}

// The portable kernels give the residues too (in vesk the stage runs the AVX2
// ones), on full rows of random words.
TEST(N64InputStage, PortableKernelsAgainstDirectResidues) {
  Rng rng(6);
  for (u32_t f = 3; f <= 9; f++) {
    const u32_t m = kSmall ? 1 : 1 + 2 * (f % 4);
    BuiltEntry be(f, m, depth_for(f));
    const N64_TableEntry* e = be.entry;
    const u64_t W = e->row_points * (f - 1);
    std::vector<u32_t> words = operand_words(e, 2 * W, rng);
    std::vector<u64_t> dst(N64_InputStage::destination_bytes(e) / 8), work(N64_InputStage::work_bytes(e) / 8);
    const N64_InputKernels k = n64_input_kernels_of(n64_kernels_portable(), f);
    for (u64_t i = 0; i < 2; i++) {
      k.unpack(e, work.data(), words.data() + i * W);
      k.reduce(e, dst.data(), work.data());
      check_row(e, words.data(), 2 * W, i, dst.data());
    }
  }
}

}  // namespace
