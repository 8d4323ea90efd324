// Carries left over at the end of a product, on 32-bit words (least
// significant first) whatever the caller's word size. A residue modulo
// W^count + 1 (W = 2^32) is count words plus a top flag worth W^count.
#pragma once
#include <algorithm>

#include "platform/types.h"

namespace kzp {

// Adds a signed carry at p[0] and runs it upward (64-bit sums, arithmetic
// shift by 32) until it dies or the words end; returns what is left (-1, 0
// or +1 for a carry of at most 32 bits).
s64_t carry_propagate_u32(u32_t* p, upL_t count, s64_t carry);

// Prints "Wrap-Around Carryout: <carry>" in yellow as one line, whole even
// when several threads report at once.
void report_wrap_carry(s32_t carry);

// The words hold the low count words of a value whose carry out of the top
// is carry (not 0). Replaces them by the value modulo W^count + 1 and returns
// the top flag. A wrap of a negative carry leaves the words plus W^count.
int add_wrap_carry(u32_t* words, upL_t count, s32_t carry);

// The same over a word stream in swap storage. Ref is a swap position: a
// `file` pointer whose read and write take (byte offset, bytes, buffer), and a
// byte `offset`. buffer is a work area of buffer_words (>= 1) words.
template <typename Ref>
int add_carry_S(Ref ref, upL_t count, u32_t* buffer, upL_t buffer_words, s32_t carry);
template <typename Ref>
int add_wrap_carry_S(Ref ref, upL_t count, s32_t carry, u32_t* buffer, upL_t buffer_words);

namespace carry_detail {

// A carry usually dies within a few words: read 64 words first, then chunks
// of twice the previous size, each written back whole.
template <typename Ref>
s64_t add_carry_stream(Ref ref, upL_t count, u32_t* buffer, upL_t buffer_words, s64_t carry) {
  if (carry == 0) return 0;
  upL_t chunk = std::min<upL_t>({64, buffer_words, count});
  while (count > 0) {
    const upL_t bytes = chunk * sizeof(u32_t);
    ref.file->read(ref.offset, bytes, buffer);
    carry = carry_propagate_u32(buffer, chunk, carry);
    ref.file->write(ref.offset, bytes, buffer);
    ref.offset += bytes;
    count -= chunk;
    if (carry == 0) break;
    chunk = std::min<upL_t>({2 * chunk, buffer_words, count});
  }
  return carry;
}

}  // namespace carry_detail

template <typename Ref>
int add_carry_S(Ref ref, upL_t count, u32_t* buffer, upL_t buffer_words, s32_t carry) {
  return (int)carry_detail::add_carry_stream(ref, count, buffer, buffer_words, carry);
}

template <typename Ref>
int add_wrap_carry_S(Ref ref, upL_t count, s32_t carry, u32_t* buffer, upL_t buffer_words) {
  report_wrap_carry(carry);
  // W^count = -1: the carry out of the top is subtracted at the bottom.
  s64_t left = carry_detail::add_carry_stream(ref, count, buffer, buffer_words, -(s64_t)carry);
  if (left == 0) return 0;
  if (left > 0) return 1;
  // The borrow ran out of the top: the stream holds words - carry + W^count,
  // one less than the residue words - carry + W^count + 1.
  return carry_detail::add_carry_stream(ref, count, buffer, buffer_words, 1) != 0 ? 1 : 0;
}

}  // namespace kzp
