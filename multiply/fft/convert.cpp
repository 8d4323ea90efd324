// The conversion dispatchers and the shared precondition check.
#include "multiply/fft/convert.h"
#include "platform/errors.h"

namespace kzp {

namespace {

[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

void check_width(int b) {
  if (b < H32V2_MIN_BITS || b > H32V2_MAX_BITS) invalid_parameters();
}

#if defined(TARNEX_X64)
using UnpackKernel = void (*)(u32_t*, u64_t, const u32_t*, u64_t);
using PackKernel = void (*)(const u32_t*, u64_t, u32_t*, u64_t);

const UnpackKernel UNPACK_KERNELS[] = {
    h32v2_unpack_9,  h32v2_unpack_10, h32v2_unpack_11, h32v2_unpack_12, h32v2_unpack_13,
    h32v2_unpack_14, h32v2_unpack_15, h32v2_unpack_16, h32v2_unpack_17, h32v2_unpack_18,
    h32v2_unpack_19, h32v2_unpack_20, h32v2_unpack_21,
};
const PackKernel PACK_KERNELS[] = {
    h32v2_pack_9,  h32v2_pack_10, h32v2_pack_11, h32v2_pack_12, h32v2_pack_13, h32v2_pack_14, h32v2_pack_15,
    h32v2_pack_16, h32v2_pack_17, h32v2_pack_18, h32v2_pack_19, h32v2_pack_20, h32v2_pack_21,
};
#endif

}  // namespace

void h32v2_check(int b, u64_t N, u64_t L) {
  // The case split comes first: only when the words reach into the high stream
  // can they overflow the slots.
  const u64_t bits = N * static_cast<u64_t>(b);
  const bool both_streams = bits < 64 * L;
  if (N == 0) invalid_parameters();
  if (N % (b == 16 ? 32 : 128) != 0) invalid_parameters();
  if (both_streams && 32 * L > bits) invalid_parameters();
}

void h32v2_unpack(int b, u32_t* points, u64_t N, const u32_t* words, u64_t L) {
  check_width(b);
#if defined(TARNEX_X64)
  UNPACK_KERNELS[b - H32V2_MIN_BITS](points, N, words, L);
#else
  h32v2_unpack_portable(b, points, N, words, L);
#endif
}

void h32v2_pack(int b, const u32_t* points, u64_t N, u32_t* words, u64_t L) {
  check_width(b);
#if defined(TARNEX_X64)
  PACK_KERNELS[b - H32V2_MIN_BITS](points, N, words, L);
#else
  h32v2_pack_portable(b, points, N, words, L);
#endif
}

}  // namespace kzp
