// A small fixed-capacity tally of {key, amount} pairs sorted by key, such as the
// prime factorisation of an integer (key = prime, amount = exponent).
#pragma once
#include "platform/types.h"

namespace kzp {

struct FactorPair {
  u64_t key;
  u64_t amount;
};

class FactorTally {
 public:
  static constexpr upL_t MAX_PAIRS = 32;

  u64_t n = 0;
  FactorPair pairs[MAX_PAIRS] = {};

  // 1 when key is present, else 0.
  int contains(u64_t key) const;
  // Adds amount to key's pair, or inserts a new pair in key order. 0 on success;
  // 1 when a new key does not fit (the tally is then unchanged).
  int add16(u64_t key, u64_t amount) { return add({key, amount}, 16); }
  int add32(u64_t key, u64_t amount) { return add({key, amount}, 32); }
  // The same with the capacity given by the caller (at most MAX_PAIRS).
  int add(FactorPair pair, u64_t capacity);
};

}  // namespace kzp
