// The two stage operations that the tiles of the 64-bit NTT call: the input
// stage's `load` (one padded full row of residues of every prime from operand row
// i) and the output stage's `convert_row` (one finished row to the product's
// words, returning the row's top bits). The kernels are compiled once per
// instruction set and take the operation as a stage pointer with a forwarding
// function; n64_row_loader and n64_row_storer make one from any stage object that
// has the operation, so the tiles serve every stage class (and test doubles)
// without knowing them.
#pragma once
#include "platform/types.h"

namespace kzp {

namespace n64_stage_detail {
// Converts to whatever pointer type the stage's operation declares for its row
// and scratch arguments.
struct AnyPtr {
  void* p;
  template <typename T>
  operator T*() const {
    return (T*)p;
  }
};
template <typename S>
void* erase(S* s) {
  return const_cast<void*>(static_cast<const void*>(s));
}
}  // namespace n64_stage_detail

// load(row, index, scratch): row is tile row 0 of prime 0, the f padded prime rows
// (`row_vectors` + 1 vectors each) following it.
struct N64_RowLoader {
  void (*fn)(void* stage, u64_t* row, u64_t index, void* scratch);
  void* stage;
  void load(u64_t* row, u64_t index, void* scratch) const { fn(stage, row, index, scratch); }
};

// convert_row(row, index, scratch) -> the row's top bits; the row is laid out as
// for the loader, values below 2p, and belongs to the stage after the call.
struct N64_RowStorer {
  u64_t (*fn)(void* stage, u64_t* row, u64_t index, void* scratch);
  void* stage;
  u64_t convert_row(u64_t* row, u64_t index, void* scratch) const { return fn(stage, row, index, scratch); }
};

template <typename Stage>
N64_RowLoader n64_row_loader(Stage* stage) {
  using n64_stage_detail::AnyPtr;
  return {[](void* s, u64_t* row, u64_t index, void* scratch) {
            static_cast<Stage*>(s)->load(AnyPtr{row}, index, AnyPtr{scratch});
          },
          n64_stage_detail::erase(stage)};
}

template <typename Stage>
N64_RowStorer n64_row_storer(Stage* stage) {
  using n64_stage_detail::AnyPtr;
  return {[](void* s, u64_t* row, u64_t index, void* scratch) -> u64_t {
            return static_cast<Stage*>(s)->convert_row(AnyPtr{row}, index, AnyPtr{scratch});
          },
          n64_stage_detail::erase(stage)};
}

}  // namespace kzp
