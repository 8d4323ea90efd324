// A context for N64 products in tests (tests/multiply/product_context.h) and the
// N64 multipliers themselves.
#pragma once
#include "multiply/ntt64/n64_multiplier.h"
#include "tests/multiply/mul_test_util.h"
#include "tests/multiply/product_context.h"

namespace n64test {

using namespace kzp;

using ProductContext = multest::EngineContext<N64_reserve_table>;
using multest::random_words;

template <typename W>
const WordMultiplier<W>& n64() {
  static const N64_Multiplier<W> m;
  return m;
}

}  // namespace n64test
