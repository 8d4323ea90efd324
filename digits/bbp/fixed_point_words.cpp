/*
 * Implements the word-array fraction. add and sub run from the last (least significant) word to
 * word 0, carrying 32 bits at a time and dropping the carry out of word 0. shift_right moves whole
 * words, then bits. to_hex writes eight digits per word.
 */
#include "digits/bbp/fixed_point_words.h"
#include <cstdio>
#include <stdexcept>

namespace kzp {

FixedPointWords::FixedPointWords(u64_t n) : n_(n) {
  if (n < 2) throw std::invalid_argument("Length must be at least 2.");
  words_.assign((upL_t)n, 0);
}

void FixedPointWords::add(const FixedPointWords& other) {
  if (other.n_ != n_) throw std::invalid_argument("Lengths do not match.");
  u64_t carry = 0;
  for (upL_t i = (upL_t)n_; i-- > 0;) {
    // t is at most 2*(2^32 - 1) + 1, below 2^33, so the carry is 0 or 1.
    u64_t t = (u64_t)words_[i] + other.words_[i] + carry;
    words_[i] = (u32_t)t;
    carry = t >> 32;
  }
}

void FixedPointWords::sub(const FixedPointWords& other) {
  if (other.n_ != n_) throw std::invalid_argument("Lengths do not match.");
  u64_t borrow = 0;
  for (upL_t i = (upL_t)n_; i-- > 0;) {
    // A negative difference wraps and sets bit 32. For example, 0 - 1 gives word 0xFFFFFFFF and
    // borrow 1.
    u64_t t = (u64_t)words_[i] - other.words_[i] - borrow;
    words_[i] = (u32_t)t;
    borrow = (t >> 32) & 1;
  }
}

void FixedPointWords::shift_right(u64_t bits) {
  if (bits == 0) return;
  const u64_t q = bits / 32;
  const u32_t r = (u32_t)(bits % 32);
  if (q >= n_) {
    set_zero();
    return;
  }
  const upL_t n = (upL_t)n_, qq = (upL_t)q;
  for (upL_t i = n; i-- > qq;) {
    // bits = 40 gives a shift of 1 word and 8 bits; the word above supplies its low 8 bits. r = 0
    // is skipped because a 32-bit shift of a u32 is undefined.
    u32_t w = words_[i - qq] >> r;
    if (r != 0 && i > qq) w |= words_[i - qq - 1] << (32 - r);
    words_[i] = w;
  }
  for (upL_t i = 0; i < qq; i++) words_[i] = 0;
}

void FixedPointWords::set_zero() {
  for (u32_t& w : words_) w = 0;
}

std::string FixedPointWords::to_hex() const {
  static const char digits[] = "0123456789abcdef";
  std::string text((upL_t)n_ * 8, '0');
  for (upL_t i = 0; i < (upL_t)n_; i++)
    for (int j = 0; j < 8; j++) text[i * 8 + j] = digits[(words_[i] >> (28 - 4 * j)) & 15];
  return text;
}

void FixedPointWords::print() const { std::printf("%s\n", to_hex().c_str()); }

}  // namespace kzp
