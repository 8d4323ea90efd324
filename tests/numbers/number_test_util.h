// Helpers shared by the number tests: random word arrays with the edge
// patterns that break carry chains, and record builders.
#pragma once
#include <cstdint>
#include <random>
#include <vector>
#include "platform/hashes/hash61.h"
#include "numbers/records.h"
#include "numbers/swap_float.h"

namespace numtest {

using namespace kzp;

// The word sizes every arithmetic test runs for.
using WordTypes = ::testing::Types<u32_t, u64_t>;

template <typename W>
constexpr W ONES = (W) ~(W)0;

// Random words; pattern 0 uniform, 1 all ones, 2 zeros, 3 runs of ones and
// zeros with sparse random words (long carries and borrows).
template <typename W>
std::vector<W> random_words(std::mt19937_64& rng, size_t n, int pattern) {
  std::vector<W> v(n);
  for (size_t i = 0; i < n; i++) {
    switch (pattern) {
      case 1: v[i] = ONES<W>; break;
      case 2: v[i] = 0; break;
      case 3: {
        u64_t r = rng() % 8;
        v[i] = r < 3 ? ONES<W> : r < 6 ? W(0) : (W)rng();
        break;
      }
      default: v[i] = (W)rng(); break;
    }
  }
  return v;
}

// A random positive value of exactly n words (top word nonzero).
template <typename W>
std::vector<W> random_top(std::mt19937_64& rng, size_t n, int pattern) {
  auto v = random_words<W>(rng, n, pattern);
  if (n > 0 && v[n - 1] == 0) v[n - 1] = (W)(rng() | 1);
  return v;
}

// A BasicInt over a buffer, its hash computed from the words.
template <typename W>
BasicInt<W> basic_over(std::vector<W>& buf, size_t L) {
  BasicInt<W> x(buf.data(), buf.size());
  x.L = L;
  x.hash = hash61_words(buf.data(), L, 0);
  return x;
}

// The stored words of a swap float, least significant first.
inline std::vector<u64_t> words_of(const SwapFloat& x) {
  std::vector<u64_t> w(x.L);
  if (x.L != 0) x.T.file->read(x.T.offset, 8 * x.L, w.data());
  return w;
}

}  // namespace numtest
