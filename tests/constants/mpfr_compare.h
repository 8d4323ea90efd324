// Correct bits of a computed constant against MPFR (vesk tests only).
#pragma once
#include <mpfr.h>

#include <cmath>
#include <functional>

#include "tests/numbers/mpfr_util.h"

namespace consttest {

// -log2 of the relative error of ours against the exact value that `exact`
// writes at the precision it is given (bits).
template <typename W>
double correct_bits(const kzp::BigFloat<W>& ours, const std::function<void(mpfr_t)>& exact, long bits) {
  numtest::Mpfr want(bits + 64), got(bits + 8 * sizeof(W) * (ours.L + 4)), d(bits + 64);
  exact(want.x);
  numtest::to_mpfr(got.x, ours);
  mpfr_sub(d.x, got.x, want.x, MPFR_RNDN);
  if (mpfr_zero_p(d.x)) return 1e18;
  long ed, ew;
  const double md = mpfr_get_d_2exp(&ed, d.x, MPFR_RNDN);
  const double mw = mpfr_get_d_2exp(&ew, want.x, MPFR_RNDN);
  return -(std::log2(std::fabs(md)) - std::log2(std::fabs(mw)) + (double)(ed - ew));
}

}  // namespace consttest
