// The steps the Newton iterations share: the residual strip, the final
// rounding, the halving and the failure reports.
#pragma once
#include <string>
#include "numbers/float_helpers.h"
#include "numbers/kernels.h"
#include "numbers/record_errors.h"
#include "numbers/records.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/exceptions.h"

namespace kzp {
namespace newton {

// Drops the top all-ones words, then the top zero words, of a residual that
// lies just below a power of W, and answers true: the caller then negates
// what is left. A residual whose all-ones words have nothing but zeros below
// them lies exactly one unit of the lowest all-ones word below the power: it
// becomes that unit (the negated value already) and the answer is false. Only
// an empty residual is a breakdown.
template <typename W>
bool strip_l1s(BigFloat<W>& Z, const char* fatal_text) {
  if (Z.L == 0) {
    make_zero(Z);
    fatal_error(fatal_text);
  }
  const W ones = (W) ~(W)0;
  const upL_t before = Z.L;
  while (Z.L > 0 && Z.T[Z.L - 1] == ones) Z.L--;
  upL_t rest = Z.L;
  while (rest > 0 && Z.T[rest - 1] == 0) rest--;
  if (rest == 0) {
    if (Z.L == before) {  // no all-ones word: the residual is zero
      make_zero(Z);
      fatal_error(fatal_text);
    }
    const upL_t k = Z.L;
    Z.T += k;
    Z.exp += (s64_t)k;
    Z.T[0] = 1;
    Z.L = 1;
    return false;
  }
  Z.L = rest;
  return true;
}

// A Newton result longer than p words is pushed up by one unit of its lowest
// word, so that the truncations behind it never leave it below the true value.
// A carry out of the top appends a word 1; the location names the operation.
template <typename W>
void round_up(BigFloat<W>& Z, upL_t p, const char* location) {
  if (Z.L <= p) return;
  if (kzp_carry_ripple_n(Z.T, Z.L, 1) == 0) return;
  const upL_t need = (upL_t)(Z.T - Z.base) + Z.L + 1;
  if (Z.AL < need) buffer_too_small(location, Z.AL, need);
  Z.T[Z.L] = 1;
  Z.L++;
}

// Z = Z / 2 exactly: one word lower, times 2^(bits - 1).
template <typename W>
void halve(BigFloat<W>& Z) {
  if (Z.L == 0) return;
  Z.exp -= 1;
  Z *= (W)((W)1 << (8 * sizeof(W) - 1));
}

// Z restricted to its words below position m (a view: only L and the zero
// words at the top change).
template <typename W>
void cut_below(BigFloat<W>& Z, s64_t m) {
  if (Z.L == 0) return;
  if (Z.exp >= m) {
    make_zero(Z);
    return;
  }
  if (m < Z.exp + (s64_t)Z.L) Z.L = (upL_t)(m - Z.exp);
  strip_top_zeros(Z);
}

// The word at position pos, 0 where Z has none.
template <typename W>
W word_at(const BigFloat<W>& Z, s64_t pos) {
  if (Z.L == 0 || pos < Z.exp || pos >= Z.exp + (s64_t)Z.L) return 0;
  return Z.T[pos - Z.exp];
}

[[noreturn]] inline void throw_code(s32_t code, const char* message) {
  kz_exception e(code, message);
  e.title = "Generic Exception";
  e.action = ACTION_PRINT_THROW;
  throw e;
}

// The deciding word was out of range: the text, the word, then the exception.
template <typename W>
[[noreturn]] void convergence_failure(const char* text, W word, s32_t code, const char* message) {
  print_error(text);
  Console::println_labelled_s("top", (s64_t)word);
  Console::newline();
  throw_code(code, message);
}

// The residual is larger than the estimate's precision allows.
[[noreturn]] inline void residual_too_large(s64_t magnitude, upL_t C, const char* text, s32_t code,
                                            const char* message) {
  Console::print_s(magnitude, 'R');
  Console::print("  ");
  Console::print_s(-(s64_t)C);
  print_error(text);
  throw_code(code, message);
}

[[noreturn]] inline void insufficient_space(upL_t PL, upL_t need, const char* text) {
  Console::print_u(PL);
  Console::print("  ");
  Console::print_u(need);
  fatal_error(text);
}

}  // namespace newton
}  // namespace kzp
