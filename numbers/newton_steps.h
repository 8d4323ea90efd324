// The steps the Newton iterations share: the residual of an under-estimate,
// the test that a step reaches its precision, the final rounding, the halving,
// the failure reports, and the single steps themselves.
#pragma once
#include <cmath>
#include <string>
#include "numbers/float_helpers.h"
#include "words/kernels.h"
#include "numbers/record_errors.h"
#include "numbers/records.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "multiply/mul_context.h"
#include "platform/console/status_line.h"

namespace kzp {
namespace newton {

// The under-estimate's residual: A X = 1 - e leaves the words of A X just
// below the power of W above them, all-ones words on top. Z becomes e, the
// distance up to that power (BigFloat::strip_l1s_negate keeps the zero words
// below the all-ones words, which belong to e). An empty residual is a
// breakdown. The swap forms of the iterations take their residual through
// here as well.
template <typename W>
void strip_l1s(BigFloat<W>& Z, const char* fatal_text, const MulContext* ctx = nullptr) {
  if (Z.L == 0) fatal_error(fatal_text);
  Z.strip_l1s_negate(ctx);
}

// log_W |Z| of a non-zero float, to a fraction of a word: the position of its
// top word plus the weight of its top two words.
template <typename W>
double log_w(const BigFloat<W>& Z) {
  constexpr int BITS = 8 * sizeof(W);
  double top = (double)Z.T[Z.L - 1];
  if (Z.L > 1) top += std::ldexp((double)Z.T[Z.L - 2], -BITS);
  return (double)(Z.exp + (s64_t)Z.L - 1) + std::log2(top) / BITS;
}

// Whether a step whose estimate has the relative error e still reaches p
// words: the step leaves an error of about e^2, and a result may fall short of
// p words by less than half a word (the guard words absorb that), never more.
// The reciprocal's and the division's estimates carry a word of slack, and
// the inverse square root reads its residual a word lower, so e^2 lies a word
// and more below this; a larger residual is a breakdown, reported as such and
// never handed back as a result. A zero residual always reaches.
inline bool reaches(double log_w_e, upL_t p) { return 2 * log_w_e <= 0.5 - (double)p; }
template <typename W>
bool reaches(const BigFloat<W>& e, upL_t p) {
  return e.L == 0 || reaches(log_w(e), p);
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

// Z = Z / 2 exactly: one word lower, times 2^(bits - 1) (on the tasks of ctx
// when given).
template <typename W>
void halve(BigFloat<W>& Z, const MulContext* ctx = nullptr) {
  if (Z.L == 0) return;
  Z.exp -= 1;
  Z.mul_uW_ip((W)((W)1 << (8 * sizeof(W) - 1)), ctx);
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

// The single Newton steps, from an estimate X0 of at most C + 2 words (the
// result to precision C) to T at precision p; X1 is the correction's buffer
// (C + 2 words), X2 the division's remainder (C + 5 words). The recursions
// call them; the swap forms of the iterations can take the same steps.
template <typename W>
void rcp_step_E(const MulContext& ctx, BigFloat<W>& T, const BigFloat<W>& A, const BigFloat<W>& X0, BigFloat<W>& X1,
                upL_t p, upL_t C);
template <typename W>
void rcp_step_P(const MulContext& ctx, BigFloat<W>& T, const BigFloat<W>& A, const BigFloat<W>& X0, BigFloat<W>& X1,
                upL_t p, upL_t C, StatusLine* status);
template <typename W>
void div_step(const MulContext& ctx, BigFloat<W>& T, const BigFloat<W>& A, const BigFloat<W>& B, const BigFloat<W>& X0,
              BigFloat<W>& X1, BigFloat<W>& X2, upL_t p, upL_t C, StatusLine* status);
template <typename W>
void invsqrt_step_E(const MulContext& ctx, BigFloat<W>& T, W x, const BigFloat<W>& X0, BigFloat<W>& X1, upL_t p,
                    upL_t C);
template <typename W>
void invsqrt_step_P(const MulContext& ctx, BigFloat<W>& T, W x, const BigFloat<W>& X0, BigFloat<W>& X1, upL_t p,
                    upL_t C, StatusLine* status);

}  // namespace newton
}  // namespace kzp
