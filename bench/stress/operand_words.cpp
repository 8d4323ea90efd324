/*
 * Fills operand arrays with words that depend only on seed and index, so the same seed always
 * yields the same operand.
 */
#include "bench/stress/operand_words.h"

namespace tarnex {

using namespace kzp;

void generate_test_words(u64_t* words, upL_t n, u64_t seed) {
  for (upL_t j = 0; j < n; j++) {
    u64_t x = seed + j;
    u64_t s = x + 2760733047673ull;
    words[j] = (x * 2760727302517ull + 0x7326934B7DFCB74Dull) * (s * s) + 2760730175003ull;
  }
}

void generate_test_words_u32(u32_t* words, upL_t n, u64_t seed) {
  for (upL_t j = 0; j < n; j++) {
    u32_t x = (u32_t)(seed + j);
    u32_t s = x + 0xC8833B79u;
    // All the 32-bit products and sums wrap modulo 2^32, as the 64-bit ones wrap modulo 2^64.
    words[j] = (x * 0xC82B9175u + 0x7DFCB74Du) * (s * s) + 0xC857661Bu;
  }
}

}  // namespace tarnex
