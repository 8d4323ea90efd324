// Decimal text of floats and integers: known values for both word sizes, and
// the scratch estimate checked against the layout with canaries (both programs).
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "multiply/lookup_tables.h"
#include "numbers/records.h"
#include "platform/exceptions.h"
#include "platform/parallel/framework_registry.h"
#include "multiply/mul_context.h"
#include "radix/float_text.h"
#include "tests/numbers/number_test_util.h"

using namespace kzp;
using namespace numtest;

namespace {

constexpr unsigned char CANARY = 0xA5;
constexpr size_t GUARD = 256;

// A context over real tables whose scratch (64-byte aligned) is exactly
// `bytes` long, followed by canaries.
struct GuardedContext {
  std::vector<u64_t> storage;
  std::unique_ptr<BasicParallelizer> framework = make_parallelizer("none");
  MulContext ctx;
  size_t bytes;
  char* start;
  explicit GuardedContext(size_t bytes_) : storage((bytes_ + GUARD + 64) / 8 + 1), bytes(bytes_) {
    start = reinterpret_cast<char*>(storage.data());
    start += (64 - (reinterpret_cast<uintptr_t>(start) & 63)) & 63;
    std::memset(start, 0x3C, bytes);
    std::memset(start + bytes, CANARY, GUARD);
    ctx.tables = &lookup_tables_for_size((u64_t)1 << 22)->tables;
    ctx.framework = framework.get();
    ctx.scratch = start;
    ctx.scratch_bytes = bytes;
  }
  bool intact() const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(start) + bytes;
    for (size_t i = 0; i < GUARD; i++)
      if (p[i] != CANARY) return false;
    return true;
  }
};

// A character buffer of exactly n characters, followed by canaries.
struct GuardedText {
  std::vector<char> buf;
  size_t n;
  explicit GuardedText(size_t n_) : buf(n_ + GUARD, (char)CANARY), n(n_) {}
  char* data() { return buf.data(); }
  bool intact() const {
    for (size_t i = n; i < buf.size(); i++)
      if ((unsigned char)buf[i] != CANARY) return false;
    return true;
  }
};

template <typename W>
constexpr upL_t DIGITS = sizeof(W) == 8 ? 19 : 9;

template <typename W>
BigFloat<W> view(std::vector<W>& w, s64_t exp, u8_t sign = 1) {
  BigFloat<W> x;
  x.T = w.data();
  x.L = w.size();
  x.exp = exp;
  x.sign = sign;
  return x;
}

// to_string_dec over a scratch and a text buffer exactly as large as the
// estimate says; the canaries behind both must survive.
template <typename W>
FloatString digits_of(const BigFloat<W>& x, upL_t p, upL_t r, GuardedText*& text_out) {
  upL_t bytes = 0;
  upL_t chars = to_string_dec_memory<W>(bytes, p, r, 1);
  EXPECT_EQ(chars, DIGITS<W> * r + 26);
  GuardedContext g(bytes);
  static GuardedText* text = nullptr;
  delete text;
  text = new GuardedText(chars);
  FloatString fs;
  to_string_dec(fs, g.ctx, text->data(), x, p, r);
  EXPECT_TRUE(g.intact()) << "scratch overrun, p=" << p << " r=" << r;
  EXPECT_TRUE(text->intact()) << "text overrun";
  text_out = text;
  return fs;
}

template <typename T>
class FloatText : public ::testing::Test {};
TYPED_TEST_SUITE(FloatText, WordTypes);

TYPED_TEST(FloatText, DigitsOfSmallValues) {
  using W = TypeParam;
  constexpr upL_t D = DIGITS<W>;
  GuardedText* t;
  // 5 needs no scaling: the digit 5 and D * r zeros
  std::vector<W> five = {5};
  FloatString fs = digits_of(view(five, 0, 0), 3, 2, t);
  EXPECT_EQ(std::string(fs.T, fs.L), "5" + std::string(2 * D, '0'));
  EXPECT_EQ(fs.exp, -(s64_t)(2 * D));
  EXPECT_EQ(fs.sign, 0);
  EXPECT_EQ(fs.T, t->data() + 3);
  EXPECT_EQ(fs.size, D * 2 + 31);

  // 1/3 below one word: no integer digit, all threes up to the truncation
  std::vector<W> third(4, (W)(ONES<W> / 3));
  fs = digits_of(view(third, -4), 4, 3, t);
  std::string s(fs.T, fs.L);
  EXPECT_EQ(s.size(), 3 * D);
  EXPECT_EQ(s.substr(0, 3 * D - 2), std::string(3 * D - 2, '3'));
  EXPECT_EQ(fs.exp, -(s64_t)(3 * D));
}

