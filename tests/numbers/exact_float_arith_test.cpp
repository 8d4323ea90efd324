// ExactFloat arithmetic: known values, capacity errors, the fatal reports of
// negative and zero results, and the transform finishers (both programs).
#include <gtest/gtest.h>
#include <unistd.h>
#include <array>
#include <functional>
#include <new>
#include <random>
#include <string>
#include "exact_float_test_util.h"
#include "multiply/multiplier.h"
#include "number_test_util.h"
#include "platform/hashes/hash61.h"
#include "platform/exceptions.h"

using namespace kzp;
using namespace numtest;

namespace {

template <typename T>
class ExactFloatArith : public ::testing::Test {};
TYPED_TEST_SUITE(ExactFloatArith, WordTypes);

constexpr u64_t P = HASH61_P;

// Schoolbook product, the independent reference of the products.
template <typename W>
std::vector<W> naive_mul(const std::vector<W>& a, const std::vector<W>& b) {
  std::vector<W> r(a.size() + b.size(), 0);
  constexpr unsigned bits = sizeof(W) * 8;
  for (size_t i = 0; i < a.size(); i++) {
    W carry = 0;
    for (size_t j = 0; j < b.size(); j++) {
      // split into half words so that the partial products fit 64 bits
      constexpr unsigned h = bits / 2;
      const W mask = (W)(((W)1 << h) - 1);
      W al = a[i] & mask, ah = a[i] >> h, bl = b[j] & mask, bh = b[j] >> h;
      W ll = al * bl, lh = al * bh, hl = ah * bl, hh = ah * bh;
      W mid = (ll >> h) + (lh & mask) + (hl & mask);
      W lo = (ll & mask) | (W)(mid << h);
      W hi = hh + (lh >> h) + (hl >> h) + (mid >> h);
      W s = r[i + j] + lo;
      hi += s < lo;
      s += carry;
      hi += s < carry;
      r[i + j] = s;
      carry = hi;
    }
    r[i + b.size()] = carry;
  }
  while (r.size() > 1 && r.back() == 0) r.pop_back();
  return r;
}

// Equal values, whatever low zero words either record keeps.
template <typename W>
bool same_value(ExactFloat<W> a, ExactFloat<W> b) {
  a.strip_low_zero_words();
  b.strip_low_zero_words();
  return a.exp == b.exp && a.L == b.L && std::equal(a.T, a.T + a.L, b.T);
}

TYPED_TEST(ExactFloatArith, WordShiftsAndHashCheck) {
  using W = TypeParam;
  constexpr int bits = sizeof(W) * 8;
  std::vector<W> b(2);
  ExactFloat<W> one(b.data(), 2, W(1));
  EXPECT_EQ(one.L, 1u);
  EXPECT_EQ(one.hash, 1u);
  one <<= 3;
  EXPECT_EQ(one.T[0], W(8));
  EXPECT_EQ(one.hash, 8u);

  ExactFloat<W> five(b.data(), 2, W(5));
  five <<= bits;
  EXPECT_EQ(five.T[0], W(5));
  EXPECT_EQ(five.exp, 1);
  EXPECT_EQ(five.hash, sizeof(W) == 8 ? 40u : ((u64_t)5 << 32) % P);
  EXPECT_EQ(five.check_hash(), 0u);

  ExactFloat<W> half(b.data(), 2, W(1));
  half <<= -1;
  EXPECT_EQ(half.L, 1u);
  EXPECT_EQ(half.T[0], (W)((W)1 << (bits - 1)));
  EXPECT_EQ(half.exp, -1);
  EXPECT_EQ(half.hash, (u64_t)1 << 60);
  EXPECT_EQ(half.check_hash(), 0u);

  // a carry into a new top word, then an exact division back
  std::vector<W> b4(4);
  ExactFloat<W> top(b4.data(), 4, ONES<W>);
  top <<= 1;
  EXPECT_EQ(top.L, 2u);
  EXPECT_EQ(top.check_hash(), 0u);
  top <<= -(s64_t)bits - 1;  // (2W - 2) / 2^(bits + 1) = (W - 1) / W
  EXPECT_EQ(top.exp, -2);
  EXPECT_EQ(std::vector<W>(top.T, top.T + top.L), (std::vector<W>{0, ONES<W>}));
  EXPECT_EQ(top.check_hash(), 0u);

  // a word 1 at exp -1 has the hash W^-1: 2^58 or 2^29
  std::vector<W> w1 = {1};
  EF<W> r(w1, -1);
  u64_t inv = sizeof(W) == 8 ? (u64_t)1 << 58 : (u64_t)1 << 29;
  EXPECT_EQ(r.x.hash, inv);
  EXPECT_EQ(r.x.check_hash(), 0u);
  r.x.hash = 0;
  EXPECT_EQ(r.x.check_hash(), P - inv);

  // a full buffer: a sub-word shift needs a free word, a whole-word one not
  std::vector<W> full(1);
  ExactFloat<W> f(full.data(), 1, W(3));
  EXPECT_THROW(f <<= 1, BufferTooSmallException);
  EXPECT_EQ(full[0], W(3));
  f <<= 2 * bits;
  EXPECT_EQ(f.exp, 2);
  EXPECT_EQ(f.T[0], W(3));
}

TYPED_TEST(ExactFloatArith, SumsAndDifferencesOfKnownValues) {
  using W = TypeParam;
  const W M = ONES<W>;
  struct Case {
    std::vector<W> a;
    s64_t ea;
    std::vector<W> b;
    s64_t eb;
    std::vector<W> sum;
    s64_t es;
  };
  const std::vector<Case> adds = {
      {{1}, 0, {1}, 2, {1, 0, 1}, 0},           // no overlap, B above
      {{M}, 0, {1}, 0, {0, 1}, 0},              // carry into a new word
      {{M, M}, 1, {1}, 1, {0, 0, 1}, 1},        // carry through the rest of A
      {{5, M}, 3, {7, M}, 2, {7, 4, 0, 1}, 2},  // B starts lower, overlaps
      {{2}, 5, {3}, -1, {3, 0, 0, 0, 0, 0, 2}, -1},
  };
  for (const Case& c : adds) {
    for (int swap = 0; swap < 2; swap++) {
      EF<W> A(c.a, c.ea), B(c.b, c.eb), S(12);
      if (swap)
        S.x.set_add(B.x, A.x);
      else
        S.x.set_add(A.x, B.x);
      EXPECT_EQ(S.words(), c.sum);
      EXPECT_EQ(S.x.exp, c.es);
      EXPECT_EQ(S.x.hash, hash61_add(A.x.hash, B.x.hash));
      EXPECT_EQ(S.x.check_hash(), 0u);

      // the sum minus either term gives the other back, in both forms
      EF<W> D(12);
      D.x.set_sub(S.x, B.x);
      EXPECT_TRUE(same_value(D.x, A.x));
      EXPECT_EQ(D.x.hash, A.x.hash);
      S.x -= A.x;
      EXPECT_TRUE(same_value(S.x, B.x));
      EXPECT_EQ(S.x.hash, B.x.hash);
    }
  }
  // borrows through zero words, and a difference that loses its top words
  std::vector<W> a = {0, 0, 1}, b = {1};
  EF<W> A(a, 0), B(b, 0), D(8);
  D.x.set_sub(A.x, B.x);
  EXPECT_EQ(D.words(), (std::vector<W>{M, M}));
  EXPECT_EQ(D.x.check_hash(), 0u);
  EF<W> A2(a, 4), B2(b, 2), D2(8);
  D2.x.set_sub(A2.x, B2.x);  // W^6 - W^2: B starts lower
  EXPECT_EQ(D2.words(), (std::vector<W>{M, M, M, M}));
  EXPECT_EQ(D2.x.exp, 2);
  EXPECT_EQ(D2.x.check_hash(), 0u);
  A2.x -= EF<W>(std::vector<W>{M, M}, 4).x;
  EXPECT_EQ(A2.words(), (std::vector<W>{1}));
  EXPECT_EQ(A2.x.exp, 4);
  EXPECT_EQ(A2.x.check_hash(), 0u);
}

TYPED_TEST(ExactFloatArith, ProductsAgainstSchoolbook) {
  using W = TypeParam;
  std::mt19937_64 rng(11);
  const upL_t limit = std::min<upL_t>(200, max_product_words<W>());
  ProductContext<W> pc(limit);
  // around the basecase threshold (19 words basecase, 20 through the registry)
  const std::pair<size_t, size_t> sizes[] = {{1, 1}, {1, 5}, {10, 9}, {10, 10}, {3, 40}, {37, 41}, {64, 64}};
  for (auto [na, nb] : sizes) {
    if (na + nb > limit) continue;
    for (int pattern : {0, 1, 3}) {
      auto a = random_top<W>(rng, na, pattern), b = random_top<W>(rng, nb, pattern);
      EF<W> A(a, -3), B(b, 7), X(na + nb), Q(2 * na);
      X.x.set_mul(pc.ctx, A.x, B.x);
      EXPECT_EQ(X.words(), naive_mul(a, b)) << na << "x" << nb;
      EXPECT_EQ(X.x.exp, 4);
      EXPECT_EQ(X.x.hash, hash61_mul(A.x.hash, B.x.hash));
      EXPECT_EQ(X.x.check_hash(), 0u);
      Q.x.set_sqr(pc.ctx, A.x);
      EXPECT_EQ(Q.words(), naive_mul(a, a)) << na;
      EXPECT_EQ(Q.x.exp, -6);
      EXPECT_EQ(Q.x.check_hash(), 0u);

      // the extending form: three zero words below, same value and hash
      EF<W> E(na + nb + 3);
      E.x.set_mul(pc.ctx, A.x, B.x, 1);
      EXPECT_EQ(E.x.exp, 1);
      EXPECT_EQ(E.x.L, X.x.L + 3);
      EXPECT_EQ(std::vector<W>(E.x.T, E.x.T + 3), std::vector<W>(3, 0));
      EXPECT_EQ(std::vector<W>(E.x.T + 3, E.x.T + E.x.L), X.words());
      EXPECT_EQ(E.x.hash, X.x.hash);
      // an exponent at or above the product's changes nothing
      E.x.set_mul(pc.ctx, A.x, B.x, 4);
      EXPECT_EQ(E.words(), X.words());
      EXPECT_EQ(E.x.exp, 4);
    }
  }
  const W M = ONES<W>;
  EF<W> A(std::vector<W>{M}, 0), X(2);
  X.x.set_mul(pc.ctx, A.x, A.x);
  EXPECT_EQ(X.words(), (std::vector<W>{1, (W)(M - 1)}));
}

// Every writing operation checks its capacity before it writes: one word too
// few raises the buffer error naming the operation and leaves the buffer as
// it was; the exact capacity succeeds.
TYPED_TEST(ExactFloatArith, CapacityIsCheckedBeforeWriting) {
  using W = TypeParam;
  const W M = ONES<W>;
  ProductContext<W> pc(64);
  EF<W> A(std::vector<W>(12, M), 0), B(std::vector<W>(10, 3), -2), C(std::vector<W>{M}, 1);
  struct Case {
    const char* location;
    upL_t need;
    std::function<void(ExactFloat<W>&)> op;
  };
  const std::vector<Case> cases = {
      {"ExactFloat::ExactFloat()", 1, [](ExactFloat<W>& d) { d = ExactFloat<W>(d.base, d.AL, W(9)); }},
      {"ExactFloat::set_efp", 12, [&](ExactFloat<W>& d) { d.set_efp(A.x); }},
      {"ExactFloat::set_add()", 15, [&](ExactFloat<W>& d) { d.set_add(A.x, B.x); }},
      {"ExactFloat::set_add()", 13, [&](ExactFloat<W>& d) { d.set_add(A.x, C.x); }},
      {"ExactFloat::set_sub()", 15, [&](ExactFloat<W>& d) { d.set_sub(A.x, B.x); }},
      {"ExactFloat::set_sub()", 13, [&](ExactFloat<W>& d) { d.set_sub(A.x, C.x); }},
      {"ExactFloat::set_sqr()", 24, [&](ExactFloat<W>& d) { d.set_sqr(pc.ctx, A.x); }},
      {"ExactFloat::set_sqr()", 2, [&](ExactFloat<W>& d) { d.set_sqr(pc.ctx, C.x); }},
      {"ExactFloat::set_mul()", 22, [&](ExactFloat<W>& d) { d.set_mul(pc.ctx, A.x, B.x); }},
      {"ExactFloat::set_mul()", 13, [&](ExactFloat<W>& d) { d.set_mul(pc.ctx, A.x, C.x); }},
      {"ExactFloat::set_mul(extend)", 27, [&](ExactFloat<W>& d) { d.set_mul(pc.ctx, A.x, B.x, -7); }},
  };
  for (const Case& c : cases) {
    std::vector<W> buf(c.need + 4, (W)0x3C);
    const std::vector<W> before = buf;
    ExactFloat<W> d(buf.data(), c.need - 1);
    try {
      c.op(d);
      ADD_FAILURE() << c.location << " wrote past its capacity";
    } catch (const BufferTooSmallException& e) {
      EXPECT_STREQ(e.location, c.location);
    }
    EXPECT_EQ(buf, before) << c.location;
    ExactFloat<W> ok(buf.data(), c.need);
    EXPECT_NO_THROW(c.op(ok)) << c.location;
    EXPECT_EQ(ok.check_hash(), 0u) << c.location;
    EXPECT_EQ(buf[c.need], (W)0x3C) << c.location;
  }
}

// Negative and zero results print the library's report and end the program
// with exit code 1 (the report goes to stdout; it is sent to stderr here so
// that the death test reads it).
template <typename F>
void expect_unsupported(F f, const std::string& text, const std::string& location) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        f();
      },
      ::testing::ExitedWithCode(1), "Value is unsupported\\.(.|\n)*" + location + "(.|\n)*" + text);
}

