// Input stages of the 64-bit NTT: one row of an operand of 32-bit words cut into
// R points of 32*(f-1) bits (point n = the f-1 words from word (f-1)*n, least
// significant first) and reduced modulo each of the f primes of a table entry.
//
// Destination: a padded full row, f prime rows of C + 1 vectors (prime j at
// vector j*(C + 1)); the first C vectors of each receive the residues of points
// 0 to R-1 in [0, p), the spare vector is not part of the result.
// Work buffer: P = ceil((f-1)/2) planes of R 64-bit values; plane q, value k holds
// bits 64q to 64q+63 of point k (the top plane of an even f only its last word).
#pragma once
#include <cstddef>
#include "multiply/input_stage.h"
#include "multiply/ntt64/n64_table.h"

namespace kzp {

// The two kernels of one prime count: unpack (entry, work, R*(f-1) words at
// source) and reduce (entry, destination, work).
struct N64_InputKernels {
  void (*unpack)(const N64_TableEntry* e, u64_t* work, const u32_t* source);
  void (*reduce)(const N64_TableEntry* e, u64_t* destination, const u64_t* work);
};
// The kernel tables (n64_kernels.h) hold them for f = 3 to 9.

class N64_InputStage : public InputStage {
 public:
  const N64_TableEntry* entry = nullptr;  // not owned

  // Bytes of the work buffer that load needs: 8*R*ceil((f-1)/2).
  static u64_t work_bytes(const N64_TableEntry* e) { return 8 * e->row_points * ((e->f - 1 + 1) / 2); }
  // Bytes of a destination row: 32*f*(C + 1).
  static u64_t destination_bytes(const N64_TableEntry* e) { return e->all_primes_stride_bytes; }

 protected:
  N64_InputStage(const N64_TableEntry* e, const u32_t* operand_, u64_t length_)
      : InputStage(e->row_points * (e->f - 1), operand_, length_, e->all_primes_stride_bytes), entry(e) {}
};

// One class per prime count; reduce and unpack run the build's kernels of F.
template <u32_t F>
class N64_InputStageF final : public N64_InputStage {
 public:
  N64_InputStageF(const N64_TableEntry* e, const u32_t* operand_, u64_t length_)
      : N64_InputStage(e, operand_, length_) {}
  void reduce(void* destination, const void* work) const override;
  void unpack(void* work, const u32_t* source) const override;
};
using N64_InputStage_f3 = N64_InputStageF<3>;
using N64_InputStage_f4 = N64_InputStageF<4>;
using N64_InputStage_f5 = N64_InputStageF<5>;
using N64_InputStage_f6 = N64_InputStageF<6>;
using N64_InputStage_f7 = N64_InputStageF<7>;
using N64_InputStage_f8 = N64_InputStageF<8>;
using N64_InputStage_f9 = N64_InputStageF<9>;

// Storage that holds an input stage of any prime count.
struct N64_InputStageStorage {
  alignas(alignof(N64_InputStage_f3)) unsigned char bytes[sizeof(N64_InputStage_f3)];
};

// Builds the stage of the entry's prime count in storage over the operand of
// length 32-bit words and returns it; null (nothing built) for a prime count
// outside 3 to 9 or null storage. An operand of 64-bit words is passed as the
// same memory with twice the length.
N64_InputStage* make_N64_InputStage(void* storage, const N64_TableEntry* entry, const u32_t* operand, u64_t length);

}  // namespace kzp
