// The hash of a decimal digit string: Floor(x * 10^N) mod (2^61 - 1) for the
// number x whose digits are appended one after another, the integer part
// first. Between appends the value is kept only partly reduced (below
// 2^61 + 14); value() reduces it.
#pragma once
#include "platform/types.h"

namespace kzp {

class DigitHash {
 public:
  static constexpr u64_t M = 0x1FFFFFFFFFFFFFFFull;

  // h = 10h + d for each digit value d. A byte of 10 or more is not appended:
  // the index of the first such byte is returned (the hash holds the digits
  // before it); n when every byte was a digit.
  upL_t append(const u8_t* values, upL_t n);
  // The hash in 0 .. M - 1 (the running value goes on from it).
  u64_t value();

 private:
  u64_t h_ = 0;
};

}  // namespace kzp
