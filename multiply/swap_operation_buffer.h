// The caller's buffer of an operation of the out-of-core row transforms (VST's
// and C17's): the refusal of a buffer below the operation's need, the 4096-byte
// start of the pipeline buffer behind the engine's slots, the batch size of the
// inverse, and the pass labels of the status line.
//
//   | the engine's slots and seams | pad to 4096 | pipeline buffer (Z bytes) |
#pragma once
#include "platform/types.h"

namespace kzp {

class StatusScope;

// The buffer below an operation's need: code 0x10000000, before anything moves.
[[noreturn]] void swap_buffer_failure();

// The first 4096-byte boundary at or above p.
inline char* swap_align_4096(char* p) { return (char*)(((uintptr_t)p + 4095) & ~(uintptr_t)4095); }

// The inverse converts batches of 2^t rows; two batches, each with its residues
// (unit_bytes a row) and its words (word_row_bytes a row), fit the Z bytes of
// the pipeline buffer, t at most row_levels - 1. A t below the first pass's or
// the in-memory levels is a fatal error: the pipeline could not hold them.
u32_t swap_inverse_batch_levels(u64_t unit_bytes, u64_t word_row_bytes, u64_t Z, u32_t row_levels, u32_t pass_levels,
                                u32_t memory_levels);

// The engine's name, "-", the pass count and the tail ("F: " or "I: ").
void push_swap_pass_labels(StatusScope& scope, const char* engine, u32_t passes, const char* tail);

}  // namespace kzp
