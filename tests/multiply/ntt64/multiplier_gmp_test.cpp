// N64 products against GMP: through the registry and through the multiplier
// objects, full products, squares and windows, task counts, the half-length
// CRT products and the cyclic and negacyclic products against their definitions.
#include <gtest/gtest.h>
#include "multiply/crt.h"
#include "multiply/registry.h"
#include "platform/exceptions.h"
#include "n64_product_util.h"
#include "tests/numbers/gmp_util.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using namespace n64test;

namespace {

using numtest::gmp_product;

template <typename W>
std::vector<W> ones(size_t n) {
  return std::vector<W>(n, (W)~W(0));
}

// N64 is the last row of "Ram: 64-bit Word": products past the VST row go to it.
TEST(N64RegistryGmp, ProductsPastTheVstRowGoToN64) {
  const auto& rows = ram64_registry().rows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_STREQ(rows.back().algorithm->code, "N64");
  EXPECT_EQ(rows.back().threshold, N64_LIMIT_BITS / 64);
  EXPECT_STREQ(rows[rows.size() - 2].algorithm->code, "VST");
  const u64_t first = rows[rows.size() - 2].threshold + 1;
  EXPECT_STREQ(ram64_registry().lookup(first).code, "N64");
  EXPECT_STREQ(ram64_registry().lookup(first - 1).code, "VST");
}

template <typename W>
class N64MultiplierGmp : public ::testing::Test {};
using WordTypes = ::testing::Types<u32_t, u64_t>;
TYPED_TEST_SUITE(N64MultiplierGmp, WordTypes);

// Direct products at sizes of many entries, operands of unequal lengths, in the
// scratch that get_memory reports and no more.
TYPED_TEST(N64MultiplierGmp, ProductsAndSquaresWithinTheReportedMemory) {
  using W = TypeParam;
  const WordMultiplier<W>& m = n64<W>();
  std::mt19937_64 rng(sizeof(W));
  const upL_t per64 = 64 / (8 * sizeof(W));  // words of W per 64 bits
  for (upL_t L : {2, 17, 1000, 4096, 8191, 8192, 8193, 15361, 30000, 65536, 131071, 262144}) {
    L *= per64;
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

TYPED_TEST(N64MultiplierGmp, WindowsAboveTheLowestWord) {
  using W = TypeParam;
  const WordMultiplier<W>& m = n64<W>();
  std::mt19937_64 rng(99);
  const upL_t n = 20000;
  auto a = random_words<W>(rng, n), b = random_words<W>(rng, n);
  const auto full = gmp_product(a, b), square = gmp_product(a, a);
  ProductContext t((u64_t)2 * n * 8 * sizeof(W), m.get_memory(2 * n, 2), 2);
  struct Window {
    upL_t lo, hi;
  } windows[] = {{0, 2 * n}, {1, 2 * n}, {n, 2 * n}, {n - 3, n + 5}, {2 * n - 1, 2 * n}, {123, 4567}};
  for (const Window& w : windows) {
    SCOPED_TRACE(testing::Message() << w.lo << ".." << w.hi);
    std::vector<W> out(w.hi - w.lo + 2, (W)0x5a5a);
    m.mul_range(t.ctx, out.data(), w.lo, w.hi, a.data(), n, b.data(), n);
    EXPECT_TRUE(std::equal(full.begin() + w.lo, full.begin() + w.hi, out.begin()));
    EXPECT_EQ(out[w.hi - w.lo], (W)0x5a5a);  // nothing past the window
    m.sqr_range(t.ctx, out.data(), w.lo, w.hi, a.data(), n);
    EXPECT_TRUE(std::equal(square.begin() + w.lo, square.begin() + w.hi, out.begin()));
    EXPECT_EQ(out[w.hi - w.lo], (W)0x5a5a);
  }
  // The seam buffer of a window above word 0 holds the chunk summaries too:
  // still within the reported memory.
  EXPECT_TRUE(t.tail_intact());
}

// Half-length products at lengths that fall on the short entries (whose half
// transform would have too few row levels) and beyond, in the reported memory.
TYPED_TEST(N64MultiplierGmp, CrtProductsAtEveryKindOfEntry) {
  using W = TypeParam;
  const WordMultiplier<W>& m = n64<W>();
  std::mt19937_64 rng(5);
  const upL_t per32 = sizeof(W) / 4;
  for (u64_t bits : {(u64_t)5121, (u64_t)100000, (u64_t)1 << 18, ((u64_t)1 << 18) + 32, (u64_t)491520, (u64_t)600000,
                     (u64_t)1 << 20, (u64_t)3 << 21}) {
    const upL_t L = (upL_t)(bits / 32 / per32);
    SCOPED_TRACE(testing::Message() << L << " words");
    const upL_t na = (L + 1) / 2, nb = L - na;
    auto a = random_words<W>(rng, na), b = random_words<W>(rng, nb);
    ProductContext t((u64_t)L * 8 * sizeof(W), m.get_memory_crt(L, 2), 2);
    std::vector<W> out(L);
    m.mul_crt(t.ctx, out.data(), 0, L, a.data(), na, b.data(), nb);
    ASSERT_EQ(out, gmp_product(a, b));
    // All ones: the longer operand is -1 modulo W^N + 1 when it fills 2N words.
    auto c = ones<W>(na), d = ones<W>(nb);
    m.mul_crt(t.ctx, out.data(), 0, L, c.data(), na, d.data(), nb);
    ASSERT_EQ(out, gmp_product(c, d));
    EXPECT_TRUE(t.tail_intact());
  }
}

// r modulo 2^C - 1 (or 2^C + 1 with negacyclic) for 0 <= r < 2^(2C), by folding
// the high half onto the low one.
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

// x*y modulo 2^C - 1 and modulo 2^C + 1 through the transform's own operations.
TEST(N64TransformGmp, CyclicAndNegacyclicProductsMatchTheirDefinitions) {
  std::mt19937_64 rng(11);
  for (const NTT_Parameters& p : {NTT_Parameters{5, 1, 11, (u64_t)1 << 18}, NTT_Parameters{6, 3, 12, 0},
                                  NTT_Parameters{7, 5, 11, 0}, NTT_Parameters{9, 7, 10, 0}}) {
    NTT_Parameters q = p;
    q.capacity = n64_capacity(p.f, p.m, p.k);
    const upL_t N = (upL_t)(q.capacity / 32);
    SCOPED_TRACE(testing::Message() << p.f << "/" << p.m << "/" << p.k);
    for (upL_t tasks : {1, 4}) {
      ProductContext t(q.capacity, 0, tasks);
      N64_Transform tr(t.ctx.tables->tables[TABLE_N64], q, t.ctx.framework, tasks);
      std::vector<u64_t> scratch((tr.buffer_bytes * 2 + tr.scratch_bytes) / 8 + 8);
      char* base = (char*)(((uintptr_t)scratch.data() + 63) & ~(uintptr_t)63);
      void* T = base;
      void* U = base + tr.buffer_bytes;
      void* S = base + 2 * tr.buffer_bytes;
      numtest::Mpz x, y, r;
      auto a = random_words<u32_t>(rng, N), b = random_words<u32_t>(rng, N - 5);
      numtest::to_mpz(x, a.data(), a.size());
      numtest::to_mpz(y, b.data(), b.size());
      std::vector<u32_t> out(N + 1);

      tr.forward_c(T, a.data(), N, S);
      tr.forward_c(U, b.data(), b.size(), S);
      tr.inverse_fmul_c(T, U, out.data(), S);
      mpz_mul(r, x, y);
      fold(r, q.capacity, false);
      EXPECT_EQ(std::vector<u32_t>(out.begin(), out.begin() + N), numtest::from_mpz<u32_t>(r, N)) << "cyclic";

      tr.forward_c(T, a.data(), N, S);
      tr.inverse_fsqr_c(T, out.data(), S);
      mpz_mul(r, x, x);
      fold(r, q.capacity, false);
      EXPECT_EQ(std::vector<u32_t>(out.begin(), out.begin() + N), numtest::from_mpz<u32_t>(r, N)) << "cyclic square";

      tr.forward_n(T, a.data(), N, S);
      tr.forward_n(U, b.data(), b.size(), S);
      u32_t top = tr.inverse_fmul_n(T, U, out.data(), S);
      mpz_mul(r, x, y);
      fold(r, q.capacity, true);
      out[N] = top;
      EXPECT_EQ(out, numtest::from_mpz<u32_t>(r, N + 1)) << "negacyclic";

      // 2^(C/2) squared is -1 modulo 2^C + 1: zero words and the flag.
      std::vector<u32_t> half(N / 2 + 1, 0);
      half[N / 2] = 1;
      tr.forward_n(T, half.data(), half.size(), S);
      EXPECT_EQ(tr.inverse_fsqr_n(T, out.data(), S), 1u);
      EXPECT_TRUE(std::all_of(out.begin(), out.begin() + N, [](u32_t w) { return w == 0; }));
      const u32_t three = 3;
      tr.forward_n(T, &three, 1, S);
      EXPECT_EQ(tr.inverse_fsqr_n(T, out.data(), S), 0u);
      EXPECT_EQ(out[0], 9u);
      EXPECT_TRUE(std::all_of(out.begin() + 1, out.begin() + N, [](u32_t w) { return w == 0; }));
    }
  }
}

TEST(N64TransformGmp, RedundancyCheckCatchesACorruptedTransform) {
  std::mt19937_64 rng(3);
  const WordMultiplier<u64_t>& m = n64<u64_t>();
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
  for (u64_t at : {(u64_t)0, tr->buffer_bytes / 8 / 3, tr->buffer_bytes / 8 - 1}) {
    tr->forward(T, a.data(), n, S);
    ((u64_t*)T)[at] ^= (u64_t)1 << 61;  // one residue changed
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
