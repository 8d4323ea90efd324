// Input stages: the classes, their factory and the portable kernels.
#include "multiply/ntt64/n64_input_stage.h"
#include "multiply/ntt64/n64_kernels.h"
#include <cstring>
#include <new>
#include "multiply/ntt64/n64_residue.h"

namespace kzp {

namespace {

// Plane q of point k: words 2q and 2q + 1 of the point (the second only when the
// point has it).
template <u32_t F>
void unpack_portable(const N64_TableEntry* e, u64_t* work, const u32_t* source) {
  // W words make one point and P = ceil(W/2) planes hold it: for F = 4, W = 3 and P = 2, plane 0
  // is words 0 and 1, plane 1 is word 2.
  constexpr u32_t W = F - 1, P = (W + 1) / 2;
  const u64_t R = e->row_points;
  for (u64_t k = 0; k < R; k++) {
    // Points lie back to back, W words each.
    const u32_t* point = source + W * k;
    for (u32_t q = 0; q < P; q++) {
      // For odd W the top plane holds one word, with its high half zero.
      u64_t hi = 2 * q + 1 < W ? point[2 * q + 1] : 0;
      work[q * R + k] = point[2 * q] | hi << 32;
    }
  }
}

// Horner's rule over the planes with 2^64 mod p as the radix, one prime after
// the other; the sums below 2^64 are brought into [0, p) at the end.
template <u32_t F>
void reduce_portable(const N64_TableEntry* e, u64_t* destination, const u64_t* work) {
  // For F = 4 this gives 2, and for F = 5 it also gives 2.
  constexpr u32_t P = F / 2;  // ceil((F-1)/2)
  const u64_t R = e->row_points, stride = e->row_stride * 4;
  for (u32_t j = 0; j < F; j++) {
    const N64_PrimeBlock* block = e->prime_block(j);
    const u64_t p = block->header.p[0], w = block->pow64[0], wc = block->pow64_companion[0];
    u64_t* row = destination + j * stride;
    for (u64_t k = 0; k < R; k++) {
      // Horner starts from the top plane; when P is 1, the loop below does not run.
      u64_t acc = work[(P - 1) * R + k];
      for (u32_t q = P - 1; q-- > 0;) {
        u64_t t = n64_mul_shoup(acc, w, wc, p);
        u64_t x = work[q * R + k];
        // Lowering an x at or above 2^63 by p keeps its residue.
        if (x >> 63) x -= p;
        acc = t + x;
      }
      // One subtraction of 2p comes before n64_reduce_lazy gives the value in [0, p).
      if (acc >= 2 * p) acc -= 2 * p;
      row[k] = n64_reduce_lazy(acc, p);
    }
  }
}

template <u32_t F>
N64_InputStage* build(void* storage, const N64_TableEntry* entry, const u32_t* operand, u64_t length) {
  // The storage is sized for the F = 3 class, so every instantiated F is checked to fit at compile
  // time.
  static_assert(sizeof(N64_InputStageF<F>) <= sizeof(N64_InputStageStorage));
  // Placement new into storage the caller owns; nothing here destroys it.
  return new (storage) N64_InputStageF<F>(entry, operand, length);
}

}  // namespace

// Entry F - 3 holds the kernels of F, the same index the member functions use.
const N64_InputKernels n64_input_kernels_portable[7] = {
    {unpack_portable<3>, reduce_portable<3>}, {unpack_portable<4>, reduce_portable<4>},
    {unpack_portable<5>, reduce_portable<5>}, {unpack_portable<6>, reduce_portable<6>},
    {unpack_portable<7>, reduce_portable<7>}, {unpack_portable<8>, reduce_portable<8>},
    {unpack_portable<9>, reduce_portable<9>}};

template <u32_t F>
void N64_InputStageF<F>::reduce(void* destination, const void* work) const {
  // The kernel set is looked up through n64_kernels() on each call rather than fixed at
  // construction.
  n64_kernels().input[F - 3].reduce(entry, (u64_t*)destination, (const u64_t*)work);
}
template <u32_t F>
void N64_InputStageF<F>::unpack(void* work, const u32_t* source) const {
  n64_kernels().input[F - 3].unpack(entry, (u64_t*)work, source);
}
// The member definitions live only in this file, so each prime count is instantiated here.
template class N64_InputStageF<3>;
template class N64_InputStageF<4>;
template class N64_InputStageF<5>;
template class N64_InputStageF<6>;
template class N64_InputStageF<7>;
template class N64_InputStageF<8>;
template class N64_InputStageF<9>;

N64_InputStage* make_N64_InputStage(void* storage, const N64_TableEntry* entry, const u32_t* operand, u64_t length) {
  if (storage == nullptr) return nullptr;
  switch (entry->f) {
    case 3: return build<3>(storage, entry, operand, length);
    case 4: return build<4>(storage, entry, operand, length);
    case 5: return build<5>(storage, entry, operand, length);
    case 6: return build<6>(storage, entry, operand, length);
    case 7: return build<7>(storage, entry, operand, length);
    case 8: return build<8>(storage, entry, operand, length);
    case 9: return build<9>(storage, entry, operand, length);
    // Any other prime count builds nothing and leaves storage untouched.
    default: return nullptr;
  }
}

}  // namespace kzp
