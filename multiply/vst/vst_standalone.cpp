/*
 * Allocates one prime's VST tables outside any shared table, and supplies scalar row routines:
 * radix-4 forward and inverse passes, row scaling, magnitude probes and printers. VST_PrimeTable
 * keeps only the head of the block through its root tables and places the level area right after
 * that head, rounded up to 32 bytes. VST_PrimeTableFull also fills the row fields and row kernels
 * and puts the level area behind the whole block. The row routines read p, h[0] and the scalar
 * twiddle tables from a block and apply vst::mulmod or vst::reduce to each of row_points values.
 */
#include "multiply/vst/vst_standalone.h"
#include <cmath>
#include <cstring>
#include "multiply/vst/vst_arith.h"
#include "multiply/vst/vst_kernels.h"
#include "multiply/vst/vst_transform.h"
#include "platform/console/console.h"

namespace kzp {

namespace {

// Bytes of a prime block up to and including root table 3.
constexpr upL_t HEAD_BYTES = offsetof(VST_PrimeBlock, row_shift);

// Rounds up to a multiple of 32 (40 gives 64, 64 stays 64), so the level area behind the head is
// 32-byte aligned.
upL_t round32(upL_t x) { return (x + 31) & ~(upL_t)31; }

}  // namespace

VST_PrimeTable::VST_PrimeTable(const VST_PrimeSet* set, u32_t index, u32_t D, u32_t max_depth) {
  const upL_t head = round32(HEAD_BYTES);
  const upL_t bytes = head + (upL_t)vst_level_area_bytes(set->m, D, max_depth);
  // A full block's worth of memory, so that the builders may clear the whole
  // block before the area is laid behind its head.
  buffer_.reset(aligned_malloc(nullptr, std::max<upL_t>(bytes, sizeof(VST_PrimeBlock)), 32));
  VST_PrimeBlock* b = block();
  // The prime fields are filled before the level tables are laid out behind the head.
  VST_TableEntry::init_prime(b, set, index);
  VST_PrimeBlock_init_level_tables(b, (char*)b + head, D, max_depth);
}

VST_PrimeTableFull::VST_PrimeTableFull(const VST_PrimeSet* set, u32_t index, u32_t min_depth, u32_t max_depth) {
  // For example, a row shift of 8 and a min depth of 2 give D = 10.
  const u32_t D = vst_row_shift(set->m) + min_depth;
  buffer_.reset(
      aligned_malloc(nullptr, sizeof(VST_PrimeBlock) + (upL_t)vst_level_area_bytes(set->m, D, max_depth), 32));
  VST_PrimeBlock* b = block();
  VST_TableEntry::init_prime(b, set, index);
  b->row_shift = vst_row_shift(b->m);
  // The row holds m*2^row_shift points in groups of 4 doubles; the stride is one group longer than
  // the row: with m = 3 and a shift of 8, 768 points, 192 vectors and a stride of 193.
  b->row_points = (u64_t)b->m << b->row_shift;
  b->row_vectors = b->row_points / 4;
  b->row_stride = b->row_vectors + 1;
  // m = 1, 3, 5, 7 maps to row kernel sets 0..3.
  const VST_RowKernelSet& rk = vst_kernels().rows[b->m / 2];
  b->row_forward.set((const void*)rk.forward);
  b->row_square.set((const void*)rk.square);
  b->row_multiply.set((const void*)rk.multiply);
  VST_PrimeBlock_init_level_tables(b, (char*)(b + 1), D, max_depth);
}

OwnedBuffer VST_TableEntry_build_owned(VST_TableEntry* entry) {
  // The buffer is sized by build_bytes; build lays the entry's tables into it, and ownership goes
  // to the caller.
  OwnedBuffer buffer(aligned_malloc(nullptr, (upL_t)entry->build_bytes(), 32));
  entry->build((char*)buffer.get());
  return buffer;
}

void VST_rowpass_fwd_r4(const VST_PrimeBlock* b, double* X, u64_t a, u32_t L, u64_t col) {
  const double p = b->p_scalar, h = b->h[0];
  // The step is counted in doubles: a padded rows of row_stride vectors of 4 doubles each.
  const u64_t step = a * b->row_stride * 4;
  double* x0 = X;
  double* x1 = X + step;
  double* x2 = X + 2 * step;
  double* x3 = X + 3 * step;
  // The level-L table gives c at col and bb 2^(L-2) places later; the level L-1 table gives d at
  // col.
  const double c = b->fwd_scalar(L)[col], bb = b->fwd_scalar(L)[col + ((u64_t)1 << (L - 2))];
  const double d = b->fwd_scalar(L - 1)[col];
  for (u64_t i = 0; i < b->row_points; i++) {
    const double u = vst::mulmod(x0[i] - x2[i], c, p, h), v = vst::mulmod(x1[i] - x3[i], bb, p, h);
    // both sums before x0 is overwritten
    const double s02 = x0[i] + x2[i], s13 = x1[i] + x3[i];
    x0[i] = vst::reduce(s02 + s13, p, h);
    x1[i] = vst::mulmod(s02 - s13, d, p, h);
    x2[i] = vst::reduce(u + v, p, h);
    x3[i] = vst::mulmod(u - v, d, p, h);
  }
}

void VST_rowpass_inv_r4(const VST_PrimeBlock* b, double* X, u64_t a, u32_t L, u64_t col) {
  const double p = b->p_scalar, h = b->h[0];
  const u64_t step = a * b->row_stride * 4;
  double* x0 = X;
  double* x1 = X + step;
  double* x2 = X + 2 * step;
  double* x3 = X + 3 * step;
  const double c = b->inv_scalar(L)[col], bb = b->inv_scalar(L)[col + ((u64_t)1 << (L - 2))];
  const double d = b->inv_scalar(L - 1)[col];
  for (u64_t i = 0; i < b->row_points; i++) {
    // The odd inputs x1 and x3 are twisted by d first and x0, x2 are reduced; the butterfly
    // outputs below are not reduced again.
    const double e = vst::mulmod(x1[i], d, p, h), g = vst::mulmod(x3[i], d, p, h);
    const double hh = vst::reduce(x0[i], p, h), l = vst::reduce(x2[i], p, h);
    const double B = vst::mulmod(l + g, c, p, h), F = vst::mulmod(l - g, bb, p, h);
    x0[i] = (hh + e) + B;
    x1[i] = (hh - e) + F;
    x2[i] = (hh + e) - B;
    x3[i] = (hh - e) - F;
  }
}

void VST_scale_row(const VST_PrimeBlock* b, double* row, u32_t k) {
  const double p = b->p_scalar, h = b->h[0], c = b->scale[k];
  // scale[k] holds the factor 1/(m*2^k), so each point becomes its modular product with it.
  for (u64_t i = 0; i < b->row_points; i++) row[i] = vst::mulmod(row[i], c, p, h);
}

double VST_row_max_ratio(const VST_PrimeBlock* b, const double* row) {
  double m = 0;
  // Since h[0] is close to -1/p, |x*h| is about |x|/p; starting from 0 gives 0 for an empty row.
  for (u64_t i = 0; i < b->row_points; i++) m = std::max(m, std::abs(row[i] * b->h[0]));
  return m;
}

double VST_row_max_scaled(const VST_PrimeBlock* b, const double* row) {
  double m = 0;
  // 33554432 is 2^25, turning a scaled value back into its integer magnitude.
  for (u64_t i = 0; i < b->row_points; i++) m = std::max(m, std::abs(row[i] * 33554432.0));
  return m;
}

void VST_print_block_row(const VST_PrimeBlock* b, const double* row) {
  print_f64_vector(row, b->row_points);
  Console::newline();
}

void VST_print_entry_row(const VST_TableEntry* e, const double* row) {
  print_f64_vector(row, e->row_points);
  Console::newline();
}

void print_prime_block(const VST_PrimeBlock* b) {
  // The block is read as raw doubles: v[0] and v[4] are printed as truncated integers, then two
  // groups of four doubles from offsets 8 and 12.
  const double* v = (const double*)b;
  Console::print_s((s64_t)v[0]);
  Console::print("\t");
  Console::print_s((s64_t)v[4]);
  Console::print("\t");
  print_f64_vector(v + 8, 4);
  print_f64_vector(v + 12, 4);
  Console::newline();
}

}  // namespace kzp
