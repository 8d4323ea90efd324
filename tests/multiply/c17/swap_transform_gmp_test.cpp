// The out-of-core 48-bit NTT over packed transform rows against GMP: squares,
// products and windows over swap files for every prime count and radix, with
// the smallest in-memory blocks (several outer passes and strided passes
// between) and with one pass, tasks 1 and 3 word for word; the product equal
// to the one the in-memory passes give over the same entry; residues modulo
// W^N - 1 and W^N + 1; a changed transform file caught by the redundancy
// check; the plan's edge cases and refusals.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "multiply/c17/c17_level_tasks.h"
#include "multiply/c17/c17_block_passes.h"
#include "multiply/c17/c17_swap_transform.h"
#include "multiply/c17/c17_tables.h"
#include "platform/exceptions.h"
#include "platform/parallel/frameworks.h"
#include "tests/multiply/c17/packed_block.h"
#include "tests/multiply/swap_test_util.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/memory_swap.h"

namespace {

using namespace kzp;
using storage_test::MemoryDescriptor;
using swaptest::Buffer;
using swaptest::file_of;
using swaptest::slice;
using swaptest::words_of;

std::vector<u32_t> gmp_mul(const std::vector<u32_t>& a, const std::vector<u32_t>& b) {
  mpz_t x, y, z;
  mpz_inits(x, y, z, nullptr);
  mpz_import(x, a.size(), -1, 4, 0, 0, a.data());
  mpz_import(y, b.size(), -1, 4, 0, 0, b.data());
  mpz_mul(z, x, y);
  std::vector<u32_t> out(a.size() + b.size(), 0);
  size_t n = 0;
  mpz_export(out.data(), &n, -1, 4, 0, 0, z);
  mpz_clears(x, y, z, nullptr);
  return out;
}

std::vector<u32_t> random_words(std::mt19937_64& rng, u64_t n) {
  std::vector<u32_t> w(n);
  for (auto& x : w) x = (u32_t)rng();
  return w;
}

// The 24 entries in entry order, the one of (f, m) built at the depth pair
// {A, B} in a block of its own.
struct RowEntries {
  std::vector<C17_TableEntry> entries;
  OwnedBuffer tables;
  const C17_TableEntry* entry;
  RowEntries(u32_t f, u32_t m, u32_t A, u32_t B) : entries(C17_global_entries(), C17_global_entries() + 24) {
    C17_TableEntry& e = entries[c17_entry_index(f, m)];
    e = C17_TableEntry();
    e.init(*c17_prime_set(f, m), {A, B});
    tables = e.build_owned();
    entry = &e;
  }
};

// The smallest block depth an entry of f primes takes: tiles of 3 levels.
u32_t least_depth(u32_t f) {
  u32_t lf = 0;
  while ((1u << lf) < f) lf++;
  return lf + 3;
}

struct Case {
  u32_t f, m, L;  // 2^L rows
  u64_t budget;   // 0: the smallest in-memory blocks
  bool square;
};
// Every prime count and every radix; the smallest blocks leave several outer
// passes with strided passes between, an unlimited budget one pass.
const Case cases[] = {
    {4, 1, 10, 0, false},    {5, 3, 10, 0, true},  {6, 5, 10, 0, false},   {7, 7, 10, 0, false},
    {8, 1, 11, 0, true},     {9, 3, 11, 0, false}, {4, 7, 8, ~0ull, true}, {6, 1, 9, ~0ull, false},
    {9, 5, 8, ~0ull, false}, {5, 7, 10, 0, false},
};

TEST(C17SwapTransform, ProductsAgainstGmpForEveryPrimeCountAndRadix) {
  std::mt19937_64 rng(21);
  for (const Case& c : cases) {
    const u32_t B = least_depth(c.f);
    RowEntries rows(c.f, c.m, B - 1, B);
    const u32_t k = c.L + rows.entry->shift;
    SpawnParallelizer spawn;
    const NTT_Parameters p{(s32_t)c.f, (s32_t)c.m, (s32_t)k, 0};
    C17_SwapTransform one(rows.entries.data(), p, c.budget, 1 << 12, nullptr, 1);
    C17_SwapTransform three(rows.entries.data(), p, c.budget, 1 << 12, &spawn, 3);
    SCOPED_TRACE(testing::Message() << "f " << c.f << " m " << c.m << " L " << c.L << " a=" << one.memory_levels
                                    << " p=" << one.pass_levels << " passes=" << one.pass_count);
    if (c.budget == 0) {
      EXPECT_GE(one.pass_count, 2u);
    }
    MemoryDescriptor d;
    const u64_t N = one.convolution_bits / 32;
    for (int pattern = 0; pattern < 2; pattern++) {
      // All ones carry through whole regions.
      const auto a = pattern ? std::vector<u32_t>(N / 2, ~0u) : random_words(rng, N / 2);
      const auto b = pattern ? std::vector<u32_t>(N - N / 2 - 3, ~0u) : random_words(rng, N / 3);
      const auto want = c.square ? gmp_mul(a, a) : gmp_mul(a, b);
      auto A = file_of(d, a, 10), Bf = file_of(d, b);
      const upL_t L = want.size();
      struct Window {
        upL_t lo, hi;
      } windows[] = {{0, L}, {L / 2 + 3, L - 1}};
      for (const Window& w : windows) {
        std::vector<u32_t> got[2];
        for (int which = 0; which < 2; which++) {
          C17_SwapTransform& t = which ? three : one;
          Buffer buffer(t.scratch_bytes);
          std::unique_ptr<SwapFile> C;
          if (c.square)
            t.square_to_swapfile<u32_t>(C, d, "S.sf", w.hi - w.lo, w.lo, w.hi, {A.get(), 40}, a.size(), buffer.data,
                                        buffer.bytes, nullptr);
          else
            t.multiply_to_swapfile<u32_t>(C, d, "C.sf", w.hi - w.lo, w.lo, w.hi, {A.get(), 40}, a.size(), {Bf.get(), 0},
                                          b.size(), buffer.data, buffer.bytes, nullptr);
          got[which] = words_of<u32_t>(*C, w.hi - w.lo);
        }
        ASSERT_EQ(got[0], slice(want, w.lo, w.hi)) << "pattern " << pattern << " window " << w.lo;
        ASSERT_EQ(got[1], got[0]) << "three tasks, pattern " << pattern << " window " << w.lo;
      }
    }
  }
}

}  // namespace

