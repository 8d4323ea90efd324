// The reduction kernels of the input stage, one a prime count: the unpacked
// fields of a row's points (f/2 planes of R fields, field u of point n at
// planes[u*R + n]) to the row's f unpacked prime rows, canonical (prime i's R
// lanes at i*(R/4 + 1) vectors, the pad vectors untouched). Written once over
// the lane policies (c17_input_kernels_impl.h); the stage of prime count f
// calls C17_reduce_row_f<f>.
#pragma once
#include "multiply/c17/c17_table_entry.h"
#include "platform/types.h"

namespace kzp {

using C17_ReduceRow = void (*)(const C17_TableEntry* entry, u64_t* row, const u64_t* planes);

struct C17_InputKernels {
  const char* name;
  C17_ReduceRow reduce_row[6];  // by f - 4
};

const C17_InputKernels& c17_input_kernels();
const C17_InputKernels& c17_input_kernels_portable();
const C17_InputKernels& c17_input_kernels_avx2();

void C17_reduce_row_f4(const C17_TableEntry* entry, u64_t* row, const u64_t* planes);
void C17_reduce_row_f5(const C17_TableEntry* entry, u64_t* row, const u64_t* planes);
void C17_reduce_row_f6(const C17_TableEntry* entry, u64_t* row, const u64_t* planes);
void C17_reduce_row_f7(const C17_TableEntry* entry, u64_t* row, const u64_t* planes);
void C17_reduce_row_f8(const C17_TableEntry* entry, u64_t* row, const u64_t* planes);
void C17_reduce_row_f9(const C17_TableEntry* entry, u64_t* row, const u64_t* planes);

}  // namespace kzp
