// The digit kernels against printf's digits: hard words, every run length
// through the 8-, 4- and 1-word paths with guard bytes around the output, the
// five-digit stage for every group value; the previews and the last-digits
// record.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "radix/radix_kernels.h"
#include "radix/digit_previews.h"

using namespace kzp;

namespace {

constexpr bool SMALL = sizeof(void*) == 4;

using Kernel64 = void (*)(u8_t*, const u64_t*, u64_t);

// Every form of a kernel this process can run.
std::vector<std::pair<const char*, RadixKernels>> forms() {
  std::vector<std::pair<const char*, RadixKernels>> f = {{"portable", radix_kernels_portable()}};
#if defined(TARNEX_X64)
  f.push_back({"avx2", radix_kernels_avx2()});
#endif
  return f;
}

std::string dec_reference(const std::vector<u64_t>& words) {
  std::string s;
  char buf[32];
  for (size_t i = words.size(); i-- > 0;) {
    std::snprintf(buf, sizeof buf, "%019llu", (unsigned long long)words[i]);
    s += buf;
  }
  return s;
}

std::string hex_reference(const std::vector<u64_t>& words) {
  std::string s;
  char buf[32];
  for (size_t i = words.size(); i-- > 0;) {
    std::snprintf(buf, sizeof buf, "%016llx", (unsigned long long)words[i]);
    s += buf;
  }
  return s;
}

// The kernel's values as characters; every byte around the run must keep its
// guard value.
std::string run_kernel(Kernel64 k, const std::vector<u64_t>& words, u32_t S) {
  const size_t n = words.size() * S;
  std::vector<u8_t> buf(n + 64, 0x7e);
  k(buf.data() + 32, words.data(), words.size());
  for (size_t i = 0; i < 32; i++) {
    EXPECT_EQ(buf[i], 0x7e) << "before the run";
    EXPECT_EQ(buf[32 + n + i], 0x7e) << "after the run";
  }
  std::string s(buf.begin() + 32, buf.begin() + 32 + (siL_t)n);
  for (char& c : s) c = (char)(c + (c > 9 ? 0x57 : 0x30));
  return s;
}

// Powers of ten and their neighbours, runs of nines, exact halves and the
// words that need the corrections of the splits.
std::vector<u64_t> hard_words(std::mt19937_64& rng, size_t n) {
  static const u64_t fixed[] = {
      0, 9999999999999999999ull, 5000000000ull, 4999999999ull,  5000000001ull, 16000000000ull, 150000ull,
      7, 1000000000000000000ull, 9999999999ull, 10000000000ull, 99999ull,      100000ull,      9999999999999999ull};
  std::vector<u64_t> w(n);
  for (size_t i = 0; i < n; i++) {
    u64_t p = 1;
    for (u64_t e = rng() % 19; e > 0; e--) p *= 10;
    const u64_t r = rng();
    switch (rng() % 6) {
      case 0: w[i] = r % 10000000000000000000ull; break;
      case 1: w[i] = p + r % 5 - 2 + (p < 3 ? 2 : 0); break;
      case 2: w[i] = 9999999999999999999ull - r % 1000; break;
      case 3: w[i] = (r % 100000) * p % 10000000000000000000ull; break;
      case 4: w[i] = fixed[r % (sizeof fixed / sizeof fixed[0])]; break;
      default: w[i] = p - 1; break;
    }
  }
  return w;
}

TEST(DecimalKernel, KnownWords) {
  const std::vector<std::pair<u64_t, std::string>> cases = {
      {0, std::string(19, '0')},
      {9999999999999999999ull, std::string(19, '9')},
      {7, std::string(18, '0') + "7"},
      {5000000000ull, "0000000005000000000"},
      {16000000000ull, "0000000016000000000"},  // the first split is one too high and corrected
      {150000ull, "0000000000000150000"},       // 1.5 rounds to 2 and is corrected
      {1234567890123456789ull, "1234567890123456789"},
  };
  for (auto& f : forms()) {
    for (auto& c : cases) {
      // alone (the one-word path) and inside eight words (the vector path)
      EXPECT_EQ(run_kernel(f.second.dec64, {c.first}, 19), c.second) << f.first;
      std::vector<u64_t> eight(8, 3);
      eight[5] = c.first;
      EXPECT_EQ(run_kernel(f.second.dec64, eight, 19).substr(2 * 19, 19), c.second) << f.first;
    }
  }
}

TEST(DecimalKernel, EveryRunLengthAndHardWordsMatchPrintf) {
  std::mt19937_64 rng(7);
  for (auto& f : forms()) {
    for (size_t len = 0; len <= 40; len++) {
      for (int rep = 0; rep < (SMALL ? 3 : 20); rep++) {
        auto w = hard_words(rng, len);
        ASSERT_EQ(run_kernel(f.second.dec64, w, 19), dec_reference(w)) << f.first << " " << len;
      }
    }
  }
}

TEST(DecimalKernel, EveryGroupValueInEveryGroup) {
  // The five-digit stage is exact for each x in [0, 10^5): run every value
  // through each of the four groups of a word (the top group holds < 10^4).
  const u64_t scale[4] = {1, 100000, 10000000000ull, 1000000000000000ull};
  for (auto& f : forms()) {
    if (SMALL && std::string(f.first) == "portable") continue;  // the portable form divides
    for (int g = 0; g < 4; g++) {
      const u64_t limit = g == 3 ? 10000 : 100000;
      std::vector<u64_t> w(limit);
      for (u64_t x = 0; x < limit; x++) w[x] = x * scale[g] + (x * 7919 % scale[g]);
      ASSERT_EQ(run_kernel(f.second.dec64, w, 19), dec_reference(w)) << f.first << " group " << g;
    }
  }
}

TEST(HexKernel, KnownWordAndRunLengths) {
  std::mt19937_64 rng(9);
  for (auto& f : forms()) {
    EXPECT_EQ(run_kernel(f.second.hex64, {0x0123456789abcdefull}, 16), "0123456789abcdef") << f.first;
    for (size_t len = 0; len <= 13; len++) {
      std::vector<u64_t> w(len);
      for (auto& x : w) x = rng();
      if (len > 2) w[1] = ~0ull, w[2] = 0;
      ASSERT_EQ(run_kernel(f.second.hex64, w, 16), hex_reference(w)) << f.first << " " << len;
    }
  }
}

TEST(RadixKernels32, DecimalAndHexMatchPrintf) {
  // Powers of ten and their neighbours, runs of nines, zeros and products of
  // small parts break a floor-based extraction first; every run length mod 4.
  std::mt19937_64 rng(13);
  u32_t p10[9] = {1};
  for (int i = 1; i < 9; i++) p10[i] = p10[i - 1] * 10;
  for (size_t len : {0, 1, 2, 3, 4, 5, 23, SMALL ? 403 : 4003}) {
    std::vector<u32_t> w(len);
    for (auto& x : w) {
      const u32_t r = (u32_t)rng(), k = p10[rng() % 9];
      switch (rng() % 5) {
        case 0: x = r % 1000000000u; break;
        case 1: x = (k + r % 5 - 2) % 1000000000u; break;
        case 2: x = 999999999u - r % 1000; break;
        case 3: x = (u32_t)((u64_t)(r % 100000) * k % 1000000000u); break;
        default: x = k - 1; break;
      }
    }
    std::string dec, hex;
    char buf[16];
    for (size_t i = len; i-- > 0;) {
      std::snprintf(buf, sizeof buf, "%09u", w[i]);
      dec += buf;
      std::snprintf(buf, sizeof buf, "%08x", w[i]);
      hex += buf;
    }
    std::vector<u8_t> d(9 * len + 1, 0x7e), h(8 * len + 1, 0x7e);
    dec_words_to_chars(d.data(), w.data(), len);
    hex_words_to_chars(h.data(), w.data(), len);
    EXPECT_EQ(d.back(), 0x7e);
    EXPECT_EQ(h.back(), 0x7e);
    for (size_t i = 0; i < 9 * len; i++) ASSERT_EQ(d[i] + '0', dec[i]) << len << " " << i;
    for (size_t i = 0; i < 8 * len; i++) ASSERT_EQ(h[i] + (h[i] > 9 ? 0x57 : 0x30), hex[i]) << len << " " << i;
  }
}

TEST(DigitText, Previews) {
  std::string t;
  const u64_t frac[3] = {7, 1234567890123456789ull, 3141592653589793238ull};  // top word last
  const u64_t* end = frac + 3;
  EXPECT_EQ(dec_words_to_string<u64_t>(t, 0, end, 3, 0), "0.");
  EXPECT_EQ(dec_words_to_string<u64_t>(t, 10, end, 3, 3), "3.3141592653");
  EXPECT_EQ(dec_words_to_string<u64_t>(t, 1000, end, 3, 0), "0.31415926535897932381234567890123456789000000000000");
  EXPECT_EQ(dec_words_to_string<u64_t>(t, 2, end, 3, 9999999999999999999ull), "9999999999999999999.31");
  const u32_t frac32[2] = {5, 123456789u};
  EXPECT_EQ(dec_words_to_string<u32_t>(t, 12, frac32 + 2, 2, 42), "42.123456789000");

  const u64_t hx[2] = {0xfedcba9876543210ull, 0x0123456789abcdefull};
  EXPECT_EQ(hex_words_to_string<u64_t>(t, 0, hx + 2, 2, 0), "0.");
  EXPECT_EQ(hex_words_to_string<u64_t>(t, 3, hx + 2, 2, 0xABC), "abc.012");
  EXPECT_EQ(hex_words_to_string<u64_t>(t, 17, hx + 2, 2, 0x10), "10.0123456789abcdeff");
  EXPECT_EQ(hex_words_to_string<u64_t>(t, 1, hx + 2, 2, ~0ull), "ffffffffffffffff.0");
  const u64_t hx4[4] = {1, 2, 3, 0x0123456789abcdefull};
  EXPECT_EQ(hex_words_to_string<u64_t>(t, 1000, hx4 + 4, 4, 0),
            "0.0123456789abcdef0000000000000003000000000000000200");  // 50 digits
  const u32_t hx32[1] = {0xdeadbeefu};
  EXPECT_EQ(hex_words_to_string<u32_t>(t, 5, hx32 + 1, 1, 1), "1.deadb");
}

TEST(DigitText, TailRecord) {
  std::vector<u8_t> v(2000);
  for (size_t i = 0; i < v.size(); i++) v[i] = (u8_t)(i % 10);
  struct Case {
    u64_t n, first, length;
  };
  for (Case c : std::vector<Case>{{0, 0, 0},
                                  {100, 0, 100},
                                  {101, 50, 51},
                                  {150, 50, 100},
                                  {151, 100, 51},
                                  {1000, 900, 100},
                                  {1023, 950, 73}}) {
    TailDigits r;
    dec_tail_text_B(r, c.n, v.data());
    EXPECT_EQ(r.first, c.first) << c.n;
    ASSERT_EQ(std::string(r.text).size(), c.length) << c.n;
    for (u64_t i = 0; i < c.length; i++) ASSERT_EQ(r.text[i], (char)('0' + (c.first + i) % 10));
  }
}

}  // namespace