// The in-memory passes over the same entry: every row of the operand through
// the tiles of the first t levels and the splits of the sub-blocks, the
// product's inverse through the outer tiles into the output stage.
struct InMemory {
  const C17_TableEntry& e;
  u32_t a;
  c17test::Aligned scratch, work, X, Y;
  std::vector<C17_TwiddleRecord> twiddles;
  InMemory(const C17_TableEntry& e_, u32_t a_)
      : e(e_),
        a(a_),
        scratch(4 * e_.rows_vectors_b),
        work(4 * e_.stage_vectors),
        X(4 * e_.packed_stride << a_),
        Y(4 * e_.packed_stride << a_),
        twiddles(e_.prime_rows_b) {}
  void forward(u8_t cyclic, const std::vector<u32_t>& x, u64_t* T) {
    C17_InputStageStorage place;
    const C17_InputStage* in = make_C17_InputStage(&place, &e, x.data(), x.size());
    C17_forward_serial(&e, cyclic, in, a, 2, scratch.p, T, twiddles.data(), work.p);
  }
  std::vector<u32_t> product(const std::vector<u32_t>& x, const std::vector<u32_t>& y) {
    forward(1, x, X.p);
    forward(1, y, Y.p);
    std::vector<u32_t> z(x.size() + y.size());
    std::vector<s64_t> seams(vst_seam_area_bytes(e.prime_count, 2) / 8);
    C17_OutputStageStorage place;
    C17_OutputStage* out =
        make_C17_OutputStage(&place, &e, VST_Window{z.data(), 0, z.size()}, e.shift + a, a, seams.data(), 2);
    C17_inverse_fmul_serial(&e, 1, out, a, 2, scratch.p, X.p, Y.p, twiddles.data(), work.p);
    out->finish_linear();
    return z;
  }
};

