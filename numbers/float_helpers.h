// Small normalisations of a BigFloat shared by the float operations.
#pragma once
#include "numbers/records.h"

namespace kzp {

// The zero of a BigFloat: no words, exponent 0, positive.
template <typename W>
inline void make_zero(BigFloat<W>& Z) {
  Z.T = Z.base;
  Z.L = 0;
  Z.exp = 0;
  Z.sign = 1;
}

// Drops zero words from the top; a float left without words becomes zero.
template <typename W>
inline void strip_top_zeros(BigFloat<W>& Z) {
  while (Z.L > 0 && Z.T[Z.L - 1] == 0) Z.L--;
  if (Z.L == 0) make_zero(Z);
}

}  // namespace kzp