TYPED_TEST(FloatText, FloatsToDigits) {
  using W = TypeParam;
  const bool w64 = sizeof(W) == 8;
  struct C {
    std::vector<W> words;
    s64_t exp;
    u8_t sign;
    upL_t digits;
    const char* text;
  };
  std::vector<C> cases = {
      // 2^100 (scaled down by a power of ten) and 2^-100 (scaled up)
      {{W(w64 ? (W)1 << 36 : 16)}, w64 ? 1 : 3, 1, 20, "1.2676506002282294014 *10^ 30"},
      {{W(w64 ? (W)1 << 28 : 1 << 28)}, w64 ? -2 : -4, 0, 30, "-7.88860905221011805411728565282 *10^ -31"},
      {{W(1)}, -1, 1, 12, "0.000000000232830643653"},  // below 1: fixed, with leading zeros
      {{W(0), W(2)}, 0, 1, 5, "3.6893 *10^ 19"},
      {{W(3), W(1)}, -1, 1, 6, "1.00000"},
      {{W(12345)}, 0, 1, 3, "1.23 *10^ 4"},
  };
  if (w64) {
    cases[2].text = "0.0000000000000000000542101086242";
    cases.push_back(
        {{W(0x082EFA98EC4E6C89ull), W(0xA4093822299F31D0ull), W(0x13198A2E03707344ull), W(0x243F6A8885A308D3ull), W(3)},
         -4,
         1,
         60,
         "3.14159265358979323846264338327950288419716939937510582097494"});
  } else {
    cases[3].text = "8.5899 *10^ 9";
    cases.push_back(
        {{0xEC4E6C89u, 0x082EFA98u, 0x299F31D0u, 0xA4093822u, 0x03707344u, 0x13198A2Eu, 0x85A308D3u, 0x243F6A88u, 3},
         -8,
         1,
         60,
         "3.14159265358979323846264338327950288419716939937510582097494"});
  }
  for (auto& c : cases) {
    BigFloat<W> x = view(c.words, c.exp, c.sign);
    upL_t p = (upL_t)((double)c.digits * (w64 ? 0.051905126482615034 : 0.10381025296523007) + 2);
    upL_t r = c.digits / DIGITS<W> + 2;
    upL_t bytes;
    upL_t chars = to_string_dec_memory<W>(bytes, p, r, 1);
    GuardedContext g(bytes);
    GuardedText text(chars + 6);
    const char* s = format_dec(g.ctx, text.data(), x, c.digits);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, c.text);
    EXPECT_TRUE(g.intact());
    EXPECT_TRUE(text.intact());
  }
  MulContext none;
  char buf[8];
  BigFloat<W> zero;
  EXPECT_STREQ(format_dec(none, buf, zero, 10), "0.");
}

TYPED_TEST(FloatText, IntegersToDigits) {
  using W = TypeParam;
  const bool w64 = sizeof(W) == 8;
  struct C {
    std::vector<W> words;
    u8_t sign;
    const char* text;
  };
  std::vector<C> cases = {
      {{W(123)}, 0, "-123"},
      {{W(7)}, 1, "7"},
  };
  if (w64) {
    cases.push_back({{W(0x6BC75E2D63100000ull), W(5)}, 1, "100000000000000000000"});
    cases.push_back({{W(0x6BC75E2D630FFFFFull), W(5)}, 1, "99999999999999999999"});
    cases.push_back({{0, 0, 0, 256}, 0, "-1606938044258990275541962092341162602522202993782792835301376"});
    cases.push_back({{ONES<W>}, 1, "18446744073709551615"});
  } else {
    cases.push_back({{0x63100000u, 0x6BC75E2Du, 5}, 1, "100000000000000000000"});
    cases.push_back({{0x630FFFFFu, 0x6BC75E2Du, 5}, 1, "99999999999999999999"});
    cases.push_back({{0, 0, 0, 0, 0, 0, 256}, 0, "-1606938044258990275541962092341162602522202993782792835301376"});
    cases.push_back({{ONES<W>}, 1, "4294967295"});
  }
  for (auto& c : cases) {
    BigInt<W> X;
    X.T = c.words.data();
    X.L = c.words.size();
    X.sign = c.sign;
    upL_t r = (upL_t)((double)X.L * (w64 ? 1.0139957748681472 : 1.0703288734719332) + 2);
    upL_t bytes;
    upL_t chars = to_string_dec_memory<W>(bytes, X.L + INT_DEC_GUARD_WORDS, r, 1);
    GuardedContext g(bytes);
    GuardedText text(chars);
    EXPECT_STREQ(format_dec(g.ctx, text.data(), X), c.text);
    EXPECT_TRUE(g.intact());
    EXPECT_TRUE(text.intact());
  }
  MulContext none;
  char buf[4];
  BigInt<W> zero;
  EXPECT_STREQ(format_dec(none, buf, zero), "0");
}

// Integers in 32-bit halves, least significant first: the naive side of the
// checks below, which the 32-bit program can run as well.
using Halves = std::vector<u32_t>;

// x = x m + a
void mul_add(Halves& x, u32_t m, u32_t a) {
  u64_t carry = a;
  for (u32_t& h : x) {
    carry += (u64_t)h * m;
    h = (u32_t)carry;
    carry >>= 32;
  }
  if (carry != 0) x.push_back((u32_t)carry);
}

