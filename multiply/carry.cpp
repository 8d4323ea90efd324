// Carry propagation of product words and the wrap-around report.
#include "multiply/carry.h"

#include <mutex>
#include <string>

#include "platform/console/console.h"

namespace kzp {

s64_t carry_propagate_u32(u32_t* p, upL_t count, s64_t carry) {
  for (upL_t i = 0; i < count && carry != 0; i++) {
    s64_t t = (s64_t)p[i] + carry;
    p[i] = (u32_t)t;
    carry = t >> 32;
  }
  return carry;
}

void report_wrap_carry(s32_t carry) {
  // The finishes of several products may report at once: the colour change,
  // the line and the colour reset go out together.
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  Console::println("Wrap-Around Carryout: " + std::to_string(carry), 'Y');
  Console::set_colour('w');
}

int add_wrap_carry(u32_t* words, upL_t count, s32_t carry) {
  report_wrap_carry(carry);
  // W^count = -1: the carry out of the top is subtracted at the bottom.
  s64_t left = carry_propagate_u32(words, count, -(s64_t)carry);
  if (left == 0) return 0;
  if (left > 0) return 1;
  // The borrow ran out of the top: the words hold words - carry + W^count,
  // one less than the residue words - carry + W^count + 1. Adding the 1 gives
  // W^count (zero words, flag 1) only when they were all ones.
  return carry_propagate_u32(words, count, 1) != 0 ? 1 : 0;
}

}  // namespace kzp
