// Products of swap floats to a precision, the split products over transform
// files, the paired products, and the hash of swap-stored words, against
// schoolbook products and the hash of the words in memory.
#include "numbers/swap_float_mul.h"
#include <gtest/gtest.h>
#include <set>
#include "multiply/ntt64/n64_swap_transform.h"
#include "multiply/registry.h"
#include "numbers/newton.h"
#include "numbers/swap_newton.h"
#include "platform/parallel/frameworks.h"
#include "platform/hashes/hash61.h"
#include "tests/numbers/newton_util.h"
#include "tests/numbers/number_test_util.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/memory_swap.h"

using namespace kzp;
using storage_test::MemoryDescriptor;
using Words = std::vector<u64_t>;

namespace {

// A memory descriptor that remembers the names of the files it made.
class Recording : public MemoryDescriptor {
 public:
  std::multiset<std::string> made;
  std::unique_ptr<SwapFile> create_file(u64_t size, const std::string& name) override {
    auto f = MemoryDescriptor::create_file(size, name);
    made.insert(f->name);
    return f;
  }
  std::set<std::string> live() const {
    std::set<std::string> names;
    for (const SwapFile* f : live_files) names.insert(f->name);
    return names;
  }
};

struct Swap {
  Recording d;
  NoParallelizer none;
  std::vector<u64_t> area;
  SwapMulContext ctx;
  Swap(upL_t bytes, u64_t table_bits) : area(bytes / 8 + 16) {
    ctx.tables = &lookup_tables_for_size(table_bits)->tables;
    ctx.framework = &none;
    ctx.tasks = 1;
    ctx.scratch = (void*)(((uintptr_t)area.data() + 63) & ~(uintptr_t)63);
    ctx.scratch_bytes = bytes;
    ctx.descriptor = &d;
  }
  SwapFloatO make(const Words& w, s64_t exp, u8_t sign = 1) {
    std::unique_ptr<SwapFile> f = d.make_swapfile_u64(w.size() + SWAPFLOAT_MALLOC_EXTRA);
    if (!w.empty()) f->write(0, 8 * w.size(), w.data());
    SwapFloatO x(f, w.size() + SWAPFLOAT_MALLOC_EXTRA, w.size(), exp);
    x.sign = sign;
    return x;
  }
};

using numtest::words_of;

Words random_words(std::mt19937_64& rng, upL_t n) {
  Words w(n);
  for (u64_t& x : w) x = rng();
  if (n) w.back() |= 1;  // normalized: a non-zero top word
  return w;
}

// The words [skip, total) of the schoolbook product.
Words product_window(const Words& a, const Words& b, upL_t skip) {
  Words full = newtontest::schoolbook(a, b);
  return Words(full.begin() + skip, full.end());
}

TEST(SwapFloatProducts, KeepTheWordsOfThePrecision) {
  Swap s(1 << 22, 1 << 21);
  const u64_t T = ~u64_t(0);
  // A 3-word by a 2-word float: all 5 words at p = 0, 3 words (skip 2) at p = 1.
  SwapFloatO A = s.make({T, T, T}, -2, 0), B = s.make({7, 9}, 5);
  SwapFloatO x = SwapFloatO_mul_S(s.ctx, "x.sf", A, B, 0, false);
  EXPECT_EQ(x.L, 5u);
  EXPECT_EQ(x.AL, 9u);
  EXPECT_EQ(x.exp, 3);
  EXPECT_EQ(x.sign, 0);
  EXPECT_EQ(words_of(x), product_window({T, T, T}, {7, 9}, 0));
  SwapFloatO y = SwapFloatO_mul_S(s.ctx, "y.sf", A, B, 1, false);
  EXPECT_EQ(y.L, 3u);
  EXPECT_EQ(y.exp, 5);
  EXPECT_EQ(words_of(y), product_window({T, T, T}, {7, 9}, 2));
  // A zero top word is dropped: 1 * 1 over two words each.
  SwapFloatO one = s.make({0, 1}, 0);
  SwapFloatO z = SwapFloatO_mul_S(s.ctx, "z.sf", one, one, 0, true);
  EXPECT_EQ(z.L, 3u);
  EXPECT_EQ(words_of(z), Words({0, 0, 1}));
  // A 4-word square at p = 2: 4 words with skip 4, in a file of 8 words.
  const Words c = {1, 2, 3, T - 4};
  SwapFloatO C = s.make(c, -1);
  SwapFloatO q = SwapFloatO_sqr_S(s.ctx, "q.sf", C, 2);
  EXPECT_EQ(q.L, 4u);
  EXPECT_EQ(q.exp, 2);
  EXPECT_EQ(q.swap_file->size, 64u);
  EXPECT_EQ(words_of(q), product_window(c, c, 4));
  // A zero factor: the empty float, a file of 0 words.
  SwapFloatO none;
  none = SwapFloatO_mul_S(s.ctx, "n.sf", A, SwapFloatO(s.d, "zero.sf"), 3, false);
  EXPECT_EQ(none.L, 0u);
  EXPECT_EQ(none.swap_file->size, 0u);
}

// The split product: forward steps into transform files, the inverse keeps the
// words below te; keep leaves the second record (or the square's) usable.
TEST(SwapFloatProducts, TransformRecordsAndTheirWindows) {
  std::mt19937_64 rng(4);
  const upL_t n = sizeof(void*) == 4 ? 300 : 3000;
  Swap s(1 << 22, (u64_t)4 * n * 64);
  SwapFloatO A = s.make(random_words(rng, n), -(s64_t)n), B = s.make(random_words(rng, n + 5), 3);
  SwapTransformHelper H(s.ctx, 2 * n + 20);
  SwapFloatO::Transform TB = SwapFloatO::Transform::forward(B, H, "tb.sf", 0);
  const Words full = newtontest::schoolbook(words_of(A), words_of(B));
  const s64_t e = A.exp + B.exp;
  for (upL_t p : {upL_t(10), n / 2, upL_t(0)}) {
    SCOPED_TRACE(p);
    SwapFloatO::Transform TA = SwapFloatO::Transform::forward(A, H, "ta.sf", p);
    const upL_t kA = p != 0 ? std::min<upL_t>(n, p + 2) : n;
    // te at A's and B's magnitudes: the top words of the product.
    const s64_t te = TA.magnitude + TB.magnitude;
    SwapFloatO x = TA.inverse_fmul(TB, true, "x.sf", te, p);
    EXPECT_EQ(TA.storage, nullptr);
    ASSERT_NE(TB.storage, nullptr);
    // The product of A's top kA words with B, its words in the window.
    const Words wa = words_of(A);
    const Words cut = newtontest::schoolbook(Words(wa.end() - kA, wa.end()), words_of(B));
    const s64_t ce = e + (s64_t)(n - kA);
    const s64_t lo = std::max<s64_t>(ce, te - (s64_t)p - 2);
    Words want(cut.begin() + (lo - ce), cut.end());
    while (!want.empty() && want.back() == 0) want.pop_back();
    EXPECT_EQ(x.exp, lo);
    EXPECT_EQ(words_of(x), want);
  }
  // A window wholly below the lowest usable word: empty, only X's file goes.
  SwapFloatO::Transform TA = SwapFloatO::Transform::forward(A, H, "ta.sf", 0);
  SwapFloatO empty = TA.inverse_fmul(TB, false, "e.sf", e, 5);
  EXPECT_EQ(empty.L, 0u);
  EXPECT_EQ(TA.storage, nullptr);
  EXPECT_NE(TB.storage, nullptr);
  // A square kept twice gives the same words twice.
  SwapFloatO::Transform TC = SwapFloatO::Transform::forward(A, H, "tc.sf", 0);
  SwapFloatO q1 = TC.inverse_fsqr("q1.sf", true, 2 * TC.magnitude, n / 3);
  SwapFloatO q2 = TC.inverse_fsqr("q2.sf", true, 2 * TC.magnitude, n / 3);
  EXPECT_EQ(words_of(q1), words_of(q2));
  const Words sq = newtontest::schoolbook(words_of(A), words_of(A));
  EXPECT_EQ(words_of(q1), Words(sq.end() - q1.L, sq.end()));
}

// Paired products: one transform of B when the lengths lie within 9/8 and no
// shortcut fits, two products otherwise; the same words either way.
TEST(SwapFloatProducts, PairedProductsShareTheMiddleOperandsTransform) {
  std::mt19937_64 rng(5);
  struct Case {
    upL_t la, lb, lc, pX, pY;
    bool shared;
  };
  // Lengths nX + 6 = 800 and nY + 6 = 899: shared; 800 and 900: separate.
  const Case cases[] = {{400, 394, 499, 500, 500, true}, {400, 394, 500, 500, 500, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lc);
    // A buffer that holds the swap transform (of the registry's row) but no
    // shortcut.
    SwapTransformHolder h;
    const u64_t bytes = SwapMul64_dispatch_make(h, 1000, 0, 262144, 1)->scratch_bytes + 4096;
    Swap s((upL_t)bytes, (u64_t)2000 * 64);
    ASSERT_FALSE(SwapMul64_dispatch_can_mul_fast(s.ctx, 900));
    SwapFloatO A = s.make(random_words(rng, c.la), 0), B = s.make(random_words(rng, c.lb), -3),
               C = s.make(random_words(rng, c.lc), 1);
    SwapFloatO X, Y;
    kzp_test::ScopedCapture quiet;
    SwapFloatO_mul2_S(s.ctx, "pair", X, "X.sf", c.pX, Y, "Y.sf", c.pY, A, B, C);
    EXPECT_EQ(s.d.made.count("kqr_TB.sf"), c.shared ? 1u : 0u);
    SwapFloatO x = SwapFloatO_mul_S(s.ctx, "x.sf", A, B, c.pX, false);
    SwapFloatO y = SwapFloatO_mul_S(s.ctx, "y.sf", B, C, c.pY, false);
    // The separate products keep p + 2 words; the shared ones the window of
    // the same precision, within a word of the top.
    EXPECT_EQ(X.exp + (s64_t)X.L, x.exp + (s64_t)x.L);
    auto top = [](const Words& w, upL_t k) { return Words(w.end() - k, w.end()); };
    EXPECT_EQ(top(words_of(X), c.pX), top(words_of(x), c.pX));
    EXPECT_EQ(top(words_of(Y), c.pY), top(words_of(y), c.pY));
    EXPECT_EQ(s.d.live(), std::set<std::string>({"X.sf", "Y.sf", "x.sf", "y.sf", A.swap_file->name, B.swap_file->name,
                                                 C.swap_file->name}));
  }
}

TEST(SwapFloatProducts, HashOfSwapWords) {
  std::mt19937_64 rng(6);
  Swap s(1 << 16, 1 << 21);
  const Words w = random_words(rng, 301);
  SwapFloatO x = s.make(w, 0);
  // one word, no start: the word modulo 2^61 - 1
  EXPECT_EQ(hash_swap_words(x.T, 1, 0, s.ctx.buffer(), 8, nullptr), w[0] % HASH61_MOD);
  for (upL_t words : {upL_t(2), upL_t(10), upL_t(999), upL_t(5000)}) {
    SCOPED_TRACE(words);
    EXPECT_EQ(hash_swap_words(x.T, w.size(), 12345, s.ctx.buffer(), words, nullptr),
              hash61_words64(w.data(), w.size(), 12345));
  }
  // Digits of a radix below 2^64: the residue of the same number in binary,
  // through any buffer, one chunk or many.
  const u64_t R = 10000000000000000000ull;
  Words digits(777), binary(digits.size() + 1, 0);
  for (u64_t& v : digits) v = rng() % R;
  for (upL_t i = digits.size(); i-- > 0;) EXPECT_EQ(kzp_mul_uW_ip(binary.data(), binary.size(), R, digits[i]), 0u);
  SwapFloatO y = s.make(digits, 0);
  for (upL_t words : {upL_t(2), upL_t(100), upL_t(2000)}) {
    SCOPED_TRACE(words);
    EXPECT_EQ(hash_swap_words_in_radix(y.T, digits.size(), R, 0, s.ctx.buffer(), words, nullptr),
              hash61_words64(binary.data(), binary.size(), 0));
  }
}

// The check of a whole product by its hash: the true product passes, through
// a buffer of any size; a product cut to a precision or with one damaged word
// ends the run.
TEST(SwapProductCheckDeathTest, CatchesADamagedProduct) {
  std::mt19937_64 rng(8);
  Swap s(1 << 22, 1 << 21);
  const Words a = random_words(rng, 40), b = random_words(rng, 70);
  SwapFloatO A = s.make(a, -3), B = s.make(b, 2);
  SwapFloatO C = SwapFloatO_mul_S(s.ctx, "C.sf", A, B, 0, false);
  ASSERT_EQ(words_of(C), product_window(a, b, 0));
  for (upL_t bytes : {upL_t(16), upL_t(8 * 7), upL_t(1 << 16)}) {
    SwapMulContext small = s.ctx;
    small.scratch_bytes = bytes;
    verify_swap_product(small, A, B, C);
  }
  const char* mismatch = "Checksum Mismatch\\. Multiplication Failed\\.";
  SwapFloatO cut = SwapFloatO_mul_S(s.ctx, "cut.sf", A, B, 20, false);
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        verify_swap_product(s.ctx, A, B, cut);
      },
      testing::ExitedWithCode(1), mismatch);
  for (upL_t i : {upL_t(0), upL_t(57), C.L - 1}) {
    SCOPED_TRACE(i);
    u64_t w = 0;
    C.T.file->read(C.T.offset + 8 * i, 8, &w);
    const u64_t damaged = w ^ (u64_t(1) << (i % 64));
    C.T.file->write(C.T.offset + 8 * i, 8, &damaged);
    EXPECT_EXIT(
        {
          kzp_test::prepare_fatal_child();
          verify_swap_product(s.ctx, A, B, C);
        },
        testing::ExitedWithCode(1), mismatch);
    C.T.file->write(C.T.offset + 8 * i, 8, &w);
  }
  verify_swap_product(s.ctx, A, B, C);
}

