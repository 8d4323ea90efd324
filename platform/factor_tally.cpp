/*
 * Keeps the pairs sorted by ascending key with no key twice: add either adds to an existing amount
 * or shifts the larger pairs up one place to insert, and contains relies on that order for its
 * binary search over the first n pairs.
 */
#include "platform/factor_tally.h"

namespace kzp {

int FactorTally::contains(u64_t key) const {
  u64_t lo = 0, hi = n;
  while (lo < hi) {
    u64_t mid = lo + (hi - lo) / 2;
    if (pairs[mid].key == key) return 1;
    if (pairs[mid].key < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return 0;
}

int FactorTally::add(FactorPair pair, u64_t capacity) {
  // The room is fixed: a larger capacity cannot be honoured.
  if (capacity > MAX_PAIRS) capacity = MAX_PAIRS;
  u64_t i = 0;
  for (; i < n; i++) {
    if (pairs[i].key == pair.key) {
      pairs[i].amount += pair.amount;
      return 0;
    }
    if (pairs[i].key > pair.key) break;
  }
  // A full tally still adds to a key it already holds; only a new key is refused, for example a
  // seventeenth key through add16.
  if (n >= capacity) return 1;
  for (u64_t j = n; j > i; j--) pairs[j] = pairs[j - 1];
  pairs[i] = pair;
  n++;
  return 0;
}

}  // namespace kzp
