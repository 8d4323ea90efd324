// The digits of the catalogue's constants from MPFR, for the tables of known
// digits and for the tests: a reference independent of this program's
// arithmetic. (Benchmarks and tests only; the programs never use MPFR.)
#pragma once
#include <mpfr.h>
#include <cstdlib>
#include <iostream>
#include <string>

namespace tarnex_reference {

// The digits after the point, in base 10 or 16 (lower case), at least
// `digits` of them, of the constant named as its table: sqrt-N,
// goldenratio-0, e-0, pi-0, arccoth-N, log-N, zeta3-0, lemniscate-0,
// catalan-0, gamma-0.
inline std::string mpfr_fraction_digits(const std::string& name, unsigned long long digits, int base) {
  const std::string word = name.substr(0, name.find('-'));
  const unsigned long n = std::strtoul(name.substr(name.find('-') + 1).c_str(), nullptr, 10);
  const double bits_per_digit = base == 16 ? 4.0 : 3.3219280948873623;
  const mpfr_prec_t bits = (mpfr_prec_t)((double)digits * bits_per_digit) + 256;
  mpfr_t x, y, z;
  mpfr_inits2(bits, x, y, z, (mpfr_ptr)0);
  if (word == "pi") {
    mpfr_const_pi(x, MPFR_RNDN);
  } else if (word == "e") {
    mpfr_set_ui(x, 1, MPFR_RNDN);
    mpfr_exp(x, x, MPFR_RNDN);
  } else if (word == "sqrt") {
    mpfr_sqrt_ui(x, n, MPFR_RNDN);
  } else if (word == "goldenratio") {
    mpfr_sqrt_ui(x, 5, MPFR_RNDN);
    mpfr_add_ui(x, x, 1, MPFR_RNDN);
    mpfr_div_2ui(x, x, 1, MPFR_RNDN);
  } else if (word == "log") {
    mpfr_set_ui(x, n, MPFR_RNDN);
    mpfr_log(x, x, MPFR_RNDN);
  } else if (word == "arccoth") {
    // ArcCoth(n) = atanh(1/n)
    mpfr_set_ui(x, 1, MPFR_RNDN);
    mpfr_div_ui(x, x, n, MPFR_RNDN);
    mpfr_atanh(x, x, MPFR_RNDN);
  } else if (word == "zeta3") {
    mpfr_zeta_ui(x, 3, MPFR_RNDN);
  } else if (word == "lemniscate") {
    // 2 varpi = 2 pi / AGM(1, sqrt 2)
    mpfr_sqrt_ui(y, 2, MPFR_RNDN);
    mpfr_set_ui(z, 1, MPFR_RNDN);
    mpfr_agm(z, z, y, MPFR_RNDN);
    mpfr_const_pi(x, MPFR_RNDN);
    mpfr_mul_2ui(x, x, 1, MPFR_RNDN);
    mpfr_div(x, x, z, MPFR_RNDN);
  } else if (word == "catalan") {
    mpfr_const_catalan(x, MPFR_RNDN);
  } else if (word == "gamma") {
    mpfr_const_euler(x, MPFR_RNDN);
  } else {
    std::cerr << "unknown constant " << name << "\n";
    std::exit(2);
  }
  // The integer part is dropped; the fraction's digits are truncated.
  mpfr_frac(x, x, MPFR_RNDZ);
  mpfr_exp_t e;
  char* s = mpfr_get_str(nullptr, &e, base, (size_t)digits + 20, x, MPFR_RNDZ);
  std::string text(s);
  mpfr_free_str(s);
  mpfr_clears(x, y, z, (mpfr_ptr)0);
  // 0.d1d2... with e <= 0 leading zeros after the point.
  if (e < 0) text = std::string((size_t)-e, '0') + text;
  return text.substr(0, digits);
}

}  // namespace tarnex_reference
