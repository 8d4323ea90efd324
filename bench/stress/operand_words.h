// Deterministic operands for the multiplication stress test and benchmarks:
// every word a fixed polynomial of its index, so a run can be repeated exactly.
#pragma once
#include "platform/types.h"

namespace tarnex {

// Word j of n is p(seed + j) modulo 2^64 with
// p(x) = (x*2760727302517 + 0x7326934B7DFCB74D) * (x + 2760733047673)^2 + 2760730175003.
void generate_test_words(kzp::u64_t* words, kzp::upL_t n, kzp::u64_t seed);
// The same polynomial modulo 2^32: the low halves of the 64-bit words.
void generate_test_words_u32(kzp::u32_t* words, kzp::upL_t n, kzp::u64_t seed);

}  // namespace tarnex
