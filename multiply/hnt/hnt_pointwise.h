// The pointwise products of the hybrid NTT: between the forward and the inverse
// transform every point is squared, or multiplied by the matching point of the
// other operand, modulo 2^N+1. Points of fewer than 24 words go through the
// Karatsuba products and a fold of the double-length result; longer points
// through the program's floating-point FFT, which forms products modulo
// 2^(32n)+1 directly when its length is exactly 32n bits (hnt_fft_product.h).
#pragma once
#include "multiply/hnt/hnt_parameters.h"
#include "platform/types.h"

namespace kzp {

struct LookupTables;

// Points from this many words on are multiplied by the FFT.
constexpr u64_t HNT_FFT_POINT_WORDS = 24;

struct HNT_Pointwise {
  u32_t mode = 0;  // 0: Karatsuba, 1: FFT
  // Mode 0: bytes of the double-length product and its working space.
  u64_t karatsuba_bytes = 0;
  u64_t n = 0;
  // Mode 1: the FFT's exact length for 32n bits, m * 2^k points of b bits.
  u32_t fft_m = 0, fft_k = 0, fft_b = 0;
  // Mode 1: the lookup tables whose FFT table the products read.
  const LookupTables* tables = nullptr;

  // The products of points of n words, with the tables they read (none for a
  // transform that only sizes itself).
  void setup(u64_t n, const LookupTables* tables, const HNT_Build& build = hnt_build());
  // The scratch bytes of one product.
  u64_t scratch_bytes() const;
};

// The Karatsuba bytes of a point of n words: the larger of the square's and the
// product's double-length output plus working space.
u64_t HNT_karatsuba_bytes(u64_t n);

// The square of a point whose top word is 0, in place.
void HNT_pointwise_sqr(const HNT_Pointwise& pw, u32_t* point, void* scratch);
// A := A * B for two points whose top words are 0.
void HNT_pointwise_mul_general(const HNT_Pointwise& pw, u32_t* A, const u32_t* B, void* scratch);
// The square of any point: 2^N (= -1) squares to 1.
void HNT_pointwise_sqr_any(const HNT_Pointwise& pw, u32_t* point, void* scratch);
// A := A * B for any two points (B only read).
void HNT_pointwise_mul(const HNT_Pointwise& pw, void* scratch, u32_t* A, const u32_t* B);

}  // namespace kzp
