// The composed transform operations and the generic multiplier bodies, over a
// transform that stores its operand and multiplies naively.
#include "multiply/multiplier.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "mul_test_util.h"
#include "platform/exceptions.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using namespace multest;

namespace {

// Forward stores {n, words}; the inverses multiply the stored operands naively.
// Every call is logged with its buffer and scratch addresses.
class StoreTransform final : public BasicTransform {
 public:
  // One logged call: for a forward, a is the buffer written and b the input words; for an inverse,
  // a and b are the two buffers multiplied (the same buffer for a square).
  struct Call {
    std::string op;
    const void* a;
    const void* b;
    const void* scratch;
  };
  // Null in instances built only to read their sizes; every forward and inverse pushes a record
  // through it.
  std::vector<Call>* log;

  StoreTransform(upL_t n, int word_bits, std::vector<Call>* log) : log(log) {
    length_bits = (u64_t)word_bits * n;
    // Room for a count word plus n words of at most 8 bytes, rounded up to 64 bytes: n = 11 gives
    // 8 * 12 = 96, so 128 bytes for either word width.
    buffer_bytes = 64 * ((8 * (n + 1) + 63) / 64);
    scratch_bytes = 128;
  }
  const char* get_name() const override { return "TST"; }

  void forward(void* buf, const u64_t* in, upL_t n, void* s) override { store(buf, in, n, s); }
  void forward(void* buf, const u32_t* in, upL_t n, void* s) override { store(buf, in, n, s); }
  void inverse_fsqr(void* buf, u64_t* out, upL_t st, upL_t en, void* s) override {
    inverse(buf, buf, out, st, en, s, "sqr");
  }
  void inverse_fsqr(void* buf, u32_t* out, upL_t st, upL_t en, void* s) override {
    inverse(buf, buf, out, st, en, s, "sqr");
  }
  void inverse_fmul(void* a, const void* b, u64_t* out, upL_t st, upL_t en, void* s) override {
    inverse(a, b, out, st, en, s, "mul");
  }
  void inverse_fmul(void* a, const void* b, u32_t* out, upL_t st, upL_t en, void* s) override {
    inverse(a, b, out, st, en, s, "mul");
  }
  // Compares only length_bits, so any two of these transforms of equal product length count as
  // interchangeable.
  bool same_parameters(const BasicTransform& o) const override { return o.length_bits == length_bits; }

