// Placeholders for the forward and inverse drivers while they are being built:
// weak, so the drivers' own definitions take their place as soon as they exist.
#include "multiply/ntt64/n64_forward.h"
#include "multiply/ntt64/n64_inverse.h"
#include "platform/errors.h"

namespace kzp {

// Each placeholder is a weak definition, so a strong definition of the same signature elsewhere in
// the link replaces it; N64_forward_parallel and N64_forward_single have such definitions in
// n64_forward.cpp.
#define N64_PLACEHOLDER __attribute__((weak))

// The parameter lists must match the declarations in n64_forward.h and n64_inverse.h exactly. A
// different list would define a separate overload rather than the symbol that the strong
// definition replaces.
N64_PLACEHOLDER void N64_forward_parallel(const N64_TableEntry*, u8_t, const N64_RowLoader&, u32_t, u32_t, u64_t*,
                                          u64_t*, void*, u64_t*, BasicParallelizer*, u64_t) {
  fatal_error("N64 drivers missing");
}
N64_PLACEHOLDER void N64_forward_single(const N64_TableEntry*, const N64_RowLoader&, u32_t, u64_t*, u64_t*, u64_t*) {
  fatal_error("N64 drivers missing");
}
// The inverse placeholders keep the u64_t result of their declarations; the body only calls
// fatal_error.
N64_PLACEHOLDER u64_t N64_inverse_fsqr_parallel(const N64_TableEntry*, u8_t, const N64_RowStorer&, u32_t, u32_t,
                                                u64_t*, u64_t*, void*, u64_t*, BasicParallelizer*, u64_t) {
  fatal_error("N64 drivers missing");
}
N64_PLACEHOLDER u64_t N64_inverse_fsqr_single(const N64_TableEntry*, const N64_RowStorer&, u32_t, u64_t*, u64_t*,
                                              u64_t*) {
  fatal_error("N64 drivers missing");
}
N64_PLACEHOLDER u64_t N64_inverse_fmul_parallel(const N64_TableEntry*, u8_t, const N64_RowStorer&, u32_t, u32_t,
                                                u64_t*, u64_t*, const u64_t*, void*, u64_t*, BasicParallelizer*,
                                                u64_t) {
  fatal_error("N64 drivers missing");
}
N64_PLACEHOLDER u64_t N64_inverse_fmul_single(const N64_TableEntry*, const N64_RowStorer&, u32_t, u64_t*, u64_t*,
                                              const u64_t*, u64_t*) {
  fatal_error("N64 drivers missing");
}

}  // namespace kzp
