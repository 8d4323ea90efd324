// The products of whole points modulo 2^(32n)+1 by the program's floating-point
// FFT, behind one interface: the 64-bit program's FFT (hnt_fft_product_x64.cpp),
// and in the 32-bit program, until its FFT on x87 doubles exists, the Karatsuba
// products and a fold (hnt_fft_product_x86.cpp): exact, slower, and sized so that
// the x87 FFT can take its place without changing the transforms' memory.
#pragma once
#include "multiply/hnt/hnt_pointwise.h"

namespace kzp {

// A := A^2 (A := A * B) modulo 2^(32n)+1 for points of mode 1 whose top words
// are 0; returns the result's top word.
u32_t HNT_fft_sqr(const HNT_Pointwise& pw, u32_t* A, void* scratch);
u32_t HNT_fft_mul(const HNT_Pointwise& pw, u32_t* A, const u32_t* B, void* scratch);
// The scratch bytes of one product of mode 1.
u64_t HNT_fft_scratch_bytes(const HNT_Pointwise& pw);
// Whether the pointwise state's lookup tables hold every level its products read.
bool HNT_fft_tables_serve(const HNT_Pointwise& pw);

// The double-length product of Karatsuba folded modulo 2^N+1 into A; returns
// the top word. T holds 4 * (2n + working words) bytes.
u32_t HNT_karatsuba_sqr_fold(u32_t* A, u64_t n, u32_t* T);
u32_t HNT_karatsuba_mul_fold(u32_t* A, const u32_t* B, u64_t n, u32_t* T);

}  // namespace kzp
