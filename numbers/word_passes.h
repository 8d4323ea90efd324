// Long passes over the words of a number on the tasks of a product context:
// copies, and sums, differences and products by a word with their carries.
// The words are cut into pieces of at least WORD_PASS_PIECE words, one piece
// a task; each piece runs with no carry in, then the carries go up from the
// lowest piece: a carry that passes a whole piece joins that piece's own.
// Without a context, with one task or with few words, a pass runs on the
// calling thread alone. The results are those of the one-thread passes.
#pragma once

#include "multiply/mul_context.h"
#include "platform/types.h"

namespace kzp {

constexpr upL_t WORD_PASS_PIECE = (upL_t)1 << 16;

// How many pieces a pass of n words takes with ctx (1: the calling thread).
upL_t word_pass_pieces(const MulContext* ctx, upL_t n);

// dst = src over n words; overlapping ranges are copied as by memmove.
template <typename W>
void copy_words(const MulContext* ctx, W* dst, const W* src, upL_t n);

// p = 0 over n words.
template <typename W>
void zero_words(const MulContext* ctx, W* p, upL_t n);

// p = ~p over n words.
template <typename W>
void complement_words(const MulContext* ctx, W* p, upL_t n);

// dst = src * w over n words; returns the carry word.
template <typename W>
W mul_words_uW(const MulContext* ctx, W* dst, const W* src, upL_t n, W w);

// One piece of a sum or difference: out[begin .. begin + count) with no
// carry or borrow in; returns the carry or borrow out of the piece.
class WordPiece {
 public:
  virtual ~WordPiece() = default;
  virtual u8_t run(upL_t begin, upL_t count) = 0;
};

// The sum (borrow false) or difference (borrow true) of n words formed piece
// by piece into out; returns the carry or borrow out of the top.
template <typename W>
u8_t add_sub_words(const MulContext* ctx, W* out, upL_t n, bool borrow, WordPiece& piece);

}  // namespace kzp