 private:
  template <typename W>
  void store(void* buf, const W* in, upL_t n, void* s) {
    // Ops are named by word width, such as "fwd32" or "fwd64", which the tests match against.
    log->push_back({"fwd" + std::to_string(8 * sizeof(W)), buf, in, s});
    W* p = static_cast<W*>(buf);
    // The count goes in word 0 so the inverse can rebuild the operand without being told its
    // length.
    p[0] = (W)n;
    std::memcpy(p + 1, in, n * sizeof(W));
  }
  template <typename W>
  void inverse(const void* a, const void* b, W* out, upL_t st, upL_t en, void* s, const char* op) {
    log->push_back({std::string(op) + std::to_string(8 * sizeof(W)), a, b, s});
    const W* pa = static_cast<const W*>(a);
    const W* pb = static_cast<const W*>(b);
    // Both operands are read back from their buffers' counts; for a square both pointers are the
    // same buffer.
    std::vector<W> x(pa + 1, pa + 1 + pa[0]), y(pb + 1, pb + 1 + pb[0]);
    std::vector<W> p = naive_mul(x, y);
    // Copies product words st to en - 1 into out starting at out[0], so a window never writes past
    // en - st words.
    for (upL_t i = st; i < en; i++) out[i - st] = p[i];
  }
};

template <typename W>
class StoreMultiplier final : public WordMultiplier<W> {
 public:
  // Mutable so the const make_transform can hand the transforms a pointer to it.
  mutable std::vector<StoreTransform::Call> log;
  StoreMultiplier() : WordMultiplier<W>(1 << 20, "TST", "Test Transform") {}
  void reserve_table(LookupTableSet&, u64_t) const override {}
  upL_t get_memory(upL_t n, upL_t) const override {
    StoreTransform t(n, 8 * sizeof(W), nullptr);
    // Two buffers plus scratch, the layout the composed product uses: buffer A, buffer B, then
    // scratch.
    return t.scratch_bytes + 2 * t.buffer_bytes;
  }
  BasicTransform* make_transform(void* storage, upL_t n, upL_t) const override {
    // A null storage yields no transform; otherwise the transform is placement-constructed in the
    // caller's storage.
    return storage ? new (storage) StoreTransform(n, 8 * sizeof(W), &log) : nullptr;
  }
  BasicTransform* make_transform(const MulContext&, void* storage, upL_t n) const override {
    return make_transform(storage, n, 1);
  }
};

template <typename W>
class TransformDefaults : public ::testing::Test {};
using WordTypes = ::testing::Types<u32_t, u64_t>;
TYPED_TEST_SUITE(TransformDefaults, WordTypes);

TYPED_TEST(TransformDefaults, ComposedOperationsUseTheWorkAreaInOrder) {
  using W = TypeParam;
  const std::string bits = std::to_string(8 * sizeof(W));
  std::mt19937_64 rng(1);
  auto a = random_words<W>(rng, 7), b = random_words<W>(rng, 4);
  std::vector<StoreTransform::Call> log;
  StoreTransform t(11, 8 * sizeof(W), &log);
  std::vector<u64_t> area(64);
  char* T = reinterpret_cast<char*>(area.data());
  // B is 128 bytes for n = 11, so the product needs 2 * 128 + 128 = 384 of the 512 bytes in area.
  const u64_t B = t.buffer_bytes;

  // Product: b into buffer B first, then a into buffer A, scratch behind both.
  std::vector<W> out(16, W(0x5a));
  // The 7- and 4-word operands make an 11-word product in a 16-word output.
  t.mul(out.data(), a.data(), 7, b.data(), 4, T);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].op, "fwd" + bits);
  EXPECT_EQ(log[0].a, T + B);
  EXPECT_EQ(log[0].b, b.data());
  EXPECT_EQ(log[0].scratch, T + 2 * B);
  EXPECT_EQ(log[1].a, T);
  EXPECT_EQ(log[1].scratch, T + 2 * B);
  EXPECT_EQ(log[2].op, "mul" + bits);
  EXPECT_EQ(log[2].a, T);
  EXPECT_EQ(log[2].b, T + B);
  auto want = naive_mul(a, b);
  EXPECT_EQ(std::vector<W>(out.begin(), out.begin() + 11), want);
  // Word 11 keeps its 0x5a fill: only na + nb words are written.
  EXPECT_EQ(out[11], W(0x5a));  // nothing past the product

  // Square: one buffer, scratch right after it.
  log.clear();
  t.sqr(out.data(), a.data(), 7, T);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].a, T);
  EXPECT_EQ(log[0].scratch, T + B);
  EXPECT_EQ(log[1].op, "sqr" + bits);
  EXPECT_EQ(log[1].scratch, T + B);
  // The square of the 7-word operand fills 14 words.
  EXPECT_EQ(std::vector<W>(out.begin(), out.begin() + 14), naive_mul(a, a));

  // Windows write end - start words from out[0] and nothing beyond.
  std::fill(out.begin(), out.end(), W(0x5a));
  // The window 3..9 writes 6 words, so out[6] must keep the fill.
  t.mul_range(out.data(), 3, 9, a.data(), 7, b.data(), 4, T);
  EXPECT_EQ(std::vector<W>(out.begin(), out.begin() + 6), std::vector<W>(want.begin() + 3, want.begin() + 9));
  EXPECT_EQ(out[6], W(0x5a));
  auto sq = naive_mul(a, a);
  // The window 5..14 ends at the square's top word and writes 9 words.
  t.sqr_range(out.data(), 5, 14, a.data(), 7, T);
  EXPECT_EQ(std::vector<W>(out.begin(), out.begin() + 9), std::vector<W>(sq.begin() + 5, sq.end()));
}

template <typename W>
void run_all_ops(const StoreMultiplier<W>& m, const MulContext& ctx, const std::vector<W>& a, const std::vector<W>& b,
                 std::vector<W>& out, int which) {
  // which picks one of the five operations; cases 2 to 4 ask only for words 1 and 2 of the
  // product.
  switch (which) {
    case 0: m.sqr(ctx, out.data(), a.data(), a.size()); break;
    case 1: m.mul(ctx, out.data(), a.data(), a.size(), b.data(), b.size()); break;
    case 2: m.sqr_range(ctx, out.data(), 1, 3, a.data(), a.size()); break;
    case 3: m.mul_range(ctx, out.data(), 1, 3, a.data(), a.size(), b.data(), b.size()); break;
    default: m.mul_crt(ctx, out.data(), 1, 3, a.data(), a.size(), b.data(), b.size()); break;
  }
}

