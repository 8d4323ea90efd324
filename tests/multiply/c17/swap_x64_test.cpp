// The out-of-core 48-bit NTT against the in-memory one: the column kernels'
// twins, the stages, the transform image the passes leave in the swap file
// (residue for residue), and squares, products, windows, cyclic and
// negacyclic products over swap files (word for word), from the smallest
// in-memory blocks (many passes) to one pass, over several task counts.
#include <gtest/gtest.h>

#include "multiply/c17/c17_block_kernels.h"
#include "multiply/c17/c17_block_passes.h"
#include "multiply/c17/c17_residue.h"
#include "multiply/c17/c17_swap_stages.h"
#include "multiply/c17/c17_swap_transform.h"
#include "tests/multiply/c17/c17_test_util.h"
#include "tests/multiply/swap_test_util.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/memory_swap.h"

namespace {

using namespace c17test;
using multest::random_words;
using storage_test::MemoryDescriptor;
using swaptest::Buffer;
using swaptest::file_of;
using swaptest::words_of;

constexpr u64_t ALL = ~(u64_t)0;

// The canonical residue of lane l of a vector of group g.
u64_t canonical(const C17_Entry& e, u32_t g, u32_t l, u64_t x) { return c17_canonical_of(x, e.tables[g].k.prime[l]); }

TEST(C17SwapKernels, AvxAndPortableColumnPassesAgree) {
  Entries tables(8, 3);
  const C17_Entry& e = tables.entries[c17_entry_index(8, 3)];
  std::mt19937_64 rng(5);
  for (bool nega : {false, true}) {
    for (u32_t g : {2u, 5u}) {
      const u64_t R = (u64_t)1 << g, width = 16, step = 40;
      std::vector<u64_t> x(4 * R * step), y;
      for (u64_t i = 0; i < x.size(); i++) x[i] = rng() % e.tables[1].k.prime[i % 4];
      y = x;
      std::vector<C17_TwistRow> ra(R), rb(R);
      std::vector<u64_t> work(4 * 8 * R);
      const C17_GroupTables* t = e.tables + 1;
      const u32_t level = 9 + (nega ? 1 : 0);
      const u64_t order = (u64_t)3 << level;
      c17_block_kernels_avx2().twist_rows(t, g, t->root[level], order, nega, 48, ra.data());
      c17_block_kernels_portable().twist_rows(t, g, t->root[level], order, nega, 48, rb.data());
      c17_block_kernels_avx2().forward(t, x.data() + 8, step, g, width, nega, ra.data(), work.data());
      c17_block_kernels_portable().forward(t, y.data() + 8, step, g, width, nega, rb.data(), work.data());
      c17_block_kernels_avx2().inverse(t, x.data() + 8, step, g, width, nega, ra.data(), work.data());
      c17_block_kernels_portable().inverse(t, y.data() + 8, step, g, width, nega, rb.data(), work.data());
      for (u64_t i = 0; i < x.size(); i++)
        ASSERT_EQ(canonical(e, 1, i % 4, x[i]), canonical(e, 1, i % 4, y[i])) << "g=" << g << " nega=" << nega;
    }
  }
}

// The rows the input stage converts against the residues of the in-memory
// transform's input: the bound batch's row 0 is the buffer's first row, and
// rows past the batch are zero rows.
TEST(C17SwapStages, InputRowsAreTheInMemoryResidues) {
  Rig rig(8, 3, 8);
  const C17_Entry& e = *rig.t->entry;
  std::mt19937_64 rng(7);
  const auto a = random_words<u32_t>(rng, rig.words());
  rig.t->load_operand(rig.A, a.data(), a.size(), rig.scratch);
  C17_SwapInputStage stage(&e);
  const u64_t P = c17_row_points(3);
  std::vector<u64_t> area(C17_SwapInputStage::area_bytes(8, 3) / 8), row(4 * e.groups * P);
  const u64_t first = 3, rows = 4;
  const C17_SwapInputStage& bound = stage.bind_rows(a.data() + first * stage.words_per_row, rows);
  for (u64_t r = 0; r < rows + 1; r++) {
    bound.load_row(row.data(), r, area.data());
    for (u32_t g = 0; g < e.groups; g++)
      for (u64_t q = 0; q < 4 * P; q++) {
        const u64_t mem = r < rows ? lane_of(*rig.t, rig.A, g, (first + r) * P + q / 4, q % 4) : 0;
        ASSERT_EQ(canonical(e, g, q % 4, row[4 * g * P + q]), canonical(e, g, q % 4, mem)) << r;
      }
  }
}

// The output stage over the in-memory inverse's residues, two regions of two
// batches each: the words equal the in-memory product, also in windows that
// start above word 0 (the carries from below reach them).
TEST(C17SwapStages, OutputBatchesGiveTheInMemoryProduct) {
  const u32_t f = 8, m = 3, k = 10;
  Rig rig(f, m, k);
  const C17_Entry& e = *rig.t->entry;
  std::mt19937_64 rng(8);
  const u64_t W = rig.words();
  for (int pattern = 0; pattern < 2; pattern++) {
    const auto a = pattern ? std::vector<u32_t>(W / 2, ~0u) : random_words<u32_t>(rng, W / 2);
    const auto b = pattern ? std::vector<u32_t>(W - W / 2, ~0u) : random_words<u32_t>(rng, W / 2);
    const auto want = rig.mul(a, b);
    rig.t->forward(rig.B, b.data(), b.size(), rig.scratch);
    rig.t->forward(rig.A, a.data(), a.size(), rig.scratch);
    rig.t->transform_inverse(rig.A, rig.B, false, rig.scratch);
    // The residues as rows: row u of group g holds points u*P .. u*P + P - 1.
    const u64_t P = c17_row_points(m), N = rig.t->N, L = k - C17_ROW_SHIFT, rows = (u64_t)1 << L;
    std::vector<u64_t> image(4 * e.groups * N);
    for (u64_t u = 0; u < rows; u++)
      for (u32_t g = 0; g < e.groups; g++)
        for (u64_t q = 0; q < 4 * P; q++)
          image[4 * (u * e.groups + g) * P + q] = lane_of(*rig.t, rig.A, g, u * P + q / 4, q % 4);
    const u32_t d = 1;
    const u64_t region = rows >> d, columns = region / 2, Wr = C17_input_words_per_row(f, P);
    for (const u64_t lo : {(u64_t)0, region * Wr + 1, region * Wr + 7, region * Wr + 40, (u64_t)5}) {
      SCOPED_TRACE(testing::Message() << "pattern " << pattern << " window from " << lo);
      const u64_t hi = W - 3;
      MemoryDescriptor desc;
      auto out = desc.make_swapfile(4 * (hi - lo));
      std::vector<u64_t> seams(C17_SwapOutputStage::seam_bytes(f, d) / 8);
      std::vector<u64_t> area(C17_SwapOutputStage::area_bytes(f, m) / 8);
      C17_SwapOutputStage stage(&e, k, (u32_t)L, d, seams.data(), lo);
      u64_t top = 0;
      for (u64_t j = 0; j < 2; j++) {
        std::vector<u32_t> words(2 * columns * Wr);
        stage.bind_rows(words.data(), columns, j * columns);
        for (u64_t r = 0; r < 2; r++)
          top |= stage.finish_chunk(r, image.data() + 4 * e.groups * P * (r * region + j * columns), area.data());
        for (u64_t r = 0; r < 2; r++)
          for (u64_t i = 0; i < columns * Wr; i++) {
            const u64_t w = (r * region + j * columns) * Wr + i;
            if (w >= lo && w < hi) out->write(4 * (w - lo), 4, &words[r * columns * Wr + i]);
          }
      }
      EXPECT_EQ(top, 0u);
      std::vector<u32_t> scratch(64);
      stage.finish_linear(C17_StreamWindow{{out.get(), 0}, lo, hi}, scratch.data(), scratch.size());
      EXPECT_EQ(words_of<u32_t>(*out, hi - lo), std::vector<u32_t>(want.begin() + (s64_t)lo, want.begin() + (s64_t)hi));
    }
  }
}

struct Shape {
  u32_t f, m, k;
  u64_t budget;  // 0: the smallest in-memory blocks
  u64_t tasks;
};

// Every shape of the plan: the first pass alone, strided passes, column
// levels inside the in-memory blocks, odd radices, several groups.
const Shape kShapes[] = {
    {4, 1, 8, ALL, 1},   // L = 4: one pass, four blocks
    {4, 1, 18, 0, 2},    // two outer passes and strided levels between
    {8, 3, 15, 0, 3},    // two groups, odd radix, strided levels
    {8, 1, 17, ALL, 8},  // blocks of 2^11 rows: column levels inside them
    {5, 7, 12, 0, 1},    // three-group radix 7, blocks below the cache depth
};

// The forward transform over swap files leaves the in-memory transform's
// residues in its file, point for point, for the plain and weighted forms.
TEST(C17SwapTransform, ForwardImageIsTheInMemoryTransform) {
  std::mt19937_64 rng(11);
  for (const Shape& s : kShapes) {
    Rig rig(s.f, s.m, s.k);
    SpawnParallelizer spawn;
    C17_SwapTransform t(rig.tables.entries, {(s32_t)s.f, (s32_t)s.m, (s32_t)s.k, 0}, s.budget, 1 << 12, &spawn,
                        s.tasks);
    SCOPED_TRACE(testing::Message() << s.f << "/" << s.m << "/" << s.k << " a=" << t.plan.memory_levels
                                    << " p=" << t.plan.pass_levels << " passes=" << t.plan.pass_count);
    const C17_Entry& e = *t.entry;
    MemoryDescriptor d;
    Buffer buffer(t.scratch_bytes);
    const auto a = random_words<u32_t>(rng, rig.words() - 5);
    auto A = file_of(d, a);
    auto T = d.make_swapfile(t.transform_bytes);
    const u64_t P = c17_row_points(s.m), N = rig.t->N;
    for (bool nega : {false, true}) {
      if (nega)
        t.forward_n({T.get(), 0}, {A.get(), 0}, a.size(), buffer.data, buffer.bytes, nullptr);
      else
        t.forward({T.get(), 0}, {A.get(), 0}, a.size(), buffer.data, buffer.bytes, nullptr);
      rig.t->load_operand(rig.A, a.data(), a.size(), rig.scratch);
      rig.t->transform_forward(rig.A, nega, rig.scratch);
      // The levels the pointwise step runs, on the whole image in memory.
      auto image = words_of<u64_t>(*T, t.transform_bytes / 8);
      std::vector<u64_t> area(t.plan.rows_bytes / 8 + t.plan.twiddle_bytes / 8 + 16);
      C17_PassScratch ps;
      ps.rows = (char*)area.data();
      ps.twist = ps.rows + t.plan.rows_bytes;
      ps.rows_slot = t.plan.rows_bytes / t.plan.tasks;
      ps.twist_slot = t.plan.twiddle_bytes / t.plan.tasks;
      C17_BlockPasses(&e, s.k).forward_blocks(t.plan.memory_levels,
                                              (u64_t)1 << (t.plan.row_levels - t.plan.memory_levels), image.data(),
                                              spawn, t.plan.tasks, ps);
      u64_t wrong = 0;
      for (u64_t j = 0; j < N; j++)
        for (u32_t g = 0; g < e.groups; g++)
          for (u32_t l = 0; 4 * g + l < s.f && l < 4; l++) {
            const u64_t swap = image[4 * ((j / P) * e.groups * P + g * P + j % P) + l];
            wrong += canonical(e, g, l, swap) != canonical(e, g, l, rig.t->residue(rig.A, j, 4 * g + l));
          }
      EXPECT_EQ(wrong, 0u) << (nega ? "weighted" : "plain");
    }
  }
}

// Squares, products and windows over swap files against the in-memory
// product, random and all-ones operands (carries through whole regions).
TEST(C17SwapTransform, ProductsEqualTheInMemoryProduct) {
  std::mt19937_64 rng(16);
  for (const Shape& s : kShapes) {
    Rig rig(s.f, s.m, s.k);
    SpawnParallelizer spawn;
    C17_SwapTransform t(rig.tables.entries, {(s32_t)s.f, (s32_t)s.m, (s32_t)s.k, 0}, s.budget, 1 << 12, &spawn,
                        s.tasks);
    SCOPED_TRACE(testing::Message() << s.f << "/" << s.m << "/" << s.k << " a=" << t.plan.memory_levels
                                    << " tasks=" << s.tasks);
    MemoryDescriptor d;
    Buffer buffer(t.scratch_bytes);
    const u64_t W = rig.words();
    for (int pattern = 0; pattern < 2; pattern++) {
      auto a = pattern ? std::vector<u32_t>(W / 2, ~0u) : random_words<u32_t>(rng, W / 2);
      auto b = pattern ? std::vector<u32_t>(W - W / 2 - 3, ~0u) : random_words<u32_t>(rng, W / 3);
      const auto full = rig.mul(a, b), square = rig.sqr(a);
      auto A = file_of(d, a, 10), B = file_of(d, b);
      const upL_t L = a.size() + b.size();
      struct Window {
        upL_t lo, hi;
      } windows[] = {{0, L}, {L / 2 + 3, L - 1}, {5, L / 3}, {L - 2, L}};
      for (const Window& w : windows) {
        SCOPED_TRACE(testing::Message() << "pattern " << pattern << " window " << w.lo << " " << w.hi);
        std::unique_ptr<SwapFile> C;
        t.multiply_to_swapfile<u32_t>(C, d, "C.sf", w.hi - w.lo + 2, w.lo, w.hi, {A.get(), 40}, a.size(), {B.get(), 0},
                                      b.size(), buffer.data, buffer.bytes, nullptr);
        ASSERT_EQ(words_of<u32_t>(*C, w.hi - w.lo),
                  std::vector<u32_t>(full.begin() + (s64_t)w.lo, full.begin() + (s64_t)w.hi));
      }
      std::unique_ptr<SwapFile> S;
      const upL_t lo = a.size() / 2 + 1, hi = 2 * a.size();
      t.square_to_swapfile<u32_t>(S, d, "S.sf", hi - lo, lo, hi, {A.get(), 40}, a.size(), buffer.data, buffer.bytes,
                                  nullptr);
      ASSERT_EQ(words_of<u32_t>(*S, hi - lo),
                std::vector<u32_t>(square.begin() + (s64_t)lo, square.begin() + (s64_t)hi));
    }
  }
}

// Residues modulo W^N - 1 and W^N + 1: the carry out of the top folds back
// until none is left, and the negacyclic residue W^N comes back as the flag.
TEST(C17SwapTransform, CyclicAndNegacyclicProducts) {
  const u32_t f = 4, m = 1, k = 12;
  Rig rig(f, m, k);
  C17_SwapTransform t(rig.tables.entries, {(s32_t)f, (s32_t)m, (s32_t)k, 0}, 0, 0, nullptr, 2);
  MemoryDescriptor d;
  Buffer buffer(t.scratch_bytes);
  const upL_t N = (upL_t)(t.convolution_bits / 32);
  std::mt19937_64 rng(3);
  struct Case {
    std::vector<u32_t> a, b;
  };
  std::vector<u32_t> half(N, 0);
  half[N - 1] = 0x80000000u;
  // a = floor(((q - 1) W^N - 1) / q): a*q = (q - 1) W^N - 1 - r with r < q - 2,
  // so the top part q - 2 added at word 0 carries out of the top once more
  // (modulo W^N - 1 that carry comes back as 1 at word 0).
  const u32_t q = 1000003;
  std::vector<u32_t> wrap(N);
  {
    u64_t rem = q - 2;  // the top word of (q - 1) W^N - 1 ...
    for (upL_t i = N; i-- > 0;) {
      const u64_t cur = (rem << 32) | 0xffffffffu;  // ... and N words of ones below it
      wrap[i] = (u32_t)(cur / q);
      rem = cur % q;
    }
    EXPECT_LT(rem, q - 2u);
  }
  const Case cases[] = {
      {random_words<u32_t>(rng, N), random_words<u32_t>(rng, N)},
      {std::vector<u32_t>(N, ~0u), std::vector<u32_t>(N, ~0u)},
      {{2}, half},  // 2 * 2^(32N - 1) = W^N: 1 cyclic, -1 negacyclic
      {wrap, {q}},
  };
  for (const Case& c : cases) {
    const auto full = multest::naive_mul(c.a, c.b);
    auto A = file_of(d, c.a), B = file_of(d, c.b);
    auto TA = d.make_swapfile(t.transform_bytes), TB = d.make_swapfile(t.transform_bytes);
    auto C = d.make_swapfile(4 * N);
    for (int sign : {1, -1}) {
      SCOPED_TRACE(sign > 0 ? "cyclic" : "negacyclic");
      if (sign < 0) {
        t.forward_n({TA.get(), 0}, {A.get(), 0}, c.a.size(), buffer.data, buffer.bytes, nullptr);
        t.forward_n({TB.get(), 0}, {B.get(), 0}, c.b.size(), buffer.data, buffer.bytes, nullptr);
      } else {
        t.forward_c({TA.get(), 0}, {A.get(), 0}, c.a.size(), buffer.data, buffer.bytes, nullptr);
        t.forward_c({TB.get(), 0}, {B.get(), 0}, c.b.size(), buffer.data, buffer.bytes, nullptr);
      }
      t.pointwise_mul({TA.get(), 0}, {TB.get(), 0}, buffer.data, buffer.bytes, nullptr);
      int flag = 0;
      {
        kzp_test::ScopedCapture quiet;  // "Wrap-Around Carryout"
        if (sign < 0)
          flag = t.inverse_n({TA.get(), 0}, {C.get(), 0}, buffer.data, buffer.bytes, nullptr);
        else
          t.inverse_c({TA.get(), 0}, {C.get(), 0}, buffer.data, buffer.bytes, nullptr);
      }
      auto got = words_of<u32_t>(*C, N);
      if (sign < 0 && &c == &cases[2]) {
        // W^N modulo W^N + 1: all words zero and the flag.
        EXPECT_EQ(got, std::vector<u32_t>(N, 0));
        EXPECT_EQ(flag, 1);
        continue;
      }
      u32_t want_flag = 0;
      auto want = fold(full, N, sign, want_flag);
      // W^N - 1 (all ones) also stands for 0 modulo W^N - 1.
      if (sign > 0 && want == std::vector<u32_t>(N, 0) && got == std::vector<u32_t>(N, ~0u)) got = want;
      EXPECT_EQ(flag, 0);
      EXPECT_EQ(got, want);
    }
  }
}

// A transform file changed between the forward and the inverse fails the
// redundancy check instead of giving wrong words.
TEST(C17SwapTransform, CorruptedTransformFileFailsTheRedundancyCheck) {
  const u32_t f = 8, m = 1, k = 12;
  Rig rig(f, m, k);
  C17_SwapTransform t(rig.tables.entries, {(s32_t)f, (s32_t)m, (s32_t)k, 0}, 0, 0, nullptr, 1);
  MemoryDescriptor d;
  Buffer buffer(t.scratch_bytes);
  std::mt19937_64 rng(9);
  const auto a = random_words<u32_t>(rng, rig.words() / 2);
  auto A = file_of(d, a);
  auto T = d.make_swapfile(t.transform_bytes), C = d.make_swapfile(8 * a.size());
  t.forward({T.get(), 0}, {A.get(), 0}, a.size(), buffer.data, buffer.bytes, nullptr);
  t.pointwise_sqr({T.get(), 0}, {T.get(), 0}, buffer.data, buffer.bytes, nullptr);
  u64_t x;
  T->read(4096 + 8, 8, &x);
  x ^= (u64_t)1 << 40;
  T->write(4096 + 8, 8, &x);
  kzp_test::ScopedCapture capture;
  try {
    t.inverse_t({T.get(), 0}, {C.get(), 0}, 0, 2 * a.size(), buffer.data, buffer.bytes, nullptr);
    FAIL() << "no redundancy failure";
  } catch (const kz_exception& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_NE(capture.sink.text.find("Redundancy Check Failed:  Coefficient is too large."), std::string::npos);
}

}  // namespace