TYPED_TEST(ExactFloatArith, NegativeAndZeroResultsEndTheProgram) {
  using W = TypeParam;
  const std::string neg = "A negative value was encountered\\.", zero = "Zero was encountered\\.";
  const std::string sub = "ExactFloat::set_sub\\(\\)", isub = "ExactFloat::operator-=\\(\\)";
  std::vector<W> b(8);
  expect_unsupported([&] { ExactFloat<W> x(b.data(), 8, W(0)); }, zero, "ExactFloat::ExactFloat\\(\\)");
  expect_unsupported(
      [&] {
        EF<W> A(std::vector<W>{7, 1}, 0), D(8);
        D.x.set_sub(A.x, A.x);
      },
      zero, sub);
  expect_unsupported(
      [&] {  // top of A below the top of B
        EF<W> A(std::vector<W>{7}, 1), B(std::vector<W>{1}, 2), D(8);
        D.x.set_sub(A.x, B.x);
      },
      neg, sub);
  expect_unsupported(
      [&] {  // same top, borrow through the sentinel
        EF<W> A(std::vector<W>{1, 1}, 0), B(std::vector<W>{2, 1}, 0), D(8);
        D.x.set_sub(A.x, B.x);
      },
      neg, sub);
  expect_unsupported(
      [&] {  // B starts lower, borrow through the sentinel
        EF<W> A(std::vector<W>{1}, 1), B(std::vector<W>{5, 1}, 0), D(8);
        D.x.set_sub(A.x, B.x);
      },
      neg, sub);
  expect_unsupported(
      [&] {
        EF<W> A(std::vector<W>{4, 9}, 0, 4), B(std::vector<W>{4, 9}, 0);
        A.x -= B.x;
      },
      zero, isub);
  expect_unsupported(
      [&] {
        EF<W> A(std::vector<W>{4, 9}, 0, 4), B(std::vector<W>{5, 9}, 0);
        A.x -= B.x;
      },
      neg, isub);
  // operands outside the minuend's positions, or no room for the sentinel
  const std::vector<std::function<void()>> invalid = {
      [] {
        EF<W> A(std::vector<W>{4, 9}, 0, 4), B(std::vector<W>{1}, -1);
        A.x -= B.x;
      },
      [] {
        EF<W> A(std::vector<W>{4, 9}, 0, 4), B(std::vector<W>{1}, 2);
        A.x -= B.x;
      },
      [] {
        EF<W> A(std::vector<W>{4, 9}, 0, 2), B(std::vector<W>{1}, 0);
        A.x -= B.x;
      },
  };
  for (const auto& f : invalid)
    EXPECT_EXIT(
        {
          dup2(2, 1);
          f();
        },
        ::testing::ExitedWithCode(1), "Invalid Function Parameters:");
}