// The forward image over swap files, with the levels the pointwise step runs
// done on the whole image in memory, is the in-memory transform row for row,
// plain and weighted; the product is the in-memory product word for word.
TEST(C17SwapTransform, ImageAndProductAreTheInMemoryOnes) {
  struct Shape {
    u32_t f, m, L;
    u64_t tasks;
  };
  std::mt19937_64 rng(5);
  for (const Shape& s : {Shape{4, 1, 10, 1}, Shape{8, 3, 10, 3}, Shape{6, 7, 8, 2}}) {
    const u32_t B = least_depth(s.f);
    RowEntries rows(s.f, s.m, B - 1, B);
    const C17_TableEntry& e = *rows.entry;
    SpawnParallelizer spawn;
    C17_SwapTransform t(rows.entries.data(), {(s32_t)s.f, (s32_t)s.m, (s32_t)(s.L + e.shift), 0}, 0, 0, &spawn,
                        s.tasks);
    SCOPED_TRACE(testing::Message() << "f " << s.f << " m " << s.m << " L " << s.L << " passes " << t.pass_count);
    MemoryDescriptor d;
    Buffer buffer(t.scratch_bytes);
    const u64_t N = t.convolution_bits / 32;
    const auto x = random_words(rng, N / 2), y = random_words(rng, N / 2 - 7);
    auto X = file_of(d, x), Y = file_of(d, y);
    auto T = d.make_swapfile(t.transform_bytes);
    InMemory mem(e, s.L);
    for (u8_t cyclic : {1, 0}) {
      if (cyclic)
        t.forward({T.get(), 0}, {X.get(), 0}, x.size(), buffer.data, buffer.bytes, nullptr);
      else
        t.forward_n({T.get(), 0}, {X.get(), 0}, x.size(), buffer.data, buffer.bytes, nullptr);
      c17test::Aligned image(t.transform_bytes / 8);
      T->read(0, t.transform_bytes, image.p);
      C17_PassScratch ps;
      c17test::Aligned area(t.rows_bytes / 8 + t.twiddle_bytes / 8);
      ps.rows = area.p;
      ps.twiddles = (C17_TwiddleRecord*)(area.p + t.rows_bytes / 8);
      C17_BlockPasses(&e).forward_blocks(t.memory_levels, (u64_t)1 << (t.row_levels - t.memory_levels), image.p, spawn,
                                         t.tasks, ps);
      mem.forward(cyclic, x, mem.X.p);
      EXPECT_TRUE(std::equal(image.p, image.p + t.transform_bytes / 8, mem.X.p)) << (cyclic ? "plain" : "weighted");
    }
    std::unique_ptr<SwapFile> C;
    t.multiply_to_swapfile<u32_t>(C, d, "C.sf", x.size() + y.size(), 0, x.size() + y.size(), {X.get(), 0}, x.size(),
                                  {Y.get(), 0}, y.size(), buffer.data, buffer.bytes, nullptr);
    EXPECT_EQ(words_of<u32_t>(*C, x.size() + y.size()), mem.product(x, y));
  }
}

// a*b reduced modulo W^N - 1 (sign +1) or W^N + 1 (sign -1), W = 2^32, from
// GMP's product.
std::vector<u32_t> fold(const std::vector<u32_t>& a, const std::vector<u32_t>& b, u64_t N, int sign) {
  mpz_t x, y, z, mod;
  mpz_inits(x, y, z, mod, nullptr);
  mpz_import(x, a.size(), -1, 4, 0, 0, a.data());
  mpz_import(y, b.size(), -1, 4, 0, 0, b.data());
  mpz_mul(z, x, y);
  mpz_ui_pow_ui(mod, 2, 32 * N);
  if (sign > 0)
    mpz_sub_ui(mod, mod, 1);
  else
    mpz_add_ui(mod, mod, 1);
  mpz_mod(z, z, mod);
  std::vector<u32_t> out(N + 1, 0);
  size_t n = 0;
  mpz_export(out.data(), &n, -1, 4, 0, 0, z);
  mpz_clears(x, y, z, mod, nullptr);
  return out;  // word N: the top of the negacyclic residue W^N
}

