/*
 * Adds words into a run of words in a swap file through the caller's buffer: each stretch is read,
 * summed with carry and written back, then a leftover carry is rippled through the following
 * words. Both overloads share one template.
 */
#include "multiply/swap_words.h"
#include <algorithm>

namespace kzp {

namespace {

template <typename W>
W add_words(SwapRef& position, upL_t n, const W* words, upL_t k, W* buffer, upL_t d, W carry) {
  k = std::min(k, n);
  n -= k;
  while (k > 0) {
    const upL_t m = std::min(k, d);
    position.file->read(position.offset, sizeof(W) * u64_t(m), buffer);
    for (upL_t i = 0; i < m; i++) {
      const W s = buffer[i] + words[i];
      const W c1 = s < buffer[i];
      buffer[i] = s + carry;
      // When s overflowed it is at most the maximum minus 1, so adding the carry cannot overflow
      // as well, and the carry stays 0 or 1.
      carry = c1 | (buffer[i] < s);
    }
    position.file->write(position.offset, sizeof(W) * u64_t(m), buffer);
    position.offset += sizeof(W) * u64_t(m);
    words += m;
    k -= m;
  }
  upL_t chunk = 32;
  while (carry != 0 && n > 0) {
    chunk = std::min({2 * chunk, d, n});
    position.file->read(position.offset, sizeof(W) * u64_t(chunk), buffer);
    upL_t i = 0;
    while (i < chunk && carry != 0) carry = ++buffer[i++] == 0;
    position.file->write(position.offset, sizeof(W) * u64_t(i), buffer);
    // The position moves past the whole chunk even when the carry stopped early and fewer words
    // were written.
    position.offset += sizeof(W) * u64_t(chunk);
    n -= chunk;
  }
  return carry;
}

}  // namespace

u32_t add_words_S(SwapRef& position, upL_t n, const u32_t* words, upL_t k, u32_t* buffer, upL_t buffer_words,
                  u32_t carry) {
  return add_words<u32_t>(position, n, words, k, buffer, buffer_words, carry);
}

u64_t add_words_S(SwapRef& position, upL_t n, const u64_t* words, upL_t k, u64_t* buffer, upL_t buffer_words,
                  u64_t carry) {
  return add_words<u64_t>(position, n, words, k, buffer, buffer_words, carry);
}

}  // namespace kzp