// A stand-in transform that only counts its destruction; two classes of it
// never share parameters.
template <int K>
struct CountingTransform : BasicTransform {
  int* destroyed;
  explicit CountingTransform(int* d) : destroyed(d) { length_bits = ~u64_t(0); }
  ~CountingTransform() override { ++*destroyed; }
  const char* get_name() const override { return "count"; }
  void forward(void*, const u64_t*, upL_t, void*) override {}
  void forward(void*, const u32_t*, upL_t, void*) override {}
  void inverse_fsqr(void*, u64_t*, upL_t, upL_t, void*) override {}
  void inverse_fsqr(void*, u32_t*, upL_t, upL_t, void*) override {}
  void inverse_fmul(void*, const void*, u64_t*, upL_t, upL_t, void*) override {}
  void inverse_fmul(void*, const void*, u32_t*, upL_t, upL_t, void*) override {}
  bool same_parameters(const BasicTransform&) const override { return true; }
};

template <typename W>
BasicTransform* make_transform(void* storage, const MulContext& ctx, upL_t n) {
  return sizeof(W) == 4 ? RamMul32_dispatch_transform(storage, ctx, n) : RamMul64_dispatch_transform(storage, ctx, n);
}

TYPED_TEST(ExactFloatArith, ProductsFinishedFromTransforms) {
  using W = TypeParam;
  using R = typename ExactFloat<W>::Transform;
  std::mt19937_64 rng(5);
  const upL_t na = 30, nb = 23;
  ProductContext<W> pc(std::min<upL_t>(2 * (na + nb), max_product_words<W>()));
  auto a = random_top<W>(rng, na, 0), b = random_top<W>(rng, nb, 3);
  EF<W> A(a, 2), B(b, -5);
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  BasicTransform* t = make_transform<W>(storage, pc.ctx, 2 * na);
  char* area = static_cast<char*>(pc.ctx.scratch);
  void* extra = area + 2 * t->buffer_bytes;

  R RB(t, area + t->buffer_bytes, B.x, extra);
  R RA(t, area, A.x, extra);
  EF<W> X(na + nb);
  X.x.set_inverse_fmul(extra, RA, RB);
  EXPECT_EQ(RA.buffer, nullptr);
  EXPECT_EQ(X.words(), naive_mul(a, b));
  EXPECT_EQ(X.x.exp, -3);
  EXPECT_EQ(X.x.check_hash(), 0u);

  // the second record's buffer serves another product, at a lowered exponent
  R RA2(t, area, A.x, extra);
  EF<W> E(na + nb + 4);
  E.x.set_inverse_fmul(extra, RA2, RB, -7);
  EXPECT_EQ(E.x.exp, -7);
  EXPECT_EQ(std::vector<W>(E.x.T, E.x.T + 4), std::vector<W>(4, 0));
  EXPECT_EQ(std::vector<W>(E.x.T + 4, E.x.T + E.x.L), X.words());
  EXPECT_EQ(E.x.hash, X.x.hash);

  R RS(t, area, A.x, extra);
  EF<W> Q(2 * na);
  Q.x.set_inverse_fsqr(extra, RS);
  EXPECT_EQ(Q.words(), naive_mul(a, a));
  EXPECT_EQ(Q.x.exp, 4);
  EXPECT_EQ(Q.x.check_hash(), 0u);

  t->~BasicTransform();
}