TEST(SwapNewtonDeathTest, ShortPrecisionWithoutRoomIsFatal) {
  Swap s(64, 1 << 21);
  SwapFloatO A = s.make({3, 5}, -1);
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        SwapFloatO_rcp_S(s.ctx, "r.sf", A, 9);
      },
      testing::ExitedWithCode(1), "SwapFloatO_rcp_S\\(\\): Insufficient Allocated Space");
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        SwapFloatO_invsqrt_uW_S(s.ctx, "r.sf", 3, 9);
      },
      testing::ExitedWithCode(1), "SwapFloatO_invsqrt_uW_S\\(\\): Insufficient Allocated Space");
}

// Swap Newton forms on a buffer that holds the whole iteration: the result is
// the in-memory iteration's.
TEST(SwapNewton, InMemoryWhenItFits) {
  std::mt19937_64 rng(7);
  const upL_t p = 60;
  Swap s(1 << 22, 1 << 21);
  const Words a = random_words(rng, 40), b = random_words(rng, 70);
  SwapFloatO A = s.make(a, -3, 0), B = s.make(b, 2);
  newtontest::Context<u64_t> c(p + 50);
  newtontest::OwnedFloat<u64_t> Am(a, -3, 0), Bm(b, 2, 1), T(p + 10);
  std::vector<u64_t> P(BigFloatR_div_P_psize(p) + 10);

  SwapFloatO r = SwapFloatO_rcp_S(s.ctx, "r.sf", A, p);
  BigFloatR_rcp_P(c.ctx, T.f, Am.f, p, P.data(), P.size(), nullptr);
  EXPECT_EQ(words_of(r), T.words());
  EXPECT_EQ(r.exp, T.f.exp);
  EXPECT_EQ(r.sign, T.f.sign);

  SwapFloatO q = SwapFloatO_div_S(s.ctx, "q.sf", A, B, p);
  BigFloatR_div_P(c.ctx, T.f, Am.f, Bm.f, p, P.data(), P.size(), nullptr);
  EXPECT_EQ(words_of(q), T.words());
  EXPECT_EQ(q.exp, T.f.exp);

  SwapFloatO v = SwapFloatO_invsqrt_uW_S(s.ctx, "v.sf", 10005, p);
  BigFloatR_invsqrt_uW_P(c.ctx, T.f, (u64_t)10005, p, P.data(), P.size(), nullptr);
  EXPECT_EQ(words_of(v), T.words());
  EXPECT_EQ(v.exp, T.f.exp);

  SwapFloatO zero = SwapFloatO_div_S(s.ctx, "z.sf", SwapFloatO(s.d, "0.sf"), B, p);
  EXPECT_EQ(zero.L, 0u);
}

}  // namespace
