// A context for VST products in tests (tests/multiply/product_context.h) and the
// VST multipliers themselves.
#pragma once
#include "multiply/vst/vst_multiplier.h"
#include "tests/multiply/mul_test_util.h"
#include "tests/multiply/product_context.h"

namespace vsttest {

using namespace kzp;

using ProductContext = multest::EngineContext<VST_reserve_table>;
using multest::random_words;

template <typename W>
const WordMultiplier<W>& vst() {
  static const VST_Multiplier<W> m;
  return m;
}

}  // namespace vsttest
