// Words added into a stream of words in a swap file, with the carry rippled on
// through the stream.
#pragma once
#include "platform/types.h"
#include "storage/swap_file.h"

namespace kzp {

// Adds the k words and the carry-in word by word at the position, then runs the
// carry on while it lasts, at most n words in all (the k included). The carry
// moves in chunks that double from 64 words up to the buffer, so a short carry
// costs one small transfer. The position is moved past the last words written.
// Returns the carry out of the n words (0 or 1). The buffer holds buffer_words
// words; k may exceed it.
u32_t add_words_S(SwapRef& position, upL_t n, const u32_t* words, upL_t k, u32_t* buffer, upL_t buffer_words,
                  u32_t carry);
u64_t add_words_S(SwapRef& position, upL_t n, const u64_t* words, upL_t k, u64_t* buffer, upL_t buffer_words,
                  u64_t carry);

}  // namespace kzp
