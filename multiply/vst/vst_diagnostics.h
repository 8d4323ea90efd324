// Per-prime forms of the whole-block kernels, for the work rows of one prime and
// without unpacking or packing: forward radix-4 and radix-8 cores (the levels
// with the fixed roots, then the last level fused with the twiddle pass of the
// records, record k for row k) and their inverse twins (the first level fused
// with the inverse twiddle pass, then the fixed-root levels). Rows lie `stride`
// padded rows apart. Nothing in the program calls them.
#pragma once
#include "multiply/vst/vst_kernels.h"

namespace kzp {

void VST_fwd_core_r4(const VST_PrimeBlock* b, double* rows, u64_t stride, VST_TwiddleRecord* records);
void VST_fwd_core_r8(const VST_PrimeBlock* b, double* rows, u64_t stride, VST_TwiddleRecord* records);
void VST_inv_core_r4(const VST_PrimeBlock* b, double* rows, u64_t stride, VST_TwiddleRecord* records);
void VST_inv_core_r8(const VST_PrimeBlock* b, double* rows, u64_t stride, VST_TwiddleRecord* records);

}  // namespace kzp
