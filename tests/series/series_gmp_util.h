// Exact rational references for the series tests (GMP, tests only).
#pragma once
#include <gmp.h>

#include <string>

#include "numbers/records.h"
#include "series/term_leaf.h"
#include "tests/numbers/gmp_util.h"

namespace seriestest {

using numtest::Mpz;

struct Mpq {
  mpq_t q;
  Mpq() { mpq_init(q); }
  ~Mpq() { mpq_clear(q); }
  Mpq(const Mpq&) = delete;
  operator mpq_ptr() { return q; }
  operator mpq_srcptr() const { return q; }
};

// x = words x W^exp.
template <typename W, typename Record>
void words_to_mpq(mpq_t out, const Record& x) {
  Mpz z;
  numtest::to_mpz(z, x.T, x.L);
  mpq_set_z(out, z);
  const long bits = (long)(8 * sizeof(W)) * (long)x.exp;
  if (bits >= 0)
    mpq_mul_2exp(out, out, (unsigned long)bits);
  else
    mpq_div_2exp(out, out, (unsigned long)-bits);
}

template <typename W>
void float_to_mpq(mpq_t out, const kzp::BigFloat<W>& x) {
  words_to_mpq<W>(out, x);
  if (x.sign == 0) mpq_neg(out, out);
}

// The sum of the terms [a, b) of a series described by its word factors,
//   sum over k of (-1)^(k-a) [alternating] prod_{a<=j<k} r(j)/q(j) * p(k)/q(k),
// as one fraction P/Q by Horner's rule in GMP integers:
//   P = P q(k) +- R p(k),  Q = Q q(k),  R = R r(k).
template <typename W, typename Term>
void factor_sum(mpq_t out, kzp::u64_t a, kzp::u64_t b, bool alternating, Term&& term) {
  Mpz P, Q, R, t;
  mpz_set_ui(Q, 1);
  mpz_set_ui(R, 1);
  auto mul = [](mpz_t z, const W* w, int n) {
    for (int i = 0; i < n; i++) mpz_mul_ui(z, z, (unsigned long)w[i]);
  };
  for (kzp::u64_t k = a; k < b; k++) {
    tarnex::TermFactors<W> f;
    term(k, f);
    mul(P, f.q, f.nq);
    mpz_set(t, R);
    mul(t, f.p, f.np);
    if (alternating && ((k - a) & 1))
      mpz_sub(P, P, t);
    else
      mpz_add(P, P, t);
    mul(Q, f.q, f.nq);
    mul(R, f.r, f.nr);
  }
  mpq_set_num(out, P);
  mpq_set_den(out, Q);
  mpq_canonicalize(out);
}

// |x - exact| <= |exact| 2^-bits.
inline ::testing::AssertionResult close_to(const mpq_t x, const mpq_t exact, long bits) {
  Mpq d, bound;
  mpq_sub(d, x, exact);
  mpq_abs(d, d);
  mpq_abs(bound, exact);
  mpq_div_2exp(bound, bound, (unsigned long)bits);
  if (mpq_cmp(d, bound) <= 0) return ::testing::AssertionSuccess();
  const double rel = mpq_get_d(d) / mpq_get_d(exact);
  return ::testing::AssertionFailure() << "relative error " << rel << " above 2^-" << bits;
}

}  // namespace seriestest
