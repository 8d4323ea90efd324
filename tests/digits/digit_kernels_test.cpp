// The digit kernels of every table of this program against a naive model that
// handles one digit at a time: words by repeated division and Horner's rule,
// characters by their definition. Outputs sit between guard bytes, so a kernel
// that writes past its end or touches a zero-length buffer is caught.
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include "digits/digit_kernels.h"

using namespace kzp;

namespace {

std::vector<const DigitKernels*> tables() {
  std::vector<const DigitKernels*> t = {&digit_kernels_portable};
#if defined(TARNEX_X64)
  t.push_back(&digit_kernels_avx2);
#endif
  return t;
}

// The naive model.
std::vector<u8_t> model_digits(const std::vector<u64_t>& words, int radix) {
  const int per = radix == 10 ? 19 : 16;
  std::vector<u8_t> d;
  for (u64_t w : words) {
    std::vector<u8_t> one(per);
    for (int i = per - 1; i >= 0; i--) {
      one[i] = (u8_t)(w % (u64_t)radix);
      w /= (u64_t)radix;
    }
    d.insert(d.end(), one.begin(), one.end());
  }
  return d;
}
std::vector<u64_t> model_words(const std::vector<u8_t>& d, int radix) {
  const size_t per = radix == 10 ? 19 : 16;
  std::vector<u64_t> w(d.size() / per);
  for (size_t k = 0; k < w.size(); k++)
    for (size_t i = 0; i < per; i++) w[k] = w[k] * (u64_t)radix + d[k * per + i];
  return w;
}
u8_t model_char(u8_t v) { return (u8_t) "0123456789abcdef"[v]; }

// Decimal words that stress the floating-point split: powers of ten and their
// neighbours, runs of nines, the largest word, multiples of 10^5 and 10^10.
std::vector<u64_t> decimal_words(std::mt19937_64& rng, size_t n) {
  std::vector<u64_t> p10 = {1};
  while (p10.size() < 19) p10.push_back(p10.back() * 10);
  std::vector<u64_t> w(n);
  for (size_t i = 0; i < n; i++) {
    u64_t r = rng(), k = p10[rng() % 19];
    switch (rng() % 6) {
      case 0: w[i] = r % (MAX_DEC_WORD + 1); break;
      case 1: w[i] = (k + r % 5) - 2 + (k < 2 ? 2 : 0); break;
      case 2: w[i] = MAX_DEC_WORD - r % 1000; break;
      case 3: w[i] = (r % 100000) * k % (MAX_DEC_WORD + 1); break;
      case 4: w[i] = k - 1; break;
      default: w[i] = (r % 100000) * 100000 + (rng() % 2 ? 99999 : 0); break;
    }
  }
  return w;
}

constexpr u8_t GUARD = 0xA5;

// The kernel's output in a buffer with 40 guard bytes on each side.
template <typename F>
std::vector<u8_t> guarded_bytes(size_t n, const std::vector<u8_t>& init, F kernel) {
  std::vector<u8_t> buf(n + 80, GUARD);
  std::copy(init.begin(), init.end(), buf.begin() + 40);
  kernel(buf.data() + 40);
  for (size_t i = 0; i < 40; i++) {
    EXPECT_EQ(buf[i], GUARD) << "written before the start";
    EXPECT_EQ(buf[n + 40 + i], GUARD) << "written past the end";
  }
  return std::vector<u8_t>(buf.begin() + 40, buf.begin() + 40 + n);
}

TEST(DigitKernels, UnpackAndPackAgreeWithTheModel) {
  std::mt19937_64 rng(5);
  // every remainder of the vector groups, and long runs
  for (size_t n : {(size_t)0, (size_t)1, (size_t)2, (size_t)3, (size_t)4, (size_t)5, (size_t)7, (size_t)9, (size_t)33,
                   (size_t)(sizeof(void*) == 8 ? 200000 : 1000)}) {
    std::vector<u64_t> dec = decimal_words(rng, n), hex(n);
    for (auto& w : hex) w = rng() >> (rng() % 64);
    for (const DigitKernels* k : tables()) {
      SCOPED_TRACE(std::string(k->name) + " n=" + std::to_string(n));
      for (int radix : {10, 16}) {
        const std::vector<u64_t>& w = radix == 10 ? dec : hex;
        const size_t per = radix == 10 ? 19 : 16;
        std::vector<u8_t> values = model_digits(w, radix), chars = values;
        for (auto& c : chars) c = model_char(c);
        auto unpack_v = radix == 10 ? k->unpack_dec_values : k->unpack_hex_values;
        auto unpack_c = radix == 10 ? k->unpack_dec_chars : k->unpack_hex_chars;
        EXPECT_EQ(guarded_bytes(n * per, {}, [&](u8_t* o) { unpack_v(o, w.data(), n); }), values);
        EXPECT_EQ(guarded_bytes(n * per, {}, [&](u8_t* o) { unpack_c(o, w.data(), n); }), chars);

        std::vector<u64_t> out(n + 2, 0x5A5A5A5A5A5A5A5Aull);
        (radix == 10 ? k->pack_dec_words : k->pack_hex_words)(values.data(), out.data() + 1, n);
        EXPECT_EQ(out.front(), 0x5A5A5A5A5A5A5A5Aull);
        EXPECT_EQ(out.back(), 0x5A5A5A5A5A5A5A5Aull);
        EXPECT_EQ(std::vector<u64_t>(out.begin() + 1, out.end() - 1), model_words(values, radix));
      }
    }
  }
}

TEST(DigitKernels, KnownWords) {
  const std::vector<u64_t> dec = {MAX_DEC_WORD, 1, 0, 1000000000000000000ull, 1234567890123456789ull};
  const std::string want_dec = std::string(19, '9') + std::string(18, '0') + "1" + std::string(19, '0') + "1" +
                               std::string(18, '0') + "1234567890123456789";
  const std::vector<u64_t> hex = {1, 0xFEDCBA9876543210ull, ~0ull, 0x0123456789ABCDEFull, 0};
  const std::string want_hex = std::string(15, '0') + "1" + "fedcba9876543210" + std::string(16, 'f') +
                               "0123456789abcdef" + std::string(16, '0');
  for (const DigitKernels* k : tables()) {
    SCOPED_TRACE(k->name);
    std::string s(want_dec.size(), '?');
    k->unpack_dec_chars((u8_t*)&s[0], dec.data(), dec.size());
    EXPECT_EQ(s, want_dec);
    s.assign(want_hex.size(), '?');
    k->unpack_hex_chars((u8_t*)&s[0], hex.data(), hex.size());
    EXPECT_EQ(s, want_hex);
  }
}

// Every byte value at every place of a vector and of the scalar tail.
TEST(DigitKernels, CharacterKernelsOnEveryByte) {
  std::vector<u8_t> all(256 + 37);
  for (size_t i = 0; i < all.size(); i++) all[i] = (u8_t)(i * 7 + 3);
  for (const DigitKernels* k : tables()) {
    SCOPED_TRACE(k->name);
    for (int radix : {10, 16}) {
      // values to characters: every value of the radix
      std::vector<u8_t> values(all.size());
      for (size_t i = 0; i < values.size(); i++) values[i] = (u8_t)(all[i] % radix);
      std::vector<u8_t> want(values.size());
      for (size_t i = 0; i < want.size(); i++) want[i] = model_char(values[i]);
      auto to_chars = radix == 10 ? k->dec_values_to_chars : k->hex_values_to_chars;
      EXPECT_EQ(guarded_bytes(values.size(), values, [&](u8_t* b) { to_chars(b, values.size()); }), want);

      // characters to values: every byte, valid or not, converted as defined
      auto to_values = radix == 10 ? k->dec_chars_to_values : k->hex_chars_to_values;
      bool bad = false;
      std::vector<u8_t> got = guarded_bytes(all.size(), all, [&](u8_t* b) { bad = to_values(b, all.size()); });
      EXPECT_TRUE(bad);
      for (size_t i = 0; i < all.size(); i++) {
        u8_t c = all[i];
        u8_t v = radix == 16 && c >= 'a' ? (u8_t)(c - 'a' + 10) : (u8_t)(c - '0');
        ASSERT_EQ(got[i], v) << "byte " << (int)c;
      }
    }
  }
}

// One bad character anywhere in a run of good ones is reported; the good run
// alone is not. The table names the bytes that must be refused.
TEST(DigitKernels, InvalidCharactersAnywhereAreReported) {
  struct Case {
    int radix;
    std::string good, bad;
  } cases[] = {
      {10, "0123456789", std::string("a/:A \x80\xff", 7)},
      {16, "0123456789abcdef", std::string("AFg:`/@G\x80\xff\0", 11)},
  };
  for (const DigitKernels* k : tables()) {
    for (const Case& c : cases) {
      auto to_values = c.radix == 10 ? k->dec_chars_to_values : k->hex_chars_to_values;
      const size_t n = 100;
      std::string run(n, '0');
      for (size_t i = 0; i < n; i++) run[i] = c.good[i % c.good.size()];
      std::string copy = run;
      EXPECT_FALSE(to_values((u8_t*)&copy[0], n)) << k->name;
      for (char b : c.bad) {
        for (size_t at : {0, 1, 31, 32, 63, 64, 70, 95, 99}) {
          copy = run;
          copy[at] = b;
          EXPECT_TRUE(to_values((u8_t*)&copy[0], n))
              << k->name << " radix " << c.radix << " byte " << (int)(u8_t)b << " at " << at;
        }
      }
    }
  }
}

TEST(DigitKernels, TallyCountsAndRefusesBytesOutsideTheRadix) {
  std::mt19937_64 rng(9);
  for (const DigitKernels* k : tables()) {
    SCOPED_TRACE(k->name);
    for (int radix : {10, 16}) {
      auto tally = radix == 10 ? k->tally_dec : k->tally_hex;
      // lengths around the 4096-byte block
      for (size_t n : {0, 1, 4095, 4096, 4097, 3 * 4096 + 5}) {
        std::vector<u8_t> v(n);
        for (auto& b : v) b = (u8_t)(rng() % radix);
        std::vector<u64_t> counts(16, 7), want(16, 7);
        for (u8_t b : v) want[b]++;
        EXPECT_EQ(tally(counts.data(), v.data(), n), n);
        EXPECT_EQ(counts, want) << n;
      }
      // a block of one value: each 8-bit lane reaches 128
      std::vector<u8_t> same(4096, (u8_t)(radix - 1));
      std::vector<u64_t> counts(16, 0);
      tally(counts.data(), same.data(), same.size());
      EXPECT_EQ(counts[radix - 1], 4096u);
      // a byte of the radix or more in a block or in the tail: its index, no count
      std::vector<u8_t> v(2 * 4096 + 100, 1);
      for (size_t at : {0, 4095, 4096 + 17, 2 * 4096 + 99}) {
        for (u8_t b : {(u8_t)radix, (u8_t)255}) {
          v[at] = b;
          std::vector<u64_t> c(16, 0);
          EXPECT_EQ(tally(c.data(), v.data(), v.size()), at);
          EXPECT_EQ(c, std::vector<u64_t>(16, 0));
          v[at] = 1;
        }
      }
    }
  }
}

TEST(DigitKernels, ProgramTableAndKernelChoice) {
#if defined(TARNEX_X64)
  EXPECT_EQ(&digit_kernels(), &digit_kernels_avx2);
#else
  EXPECT_EQ(&digit_kernels(), &digit_kernels_portable);
#endif
  EXPECT_EQ(pack_kernel(10), digit_kernels().pack_dec_words);
  EXPECT_EQ(unpack_kernel(16, false), digit_kernels().unpack_hex_chars);
  EXPECT_EQ(pack_kernel(8), nullptr);
  EXPECT_EQ(unpack_kernel(2, true), nullptr);
}

}  // namespace
