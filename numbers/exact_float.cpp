// ExactFloat: the record-level operations.
#include "platform/hashes/hash61.h"
#include "numbers/records.h"

namespace kzp {

// Moves zero words from the bottom into the exponent and leaves the value unchanged; T advances
// past base. T = {0, 0, 5} with exp = 1 becomes {5} with exp = 3.
template <typename W>
void ExactFloat<W>::strip_low_zero_words() {
  if (L == 0 || T[0] != 0) return;
  upL_t k = 0;
  while (k < L && T[k] == 0) k++;
  T += k;
  L -= k;
  exp += (s64_t)k;
}

template <typename W>
u64_t ExactFloat<W>::compute_hash() const {
  // The hash of the words times a power of the word base taken to exp.
  return hash61_mul(hash61_words(T, L, 0), hash61_word_power<W>(exp));
}

template struct ExactFloat<u32_t>;
template struct ExactFloat<u64_t>;

}  // namespace kzp
