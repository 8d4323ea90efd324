// The HNT rows as the list of the swap fit rule (swap_fit.h): the row a swap
// product takes for its work buffer, and the need of the products up to a
// length. The rows are the primary table, then the extension rows beyond it,
// in the order the length search takes them; a row's tables are the FFT's for
// its point size, built up to the largest point size of the rows up to the
// length the run's tables were reserved for.
#pragma once
#include "multiply/hnt/hnt_parameters.h"
#include "multiply/swap_fit.h"
#include "platform/types.h"

namespace kzp {

// The row of the swap transform of a product of bits bits with a buffer of
// memory bytes: the row of the length search (of at least 16 points), or
// where its plan does not fit the buffer the next row whose plan does and
// whose point size the tables reach; code -4 when no row holds bits.
HNT_Length HNT_swap_row(u64_t bits, u64_t memory, u64_t io_size, u64_t tasks);
// The least buffer in which every swap product of up to bits bits runs by that
// choice, and the largest transform file such a product makes with a buffer
// of memory bytes or more.
SwapFitNeed HNT_swap_fit_memory(u64_t bits, u64_t memory, u64_t io_size, u64_t tasks);

}  // namespace kzp