// The decimal text by division by 10, one digit a pass.
std::string naive_text(Halves x) {
  std::string s;
  while (!x.empty()) {
    u64_t r = 0;
    for (size_t i = x.size(); i-- > 0;) {
      const u64_t c = r << 32 | x[i];
      x[i] = (u32_t)(c / 10);
      r = c % 10;
    }
    s.push_back((char)('0' + r));
    while (!x.empty() && x.back() == 0) x.pop_back();
  }
  return std::string(s.rbegin(), s.rend());
}

template <typename W>
std::vector<W> packed(const Halves& x) {
  constexpr size_t H = sizeof(W) / 4;
  std::vector<W> w((x.size() + H - 1) / H, 0);
  for (size_t i = 0; i < x.size(); i++) w[i / H] |= (W)((W)x[i] << (32 * (i % H) % (8 * sizeof(W))));
  return w;
}

// The last digit of an integer's text is exact: all-ones, the powers of ten
// next to W^L (10^k - 1 has k digits, 10^k one more) and random values of
// L words against the naive text, negative ones among them.
TYPED_TEST(FloatText, IntegerTextsEndInTheirExactDigit) {
  using W = TypeParam;
  const size_t halves_per_word = sizeof(W) / 4;
  std::mt19937_64 rng(11);
  for (size_t L = 1; L <= (sizeof(void*) == 4 ? 6u : 24u); L++) {
    const size_t n = L * halves_per_word;
    // 10^k, the largest power of ten below W^L
    Halves ten = {1};
    size_t k = 0;
    for (;;) {
      Halves next = ten;
      mul_add(next, 10, 0);
      if (next.size() > n) break;
      ten = next;
      k++;
    }
    Halves nines, ten_plus_one = ten;
    for (size_t i = 0; i < k; i++) mul_add(nines, 10, 9);
    ten_plus_one[0]++;
    Halves ones(n, ~u32_t(0)), random(n), short_top(n);
    for (size_t i = 0; i < n; i++) random[i] = (u32_t)rng(), short_top[i] = (u32_t)rng();
    random[n - 1] |= 1;
    short_top[n - 1] = 1;
    struct C {
      Halves value;
      std::string text;
    };
    const C cases[] = {
        {ones, naive_text(ones)},         {nines, std::string(k, '9')},
        {ten, "1" + std::string(k, '0')}, {ten_plus_one, "1" + std::string(k - 1, '0') + "1"},
        {random, naive_text(random)},     {short_top, naive_text(short_top)},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
      std::vector<W> w = packed<W>(cases[i].value);
      BigInt<W> X;
      X.T = w.data();
      X.L = w.size();
      while (X.L > 0 && w[X.L - 1] == 0) X.L--;
      X.sign = (u8_t)((i + L) % 2);
      const upL_t r = (upL_t)((double)X.L * DEC_RADIX_PER_WORD<W> + 2);
      upL_t bytes;
      const upL_t chars = to_string_dec_memory<W>(bytes, X.L + INT_DEC_GUARD_WORDS, r, 1);
      GuardedContext g(bytes);
      GuardedText text(chars);
      EXPECT_EQ(format_dec(g.ctx, text.data(), X), (X.sign ? "" : "-") + cases[i].text) << L << " words, case " << i;
      EXPECT_TRUE(g.intact());
      EXPECT_TRUE(text.intact());
    }
  }
}

TYPED_TEST(FloatText, ScratchEstimateCoversTheLayout) {
  using W = TypeParam;
  GuardedText* t;
  // unscaled, scaled up and scaled down, at several precisions; the longest
  // fraction (p + 2 words) puts the radix words highest
  for (upL_t p : {1, 2, 5, 13, 62, 63, 64}) {
    for (upL_t r : {1, 3, 8}) {
      std::vector<W> big(p + 5, (W)0x9E3779B97F4A7C15ull), small(p + 2, (W)0x243F6A8885A308D3ull);
      digits_of(view(big, -(s64_t)(p + 5)), p, r, t);    // fraction only, cut to p + 2 words
      digits_of(view(big, 3), p, r, t);                  // scaled down
      digits_of(view(small, -(s64_t)(p + 9)), p, r, t);  // scaled up
    }
  }
  // one byte short is refused before anything is written
  upL_t bytes;
  to_string_dec_memory<W>(bytes, 4, 2, 1);
  GuardedContext g(bytes - 1);
  std::vector<W> w = {1, 2};
  char text[200];
  FloatString fs;
  try {
    to_string_dec(fs, g.ctx, text, view(w, 5), 4, 2);
    ADD_FAILURE() << "accepted";
  } catch (const BufferTooSmallException& e) {
    EXPECT_STREQ(e.location, "to_string_dec()");
    EXPECT_EQ(e.buffer_size, bytes - 1);
    EXPECT_EQ(e.required_size, bytes);
  }
}

}  // namespace
