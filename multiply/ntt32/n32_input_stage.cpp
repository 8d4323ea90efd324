// Input stages: the classes, their factory, the portable kernels and the
// entry's reduction members.
#include "multiply/ntt32/n32_input_stage.h"
#include <new>
#include "multiply/ntt32/n32_kernels.h"
#include "multiply/ntt32/n32_residue.h"

namespace kzp {

namespace {

// Plane q of point j: bits 32q .. 32q + 31 of the point's 16*(F-1) bits, which
// start at bit 16*(F-1)*j of the row. No word past the point's last one is read.
template <u32_t F>
void unpack_portable(const N32_TableEntry* e, u32_t* planes, const u32_t* source) {
  // P planes cover a point's 16*(F - 1) bits. For F = 4 a point is 48 bits: plane 0 holds its low
  // 32 and plane 1 its top 16. For odd F the bit count is a multiple of 32, so every plane is
  // full.
  constexpr u32_t P = F / 2, bits = 16 * (F - 1);
  const u64_t R = e->row_points;
  for (u64_t j = 0; j < R; j++) {
    const u64_t o = bits * j;
#pragma GCC unroll 16
    for (u32_t q = 0; q < P; q++) {
      const u64_t at = o + 32 * q;
      // The plane's width is the smaller of 32 and the bits left above 32q, so only the top plane
      // of an even F is narrower, at 16 bits.
      const u32_t have = bits - 32 * q < 32 ? bits - 32 * q : 32;  // bits of this plane
      const u32_t shift = (u32_t)(at & 31);
      u64_t v = source[at >> 5] >> shift;
      // A plane that crosses a word boundary takes its high bits from the next word. For F = 4 and
      // j = 1, plane 0 starts at bit 48, so shift is 16 and it joins source[1] >> 16 with
      // source[2] << 16. Plane 1 (bit 80, 16 bits) fits in source[2] alone.
      if (shift + have > 32) v |= (u64_t)source[(at >> 5) + 1] << (32 - shift);
      // Drops the bits of the next point that the shift brought in above a narrow plane.
      if (have < 32) v &= ((u64_t)1 << have) - 1;
      // Planes are stored plane-major: all R points of plane q, then plane q + 1, the layout
      // to_residues_portable reads.
      planes[q * R + j] = (u32_t)v;
    }
  }
}

// Horner's rule over the planes with 2^32 mod p as the radix, prime after prime.
// Every step's sum stays below 2^32: the product is canonical and the plane's
// word, less p when it is at least p, below 2^32 - p.
template <u32_t F>
void to_residues_portable(const N32_TableEntry* e, u32_t* destination, const u32_t* planes) {
  constexpr u32_t P = F / 2;
  // pitch is a padded row in words (eight residues per vector); the row of prime i starts i*pitch
  // words into the destination.
  const u64_t R = e->row_points, pitch = e->row_pitch * 8;
  for (u32_t i = 0; i < F; i++) {
    const N32_PrimeBlock* b = e->prime_block(i);
    const u32_t p = b->prime, w = b->pow32.l[0], wc = b->pow32_comp.l[0];
    u32_t* row = destination + i * pitch;
    for (u64_t j = 0; j < R; j++) {
      u32_t t = planes[(P - 1) * R + j];
      // The loop runs q from P - 2 down to 0, building (...(plane[P-1]*w + plane[P-2])*w ...) +
      // plane[0]. For F = 3 (P = 1) it does not run, and the single plane word goes straight to
      // the subtractions.
      for (u32_t q = P - 1; q-- > 0;) t = n32_mul(t, w, wc, p) + n32_reduce(planes[q * R + j], p);
      // Subtracting 2p and then p leaves t in [0, p) for any t below 3p.
      if (t >= 2 * p) t -= 2 * p;
      row[j] = t >= p ? t - p : t;
    }
  }
}

template <u32_t F>
N32_InputStage* build(void* place, const N32_TableEntry* entry, const u32_t* data, u64_t n) {
  // The storage is sized for F = 3; any instantiation larger than that fails to compile here.
  static_assert(sizeof(N32_InputStageF<F>) <= sizeof(N32_InputStageStorage));
  // Placement new: the caller owns place and its lifetime.
  return new (place) N32_InputStageF<F>(entry, data, n);
}

}  // namespace

// Indexed by F - 3 for F = 3 to 9, the index n32_kernels().input is read with.
const N32_InputKernels n32_input_kernels_portable[7] = {
    {unpack_portable<3>, to_residues_portable<3>}, {unpack_portable<4>, to_residues_portable<4>},
    {unpack_portable<5>, to_residues_portable<5>}, {unpack_portable<6>, to_residues_portable<6>},
    {unpack_portable<7>, to_residues_portable<7>}, {unpack_portable<8>, to_residues_portable<8>},
    {unpack_portable<9>, to_residues_portable<9>}};

template <u32_t F>
void N32_InputStageF<F>::reduce(void* destination, const void* work) const {
  // Runs through n32_kernels(), so where that table is the AVX2 one these members run the vector
  // kernels, not the portable ones above. work must hold the planes that unpack wrote for the same
  // row.
  n32_kernels().input[F - 3].to_residues(entry, (u32_t*)destination, (const u32_t*)work);
}
template <u32_t F>
void N32_InputStageF<F>::unpack(void* work, const u32_t* source) const {
  n32_kernels().input[F - 3].unpack(entry, (u32_t*)work, source);
}
// Defines the two members for all seven prime counts the factory can build.
template class N32_InputStageF<3>;
template class N32_InputStageF<4>;
template class N32_InputStageF<5>;
template class N32_InputStageF<6>;
template class N32_InputStageF<7>;
template class N32_InputStageF<8>;
template class N32_InputStageF<9>;

N32_InputStage* make_N32_InputStage(void* place, const N32_TableEntry* entry, const u32_t* data, u64_t n) {
  if (place == nullptr) return nullptr;
  switch (entry->prime_count) {
    case 3: return build<3>(place, entry, data, n);
    case 4: return build<4>(place, entry, data, n);
    case 5: return build<5>(place, entry, data, n);
    case 6: return build<6>(place, entry, data, n);
    case 7: return build<7>(place, entry, data, n);
    case 8: return build<8>(place, entry, data, n);
    case 9: return build<9>(place, entry, data, n);
    default: return nullptr;
  }
}

u64_t N32_TableEntry::words_per_point_row() const {
  if (prime_count < 3 || prime_count > 9) return 0;
  // Words of one row, for example R = 64 and f = 5 give 64*64/32 = 128 words; a count without
  // kernels gives 0.
  return row_points * 16 * (prime_count - 1) / 32;
}

// Each expansion defines, for one F, the two kernels by name and the entry's reduce_points member;
// all three call the program's table.
#define N32_KERNEL_BY_NAME(F)                                                                                          \
  void N32_unpack_f##F(const N32_TableEntry* e, u32_t* planes, const u32_t* source) {                                  \
    n32_kernels().input[F - 3].unpack(e, planes, source);                                                              \
  }                                                                                                                    \
  void N32_to_residues_f##F(const N32_TableEntry* e, u32_t* destination, const u32_t* planes) {                        \
    n32_kernels().input[F - 3].to_residues(e, destination, planes);                                                    \
  }                                                                                                                    \
  void N32_TableEntry::reduce_points_f##F(u32_t* destination, const u32_t* planes) const {                             \
    n32_kernels().input[F - 3].to_residues(this, destination, planes);                                                 \
  }
N32_KERNEL_BY_NAME(3)
N32_KERNEL_BY_NAME(4)
N32_KERNEL_BY_NAME(5)
N32_KERNEL_BY_NAME(6)
N32_KERNEL_BY_NAME(7)
N32_KERNEL_BY_NAME(8)
N32_KERNEL_BY_NAME(9)
#undef N32_KERNEL_BY_NAME

}  // namespace kzp