TYPED_TEST(TransformDefaults, GenericBodiesCheckTablesAndWorkAreaAtTheirBounds) {
  using W = TypeParam;
  kzp_test::ScopedCapture quiet;
  StoreMultiplier<W> m;
  std::mt19937_64 rng(2);
  auto a = random_words<W>(rng, 5), b = random_words<W>(rng, 5);
  // Every operation builds the transform of the whole 10-word product.
  StoreTransform t(10, 8 * sizeof(W), nullptr);
  // For the 10-word product B = 8 * 11 = 88 rounded to 128, so need = 128 + 2 * 128 = 384 bytes.
  const upL_t need = t.scratch_bytes + 2 * t.buffer_bytes;
  const u64_t bits = t.length_bits;
  const std::vector<W> want = naive_mul(a, b), sq = naive_mul(a, a);

  for (int op = 0; op < 5; op++) {
    SCOPED_TRACE(op);
    std::vector<W> out(12, W(7));
    {
      // Exactly the work area and table bits the transform asks for, which must be accepted.
      TestContext exact(need, bits);  // exactly enough of both passes
      run_all_ops(m, exact.ctx, a, b, out, op);
      const std::vector<W>& p = (op == 0 || op == 2) ? sq : want;
      // Full operations write 10 words; the windowed ones write product words 1 and 2 into out[0]
      // and out[1].
      if (op < 2)
        EXPECT_EQ(std::vector<W>(out.begin(), out.begin() + 10), p);
      else
        EXPECT_EQ(std::vector<W>(out.begin(), out.begin() + 2), std::vector<W>(p.begin() + 1, p.begin() + 3));
    }
    std::fill(out.begin(), out.end(), W(7));
    struct Case {
      upL_t bytes;
      u64_t table_bits;
      const char* message;
    } cases[] = {{need, bits - 1, "Lookup table is too small."}, {need - 1, bits, "Buffer is too small."}};
    for (const Case& c : cases) {
      TestContext ctx(c.bytes, c.table_bits);
      try {
        run_all_ops(m, ctx.ctx, a, b, out, op);
        ADD_FAILURE() << "no exception for " << c.message;
      } catch (const kz_exception& e) {
        EXPECT_EQ(e.code, 0);
        EXPECT_STREQ(e.message, c.message);
      }
      // The refusal comes before any output word is written, so the fill of 7 survives.
      EXPECT_EQ(out, std::vector<W>(12, W(7)));  // nothing written
    }
  }
  // The generic body reports the same memory for the half-length product as for the full one.
  EXPECT_EQ(m.get_memory_crt(10, 4), m.get_memory(10, 4));
}

TEST(TransformDefaults, Wide32BitTransformDoublesCounts) {
  // A natively 32-bit transform sees n 64-bit words as 2n 32-bit words.
  struct Recorder final : BasicTransform32 {
    upL_t n = 0, start = 0, end = 0;
    const void* in = nullptr;
    const char* get_name() const override { return "R32"; }
    using BasicTransform32::forward;
    using BasicTransform32::inverse_fmul;
    using BasicTransform32::inverse_fsqr;
    void forward(void*, const u32_t* p, upL_t k, void*) override { in = p, n = k; }
    void inverse_fsqr(void*, u32_t*, upL_t s, upL_t e, void*) override { start = s, end = e; }
    // The 1000 offset tells a product call apart from a square in the recorded start.
    void inverse_fmul(void*, const void*, u32_t*, upL_t s, upL_t e, void*) override { start = s + 1000, end = e; }
    bool same_parameters(const BasicTransform&) const override { return true; }
  } r;
  u64_t words[3] = {};
  BasicTransform& t = r;
  t.forward(nullptr, words, 3, nullptr);
  // Three 64-bit words reach the 32-bit forward as six 32-bit words from the same address.
  EXPECT_EQ(r.n, 6u);
  EXPECT_EQ(r.in, (const void*)words);
  t.inverse_fsqr(nullptr, words, 2, 5, nullptr);
  // The window 2..5 in 64-bit words becomes 4..10 in 32-bit words.
  EXPECT_EQ(r.start, 4u);
  EXPECT_EQ(r.end, 10u);
  t.inverse_fmul(nullptr, nullptr, words, 1, 3, nullptr);
  EXPECT_EQ(r.start, 1002u);
  // Window 1..3 becomes 2..6, and 2 + 1000 shows the product path was taken.
  EXPECT_EQ(r.end, 6u);
}

}  // namespace
