// The shape of a number-theoretic transform: prime count, length factor, power
// of two of the length and the product capacity in bits.
#pragma once
#include "platform/types.h"

namespace kzp {

struct NTT_Parameters {
  s32_t f;         // prime count
  s32_t m;         // length factor
  s32_t k;         // the length is m * 2^k points
  u64_t capacity;  // bits of product that the transform holds
};

}  // namespace kzp
