// The check's residues taken in pieces on several tasks against Horner's rule
// over the whole run: radix words and binary words, run lengths around the
// piece size, task counts that do not divide them.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/hashes/hash61.h"
#include "radix/cbr_check.h"
#include "radix/cbr_residues.h"
#include "radix_test_util.h"

using namespace kzp;
using namespace radixtest;

namespace {

template <typename T>
class CbrResidues : public ::testing::Test {};
TYPED_TEST_SUITE(CbrResidues, WordTypes);

TYPED_TEST(CbrResidues, PiecesJoinToTheResidueOfTheWholeRun) {
  using W = TypeParam;
  const W R = DecimalRadix<W>::R;
  std::mt19937_64 rng(12);
  std::vector<W> words((1 << 18) + 77);
  for (auto& w : words) w = (W)(rng() % R);
  // Runs of R - 1 and of 0 across the piece ends.
  for (size_t i = 60000; i < 70000; i++) words[i] = R - 1;
  for (size_t i = 130000; i < 140000; i++) words[i] = 0;
  for (upL_t tasks : {1, 2, 3, 8}) {
    auto framework = make_parallelizer(tasks > 1 ? "pushpool" : "none");
    for (u64_t n : std::vector<u64_t>{0, 1, 65535, 131073, 196613, words.size()}) {
      EXPECT_EQ(hash_radix_words<W>(R, words.data(), n, framework.get(), tasks),
                hash_radix_words<W>(R, words.data(), n))
          << tasks << " " << n;
      EXPECT_EQ(hash_binary_words<W>(words.data(), n, framework.get(), tasks),
                hash61_words<W>(words.data(), (upL_t)n, 0))
          << tasks << " " << n;
    }
  }
  // Without a framework: on the calling thread.
  EXPECT_EQ(hash_radix_words<W>(R, words.data(), words.size(), nullptr, 8),
            hash_radix_words<W>(R, words.data(), words.size()));
}

}  // namespace
