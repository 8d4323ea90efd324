// Block-kernel passes over a batch of interleaved columns: every column against
// the level drivers on it alone, any slot count alike, and forward then inverse.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "multiply/ntt64/n64_block_passes.h"
#include "multiply/ntt64/n64_levels.h"
#include "n64_fixture.h"
#include "n64_naive.h"
#include "platform/parallel/frameworks.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using namespace n64test;

namespace {

// True where pointers are 4 bytes wide; the shapes and cases then shrink.
const bool kSmall = sizeof(void*) == 4;

struct Area {
  u64_t* v;
  u64_t n;
  // Zeroed, 64-byte-aligned words; the byte size is rounded up to a multiple of 64.
  explicit Area(u64_t words) : v((u64_t*)std::aligned_alloc(64, (words * 8 + 63) / 64 * 64)), n(words) {
    std::memset(v, 0, words * 8);
  }
  ~Area() { std::free(v); }
};

// A batch of n columns of 2^L rows, the per-slot areas for `slots` slots.
struct Batch {
  const N64_TableEntry* e;
  u64_t group;
  Area T, scratch, work;
  N64_PassContext ctx{};
  // T holds n << L rows of group words. Column i starts at row i and its rows lie n apart, as the
  // reference's stride shows. Scratch and twiddle work get one area per slot, and ctx points at
  // them.
  Batch(const N64_TableEntry* e_, u32_t L, u64_t n, u64_t slots, Rng& rng)
      : e(e_),
        group(e_->all_primes_vectors * 4),
        T(group * (n << L)),
        scratch(e_->block_span * 4 * slots),
        work(40 * e_->all_primes_rows * slots) {
    for (u64_t i = 0; i < T.n; i++) T.v[i] = rng.below(e->prime_block((u32_t)(i / e->row_vectors / 4 % e->f))->p);
    ctx.block_scratch = scratch.v;
    ctx.twiddle_work = work.v;
    ctx.cyclic = 1;
  }
};

struct Case {
  u32_t L, a;
  u64_t n, c0;
};

TEST(N64BlockPasses, ColumnsMatchTheLevelDriversForAnySlotCount) {
  Rng rng(41);
  BuiltEntry be(3, kSmall ? 1 : 3, 5);
  const N64_TableEntry* e = be.entry;
  SpawnParallelizer spawn;
  NoParallelizer none;
  // Each case gives L levels and 2^a columns in all, of which n are here, starting at column c0.
  // {4, 6, 0, 0} has no columns, so T is empty and the passes must change nothing.
  std::vector<Case> cases = {{3, 9, 5, 7}, {5, 8, 3, 4}, {7, 10, 2, 3}, {4, 6, 0, 0}};
  if (kSmall) cases = {{3, 6, 3, 2}, {6, 8, 2, 1}};
  for (Case k : cases)
    for (bool inverse : {false, true}) {
      SCOPED_TRACE(testing::Message() << "L=" << k.L << " a=" << k.a << " n=" << k.n << " inverse=" << inverse);
      // the reference: each column alone through the level drivers
      Batch ref(e, k.L, k.n, 1, rng);
      std::vector<u64_t> input(ref.T.v, ref.T.v + ref.T.n);
      for (u64_t i = 0; i < k.n; i++) {
        u64_t* col = ref.T.v + i * ref.group;
        // Each column runs alone, with row stride n and column index c0 + i among 2^a.
        if (inverse)
          NTT64_inv_levels(e, k.L, ref.scratch.v, col, k.n, k.a, k.c0 + i, ref.work.v);
        else
          NTT64_fwd_levels(e, k.L, ref.scratch.v, col, k.n, k.a, k.c0 + i, ref.work.v);
      }
      for (u64_t slots : {1, 2, 3, 5}) {
        Batch b(e, k.L, k.n, slots, rng);
        // The fresh batch's random words are overwritten with the reference's input, so only the
        // slot areas differ.
        std::memcpy(b.T.v, input.data(), b.T.n * 8);
        // One slot runs on NoParallelizer and more slots on spawned workers; every slot count must
        // give the same bytes.
        BasicParallelizer& fw = slots == 1 ? (BasicParallelizer&)none : (BasicParallelizer&)spawn;
        if (inverse)
          n64_inverse_pass(e, k.L, k.n, b.T.v, k.a, k.c0, fw, slots, b.ctx);
        else
          n64_forward_pass(e, k.L, k.n, b.T.v, k.a, k.c0, fw, slots, b.ctx);
        ASSERT_EQ(0, std::memcmp(b.T.v, ref.T.v, b.T.n * 8)) << "slots " << slots;
      }
    }
}

TEST(N64BlockPasses, InverseUndoesForwardTimesTheRowCount) {
  Rng rng(42);
  BuiltEntry be(kSmall ? 3 : 5, 7, kSmall ? 5 : 6);
  const N64_TableEntry* e = be.entry;
  SpawnParallelizer spawn;
  u32_t L = kSmall ? 4 : 8, a = L + 2;
  u64_t n = 4, c0 = 0;
  // Four columns run over three slots with a = L + 2. Each word must end below 2p and equal 2^L
  // times its input mod p.
  Batch b(e, L, n, 3, rng);
  std::vector<u64_t> input(b.T.v, b.T.v + b.T.n);
  n64_forward_pass(e, L, n, b.T.v, a, c0, spawn, 3, b.ctx);
  n64_inverse_pass(e, L, n, b.T.v, a, c0, spawn, 3, b.ctx);
  for (u64_t i = 0; i < b.T.n; i++) {
    u64_t p = e->prime_block((u32_t)(i / e->row_vectors / 4 % e->f))->p;
    ASSERT_LT(b.T.v[i], 2 * p);
    ASSERT_EQ(b.T.v[i] % p, mul_mod(input[i], 1ull << L, p)) << i;
  }
}

TEST(N64BlockPasses, KernelLabelLine) {
  kzp_test::ScopedCapture capture;
  NTT64_print_kernel_label();
  // The expected label depends only on pointer size.
  EXPECT_EQ(capture.sink.text,
            sizeof(void*) == 8 ? "NTT64\t: i64v2: x64 AVX2 ~ Vesk\n" : "NTT64\t: i64v0: Default ~ Corvo\n");
}

}  // namespace
