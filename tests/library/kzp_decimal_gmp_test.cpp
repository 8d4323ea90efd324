// The decimal text of integers through the entry points of both word sizes
// against GMP's mpz_get_str: every length of 1 to 64 words and a few of 1,000
// to 100,000 words, on one task and on several, the values whose last digit
// is the hardest to get (all-ones, 10^k - 1, 10^k, 10^k + 1, powers of two)
// and random ones, half of them negative. Each text runs in exactly the
// characters and MulContext bytes its size query gives, canaries behind both.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "library/kzp.h"

namespace {

using u64 = uint64_t;

template <typename W>
struct Api;
#define KZP_API(W, S)                                                                                                  \
  template <>                                                                                                          \
  struct Api<W> {                                                                                                      \
    using BigInt = kzp_BigInt_##S;                                                                                     \
    static constexpr auto dec_size = kzp_BigInt_dec_size_##S;                                                          \
    static constexpr auto to_dec = kzp_BigInt_to_dec_##S;                                                              \
  };
KZP_API(uint32_t, u32)
KZP_API(uint64_t, u64)

template <typename W>
constexpr unsigned BITS = sizeof(W) * 8;

constexpr unsigned char CANARY = 0xA5;
constexpr size_t GUARD = 256;

bool intact(const unsigned char* p) {
  for (size_t i = 0; i < GUARD; i++)
    if (p[i] != CANARY) return false;
  return true;
}

// The words of |z|, least significant first.
template <typename W>
std::vector<W> words_of(const mpz_t z) {
  std::vector<W> w((mpz_sizeinbase(z, 2) + BITS<W> - 1) / BITS<W>);
  size_t n = 0;
  mpz_export(w.data(), &n, -1, sizeof(W), 0, 0, z);
  w.resize(n);
  return w;
}

enum Kind { ONES, TOP_WORD_ONE, TOP_BIT, TEN_MINUS_ONE, TEN, TEN_PLUS_ONE, RANDOM, RANDOM_SHORT_TOP, KINDS };

// A value of L words of the kind; 10^k is the largest power of ten below W^L.
template <typename W>
void make_value(mpz_t z, Kind kind, size_t L, std::mt19937_64& rng) {
  const size_t bits = BITS<W> * L;
  switch (kind) {
    case ONES:
      mpz_set_ui(z, 1);
      mpz_mul_2exp(z, z, bits);
      mpz_sub_ui(z, z, 1);
      break;
    case TOP_WORD_ONE:
      mpz_set_ui(z, 1);
      mpz_mul_2exp(z, z, bits - BITS<W>);
      break;
    case TOP_BIT:
      mpz_set_ui(z, 1);
      mpz_mul_2exp(z, z, bits - 1);
      break;
    case TEN_MINUS_ONE:
    case TEN:
    case TEN_PLUS_ONE: {
      mpz_t w;
      mpz_init(w);
      mpz_set_ui(w, 1);
      mpz_mul_2exp(w, w, bits);
      unsigned long k = (unsigned long)((double)bits * 0.30102999566398120) + 1;
      do mpz_ui_pow_ui(z, 10, --k);
      while (mpz_cmp(z, w) >= 0);
      mpz_clear(w);
      if (kind == TEN_MINUS_ONE) mpz_sub_ui(z, z, 1);
      if (kind == TEN_PLUS_ONE) mpz_add_ui(z, z, 1);
      break;
    }
    default: {
      std::vector<W> w(L);
      for (auto& x : w) x = (W)rng();
      if (kind == RANDOM_SHORT_TOP) w[L - 1] >>= rng() % BITS<W>;
      w[L - 1] |= 1;
      mpz_import(z, L, -1, sizeof(W), 0, 0, w.data());
      break;
    }
  }
}

// The text through the entry point, in exactly what the size query gives.
template <typename W>
std::string decimal_text(const std::vector<W>& words, bool negative, size_t tasks) {
  using A = Api<W>;
  const size_t L = words.size();
  u64 chars = 0, mem = 0;
  EXPECT_EQ(A::dec_size(&chars, &mem, L, tasks), 0) << kzp_error_message();
  std::vector<u64> area((mem + GUARD) / 8 + 9);
  unsigned char* scratch = reinterpret_cast<unsigned char*>(area.data());
  scratch += (64 - (reinterpret_cast<uintptr_t>(scratch) & 63)) & 63;
  std::memset(scratch + mem, CANARY, GUARD);
  std::vector<char> buffer(chars + GUARD, (char)CANARY);
  kzp_MulContext ctx{kzp_get_tables(BITS<W> * (3 * (u64)L + 64)), kzp_get_framework(), tasks, scratch, (size_t)mem};
  std::vector<W> w = words;
  typename A::BigInt X{w.data(), L, (uint8_t)(negative ? 0 : 1), w.data(), L};
  char* text = nullptr;
  if (A::to_dec(&ctx, &text, buffer.data(), &X) != 0) return std::string("failed: ") + kzp_error_message();
  EXPECT_TRUE(intact(scratch + mem)) << L << " words, " << tasks << " tasks: scratch overrun";
  EXPECT_TRUE(intact(reinterpret_cast<unsigned char*>(buffer.data() + chars))) << L << " words: text overrun";
  EXPECT_GE(text, buffer.data());
  EXPECT_LT(text + std::strlen(text), buffer.data() + chars);
  EXPECT_EQ(w, words);
  return text;
}

// Equal texts; otherwise their lengths and where they part, not the
// million digits of each.
::testing::AssertionResult same_text(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) i++;
  return ::testing::AssertionFailure() << got.size() << " characters for " << want.size() << ", apart from " << i
                                       << ": " << got.substr(i, 40) << " for " << want.substr(i, 40);
}

template <typename W>
class IntegerDecimalText : public ::testing::Test {};
using WordTypes = ::testing::Types<uint32_t, uint64_t>;
TYPED_TEST_SUITE(IntegerDecimalText, WordTypes);

TYPED_TEST(IntegerDecimalText, EqualsGmpToTheLastDigit) {
  using W = TypeParam;
  const unsigned every = (1u << KINDS) - 1;
  const unsigned tens_and_random = 1u << TEN_MINUS_ONE | 1u << TEN | 1u << RANDOM;
  struct Case {
    size_t first, last;  // lengths in words
    unsigned kinds;
  };
  const Case cases[] = {{1, 64, every},
                        {1000, 1000, every},
                        {10000, 10000, tens_and_random},
                        {100000, 100000, 1u << TEN_MINUS_ONE | 1u << RANDOM}};
  std::mt19937_64 rng(sizeof(W));
  mpz_t z;
  mpz_init(z);
  for (const Case& c : cases) {
    for (size_t L = c.first; L <= c.last; L++) {
      for (int kind = 0; kind < KINDS; kind++) {
        if (!(c.kinds >> kind & 1)) continue;
        make_value<W>(z, (Kind)kind, L, rng);
        const bool negative = (kind + L) % 2 == 1;
        const std::vector<W> words = words_of<W>(z);
        ASSERT_EQ(words.size(), L) << kind;
        if (negative) mpz_neg(z, z);
        std::string want(mpz_sizeinbase(z, 10) + 2, '\0');
        mpz_get_str(&want[0], 10, z);
        want.resize(std::strlen(want.c_str()));
        for (size_t tasks : {1, 4})
          ASSERT_TRUE(same_text(decimal_text<W>(words, negative, tasks), want))
              << L << " words, kind " << kind << ", " << tasks << " tasks";
      }
    }
  }
  mpz_clear(z);
}

}  // namespace
