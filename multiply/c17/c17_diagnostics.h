// Console helpers of the 48-bit NTT for the build-information screen and for
// looking at residues while working on the kernels; no transform calls them.
#pragma once
#include "multiply/c17/c17_tables.h"
#include "platform/types.h"

namespace kzp {

// "C17" and the kernel set it was built with, in purple.
void C17_print_kernel_label();
// "{v0, v1, ...}": each lane's low 52 bits as a signed number; no line break.
void print_s52_vector(const u64_t* values, u64_t count);
// The `points` points of one group's run of vectors, lane by lane (lane l of
// point j at values[4j + l]), one line per lane.
void C17_print_points(const u64_t* values, u64_t points);

}  // namespace kzp
