// The Brent-McMillan parameter check and the leaves of the Euler-Mascheroni
// series. With n = 2^e, the A/B sums of a term range (c0, c] are four exact
// numbers D (harmonic part), Q (product of the terms' indices), B and A; the
// powers n^(2j) = 2^(2ej) are whole words with a word exponent, so B and A
// keep small mantissas. The refinement series C has P = R = (2k-1)^3 and
// Q = k 2^(2b+5) per term.
#include <cmath>

#include "constants/leaf_split.h"
#include "constants/runnable.h"
#include "constants/leaf_words.h"
#include "constants/series_leaves.h"
#include "platform/hashes/hash61.h"
#include "numbers/record_errors.h"
#include "platform/console/console.h"
#include "platform/exceptions.h"

namespace tarnex {

namespace {

constexpr double NATS_PER_WORD64 = 44.3614195558365;
constexpr double LOG10_E = 0.4342944819032518;

template <typename W>
constexpr unsigned word_bits() {
  return 8 * sizeof(W);
}

// x = v * 2^shift as an exact float: the whole words of the shift go into the
// word exponent, the rest shifts the mantissa; hash from words and exponent.
template <typename W, int N>
void store_exact_shifted(ExactFloat<W>& x, SmallNat<N> v, u64_t shift, const char* where) {
  v.shl((unsigned)(shift % word_bits<W>()));
  BasicInt<W> b(x.base, x.AL);
  check_capacity(b, words_of_bits<W>(v.bits()), where);
  store_nat(b, v);
  x.T = x.base;
  x.L = b.L;
  x.exp = (s64_t)(shift / word_bits<W>());
  // value = (shifted words) 2^(W exp) = v 2^shift, and 2^61 = 1 modulo
  // 2^61 - 1: the residue of v turned by shift mod 61 bits.
  x.hash = kzp::hash61_shl(b.hash, (u64_t)x.exp * word_bits<W>());
}

// Decimal digits of a precision in nats, as the parameter report shows them.
u64_t nats_to_digits(double nats) { return (u64_t)std::llrint(nats * LOG10_E - 0.5); }

}  // namespace

bool euler_parameter_suffices(u32_t b, u64_t words) {
  // Words of this program; 64 ln 2 or 32 ln 2 nats each.
  const double per_word = sizeof(kzp::wtype) == 8 ? NATS_PER_WORD64 : NATS_PER_WORD64 / 2;
  const double target = (double)words * per_word;
  const double limit = std::ldexp(1.0, (int)b + 2);
  return target <= limit;
}

void check_euler_parameter(u32_t b, u64_t words) {
  if (euler_parameter_suffices(b, words)) return;
  const double per_word = sizeof(kzp::wtype) == 8 ? NATS_PER_WORD64 : NATS_PER_WORD64 / 2;
  const char* message = "The current parameter is too small to meet the target precision.";
  kzp::Console::newline();
  kzp::Console::println(message, 'R');
  kzp::Console::println_padded_commas(8, "Target:", (s64_t)nats_to_digits((double)words * per_word));
  kzp::Console::println_padded_commas(8, "Limit:", (s64_t)nats_to_digits(std::ldexp(1.0, (int)b + 2)));
  kzp::Console::newline();
  kzp::Console::set_colour('w');
  throw InvalidConstantParameterException(message);
}

template <typename W>
void EulerGamma_BM_AB_leaf_init(u32_t e, ExactFloat<W>& D, ExactFloat<W>& Q, ExactFloat<W>& B, ExactFloat<W>& A,
                                u64_t k) {
  const char* where = "EulerGamma_BM_AB_leaf_init()";
  store_exact_shifted(D, SmallNat<2>(1), 0, where);
  if (k == 0) kzp::unsupported_value("ExactFloat::ExactFloat()", kzp::ZERO_VALUE);
  store_exact_shifted(Q, SmallNat<2>(k), 0, where);
  store_exact_shifted(B, SmallNat<2>(1), 2 * (u64_t)e * k, where);
  A.set_efp(B);
}

template <typename W>
void EulerGamma_BM_AB_leaf_terms(u32_t e, ExactFloat<W>& D, ExactFloat<W>& Q, ExactFloat<W>& B, ExactFloat<W>& A,
                                 u64_t k) {
  const char* where = "EulerGamma_BM_AB_leaf_terms()";
  const u64_t shift = 2 * (u64_t)e * (k - 1);  // n^(2(k-1))
  // n^2 = 2^(2e) with 2e up to 124 bits.
  const SmallNat<4> n2 = SmallNat<4>::power_of_two(2 * e);
  store_exact_shifted(D, SmallNat<1>(2 * k - 1), 0, where);
  SmallNat<2> q(k);
  q.mul(k - 1);
  store_exact_shifted(Q, q, 0, where);
  // B = (n^2 + k^2) n^(2(k-1)).
  SmallNat<4> k2(k);
  k2.mul(k);
  SmallNat<4> b = n2;
  b.add(k2);
  store_exact_shifted(B, b, shift, where);
  // A = ((2k - 1) n^2 + k^3) n^(2(k-1)).
  SmallNat<4> a = n2;
  a.mul(2 * k - 1);
  SmallNat<4> k3 = k2;
  k3.mul(k);
  a.add(k3);
  store_exact_shifted(A, a, shift, where);
}

template <typename W>
void EulerGamma_BMR_seriesC_BSR_End1(u32_t b, BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1,
                                     BasicInt<W>& S2, u64_t first, u64_t end) {
  auto term = [b](BasicInt<W>& p, BasicInt<W>& q, BasicInt<W>& r, u64_t k) {
    const bool small = sizeof(W) == 8 || k <= ((u64_t)1 << 31);
    const char* where = small ? "EulerGamma_BMR_seriesC_BSR_End1()" : "EulerGamma_BMR_seriesC_BSR_End2()";
    check_capacity(p, small ? 3 : 6, where);
    check_capacity(q, small ? 6 : 7, where);
    check_capacity(r, small ? 3 : 6, where);
    SmallNat<3> c(2 * k - 1);
    c.mul(2 * k - 1).mul(2 * k - 1);
    store_nat(p, c);
    // Q = k 2^(2b + 5): zero words, then k shifted by the rest of the shift.
    const u64_t shift = 2 * (u64_t)b + 5;
    const upL_t zeros = (upL_t)(shift / word_bits<W>());
    SmallNat<2> kv(k);
    kv.shl((unsigned)(shift % word_bits<W>()));
    BasicInt<W> top(q.T + zeros, q.AL - zeros);
    check_capacity(top, words_of_bits<W>(kv.bits()), where);
    store_nat(top, kv);
    for (upL_t i = 0; i < zeros; i++) q.T[i] = 0;
    q.L = zeros + top.L;
    q.hash = q.compute_hash();
    r.set_BasicInt(p);
  };
  p2b3_leaf_split(term, false, P, Q, R, S1, S2, first, end);
}

#define INSTANTIATE(W)                                                                                                 \
  template void EulerGamma_BM_AB_leaf_init<W>(u32_t, ExactFloat<W>&, ExactFloat<W>&, ExactFloat<W>&, ExactFloat<W>&,   \
                                              u64_t);                                                                  \
  template void EulerGamma_BM_AB_leaf_terms<W>(u32_t, ExactFloat<W>&, ExactFloat<W>&, ExactFloat<W>&, ExactFloat<W>&,  \
                                               u64_t);                                                                 \
  template void EulerGamma_BMR_seriesC_BSR_End1<W>(u32_t, BasicInt<W>&, BasicInt<W>&, BasicInt<W>&, BasicInt<W>&,      \
                                                   BasicInt<W>&, u64_t, u64_t);
INSTANTIATE(kzp::u32_t)
INSTANTIATE(kzp::u64_t)
#undef INSTANTIATE

}  // namespace tarnex
