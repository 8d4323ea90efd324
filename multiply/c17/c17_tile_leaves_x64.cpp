#include "multiply/c17/c17_ops.h"
#include "multiply/c17/c17_tile_leaves_impl.h"

namespace kzp {

const C17_TileLeaves& c17_tile_leaves_portable() {
  static constexpr C17_TileLeaves table = c17_tile_impl::tile_leaves<C17_PortableOps>("Portable");
  return table;
}

// The engine exists in vesk only, whose kernels are the AVX2 ones.
const C17_TileLeaves& c17_tile_leaves() { return c17_tile_leaves_avx2(); }

void C17_fwd_tile_r4(const C17_TableEntry* entry, const InputStage* stage, u64_t position, u64_t* work, u64_t* packed,
                     u64_t v, const C17_TwiddleState* state, void* extra) {
  c17_tile_leaves().fwd_r4(entry, stage, position, work, packed, v, state, extra);
}
void C17_fwd_tile_r8(const C17_TableEntry* entry, const InputStage* stage, u64_t position, u64_t* work, u64_t* packed,
                     u64_t v, const C17_TwiddleState* state, void* extra) {
  c17_tile_leaves().fwd_r8(entry, stage, position, work, packed, v, state, extra);
}
void C17_fwd_tile_r4n(const C17_TableEntry* entry, const InputStage* stage, u64_t position, u64_t* work, u64_t* packed,
                      u64_t v, const C17_TwiddleState* state, void* extra) {
  c17_tile_leaves().fwd_r4n(entry, stage, position, work, packed, v, state, extra);
}
void C17_fwd_tile_r8n(const C17_TableEntry* entry, const InputStage* stage, u64_t position, u64_t* work, u64_t* packed,
                      u64_t v, const C17_TwiddleState* state, void* extra) {
  c17_tile_leaves().fwd_r8n(entry, stage, position, work, packed, v, state, extra);
}
u64_t C17_inv_tile_r4(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t position, u64_t* work,
                      const u64_t* packed, u64_t v, const C17_TwiddleState* state, void* extra) {
  return c17_tile_leaves().inv_r4(entry, stage, position, work, packed, v, state, extra);
}
u64_t C17_inv_tile_r8(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t position, u64_t* work,
                      const u64_t* packed, u64_t v, const C17_TwiddleState* state, void* extra) {
  return c17_tile_leaves().inv_r8(entry, stage, position, work, packed, v, state, extra);
}
u64_t C17_inv_tile_r4n(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t position, u64_t* work,
                       const u64_t* packed, u64_t v, const C17_TwiddleState* state, void* extra) {
  return c17_tile_leaves().inv_r4n(entry, stage, position, work, packed, v, state, extra);
}
u64_t C17_inv_tile_r8n(const C17_TableEntry* entry, C17_OutputStage* stage, u64_t position, u64_t* work,
                       const u64_t* packed, u64_t v, const C17_TwiddleState* state, void* extra) {
  return c17_tile_leaves().inv_r8n(entry, stage, position, work, packed, v, state, extra);
}

void C17_fwd_pack_levels(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t L, u64_t* x, u64_t s, u64_t* y,
                         u64_t tp, C17_TwiddleRecord* W) {
  c17_tile_leaves().fwd_pack_levels(entry, prime, L, x, s, y, tp, W);
}
void C17_fwd_radix(const C17_PrimeBlock* prime, u32_t a, u64_t s, u64_t* x, u32_t b, u64_t j) {
  c17_tile_leaves().fwd_radix(prime, a, s, x, b, j);
}

}  // namespace kzp
