// The conversion dispatchers, the program's choice of the conversion kernels and
// the shared precondition check.
#include "multiply/fft/convert.h"
#include "platform/errors.h"

namespace kzp {

namespace {

[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

void check_width(int b) {
  if (b < H32V2_MIN_BITS || b > H32V2_MAX_BITS) invalid_parameters();
}

}  // namespace

const H32v2_Kernels& h32v2_kernels() {
#if defined(TARNEX_X64)
  return h32v2_kernels_avx2();
#else
  return h32v2_kernels_portable();
#endif
}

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
  h32v2_kernels().unpack[b - H32V2_MIN_BITS](points, N, words, L);
}

void h32v2_pack(int b, const u32_t* points, u64_t N, u32_t* words, u64_t L) {
  check_width(b);
  h32v2_kernels().pack[b - H32V2_MIN_BITS](points, N, words, L);
}

}  // namespace kzp
