// Depths, sizes and the building of the FFT twiddle table.
#include "multiply/fft/fft_twiddles.h"
#include <bit>
#include <cmath>
#include <cstring>
#include "multiply/fft/fft_parameters.h"
#include "platform/errors.h"
#include "platform/memory/guarded_block.h"

namespace kzp {

// build() writes an FFT_TableHeader into the header area, so the header has to fit in the
// HEADER_BYTES reserved ahead of the nine parts.
static_assert(sizeof(FFT_TableHeader) <= FFT_LookupTable::HEADER_BYTES);

namespace {

constexpr double TWO_PI = 6.283185307179586;
const double SQRT_HALF = std::bit_cast<double>(u64_t(0x3fe6a09e667f3bcd));
const double COS_PI8 = std::bit_cast<double>(u64_t(0x3fed906bcf328d46));
const double SIN_PI8 = std::bit_cast<double>(u64_t(0x3fd87de2a6aea963));
// The order matches fft_radix_index, so RADIX[i] is the radix of E[i], D[i], header->quarter[i]
// and header->quartet[i].
constexpr u32_t RADIX[4] = {1, 3, 5, 7};

[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

// Holds 2^(E-1) roots of 16 bytes each, so E = 4 gives 8 roots and 128 bytes. E must be at least 4
// because the four fixed constant roots fill the first four entries.
u64_t bit_reversed_bytes(u32_t E) {
  if (E < 4) invalid_parameters();
  return u64_t(16) << (E - 1);
}
// r zero entries plus levels 2..E+1 total r*2^E entries. For example, r = 3 and E = 3 give 3 + 3 +
// 6 + 12 = 24 entries, which is 384 bytes.
u64_t quarter_bytes(u32_t r, u32_t E) {
  if (E < 3) invalid_parameters();
  return (u64_t(16) * r) << E;
}

void root(double* out, double step, u64_t index) {
  const double angle = step * double(index);
  out[0] = std::cos(angle);
  out[1] = std::sin(angle);
}

// Reverses all 64 bits: a byte swap, then swaps of nibbles, bit pairs and single bits within each
// byte.
u64_t reverse64(u64_t x) {
  x = __builtin_bswap64(x);
  x = ((x >> 4) & 0x0f0f0f0f0f0f0f0full) | ((x & 0x0f0f0f0f0f0f0f0full) << 4);
  x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
  x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
  return x;
}

void build_bit_reversed(double* part, u32_t E) {
  // These are entries 0..3, whose indices reversed in E-1 bits are 0, 4, 2, 6, which are multiples
  // of pi/16 giving 0, pi/4, pi/8 and 3pi/8.
  const double constants[8] = {1.0, 0.0, SQRT_HALF, SQRT_HALF, COS_PI8, SIN_PI8, SIN_PI8, COS_PI8};
  std::memcpy(part, constants, sizeof(constants));
  const double step = TWO_PI / double(u64_t(1) << (E + 1));
  // Shifting right by 65-E keeps i reversed in E-1 bits. With E = 4, i = 4..7 map to 1, 5, 3, 7,
  // always below a quarter turn of the 2^(E+1)-th roots.
  for (u64_t i = 4; i < (u64_t(1) << (E - 1)); i++) root(part + 2 * i, step, reverse64(i) >> (65 - E));
}

void build_quarter(double* part, u32_t r, u32_t E) {
  if (E < 3) invalid_parameters();
  std::memset(part, 0, 16 * r);
  // Level L starts at entry r*2^(L-2) and holds as many entries, so each level ends where the next
  // one begins.
  for (u32_t L = 2; L <= E + 1; L++) {
    const u64_t count = u64_t(r) << (L - 2);
    double* level = part + 2 * count;
    const double step = TWO_PI / double(u64_t(r) << L);
    for (u64_t j = 0; j < count; j++) root(level + 2 * j, step, j);
  }
}

void fill_quartet_level(double* level, u32_t r, u32_t L) {
  // The loop writes four positions per pass, so count = r*2^(L-4) must be a multiple of 4. Callers
  // pass only L >= 6, which makes count at least 4r.
  if (L < 4) invalid_parameters();
  static const u32_t MU[4] = {1, 9, 5, 13};
  const double step = TWO_PI / double(u64_t(r) << L);
  const u64_t count = u64_t(r) << (L - 4);
  for (u64_t j = 0; j < count; j += 4) {
    for (int q = 0; q < 4; q++) {
      for (int t = 0; t < 4; t++) {
        const double angle = step * double(MU[q] * (j + t));
        level[t] = std::cos(angle);
        level[4 + t] = std::sin(angle);
      }
      level += 8;
    }
  }
}

void build_quartet(FFT_QuartetDescriptor& desc, double* part, u32_t r, u32_t D) {
  desc.part = part;
  desc.r = r;
  desc.depth = D;
  for (int L = 0; L < 64; L++) {
    desc.levels[L] = nullptr;
    desc.scale[L] = 0.0;
  }
  // Scales for levels 1..5 are set even though those levels are never built here.
  for (u32_t L = 1; L <= 5; L++) desc.scale[L] = 1.0 / double(u64_t(r) << (L - 1));
  for (u32_t L = 6; L <= D + 1; L++) {
    // Level L occupies bytes r*2^(L+2) up to r*2^(L+3) of the part, since it holds 8 doubles per
    // position. Level D+1 therefore ends at r*2^(D+4), which is part_bytes[5+i].
    double* level = (double*)((char*)part + ((u64_t(r) << (L + 2))));
    fill_quartet_level(level, r, L);
    desc.levels[L] = level;
    desc.scale[L] = 1.0 / double(u64_t(r) << (L - 1));
  }
}

}  // namespace

void FFT_LookupTable::update_sizes() {
  part_bytes[0] = bit_reversed_bytes(E[0]);
  for (int i = 0; i < 4; i++) part_bytes[1 + i] = quarter_bytes(RADIX[i], E[i]);
  for (int i = 0; i < 4; i++) part_bytes[5 + i] = (u64_t(16) * RADIX[i]) << D[i];
  data_bytes = 0;
  for (u64_t bytes : part_bytes) data_bytes += bytes;
}

// Depths only ever grow. For example, m = 3 and k = 10 raise E[0] to at least 6, D[1] to at least
// 10 and E[1] to at least 6. The radix-1 quarter depth is E[0] itself.
void FFT_LookupTable::widen_shape(int m, int k) {
  const u32_t K = u32_t(k < 4 ? 4 : k);
  if (K - 4 > E[0]) E[0] = K - 4;
  const int i = fft_radix_index(m);
  if (i < 0) return;
  if (K > D[i]) D[i] = K;
  if (i > 0 && K - 4 > E[i]) E[i] = K - 4;
}

void FFT_LookupTable::widen(int m, int k) {
  // Any earlier bit count is kept, and only an unset table becomes 1.
  if (configured == 0) configured = 1;
  widen_shape(m, k);
  update_sizes();
}

void FFT_LookupTable::configure(u64_t n_bits) {
  for (int i = 0; i < 4; i++) D[i] = E[i] = 4;
  // Zero bits are stored as 1 so the table still reads as configured.
  configured = n_bits == 0 ? 1 : n_bits;
  for (int i = 0; i < FFT_SIZE_TABLE_ROWS; i++) {
    widen_shape(FFT_SizeTable[i].m, FFT_SizeTable[i].k);
    update_sizes();
    // Widening accumulates over the rows, so every earlier row's shape is covered as well.
    if (FFT_SizeTable[i].capacity >= n_bits) return;
  }
  fft_raise_code(-4);
}

void FFT_LookupTable::widen_exact(u64_t n_bits) {
  if (configured == 0) configured = 1;
  for (int i = 0; i < FFT_EXACT_TABLE_ROWS; i++) {
    widen_shape(FFT_ExactTable[i].m, FFT_ExactTable[i].k);
    update_sizes();
    if (FFT_ExactTable[i].capacity >= n_bits) return;
  }
  fft_raise_code(-4);
}

bool FFT_LookupTable::covers(int m, int k) const {
  const u32_t K = u32_t(k < 4 ? 4 : k);
  if (K - 4 > E[0]) return false;
  const int i = fft_radix_index(m);
  if (i < 0) return false;
  if (i == 0) return K <= D[0];
  return K <= D[i] && K - 4 <= E[i];
}

bool fft_header_covers(const FFT_TableHeader* h, int m, int k) {
  const int i = fft_radix_index(m);
  if (h == nullptr || i < 0 || i > 2 || k < 6 || k > 40) return false;
  const FFT_QuartetDescriptor& q = h->quartet[i];
  // Because k <= 40, k+1 stays inside the 64 level slots.
  if (u32_t(k) > q.depth || q.levels[k + 1] == nullptr) return false;
  // The same rule the table was widened by.
  const u32_t K = u32_t(k);
  if (K - 4 > h->quarter_depth[0]) return false;
  return i == 0 || K - 4 <= h->quarter_depth[i];
}

// Parts are written back to back in the size order of update_sizes, so memory must hold data_bytes
// computed from the current depths.
void FFT_LookupTable::build(void* header_address, void* memory) const {
  if (header_address == nullptr) return;
  FFT_TableHeader* header = (FFT_TableHeader*)header_address;
  for (int i = 0; i < 4; i++) header->quarter_depth[i] = E[i];
  char* at = (char*)memory;
  header->bit_reversed = (const double*)at;
  build_bit_reversed((double*)at, E[0]);
  at += part_bytes[0];
  for (int i = 0; i < 4; i++) {
    header->quarter[i] = (const double*)at;
    build_quarter((double*)at, RADIX[i], E[i]);
    at += part_bytes[1 + i];
  }
  for (int i = 0; i < 4; i++) {
    build_quartet(header->quartet[i], (double*)at, RADIX[i], D[i]);
    at += part_bytes[5 + i];
  }
}

OwnedBuffer FFT_BitReversedPart(u32_t E) {
  const u64_t bytes = bit_reversed_bytes(E);
  OwnedBuffer buffer(aligned_malloc(nullptr, upL_t(bytes), 32));
  build_bit_reversed((double*)buffer.get(), E);
  return buffer;
}

OwnedBuffer FFT_QuarterPart(u32_t r, u32_t E) {
  const u64_t bytes = quarter_bytes(r, E);
  OwnedBuffer buffer(aligned_malloc(nullptr, upL_t(bytes), 32));
  build_quarter((double*)buffer.get(), r, E);
  return buffer;
}

OwnedBuffer FFT_Parameters::make_table() const {
  // The constructor configures the table for one bit before widen adds the requested shape.
  FFT_LookupTable table(1);
  table.widen(m, k);
  OwnedBuffer buffer(aligned_malloc(nullptr, upL_t(table.get_memory()), 64));
  table.build_at((char*)buffer.get());
  return buffer;
}

}  // namespace kzp
