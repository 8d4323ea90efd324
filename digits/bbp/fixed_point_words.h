// A fraction in [0, 1) held in n 32-bit words, word 0 the most significant:
//
//   value = w[0]*2^-32 + w[1]*2^-64 + ... + w[n-1]*2^(-32n)
//
// Every operation works modulo 1: a carry or borrow out of word 0 is dropped.
// The words written in hexadecimal, word 0 first, are the hexadecimal digits of
// the fraction after the point.
#pragma once
#include <string>
#include <vector>
#include "platform/types.h"

namespace kzp {

class FixedPointWords {
 public:
  // n zero words; fewer than 2 raise "Length must be at least 2." (a standard
  // exception carrying the text).
  explicit FixedPointWords(u64_t n);

  u64_t size() const { return n_; }
  u32_t* data() { return words_.data(); }
  const u32_t* data() const { return words_.data(); }
  u32_t& operator[](upL_t i) { return words_[i]; }
  u32_t operator[](upL_t i) const { return words_[i]; }

  // this += other and this -= other, modulo 1; the lengths must be equal
  // ("Lengths do not match.").
  void add(const FixedPointWords& other);
  void sub(const FixedPointWords& other);
  // Divides by 2^bits, dropping the bits shifted out at the end; a shift of
  // 32n bits or more leaves 0.
  void shift_right(u64_t bits);
  void set_zero();

  // 8 lower-case hexadecimal digits per word, word 0 first.
  std::string to_hex() const;
  // The text of to_hex and a line end on the standard output stream.
  void print() const;

  bool operator==(const FixedPointWords& other) const { return words_ == other.words_; }

 private:
  std::vector<u32_t> words_;
  u64_t n_;
};

}  // namespace kzp
