// Input stages of the 32-bit NTT: one row of an operand of 32-bit words cut into
// R points of 16*(f-1) bits (point j of row i: bits 16*(f-1)*(i*R + j) and up,
// least significant first) and reduced modulo each of the f primes of a table
// entry.
//
// Destination: a tile row, f padded point rows of V + 1 vectors (prime j at
// vector j*(V + 1)); the first V vectors of each receive the residues of points
// 0 to R-1 in [0, p), the spare vector is not part of the result.
// Scratch: P = ceil((f-1)/2) planes of V vectors; plane q holds bits 32q to
// 32q + 31 of every point (the top plane of an even f only its last 16 bits).
#pragma once
#include "multiply/input_stage.h"
#include "multiply/ntt32/n32_table.h"

namespace kzp {

// The two kernels of one prime count: unpack (entry, planes, the row's words)
// and to_residues (entry, destination, planes).
struct N32_InputKernels {
  void (*unpack)(const N32_TableEntry* e, u32_t* planes, const u32_t* source);
  void (*to_residues)(const N32_TableEntry* e, u32_t* destination, const u32_t* planes);
};
// The kernel tables (n32_kernels.h) hold them for f = 3 to 9.

// The kernels by name, through the program's table.
void N32_unpack_f3(const N32_TableEntry* e, u32_t* planes, const u32_t* source);
void N32_unpack_f4(const N32_TableEntry* e, u32_t* planes, const u32_t* source);
void N32_unpack_f5(const N32_TableEntry* e, u32_t* planes, const u32_t* source);
void N32_unpack_f6(const N32_TableEntry* e, u32_t* planes, const u32_t* source);
void N32_unpack_f7(const N32_TableEntry* e, u32_t* planes, const u32_t* source);
void N32_unpack_f8(const N32_TableEntry* e, u32_t* planes, const u32_t* source);
void N32_unpack_f9(const N32_TableEntry* e, u32_t* planes, const u32_t* source);
void N32_to_residues_f3(const N32_TableEntry* e, u32_t* destination, const u32_t* planes);
void N32_to_residues_f4(const N32_TableEntry* e, u32_t* destination, const u32_t* planes);
void N32_to_residues_f5(const N32_TableEntry* e, u32_t* destination, const u32_t* planes);
void N32_to_residues_f6(const N32_TableEntry* e, u32_t* destination, const u32_t* planes);
void N32_to_residues_f7(const N32_TableEntry* e, u32_t* destination, const u32_t* planes);
void N32_to_residues_f8(const N32_TableEntry* e, u32_t* destination, const u32_t* planes);
void N32_to_residues_f9(const N32_TableEntry* e, u32_t* destination, const u32_t* planes);

class N32_InputStage : public InputStage {
 public:
  const N32_TableEntry* entry = nullptr;  // not owned

  // Bytes of the planes that load needs: 4*R*ceil((f-1)/2).
  static u64_t work_bytes(const N32_TableEntry* e) { return 4 * e->row_points * (e->prime_count / 2); }

 protected:
  N32_InputStage(const N32_TableEntry* e, const u32_t* operand_, u64_t length_)
      : InputStage(e->words_per_point_row(), operand_, length_, e->stage_bytes), entry(e) {}
};

// One class per prime count; to_residues and unpack run the program's kernels of F.
template <u32_t F>
class N32_InputStageF final : public N32_InputStage {
 public:
  N32_InputStageF(const N32_TableEntry* e, const u32_t* operand_, u64_t length_)
      : N32_InputStage(e, operand_, length_) {}
  void reduce(void* destination, const void* work) const override;
  void unpack(void* work, const u32_t* source) const override;
};

// Storage that holds an input stage of any prime count.
struct N32_InputStageStorage {
  alignas(alignof(N32_InputStageF<3>)) unsigned char bytes[sizeof(N32_InputStageF<3>)];
};

// Builds the stage of the entry's prime count in place over the operand of n
// 32-bit words (an operand of 64-bit words is the same memory with twice the
// length); null for null storage or a prime count outside 3 to 9.
N32_InputStage* make_N32_InputStage(void* place, const N32_TableEntry* entry, const u32_t* data, u64_t n);

}  // namespace kzp
