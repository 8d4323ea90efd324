// The benchmark's own instance of corvo's VST kernel set (vst_scaled_x87.cpp).
#pragma once
#include "multiply/vst/vst_kernels.h"

namespace kzp {

const VST_Kernels& vst_bench_scaled_kernels();

}  // namespace kzp