// Residues modulo W^N - 1 and W^N + 1 over swap files, N the capacity in
// words: the carry out of the top folds back until none is left, and the
// negacyclic residue W^N comes back as the flag with every word zero.
TEST(C17SwapTransform, CyclicAndNegacyclicProducts) {
  const u32_t f = 6, m = 3, L = 10;
  RowEntries rows(f, m, 5, 6);
  C17_SwapTransform t(rows.entries.data(), {(s32_t)f, (s32_t)m, (s32_t)(L + rows.entry->shift), 0}, 0, 0, nullptr, 2);
  ASSERT_GE(t.pass_count, 2u);
  MemoryDescriptor d;
  Buffer buffer(t.scratch_bytes);
  const upL_t N = (upL_t)(t.convolution_bits / 32);
  std::mt19937_64 rng(3);
  std::vector<u32_t> half(N / 2 + 1, 0);
  half[N / 2] = 1;  // W^(N/2): its square is W^N, 1 cyclic and -1 negacyclic
  struct Case {
    std::vector<u32_t> a, b;
  } cases[] = {
      {random_words(rng, N), random_words(rng, N)},
      {std::vector<u32_t>(N, ~0u), std::vector<u32_t>(N, ~0u)},
      {half, half},
  };
  for (const Case& c : cases) {
    auto A = file_of(d, c.a), Bf = file_of(d, c.b);
    auto TA = d.make_swapfile(t.transform_bytes), TB = d.make_swapfile(t.transform_bytes);
    auto C = d.make_swapfile(4 * N);
    for (int sign : {1, -1}) {
      SCOPED_TRACE(testing::Message() << (sign > 0 ? "cyclic" : "negacyclic") << " case " << (&c - cases));
      if (sign < 0) {
        t.forward_n({TA.get(), 0}, {A.get(), 0}, c.a.size(), buffer.data, buffer.bytes, nullptr);
        t.forward_n({TB.get(), 0}, {Bf.get(), 0}, c.b.size(), buffer.data, buffer.bytes, nullptr);
      } else {
        t.forward_c({TA.get(), 0}, {A.get(), 0}, c.a.size(), buffer.data, buffer.bytes, nullptr);
        t.forward_c({TB.get(), 0}, {Bf.get(), 0}, c.b.size(), buffer.data, buffer.bytes, nullptr);
      }
      t.pointwise_mul({TA.get(), 0}, {TB.get(), 0}, buffer.data, buffer.bytes, nullptr);
      int flag = 0;
      {
        kzp_test::ScopedCapture quiet;
        if (sign < 0)
          flag = t.inverse_n({TA.get(), 0}, {C.get(), 0}, buffer.data, buffer.bytes, nullptr);
        else
          t.inverse_c({TA.get(), 0}, {C.get(), 0}, buffer.data, buffer.bytes, nullptr);
      }
      auto want = fold(c.a, c.b, N, sign);
      const u32_t want_flag = want[N];
      want.resize(N);
      auto got = words_of<u32_t>(*C, N);
      // W^N - 1 (all ones) also stands for 0 modulo W^N - 1.
      if (sign > 0 && want == std::vector<u32_t>(N, 0) && got == std::vector<u32_t>(N, ~0u)) got = want;
      EXPECT_EQ(got, want);
      EXPECT_EQ((u32_t)flag, want_flag);
    }
  }
}

// The full-length cyclic square of all ones is exact, and its top digits
// reach m*2^k exactly (2^k for m = 1): the redundancy check passes it for
// every radix, as it does in memory, and the residue is GMP's.
TEST(C17SwapTransform, AllOnesCyclicSquarePassesTheRedundancyCheck) {
  const u32_t f = 4, L = 8;
  for (u32_t m : {1u, 3u, 5u, 7u}) {
    SCOPED_TRACE(testing::Message() << "m " << m);
    RowEntries rows(f, m, 4, 5);
    C17_SwapTransform t(rows.entries.data(), {(s32_t)f, (s32_t)m, (s32_t)(L + rows.entry->shift), 0}, 0, 0, nullptr, 1);
    MemoryDescriptor d;
    Buffer buffer(t.scratch_bytes);
    const upL_t N = (upL_t)(t.convolution_bits / 32);
    const std::vector<u32_t> ones(N, ~0u);
    auto A = file_of(d, ones);
    auto T = d.make_swapfile(t.transform_bytes), C = d.make_swapfile(4 * N);
    t.forward_c({T.get(), 0}, {A.get(), 0}, N, buffer.data, buffer.bytes, nullptr);
    t.pointwise_sqr({T.get(), 0}, {T.get(), 0}, buffer.data, buffer.bytes, nullptr);
    kzp_test::ScopedCapture capture;
    int code = 0;
    try {
      t.inverse_c({T.get(), 0}, {C.get(), 0}, buffer.data, buffer.bytes, nullptr);
    } catch (const kz_exception& e) {
      code = e.code;
    }
    ASSERT_EQ(code, 0) << capture.sink.text;
    // (W^N - 1)^2 is 0 modulo W^N - 1, which the cyclic finish may give as
    // W^N - 1 (all ones) as well.
    auto want = fold(ones, ones, N, 1);
    want.resize(N);
    auto got = words_of<u32_t>(*C, N);
    if (got == ones) got.assign(N, 0);
    EXPECT_EQ(got, want);
  }
}

