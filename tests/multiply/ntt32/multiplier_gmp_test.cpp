// N32 products against GMP: every (f, m) of the tuning lists at its smallest
// transform and at one deep enough to split its blocks, random and all-ones
// operands, squares and products, windows above word 0, task counts, the cyclic
// and negacyclic products against their definitions, the half-length CRT
// products, and the redundancy check.
#include <gtest/gtest.h>
#include <algorithm>
#include <set>
#include "multiply/crt.h"
#include "multiply/ntt32/n32_drivers.h"
#include "platform/exceptions.h"
#include "n32_test_util.h"
#include "tests/numbers/gmp_util.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using namespace n32test;

namespace {

using numtest::gmp_product;

template <typename W>
std::vector<W> ones(size_t n) {
  return std::vector<W>(n, (W)~W(0));
}

// The (f, m) pairs of both lists with the smallest k each.
std::vector<std::array<u32_t, 3>> pairs_of_the_lists() {
  std::vector<std::array<u32_t, 3>> out;
  for (const NTT_TuningList* list : {&N32_tuning_primary, &N32_tuning_secondary})
    for (upL_t i = 0; i < list->count; i++) {
      const NTT_TuningEntry& e = list->entries[i];
      auto it =
          std::find_if(out.begin(), out.end(), [&](const auto& x) { return x[0] == (u32_t)e.f && x[1] == (u32_t)e.m; });
      if (it == out.end())
        out.push_back({(u32_t)e.f, (u32_t)e.m, (u32_t)e.k});
      else
        (*it)[2] = std::min((*it)[2], (u32_t)e.k);
    }
  return out;
}

// The product and the square through the transform's own operations, of
// operands that fill it (part = 1) or a part of it.
void check_products(OwnTransform& o, std::mt19937_64& rng, bool all_ones, upL_t part) {
  N32_Transform& t = *o.t;
  const upL_t N = o.N() / part, na = N / 2 + 3, nb = N - na;
  auto a = all_ones ? ones<u32_t>(na) : random_words<u32_t>(rng, na);
  auto b = all_ones ? ones<u32_t>(nb) : random_words<u32_t>(rng, nb);
  std::vector<u32_t> out(N);
  t.forward(o.U, b.data(), nb, o.S);
  t.forward(o.T, a.data(), na, o.S);
  t.inverse_fmul(o.T, o.U, out.data(), 0, N, o.S);
  ASSERT_EQ(out, gmp_product(a, b)) << "product";
  auto c = all_ones ? ones<u32_t>(N / 2) : random_words<u32_t>(rng, N / 2);
  t.forward(o.T, c.data(), c.size(), o.S);
  t.inverse_fsqr(o.T, out.data(), 0, N, o.S);
  ASSERT_EQ(out, gmp_product(c, c)) << "square";
}

u32_t ceil_log2(u32_t x) {
  u32_t n = 0;
  while ((1u << n) < x) n++;
  return n;
}

TEST(N32TransformGmp, EveryPairOfTheListsSmallestAndDeep) {
  std::mt19937_64 rng(19);
  for (const auto& p : pairs_of_the_lists()) {
    const u32_t f = p[0], m = p[1], s = n32_row_shift(m);
    for (u64_t tasks : {1, 3}) {
      SCOPED_TRACE(testing::Message() << f << "/" << m << "/" << p[2] << ", " << tasks << " tasks");
      OwnTransform o(f, m, p[2], tasks);
      check_products(o, rng, false, 1);
      check_products(o, rng, true, 1);
    }
    // The shallowest tables that the entry accepts (3 tile levels): a block of
    // the outer split has two levels more than the block depth, so it runs the
    // block transforms before its leaves.
    const s32_t depth = (s32_t)ceil_log2(f) + 3;
    const u32_t k = s + (u32_t)depth + 3;
    for (u64_t tasks : {1, 3}) {
      SCOPED_TRACE(testing::Message() << f << "/" << m << "/" << k << " at depth " << depth << ", " << tasks
                                      << " tasks");
      OwnTransform o(f, m, k, tasks, depth);
      check_products(o, rng, false, 4);
    }
  }
}

template <typename W>
class N32MultiplierGmp : public ::testing::Test {};
using WordTypes = ::testing::Types<u32_t, u64_t>;
TYPED_TEST_SUITE(N32MultiplierGmp, WordTypes);

// Products through the multiplier at lengths of many entries, in the scratch
// that get_memory reports and no more.
TYPED_TEST(N32MultiplierGmp, ProductsAndSquaresWithinTheReportedMemory) {
  using W = TypeParam;
  const WordMultiplier<W>& m = n32<W>();
  std::mt19937_64 rng(sizeof(W));
  const upL_t per32 = sizeof(W) / 4;
  for (upL_t L : {2, 17, 1000, 8191, 8192, 8193, 30000, 65536, 131071, 262144, 1 << 20}) {
    L /= per32;
    SCOPED_TRACE(L);
    ProductContext t((u64_t)L * 8 * sizeof(W), m.get_memory(L, 3), 3);
    const upL_t na = L - L / 3, nb = L / 3;
    auto a = random_words<W>(rng, na), b = random_words<W>(rng, nb);
    std::vector<W> out(L);
    if (nb > 0) {
      m.mul(t.ctx, out.data(), a.data(), na, b.data(), nb);
      ASSERT_EQ(out, gmp_product(a, b));
    }
    auto c = ones<W>(L / 2);
    std::vector<W> sq(2 * (L / 2));
    m.sqr(t.ctx, sq.data(), c.data(), L / 2);
    ASSERT_EQ(sq, gmp_product(c, c));
    EXPECT_TRUE(t.tail_intact());
  }
}

TYPED_TEST(N32MultiplierGmp, WindowsAboveTheLowestWord) {
  using W = TypeParam;
  const WordMultiplier<W>& m = n32<W>();
  std::mt19937_64 rng(99);
  const upL_t n = 40000 / (sizeof(W) / 4);
  auto a = random_words<W>(rng, n), b = random_words<W>(rng, n);
  const auto full = gmp_product(a, b), square = gmp_product(a, a);
  for (upL_t tasks : {1, 4}) {
    ProductContext t((u64_t)2 * n * 8 * sizeof(W), m.get_memory(2 * n, tasks), tasks);
    struct Window {
      upL_t lo, hi;
    } windows[] = {{0, 2 * n}, {1, 2 * n}, {n, 2 * n}, {n - 3, n + 5}, {2 * n - 1, 2 * n}, {123, 4567}, {n + 7, n + 8}};
    for (const Window& w : windows) {
      SCOPED_TRACE(testing::Message() << w.lo << ".." << w.hi << ", " << tasks << " tasks");
      std::vector<W> out(w.hi - w.lo + 2, (W)0x5a5a);
      m.mul_range(t.ctx, out.data(), w.lo, w.hi, a.data(), n, b.data(), n);
      EXPECT_TRUE(std::equal(full.begin() + w.lo, full.begin() + w.hi, out.begin()));
      EXPECT_EQ(out[w.hi - w.lo], (W)0x5a5a);  // nothing past the window
      m.sqr_range(t.ctx, out.data(), w.lo, w.hi, a.data(), n);
      EXPECT_TRUE(std::equal(square.begin() + w.lo, square.begin() + w.hi, out.begin()));
      EXPECT_EQ(out[w.hi - w.lo], (W)0x5a5a);
    }
    EXPECT_TRUE(t.tail_intact());
  }
}

// Every task count computes the same transform buffer and the same words; with
// shallow tables (depth 6, 3 outer levels) 32 tasks outnumber the 8 blocks of the
// outer split, and each block splits again over its share of them.
TEST(N32MultiplierGmp, TaskCountsGiveTheSameBuffersAndWords) {
  std::mt19937_64 rng(8);
  struct Case {
    u32_t f, m, k;
    s32_t depth;
  } cases[] = {{6, 1, 20, 0}, {9, 7, 17, 0}, {5, 3, 12, 0}, {6, 1, 18, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f << "/" << c.m << "/" << c.k << " depth " << c.depth);
    std::vector<u32_t> first_buffer, first_words;
    for (u64_t tasks : {1, 2, 3, 8, 32}) {
      OwnTransform o(c.f, c.m, c.k, tasks, c.depth);
      const upL_t N = o.N();
      std::mt19937_64 r(rng);
      auto a = random_words<u32_t>(r, N / 2), b = random_words<u32_t>(r, N / 2);
      std::vector<u32_t> out(N);
      o.t->forward(o.U, b.data(), b.size(), o.S);
      o.t->forward(o.T, a.data(), a.size(), o.S);
      std::vector<u32_t> buffer((u32_t*)o.T, (u32_t*)(o.T + o.t->buffer_bytes));
      o.t->inverse_fmul(o.T, o.U, out.data(), 0, N, o.S);
      if (tasks == 1) {
        ASSERT_EQ(out, gmp_product(a, b));
        first_buffer = buffer;
        first_words = out;
      } else {
        EXPECT_EQ(buffer, first_buffer) << tasks << " tasks";
        EXPECT_EQ(out, first_words) << tasks << " tasks";
      }
    }
  }
}

// Half-length products at lengths that fall on the entries whose half length
// has too few levels, and beyond, in the reported memory.
TYPED_TEST(N32MultiplierGmp, CrtProductsAtEveryKindOfEntry) {
  using W = TypeParam;
  const WordMultiplier<W>& m = n32<W>();
  std::mt19937_64 rng(5);
  const upL_t per32 = sizeof(W) / 4;
  for (u64_t bits : {(u64_t)2048, (u64_t)100000, (u64_t)1 << 18, ((u64_t)1 << 18) + 64, (u64_t)655360, (u64_t)819200,
                     (u64_t)1 << 20, (u64_t)3 << 21}) {
    const upL_t L = (upL_t)(bits / 32 / per32);
    SCOPED_TRACE(testing::Message() << L << " words");
    const upL_t na = (L + 1) / 2, nb = L - na;
    auto a = random_words<W>(rng, na), b = random_words<W>(rng, nb);
    for (upL_t tasks : {1, 3}) {
      // The half-length transform of a short product comes from a later entry
      // (the first whose half length has 4 levels, 655360 bits): tables that reach it.
      ProductContext t(std::max<u64_t>((u64_t)L * 8 * sizeof(W), 655360), m.get_memory_crt(L, tasks), tasks);
      std::vector<W> out(L);
      m.mul_crt(t.ctx, out.data(), 0, L, a.data(), na, b.data(), nb);
      ASSERT_EQ(out, gmp_product(a, b));
      auto c = ones<W>(na), d = ones<W>(nb);
      m.mul_crt(t.ctx, out.data(), 0, L, c.data(), na, d.data(), nb);
      ASSERT_EQ(out, gmp_product(c, d));
      EXPECT_TRUE(t.tail_intact());
    }
  }
}

// r modulo 2^C - 1 (or 2^C + 1), 0 <= r < 2^(2C), by folding the high half.
void fold(mpz_t r, u64_t C, bool negacyclic) {
  numtest::Mpz hi, m;
  mpz_tdiv_q_2exp(hi, r, C);
  mpz_tdiv_r_2exp(r, r, C);
  mpz_ui_pow_ui(m, 2, C);
  if (negacyclic) {
    mpz_add_ui(m, m, 1);
    mpz_sub(r, r, hi);
    if (mpz_sgn(r) < 0) mpz_add(r, r, m);
  } else {
    mpz_sub_ui(m, m, 1);
    mpz_add(r, r, hi);
    if (mpz_cmp(r, m) >= 0) mpz_sub(r, r, m);
  }
}

TEST(N32TransformGmp, CyclicAndNegacyclicProductsMatchTheirDefinitions) {
  std::mt19937_64 rng(11);
  // The last one at depth 5: its outer split's blocks go through the block
  // transforms, with the negacyclic states at the outer levels only.
  for (const auto& p :
       {std::array<u32_t, 4>{5, 1, 12, 0}, std::array<u32_t, 4>{6, 3, 12, 0}, std::array<u32_t, 4>{7, 5, 11, 0},
        std::array<u32_t, 4>{9, 7, 15, 0}, std::array<u32_t, 4>{4, 3, 15, 5}}) {
    for (u64_t tasks : {1, 4}) {
      SCOPED_TRACE(testing::Message() << p[0] << "/" << p[1] << "/" << p[2] << ", " << tasks << " tasks");
      OwnTransform o(p[0], p[1], p[2], tasks, (s32_t)p[3]);
      N32_Transform& tr = *o.t;
      const upL_t N = o.N();
      const u64_t C = tr.conv_bits;
      numtest::Mpz x, y, r;
      auto a = random_words<u32_t>(rng, N), b = random_words<u32_t>(rng, N - 5);
      numtest::to_mpz(x, a.data(), a.size());
      numtest::to_mpz(y, b.data(), b.size());
      std::vector<u32_t> out(N + 1);

      tr.forward_c(o.T, a.data(), N, o.S);
      tr.forward_c(o.U, b.data(), b.size(), o.S);
      tr.inverse_fmul_c(o.T, o.U, out.data(), o.S);
      mpz_mul(r, x, y);
      fold(r, C, false);
      EXPECT_EQ(std::vector<u32_t>(out.begin(), out.begin() + N), numtest::from_mpz<u32_t>(r, N)) << "cyclic";

      tr.forward_c(o.T, a.data(), N, o.S);
      tr.inverse_fsqr_c(o.T, out.data(), o.S);
      mpz_mul(r, x, x);
      fold(r, C, false);
      EXPECT_EQ(std::vector<u32_t>(out.begin(), out.begin() + N), numtest::from_mpz<u32_t>(r, N)) << "cyclic square";

      tr.forward_n(o.T, a.data(), N, o.S);
      tr.forward_n(o.U, b.data(), b.size(), o.S);
      out[N] = tr.inverse_fmul_n(o.T, o.U, out.data(), o.S);
      mpz_mul(r, x, y);
      fold(r, C, true);
      EXPECT_EQ(out, numtest::from_mpz<u32_t>(r, N + 1)) << "negacyclic";

      // 2^(C/2) squared is -1 modulo 2^C + 1: zero words and the flag.
      std::vector<u32_t> half(N / 2 + 1, 0);
      half[N / 2] = 1;
      tr.forward_n(o.T, half.data(), half.size(), o.S);
      EXPECT_EQ(tr.inverse_fsqr_n(o.T, out.data(), o.S), 1u);
      EXPECT_TRUE(std::all_of(out.begin(), out.begin() + N, [](u32_t w) { return w == 0; }));
      // -1 squared modulo 2^C - 1 wraps a carry out of the top back to word 0.
      auto all = ones<u32_t>(N);
      all[0] = ~(u32_t)1;  // 2^C - 2 = -1 modulo 2^C - 1
      tr.forward_c(o.T, all.data(), N, o.S);
      tr.inverse_fsqr_c(o.T, out.data(), o.S);
      EXPECT_EQ(out[0], 1u);
      EXPECT_TRUE(std::all_of(out.begin() + 1, out.begin() + N, [](u32_t w) { return w == 0; }));
    }
  }
}

TEST(N32TransformGmp, RedundancyCheckCatchesACorruptedTransform) {
  std::mt19937_64 rng(3);
  const WordMultiplier<u64_t>& m = n32<u64_t>();
  const upL_t n = 30000;
  auto a = random_words<u64_t>(rng, n), b = random_words<u64_t>(rng, n);
  ProductContext t((u64_t)2 * n * 64, m.get_memory(2 * n, 2), 2);
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  BasicTransform* tr = m.make_transform(t.ctx, storage, 2 * n);
  char* T = (char*)t.ctx.scratch;
  char* U = T + tr->buffer_bytes;
  char* S = U + tr->buffer_bytes;
  std::vector<u64_t> out(2 * n);
  tr->forward(U, b.data(), n, S);
  tr->forward(T, a.data(), n, S);
  tr->inverse_fmul(T, U, out.data(), 0, 2 * n, S);
  ASSERT_EQ(out, gmp_product(a, b));
  for (u64_t at : {(u64_t)0, tr->buffer_bytes / 4 / 3, tr->buffer_bytes / 4 - 1}) {
    tr->forward(T, a.data(), n, S);
    ((u32_t*)T)[at] ^= (u32_t)1 << 29;  // one residue changed
    kzp_test::ScopedCapture capture;
    try {
      tr->inverse_fmul(T, U, out.data(), 0, 2 * n, S);
      ADD_FAILURE() << "no exception at residue " << at;
    } catch (const kz_exception& e) {
      EXPECT_EQ(e.code, 1);
    }
    EXPECT_NE(capture.sink.text.find("Redundancy Check Failed:  Coefficient is too large."), std::string::npos);
  }
}

}  // namespace
