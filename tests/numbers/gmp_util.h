// Conversions between word arrays and GMP integers (tests only).
#pragma once
#include <gmp.h>
#include <vector>
#include "platform/types.h"

namespace numtest {

struct Mpz {
  mpz_t z;
  Mpz() { mpz_init(z); }
  ~Mpz() { mpz_clear(z); }
  Mpz(const Mpz&) = delete;
  operator mpz_ptr() { return z; }
  operator mpz_srcptr() const { return z; }
};

template <typename W>
void to_mpz(mpz_t z, const W* p, size_t n) {
  mpz_import(z, n, -1, sizeof(W), 0, 0, p);
}

// The words of |z|, padded with zeros to n words (n = 0: exactly as many as needed).
template <typename W>
std::vector<W> from_mpz(const mpz_t z, size_t n = 0) {
  size_t count = (mpz_sizeinbase(z, 2) + sizeof(W) * 8 - 1) / (sizeof(W) * 8);
  if (mpz_sgn(z) == 0) count = 0;
  std::vector<W> v(count > n ? count : n, 0);
  size_t written = 0;
  if (count) mpz_export(v.data(), &written, -1, sizeof(W), 0, 0, z);
  if (n == 0) v.resize(count);
  return v;
}

// The full product a*b, as many words as a and b together.
template <typename W>
std::vector<W> gmp_product(const std::vector<W>& a, const std::vector<W>& b) {
  Mpz x, y, z;
  to_mpz(x, a.data(), a.size());
  to_mpz(y, b.data(), b.size());
  mpz_mul(z, x, y);
  return from_mpz<W>(z, a.size() + b.size());
}

// value mod 2^61 - 1 for a nonnegative z.
inline kzp::u64_t mod_m61(const mpz_t z) {
  Mpz p, r;
  mpz_set_ui(p, 1);
  mpz_mul_2exp(p, p, 61);
  mpz_sub_ui(p, p, 1);
  mpz_mod(r, z, p);
  return mpz_get_ui(r);
}

}  // namespace numtest