TYPED_TEST(ExactFloatArith, TruncatedRangeAndMismatchingTransforms) {
  using W = TypeParam;
  constexpr u64_t bits = sizeof(W) * 8;
  int d1 = 0, d2 = 0;
  alignas(64) unsigned char s1[sizeof(CountingTransform<1>)], s2[sizeof(CountingTransform<2>)];
  auto* t1 = new (s1) CountingTransform<1>(&d1);
  std::vector<W> w = {3, 4, 5};
  EF<W> A(w, 0), D(16);
  using R = typename ExactFloat<W>::Transform;
  alignas(8) char buf[64];
  R RA(t1, buf, A.x, nullptr), RB(t1, buf + 32, A.x, nullptr);
  // exactly n words of length finish an n-word product, one bit less throws
  t1->length_bits = 6 * bits;
  EXPECT_NO_THROW(D.x.set_inverse_fmul(nullptr, RA, RB));
  struct Case {
    std::function<void()> op;
    const char* text;
  };
  t1->length_bits = 6 * bits - 1;
  const std::vector<Case> truncated = {
      {[&] { D.x.set_inverse_fmul(nullptr, RA, RB); }, "ExactFloat::set_inverse_fmul(): Truncated Range\n\n"},
      {[&] { D.x.set_inverse_fmul(nullptr, RA, RB, -2); }, "ExactFloatR::set_inverse_fmul(exp): Truncated Range\n\n"},
      {[&] { D.x.set_inverse_fsqr(nullptr, RA); }, "ExactFloat::set_inverse_fsqr(): Truncated Range\n\n"},
  };
  for (const Case& c : truncated) {
    try {
      c.op();
      ADD_FAILURE() << c.text;
    } catch (const kz_exception& e) {
      EXPECT_EQ(e.code, 0);
      EXPECT_STREQ(e.title, "Generic Exception");
      EXPECT_STREQ(e.what(), c.text);
    }
  }
  EXPECT_EQ(d1, 0);

  // transforms of two classes: both are destroyed, then the error is thrown
  R RC(t1, buf + 32, A.x, nullptr);
  const std::vector<Case> mismatched = {
      {[&] { D.x.set_inverse_fmul(nullptr, RA, RC); },
       "ExactFloat::set_inverse_fmul(): Mismatching Transform Parameters"},
      {[&] { D.x.set_inverse_fmul(nullptr, RA, RC, 0); },
       "ExactFloatR::set_inverse_fmul(exp): Mismatching Transform Parameters"},
  };
  int round = 0;
  for (const Case& c : mismatched) {
    round++;
    RA.transform = new (s1) CountingTransform<1>(&d1);
    RC.transform = new (s2) CountingTransform<2>(&d2);
    D.x.T = D.x.base + 1;
    try {
      c.op();
      ADD_FAILURE() << c.text;
    } catch (const kz_exception& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
    EXPECT_EQ(d1, round);
    EXPECT_EQ(d2, round);
    EXPECT_EQ(D.x.T, D.x.base);
  }
}

TYPED_TEST(ExactFloatArith, PairProductsShareTheMiddleFactor) {
  using W = TypeParam;
  std::mt19937_64 rng(17);
  // equal product lengths, a longer second product, and lengths far apart
  const std::vector<std::array<size_t, 3>> sizes = {{20, 12, 20}, {9, 30, 60}, {3, 5, 150}, {1, 1, 1}};
  for (auto [la, lb, lc] : sizes) {
    if (lb + std::max(la, lc) > max_product_words<W>()) continue;
    ProductContext<W> pc(lb + std::max(la, lc));
    auto a = random_top<W>(rng, la, 0), b = random_top<W>(rng, lb, 3), c = random_top<W>(rng, lc, 0);
    EF<W> A(a, 1), B(b, 2), C(c, -4), X(la + lb + 7), Y(lb + lc + 2);
    ExactFloat<W>::set_mul_pair(pc.ctx, X.x, Y.x, A.x, B.x, C.x);
    EXPECT_EQ(X.words(), naive_mul(a, b)) << la << " " << lb << " " << lc;
    EXPECT_EQ(Y.words(), naive_mul(b, c)) << la << " " << lb << " " << lc;
    EXPECT_EQ(X.x.exp, 3);
    EXPECT_EQ(Y.x.exp, -2);
    EXPECT_EQ(X.x.check_hash(), 0u);
    EXPECT_EQ(Y.x.check_hash(), 0u);
    ExactFloat<W>::set_mul_pair_exp(pc.ctx, X.x, Y.x, A.x, B.x, C.x, -4);
    EXPECT_EQ(X.x.exp, -4);
    EXPECT_EQ(Y.x.exp, -4);
    EXPECT_EQ(X.x.L, naive_mul(a, b).size() + 7);
    EXPECT_EQ(Y.x.L, naive_mul(b, c).size() + 2);
    EXPECT_EQ(X.x.check_hash(), 0u);
    EXPECT_EQ(Y.x.check_hash(), 0u);
  }
}

}  // namespace
