// MPFR values of our floats (tests only).
#pragma once
#include <mpfr.h>
#include "gmp_util.h"
#include "numbers/records.h"

namespace numtest {

struct Mpfr {
  mpfr_t x;
  explicit Mpfr(mpfr_prec_t bits) { mpfr_init2(x, bits); }
  ~Mpfr() { mpfr_clear(x); }
  Mpfr(const Mpfr&) = delete;
};

// out = f exactly (out must have enough bits).
template <typename W>
void to_mpfr(mpfr_t out, const kzp::BigFloat<W>& f) {
  Mpz z;
  to_mpz(z, f.T, f.L);
  mpfr_set_z(out, z, MPFR_RNDN);
  mpfr_mul_2si(out, out, (long)(f.exp * (kzp::s64_t)(8 * sizeof(W))), MPFR_RNDN);
  if (!f.sign) mpfr_neg(out, out, MPFR_RNDN);
}

}  // namespace numtest
