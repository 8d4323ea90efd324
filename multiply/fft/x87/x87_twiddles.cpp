#include "multiply/fft/x87/x87_twiddles.h"
#include <cmath>
#include <cstring>
#include "multiply/fft/fft_parameters.h"

namespace kzp {
namespace x87 {

namespace {
u32_t at_least(u32_t depth, u32_t d) { return depth > d ? depth : d; }
}  // namespace

void FFT_LookupTable::configure(u64_t n_bits) {
  // The lookup fails before anything changes.
  const u32_t t = FFT_Parameters::for_size(n_bits).size_type;
  configured = n_bits;
  // k + 1 of the largest transform of each radix whose size type is at most t:
  // it reads level k + 1 of its own part and radix-1 levels up to k - 1.
  d1 = at_least(d1, t / 4 + 1);
  d3 = at_least(d3, (t + 2) / 4 - 1);
  d5 = at_least(d5, (t + 3) / 4 - 2);
  d7 = at_least(d7, (t + 1) / 4 - 2);
  update_sizes();
}

void FFT_LookupTable::update_sizes() {
  size1 = u64_t(8) << d1;
  size3 = u64_t(24) << d3;
  size5 = u64_t(40) << d5;
  size7 = u64_t(56) << d7;
  data_bytes = size1 + size3 + size5;
}

void FFT_LookupTable::raise_depth(u32_t r, u32_t d) {
  d1 = at_least(d1, d);
  if (r == 3) d3 = at_least(d3, d);
  if (r == 5) d5 = at_least(d5, d);
  if (r == 7) d7 = at_least(d7, d);
}

void FFT_LookupTable::widen_exact(u64_t n_bits) {
  if (configured == 0) configured = 1;
  for (const FFT_SizeRow& row : FFT_ExactTable) {
    // A transform of m*2^k points reads level k + 1 of its own part.
    const FFT_Parameters p(row.size_type, row.bits_per_point);
    raise_depth(p.m, p.k + 1);
    update_sizes();
    if (row.capacity >= n_bits) return;
  }
  fft_raise_code(-4);
}

bool FFT_table_serves(const FFT_TwiddleSet* set, u32_t size_type) {
  if (set == nullptr) return false;
  const FFT_Parameters p(size_type, 0);
  if (p.m != 1 && p.m != 3 && p.m != 5) return false;
  // Its own part to level k + 1, the radix-1 part to level k - 1 (k + 1 for m = 1).
  return set->part(p.m).depth >= p.k + 1 && set->parts[0].depth + 1 >= p.k;
}

void FFT_LookupTable::reserve_radix(u32_t r, u32_t d) {
  if (configured == 0) configured = 1;
  raise_depth(r, d);
  update_sizes();
}

void FFT_LookupTable::build_twiddles(FFT_TwiddlePart& record, double* base, u32_t r, u32_t d) {
  if (d < 2) d = 2;
  record.base = base;
  record.depth = d;
  for (double*& level : record.levels) level = nullptr;
  // N counts in 64 bits: at depth 32 it no longer fits 32.
  const u64_t N = u64_t(r) << d;
  const double step = 6.283185307179586 / double(N);
  std::memset(base, 0, 16 * r);

  // Level L starts at double 2r*2^(L-2), level d at double N/2.
  double* top = base + N / 2;
  for (u64_t j = 0; j < N / 4; j++) {
    const double theta = double(j) * step;
    top[2 * j] = std::cos(theta);
    top[2 * j + 1] = std::sin(theta);
  }
  record.levels[d] = top;
  for (u32_t L = d - 1; L >= 2; L--) {
    const double* above = record.levels[L + 1];
    double* level = base + (u64_t(2 * r) << (L - 2));
    for (u64_t j = 0; j < (u64_t(r) << (L - 2)); j++) {
      level[2 * j] = above[4 * j];
      level[2 * j + 1] = above[4 * j + 1];
    }
    record.levels[L] = level;
  }
}

void FFT_LookupTable::write_constants(FFT_TwiddlePart& record, u32_t r) {
  // Level 2 holds r entries at angles 2*pi*j/(4r): 30 degrees for radix 3, 18
  // and 36 for radix 5. The constants are those computed values, not literals
  // (sin 30 comes out as 0.49999999999999994).
  const double* level2 = record.levels[2];
  double* c = record.base;
  if (r == 3) {
    c[1] = level2[3];  // 1/2
    c[2] = level2[2];  // sqrt(3)/2
  } else if (r == 5) {
    c[1] = level2[3];   // cos 72
    c[2] = level2[2];   // sin 72
    c[3] = -level2[4];  // cos 144
    c[4] = level2[5];   // sin 144
  }
}

void FFT_LookupTable::build(void* set_memory, void* base_memory) const {
  if (set_memory == nullptr) return;
  FFT_TwiddleSet* set = static_cast<FFT_TwiddleSet*>(set_memory);
  char* base = static_cast<char*>(base_memory);
  build_twiddles(set->parts[0], reinterpret_cast<double*>(base), 1, d1);
  build_twiddles(set->parts[1], reinterpret_cast<double*>(base + size1), 3, d3);
  write_constants(set->parts[1], 3);
  build_twiddles(set->parts[2], reinterpret_cast<double*>(base + size1 + size3), 5, d5);
  write_constants(set->parts[2], 5);
}

OwnedBuffer FFT_Parameters::make_table() const {
  FFT_LookupTable table;
  table.configure(1);
  table.raise_depth(m, k + 1);
  table.update_sizes();
  const u64_t bytes = (table.get_memory() + 3) & ~u64_t(3);
  if (bytes > ~upL_t(0)) memory_allocation_failure();
  OwnedBuffer block(aligned_malloc(nullptr, upL_t(bytes), 64));
  table.build_at(static_cast<char*>(block.get()));
  return block;
}

}  // namespace x87
}  // namespace kzp
