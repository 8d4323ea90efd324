// N32 products against schoolbook products: the multiplier at several lengths,
// squares and products, the single-block and the split paths.
#include <gtest/gtest.h>
#include "n32_test_util.h"
#include "tests/multiply/all_ones_squares.h"
#include "tests/multiply/mul_test_util.h"

using namespace kzp;
using namespace n32test;

namespace {

TEST(N32Products, AgainstSchoolbook) {
  std::mt19937_64 rng(32);
  const WordMultiplier<u32_t>& m = n32<u32_t>();
  for (upL_t L : {2, 100, 4096, 8192, 8193, 20000}) {
    SCOPED_TRACE(L);
    for (upL_t tasks : {1, 3}) {
      ProductContext t((u64_t)L * 32, m.get_memory(L, tasks), tasks);
      const upL_t na = L - L / 3, nb = L / 3;
      auto a = random_words<u32_t>(rng, na), b = random_words<u32_t>(rng, nb);
      std::vector<u32_t> out(L);
      if (nb > 0) {
        m.mul(t.ctx, out.data(), a.data(), na, b.data(), nb);
        ASSERT_EQ(out, schoolbook(a, b)) << tasks;
      }
      std::vector<u32_t> sq(2 * (L / 2));
      auto c = random_words<u32_t>(rng, L / 2);
      m.sqr(t.ctx, sq.data(), c.data(), L / 2);
      ASSERT_EQ(sq, schoolbook(c, c)) << tasks;
      EXPECT_TRUE(t.tail_intact());
    }
  }
}

}  // namespace

namespace {

// FNV-1a over the words of a transform buffer.
u64_t hash_words(const u32_t* w, u64_t n) {
  u64_t h = 0xcbf29ce484222325ull;
  for (u64_t i = 0; i < n; i++) h = (h ^ w[i]) * 0x100000001b3ull;
  return h;
}

// The forward transforms of fixed operands hash to recorded constants, on the
// single-block path, the split path of shallow tables over three tasks, and the
// negacyclic path. vesk's are the ones both programs gave while they shared
// vesk's rows; corvo's rows of 32 to 56 points lay out other buffers.
TEST(N32Products, ForwardBuffersKeepTheirRecordedHashes) {
  struct Case {
    u32_t f, m, k;
    s32_t depth;
    u64_t tasks;
    bool negacyclic;
    u64_t hash;
  } cases[] = {
#if defined(TARNEX_X86)
    {5, 3, 11, 0, 1, false, 0xa54b54227e8989b9ull},
    {5, 7, 12, 6, 3, false, 0xefcd43cf3cc23e51ull},
    {4, 1, 13, 0, 2, true, 0x357209a7bc36c2e4ull},
#else
    {5, 3, 11, 0, 1, false, 0x265ad5c3dd8305edull},
    {5, 7, 12, 6, 3, false, 0x007e307e5b75f443ull},
    {4, 1, 13, 0, 2, true, 0x443026a4d1319d1cull},
#endif
  };
  for (const Case& c : cases) {
    OwnTransform o(c.f, c.m, c.k, c.tasks, c.depth);
    std::vector<u32_t> in(o.N() / 2);
    for (upL_t i = 0; i < in.size(); i++) in[i] = (u32_t)(i * 0x9E3779B9u + 0x7F4A7C15u);
    if (c.negacyclic)
      o.t->forward_n(o.T, in.data(), in.size(), o.S);
    else
      o.t->forward(o.T, in.data(), in.size(), o.S);
    EXPECT_EQ(hash_words((const u32_t*)o.T, o.t->buffer_bytes / 4), c.hash)
        << c.f << " " << c.m << " " << c.k << " 0x" << std::hex << hash_words((const u32_t*)o.T, o.t->buffer_bytes / 4);
  }
}

// The squares of all ones at full capacity carry the largest coefficients a
// correct product has: the redundancy check passes them, for every radix.
TEST(N32Products, AllOnesSquaresAtFullCapacityPassTheCheck) {
  for (u32_t f : {3u, 9u})
    for (u32_t m = 1; m <= 7; m += 2) {
      const u32_t k = n32_row_shift(m) + 4;
      SCOPED_TRACE(testing::Message() << "f " << f << " m " << m << " k " << k);
      OwnTransform o(f, m, k, 2);
      multest::expect_all_ones_squares(*o.t, o.t->conv_bits);
    }
}

// The entries of both tuning lists up to 2^19 bits (every radix among them:
// corvo's rows of 40 and 56 points are an odd number of vectors) at their full
// capacity against Karatsuba: a random product over two tasks and the square of
// all ones, whose coefficients are the largest.
TEST(N32Products, SmallestTuningEntriesAtTheirCapacity) {
  std::mt19937_64 rng(23);
  int radices = 0;
  for (const NTT_TuningList* list : {&N32_tuning_primary, &N32_tuning_secondary})
    for (upL_t i = 0; i < list->count; i++) {
      const NTT_TuningEntry& e = list->entries[i];
      if (n32_capacity((u32_t)e.f, (u32_t)e.m, (u32_t)e.k) > ((u64_t)1 << 19)) break;
      SCOPED_TRACE(testing::Message() << "f " << (int)e.f << " m " << (int)e.m << " k " << (int)e.k);
      radices |= 1 << e.m;
      OwnTransform o((u32_t)e.f, (u32_t)e.m, (u32_t)e.k, 2);
      const upL_t n = o.N() / 2;
      const auto a = n32test::random_words<u32_t>(rng, n), b = n32test::random_words<u32_t>(rng, n);
      const auto ones = multest::ones_words<u32_t>(n);
      std::vector<u32_t> out(2 * n);
      o.t->mul(out.data(), a.data(), n, b.data(), n, o.T);
      ASSERT_EQ(out, multest::karatsuba(a, b));
      o.t->sqr(out.data(), ones.data(), n, o.T);
      ASSERT_EQ(out, multest::karatsuba(ones, ones));
    }
  EXPECT_EQ(radices, 2 | 8 | 32 | 128);
}

}  // namespace
