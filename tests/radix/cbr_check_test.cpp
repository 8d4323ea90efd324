// The binary side of the conversion check: floor(x_k R^d) mod 2^61 - 1 (or one
// less) against
// the residue of the naive conversion's digits, in exactly the memory the
// estimate gives; the power's own check; the residue of radix words against
// the residue of the same number in binary.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "multiply/multiplier.h"
#include "platform/hashes/hash61.h"
#include "radix/cbr_check.h"
#include "radix_test_util.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using namespace radixtest;

namespace {

template <typename T>
class CbrCheck : public ::testing::Test {};
TYPED_TEST_SUITE(CbrCheck, WordTypes);

// The binary side over exactly the memory CBRv2_psize asks for.
template <typename W>
int binary_side(W R, u64_t d, const std::vector<W>& x, u64_t& residue, upL_t tasks = 1) {
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  u64_t P, total, buffer, extra;
  CBRv2_psize<W>(R, d, tasks, storage, P, total, buffer, extra);
  OwnedBuffer memory(aligned_malloc(nullptr, (upL_t)total, 64));
  auto framework = make_parallelizer(tasks > 1 ? "pushpool" : "none");
  const LookupTables* tables = Converter<W>::tables_for(R, d + P);
  return CBRv2_power_table<W>(tables, R, d, x.data() + x.size(), x.size(), residue, memory.get(), total,
                              framework.get(), tasks, nullptr);
}

TYPED_TEST(CbrCheck, RadixWordsHashLikeTheirBinaryValue) {
  using W = TypeParam;
  const W R = DecimalRadix<W>::R;
  std::mt19937_64 rng(2);
  for (size_t n : {0, 1, 2, 7, 60}) {
    std::vector<W> digits(n);
    for (auto& v : digits) v = (W)(rng() % R);
    if (n > 2) digits[1] = R - 1;
    // the same number in binary by Horner's rule from the top digit
    std::vector<W> bin(n + 1, 0);
    for (size_t i = n; i-- > 0;) EXPECT_EQ(kzp_mul_uW_ip(bin.data(), bin.size(), R, digits[i]), W(0));
    EXPECT_EQ(hash_radix_words<W>(R, digits.data(), n), hash61_words<W>(bin.data(), bin.size(), 0)) << n;
  }
}

TYPED_TEST(CbrCheck, BinarySideIsTheResidueOfTheFloor) {
  using W = TypeParam;
  std::mt19937_64 rng(6);
  for (W R : {DecimalRadix<W>::R, W(10), W(3)}) {
    for (u64_t d : {1ull, 2ull, 3ull, 17ull, 100ull, 513ull}) {
      if (SMALL && d > 200) continue;
      for (size_t L : {1, 5, 40, 300}) {
        for (int pattern : {0, 3}) {
          auto x = random_fraction<W>(rng, L, pattern);
          if (x.back() == 0) x.back() = 1;
          u64_t residue = 99;
          ASSERT_EQ(binary_side<W>(R, d, x, residue), 0) << R << " " << d << " " << L;
          // floor(x_k R^d) with x_k the top k words: the fraction cut to
          // the power words reserved, when it is longer
          alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
          u64_t P, total, buffer, extra;
          CBRv2_psize<W>(R, d, 1, storage, P, total, buffer, extra);
          std::vector<W> xk(x.end() - (siL_t)std::min<u64_t>(P, L), x.end());
          auto digits = naive_digits<W>(R, xk, d);
          // A windowed product may lack the carry into its lowest word.
          const u64_t want = hash_radix_words<W>(R, digits.data(), d);
          EXPECT_LE(hash61_sub(want, residue), 1u) << R << " " << d << " " << L;
        }
      }
    }
  }
  // Nothing to multiply: residue 0; a radix below 2 is refused.
  u64_t residue = 5;
  EXPECT_EQ(binary_side<W>(DecimalRadix<W>::R, 0, std::vector<W>{1, 2}, residue), 0);
  EXPECT_EQ(residue, 0u);
  residue = 5;
  EXPECT_EQ(binary_side<W>(DecimalRadix<W>::R, 9, std::vector<W>(), residue), 0);
  EXPECT_EQ(residue, 0u);
  EXPECT_EQ(CBRv2_power_table<W>(nullptr, W(1), 5, nullptr, 3, residue, nullptr, 0, nullptr, 1, nullptr), -3);
}

TYPED_TEST(CbrCheck, ACorruptedPowerIsCaught) {
  using W = TypeParam;
  std::mt19937_64 rng(4);
  auto x = random_fraction<W>(rng, 50, 0);
  CBRCheckHooks<W>::power = [](W* words, u64_t count) { words[count / 2] ^= W(1) << 7; };
  kzp_test::ScopedCapture capture;
  u64_t residue = 0;
  const int r = binary_side<W>(DecimalRadix<W>::R, 90, x, residue);
  CBRCheckHooks<W>::power = nullptr;
  EXPECT_EQ(r, CBR_POWER_HASH_MISMATCH);
  EXPECT_NE(capture.sink.text.find("Radix Conversion: Power Hash Mismatch\n"), std::string::npos);
  EXPECT_NE(capture.sink.text.find("Expected        "), std::string::npos);
  EXPECT_NE(capture.sink.text.find("Actual          "), std::string::npos);
}

}  // namespace