// A transform file changed between the forward and the inverse fails the
// redundancy check (text and code 1) instead of giving wrong words.
TEST(C17SwapTransform, AFlippedBitFailsTheRedundancyCheck) {
  const u32_t f = 8, m = 1, L = 10;
  RowEntries rows(f, m, 5, 6);
  C17_SwapTransform t(rows.entries.data(), {(s32_t)f, (s32_t)m, (s32_t)(L + rows.entry->shift), 0}, 0, 0, nullptr, 1);
  MemoryDescriptor d;
  Buffer buffer(t.scratch_bytes);
  std::mt19937_64 rng(9);
  const auto a = random_words(rng, t.convolution_bits / 64);
  auto A = file_of(d, a);
  auto T = d.make_swapfile(t.transform_bytes), C = d.make_swapfile(8 * a.size());
  for (bool flip : {false, true}) {
    t.forward({T.get(), 0}, {A.get(), 0}, a.size(), buffer.data, buffer.bytes, nullptr);
    t.pointwise_sqr({T.get(), 0}, {T.get(), 0}, buffer.data, buffer.bytes, nullptr);
    if (flip) {
      u64_t x;
      T->read(4096 + 8, 8, &x);
      x ^= (u64_t)1 << 40;
      T->write(4096 + 8, 8, &x);
    }
    kzp_test::ScopedCapture capture;
    int code = 0;
    try {
      t.inverse_t({T.get(), 0}, {C.get(), 0}, 0, 2 * a.size(), buffer.data, buffer.bytes, nullptr);
    } catch (const kz_exception& e) {
      code = e.code;
    }
    EXPECT_EQ(code, flip ? 1 : 0);
    EXPECT_EQ(capture.sink.text.find("Redundancy Check Failed:  Coefficient is too large.") != std::string::npos, flip);
    if (!flip) {
      EXPECT_EQ(words_of<u32_t>(*C, 2 * a.size()), gmp_mul(a, a));
    }
  }
}

// The plan: four rows are too short; the smallest blocks for a budget of 0
// (never below the block depth, or L - 2 when that is smaller), one pass for
// L = 4; an operation given less than its plan's memory is refused with code
// 2^28 before anything moves.
TEST(C17SwapTransform, PlanEdgesAndRefusals) {
  RowEntries rows(4, 1, 4, 5);
  const C17_TableEntry* E = rows.entries.data();
  const s32_t s = (s32_t)rows.entry->shift;
  EXPECT_THROW(C17_SwapTransform(E, NTT_Parameters{4, 1, s + 3, 0}, 0, 0, nullptr, 1),
               InvalidTransformParametersException);
  {
    kzp_test::ScopedCapture quiet;
    int code = 0;
    try {
      C17_SwapTransform(E, ~(u64_t)0 >> 8, 0, 0, nullptr, 1);
    } catch (const kz_exception& e) {
      code = e.code;
    }
    EXPECT_EQ(code, -4) << "no transform holds 2^56 bits";
  }
  struct Plan {
    u32_t L;
    u64_t budget;
    u32_t a, p, passes;
  } plans[] = {{4, 0, 2, 2, 1}, {8, 0, 5, 3, 1}, {12, 0, 5, 2, 3}, {12, ~0ull, 10, 2, 1}};
  for (const Plan& q : plans) {
    C17_SwapTransform t(E, NTT_Parameters{4, 1, s + (s32_t)q.L, 0}, q.budget, 0, nullptr, 1);
    EXPECT_EQ(t.memory_levels, q.a) << q.L;
    EXPECT_EQ(t.pass_levels, q.p) << q.L;
    EXPECT_EQ(t.pass_count, q.passes) << q.L;
    EXPECT_EQ(t.transform_bytes, t.row_bytes << q.L);
    EXPECT_EQ(t.convolution_bits, vst_capacity(4, 1, s + q.L));
  }
  C17_SwapTransform t(E, NTT_Parameters{4, 1, s + 8, 0}, 0, 0, nullptr, 1);
  MemoryDescriptor d;
  Buffer small(t.rows_bytes + t.twiddle_bytes + t.block_buffer_bytes - 1);
  auto A = file_of(d, std::vector<u32_t>(16, 1));
  auto T = d.make_swapfile(t.transform_bytes);
  kzp_test::ScopedCapture quiet;
  for (int op = 0; op < 2; op++) {
    int code = 0;
    try {
      if (op == 0)
        t.forward({T.get(), 0}, {A.get(), 0}, 16, small.data, small.bytes, nullptr);
      else
        t.pointwise_sqr({T.get(), 0}, {T.get(), 0}, small.data, small.bytes, nullptr);
    } catch (const kz_exception& e) {
      code = e.code;
    }
    EXPECT_EQ(code, 0x10000000) << op;
  }
}
