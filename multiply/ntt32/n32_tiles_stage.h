// The two stage operations that the tiles of the 32-bit NTT call: the input
// stage's block loader (one tile row of residues of every prime from operand row
// i) and the output stage's block writer (one finished tile row into product
// words, returning its block top). The kernels are compiled once per
// instruction set and take the operation as a stage pointer with a forwarding
// function; n32_row_loader and n32_row_storer make one from any stage object that
// has the operation (load, block), so the tiles serve every stage class and test
// doubles without knowing them.
#pragma once
#include "platform/types.h"

namespace kzp {

// load(row, index, scratch): row is tile row 0 of prime 0, the f padded point
// rows (V + 1 vectors each) following it.
struct N32_RowLoader {
  void (*fn)(void* stage, u32_t* row, u64_t index, void* scratch);
  void* stage;
  void load(u32_t* row, u64_t index, void* scratch) const { fn(stage, row, index, scratch); }
};

// block(row, index, scratch) -> the block top; the row is laid out as for the
// loader, values below 2p, and belongs to the stage after the call.
struct N32_RowStorer {
  u32_t (*fn)(void* stage, u32_t* row, u64_t index, void* scratch);
  void* stage;
  u32_t block(u32_t* row, u64_t index, void* scratch) const { return fn(stage, row, index, scratch); }
};

template <typename Stage>
N32_RowLoader n32_row_loader(Stage* stage) {
  return {[](void* s, u32_t* row, u64_t index, void* scratch) { static_cast<Stage*>(s)->load(row, index, scratch); },
          const_cast<void*>(static_cast<const void*>(stage))};
}

template <typename Stage>
N32_RowStorer n32_row_storer(Stage* stage) {
  return {[](void* s, u32_t* row, u64_t index, void* scratch) -> u32_t {
            return static_cast<Stage*>(s)->block(row, index, (u32_t*)scratch);
          },
          const_cast<void*>(static_cast<const void*>(stage))};
}

}  // namespace kzp
