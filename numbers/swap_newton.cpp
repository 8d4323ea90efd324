// Newton's iterations on swap floats: the in-memory iteration when it fits the
// buffer, else the estimate from the level below and one correction step over
// swap files.
#include "numbers/swap_newton.h"
#include <algorithm>
#include <cmath>
#include "multiply/registry.h"
#include "numbers/digit_counts.h"
#include "numbers/newton.h"
#include "numbers/newton_steps.h"
#include "numbers/swap_float_mul.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/console/status_line.h"

namespace kzp {

namespace {

constexpr u64_t ONES = ~(u64_t)0;
using Transform = SwapFloatO::Transform;

// The products of the in-memory iteration need the memory of products of up
// to p + 50 words; its floats and scratch lie behind that, 64-byte blocks.
u64_t product_memory(const SwapMulContext& ctx, upL_t p) {
  return (kzp_mul_memory_B(ram64_registry(), p + 50, ctx.tasks, false) + 63) & ~(u64_t)63;
}

MulContext ram_context(const SwapMulContext& ctx, u64_t bytes) {
  MulContext m = ctx;
  m.scratch_bytes = (upL_t)bytes;
  return m;
}

BigFloat<u64_t> block(const SwapMulContext& ctx, u64_t offset, u64_t bytes) {
  return BigFloat<u64_t>((u64_t*)((char*)ctx.scratch + offset), (upL_t)(bytes / 8));
}

SwapFloatO store(const SwapMulContext& ctx, const std::string& name, const BigFloat<u64_t>& X) {
  StatusScope scope(ctx.status);
  scope.push(" Storing...", 'Y', 1);
  return SwapFloatO(*ctx.descriptor, name, X);
}

// The label of a step that multiplies: its text, the decimal digits of the
// words it works on, and a blank that redraws the line.
void push_count(StatusScope& scope, const char* text, u64_t words) {
  scope.push(text, 'T', 0);
  scope.push_count(WordToDec<u64_t>(words), 'Y', 0);
  scope.push("  ", 'T', 1);
}

// U's top k words (a view of its own file).
void keep_top(SwapFloatO& U, upL_t k) {
  if (U.L <= k) return;
  const upL_t drop = U.L - k;
  U.T.offset += 8 * (u64_t)drop;
  U.exp += (s64_t)drop;
  U.AL -= drop;
  U.L = k;
}

void make_empty(SwapFloat& Z) {
  Z.L = 0;
  Z.exp = 0;
  Z.sign = 1;
}

// Z restricted to its words below position m.
void cut_below(SwapFloat& Z, s64_t m) {
  if (Z.L == 0) return;
  if (Z.exp >= m) {
    make_empty(Z);
    return;
  }
  if (m < Z.exp + (s64_t)Z.L) Z.L = (upL_t)(m - Z.exp);
  while (Z.L > 0 && Z.get_word(Z.exp + (s64_t)Z.L - 1) == 0) Z.L--;
  if (Z.L == 0) make_empty(Z);
}

// log_W |Z| of a non-zero float from its top two words, as newton::log_w.
double log_w(const SwapFloat& Z) {
  const s64_t t = Z.exp + (s64_t)Z.L - 1;
  double top = (double)Z.get_word(t);
  if (Z.L > 1) top += std::ldexp((double)Z.get_word(t - 1), -64);
  return (double)t + std::log2(top) / 64;
}
bool reaches(const SwapFloat& e, upL_t p) { return e.L == 0 || newton::reaches(log_w(e), p); }

// A result longer than p words goes up by one unit of its lowest word.
void round_up(SwapFloatO& X, upL_t p, const SwapMulContext& ctx, const char* impossible) {
  if (X.L <= p) return;
  if (add_carry_S(X.T, X.L, ctx.buffer(), ctx.buffer_words(), 1) == 0) return;
  if (X.L >= X.AL) fatal_error(impossible);
  const u64_t one = 1;
  X.T.file->write(X.T.offset + 8 * (u64_t)X.L, 8, &one);
  X.L++;
}

}  // namespace

void swap_strip_l1s_negate(SwapFloatO& Z, u64_t* buffer, upL_t bytes, StatusLine* status) {
  Z.strip_top_zeros(buffer, bytes);
  if (Z.L == 0) return;
  const upL_t capacity = std::max<upL_t>(1, bytes / 8);
  // The all-ones words on top, then whether anything but zeros is left below
  // them; both read in blocks from the top down.
  auto skip_top = [&](upL_t L, u64_t value) {
    upL_t block = 512;
    while (L > 0) {
      const upL_t k = std::min({block, capacity, L});
      Z.T.file->read(Z.T.offset + 8 * (u64_t)(L - k), 8 * (u64_t)k, buffer);
      upL_t same = 0;
      while (same < k && buffer[k - 1 - same] == value) same++;
      L -= same;
      if (same < k) break;
      block *= 2;
    }
    return L;
  };
  Z.L = skip_top(Z.L, ONES);
  if (skip_top(Z.L, 0) == 0) {
    // Nothing but zeros below the all-ones words: one unit of the lowest of
    // them, whose place is still in the file.
    Z.T.offset += 8 * (u64_t)Z.L;
    Z.exp += (s64_t)Z.L;
    Z.AL -= Z.L;
    const u64_t one = 1;
    Z.T.file->write(Z.T.offset, 8, &one);
    Z.L = 1;
    return;
  }
  // Not all zero: the complement plus one, which is 0 - Z over the words.
  Z.negate(buffer, bytes, status);
}

SwapFloatO SwapFloatO_rcp_S(const SwapMulContext& ctx, const std::string& name, const SwapFloat& A, upL_t p) {
  const u64_t E = product_memory(ctx, p);
  const u64_t F = (8 * (u64_t)p + 87) & ~(u64_t)63, G = (8 * (u64_t)p + 111) & ~(u64_t)63;
  if (E + 2 * F + G <= ctx.scratch_bytes) {
    BigFloat<u64_t> X = block(ctx, E, F), A1 = block(ctx, E + F, F);
    set_SwapFloat(A1, A, p);
    {
      StatusScope scope(ctx.status);
      scope.push(":", 'G', 0);
      BigFloatR_rcp_P(ram_context(ctx, E), X, A1, p, (u64_t*)((char*)ctx.scratch + E + 2 * F), (upL_t)(G / 8),
                      ctx.status);
    }
    return store(ctx, name, X);
  }
  if (p < 10) fatal_error("SwapFloatO_rcp_S(): Insufficient Allocated Space");

  // The estimate to C + 1 words (a word of slack, as in memory), its top C + 2.
  const upL_t C = (p + 1) / 2;
  SwapFloatO U;
  {
    StatusScope scope(ctx.status);
    scope.push("0", 'G', 0);
    U = SwapFloatO_rcp_S(ctx, name, A, C + 1);
  }
  keep_top(U, C + 2);

  // A U wraps around the transform: only its words below m are formed, at
  // most p + 2 of them.
  const s64_t m = 2 - (s64_t)C;
  SwapTransformHelper H(ctx, p + 8);
  Transform TX;
  SwapFloatO R;
  {
    StatusScope scope(ctx.status);
    push_count(scope, " - 0M - ", C);
    TX = Transform::forward(U, H, "kqr_Tt.sf", C);
    Transform TA = Transform::forward(A, H, "kqr_Ta.sf", p);
    R = TA.inverse_fmul(TX, true, "kqr_rcp_M.sf", m, p);
  }
  if (R.L == 0) return U;  // the estimate is exact
  const u64_t w = R.get_word(m - 1);
  const bool under = w == ONES;
  if (!under && w != 0)
    newton::convergence_failure("SwapFloatO_rcp_S(): Convergence Failure\n", w, 2,
                                "SwapFloatO_rcp_S(): Convergence Failure");
  // A U = 1 - e (all-ones words from m - 1 up) or 1 + e (zeros): R becomes e.
  if (under) {
    StatusScope scope(ctx.status);
    scope.push(" - U1N - ", 'T', 1);
    swap_strip_l1s_negate(R, ctx.buffer(), ctx.scratch_bytes, ctx.status);
  }
  if (!reaches(R, p))
    newton::residual_too_large(R.exp + (s64_t)R.L, C,
                               under ? "SwapFloatO_rcp_S(): Under-Estimate -> Convergence Failure"
                                     : "SwapFloatO_rcp_S(): Over-Estimate -> Convergence Failure",
                               2, "SwapFloatO_rcp_S(): Computation Failed");
  SwapFloatO W;
  {
    StatusScope scope(ctx.status);
    push_count(scope, under ? " - U2M - " : " - O1M - ", C);
    Transform TR = Transform::forward(R, H, "kqr_Ta.sf", C);
    R = SwapFloatO();
    W = TR.inverse_fmul(TX, false, "kqr_rcp_W.sf", TR.magnitude + TX.magnitude, C);
  }
  SwapFloatO X;
  {
    StatusScope scope(ctx.status);
    scope.push(under ? " - U3A - " : " - O2A - ", 'T', 1);
    X = under ? SwapFloatO::add(ctx, std::string(), U, W, p) : SwapFloatO::sub(ctx, std::string(), U, W, p);
  }
  W = SwapFloatO();
  U = SwapFloatO();  // the estimate's file goes before the result takes its name
  X.rename_file(name, false);
  round_up(X, p, ctx, "SwapFloatO_rcp_S(): Impossible Carry-out");
  return X;
}

SwapFloatO SwapFloatO_div_S(const SwapMulContext& ctx, const std::string& name, const SwapFloat& A, const SwapFloat& B,
                            upL_t p) {
  if (A.L == 0) return SwapFloatO(*ctx.descriptor, name);
  const u64_t E = product_memory(ctx, p);
  const u64_t w = (8 * (u64_t)p + 79) & ~(u64_t)63;
  const upL_t s = BigFloatR_div_P_psize(p);
  const u64_t v = (8 * (u64_t)s + 63) & ~(u64_t)63;
  if (E + 3 * w + v <= ctx.scratch_bytes) {
    BigFloat<u64_t> Q = block(ctx, E, w), A1 = block(ctx, E + w, w), B1 = block(ctx, E + 2 * w, w);
    set_SwapFloat(A1, A, p);
    set_SwapFloat(B1, B, p);
    {
      StatusScope scope(ctx.status);
      scope.push(":", 'G', 0);
      BigFloatR_div_P(ram_context(ctx, E), Q, A1, B1, p, (u64_t*)((char*)ctx.scratch + E + 3 * w), (upL_t)(v / 8),
                      ctx.status);
    }
    return store(ctx, name, Q);
  }
  if (p < 10) fatal_error("SwapFloatO_div_S(): Insufficient Allocated Space");

  // 1/B to C + 1 words (a word of slack), its top C + 2; the quotient to C.
  const upL_t C = (p + 1) / 2;
  SwapFloatO R;
  {
    StatusScope scope(ctx.status);
    scope.push("0", 'G', 0);
    R = SwapFloatO_rcp_S(ctx, name, B, C + 1);
  }
  keep_top(R, C + 2);
  SwapFloatO Q0;
  {
    StatusScope scope(ctx.status);
    push_count(scope, " - 0M - ", C);
    Q0 = SwapFloatO_mul_S(ctx, "kqr_div_RN.sf", R, A, C, false);
  }
  // B Q0 below top: its words at and above top are A's, known, and wrap.
  const s64_t top = A.exp + (s64_t)A.L + std::min<s64_t>(3 - (s64_t)C, 0);
  SwapFloatO M;
  {
    StatusScope scope(ctx.status);
    push_count(scope, " - 1M - ", C);
    SwapTransformHelper H(ctx, p + 9);
    Transform TQ = Transform::forward(Q0, H, "kqr_Ta.sf", C);
    Transform TB = Transform::forward(B, H, "kqr_Tb.sf", p);
    M = TB.inverse_fmul(TQ, false, "kqr_div_M.sf", top, p);
  }
  SwapFloat V = A;
  cut_below(V, top);
  // The remainder A - B Q0 from the words of V - M below top: the remainder
  // itself when it is not negative, W^top plus it (all-ones words on top)
  // when it is; which one shows in the difference, as in memory.
  SwapFloatO D = SwapFloatO::rsub(ctx, "kqr_div_S.sf", V, M, top, C + 3, A.sign);
  bool fits = true;
  if (D.L != 0 && D.exp + (s64_t)D.L == top) {
    fits = D.get_word(top - 1) == ONES;
    if (fits) {
      D = SwapFloatO();
      D = SwapFloatO::rsub(ctx, "kqr_div_S.sf", M, V, top, C + 3, A.sign ? 0 : 1);
    }
  }
  if (!fits || (D.L != 0 && !newton::reaches(log_w(D) - log_w(A), p))) {
    print_error("SwapFloatO_div_S(): Convergence Failure");
    Console::println_labelled_s("topA", (s64_t)M.get_word(top - 1));
    Console::println_labelled_s("topB", (s64_t)V.get_word(top - 1));
    Console::newline();
    newton::throw_code(2, "SwapFloatO_div_S(): Convergence Failure");
  }
  M = SwapFloatO();
  SwapFloatO K;
  {
    StatusScope scope(ctx.status);
    push_count(scope, " - 2M - ", C);
    K = SwapFloatO_mul_S(ctx, "kqr_div_T.sf", D, R, C, false);
  }
  D = SwapFloatO();
  R = SwapFloatO();  // the reciprocal's file goes before the result takes its name
  StatusScope scope(ctx.status);
  scope.push(" - 2A - ", 'T', 0);
  return SwapFloatO::add(ctx, name, Q0, K, p);
}

SwapFloatO SwapFloatO_invsqrt_uW_S(const SwapMulContext& ctx, const std::string& name, u64_t x, upL_t p) {
  const u64_t E = product_memory(ctx, p);
  const u64_t Db = (8 * (u64_t)p + 95) & ~(u64_t)63, Zb = (8 * (u64_t)p + 119) & ~(u64_t)63;
  if (E + Db + Zb <= ctx.scratch_bytes) {
    BigFloat<u64_t> X = block(ctx, E, Db);
    {
      StatusScope scope(ctx.status);
      scope.push(":", 'G', 0);
      BigFloatR_invsqrt_uW_P(ram_context(ctx, E), X, x, p, (u64_t*)((char*)ctx.scratch + E + Db), (upL_t)(Zb / 8),
                             ctx.status);
    }
    return store(ctx, name, X);
  }
  if (p < 10) fatal_error("SwapFloatO_invsqrt_uW_S(): Insufficient Allocated Space");
  // 1/sqrt(1) = 1 exactly; the residual window below assumes an estimate
  // whose top word is below 1, as it is for every x >= 2.
  if (x == 1) {
    u64_t one[1 + SWAPFLOAT_MALLOC_EXTRA] = {1};
    BigFloat<u64_t> X(one, 1 + SWAPFLOAT_MALLOC_EXTRA);
    X.L = 1;
    return SwapFloatO(*ctx.descriptor, name, X);
  }

  const upL_t C = (p + 1) / 2;
  SwapFloatO U;
  {
    StatusScope scope(ctx.status);
    scope.push("0", 'G', 0);
    U = SwapFloatO_invsqrt_uW_S(ctx, name, x, C);
  }
  keep_top(U, C + 2);
  const s64_t m = std::min<s64_t>(U.exp + 2, 0);
  SwapTransformHelper H(ctx, p + 6);
  Transform TX;
  SwapFloatO S;
  {
    StatusScope scope(ctx.status);
    push_count(scope, " - 0S - ", (u64_t)(-U.exp));
    TX = Transform::forward(U, H, "kqr_Ta.sf", C);
    S = TX.inverse_fsqr("kqr_invsqrt_S.sf", true, m, p);
  }
  if (S.L == 0) return U;
  {
    StatusScope scope(ctx.status);
    scope.push(" - 1M - ", 'T', 1);
    S.mul_uW(ctx, x);
  }
  const u64_t d = S.get_word(m - 1);
  cut_below(S, m);
  const bool under = d == ONES;
  if (!under && d != 0)
    newton::convergence_failure("SwapFloatO_invsqrt_uW_S(): Convergence Failure\n", d, 2,
                                "SwapFloatO_invsqrt_uW_S(): Convergence Failure");
  // x U^2 = 1 - e (all-ones words from m - 1 up) or 1 + e (zeros): S becomes e.
  if (under) {
    if (S.L == 0) fatal_error("SwapFloatO_invsqrt_uW_S(): strip_l1s() resulted in zero.");
    StatusScope scope(ctx.status);
    scope.push(" - U2N - ", 'T', 1);
    swap_strip_l1s_negate(S, ctx.buffer(), ctx.scratch_bytes, ctx.status);
  }
  if (!reaches(S, p))
    newton::residual_too_large(S.exp + (s64_t)S.L, C,
                               under ? "SwapFloatO_invsqrt_uW_S(): Under-Estimate -> Convergence Failure"
                                     : "SwapFloatO_invsqrt_uW_S(): Over-Estimate -> Convergence Failure",
                               2, "SwapFloatO_invsqrt_uW_S(): Computation Failed");
  if (S.L == 0) return U;  // a residual cut to nothing: no correction
  SwapFloatO W;
  {
    StatusScope scope(ctx.status);
    scope.push(under ? " - U3S - " : " - O2S - ", 'T', 1);
    S.exp -= 1;
    S.mul_uW(ctx, (u64_t)1 << 63);  // halved: e/2
  }
  {
    StatusScope scope(ctx.status);
    push_count(scope, under ? " - U4M - " : " - O3M - ", C);
    Transform TS = Transform::forward(S, H, "kqr_Tb.sf", C);
    S = SwapFloatO();
    W = TS.inverse_fmul(TX, false, "kqr_invsqrt_W.sf", TS.magnitude + TX.magnitude, C);
  }
  SwapFloatO X;
  {
    StatusScope scope(ctx.status);
    scope.push(under ? " - U5A - " : " - O4A - ", 'T', 1);
    X = under ? SwapFloatO::add(ctx, "kqr_invsqrt_T.sf", U, W, p) : SwapFloatO::sub(ctx, "kqr_invsqrt_T.sf", U, W, p);
  }
  W = SwapFloatO();
  U = SwapFloatO();
  X.rename_file(name, false);
  round_up(X, p, ctx, "SwapFloatO_invsqrt_uW_S(): Impossible Carry-out");
  return X;
}

}  // namespace kzp
