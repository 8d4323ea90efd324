/*
 * Holds each program's transform-length data and answers size queries on it. Each HNT_Build is
 * made once, on first use: the fixed primary table, then an extension table generated from a rule.
 * That rule queries the build's exact FFT lengths, so those lengths must already be in place.
 * HNT_Length::find searches the primary table and then the extension one by capacity, and expands
 * the chosen (k, c) through derive. HNT_block_levels and HNT_max_point_bits read the same build to
 * size columns and the FFT lookup table.
 */
#include "multiply/hnt/hnt_parameters.h"
#include <algorithm>
#include <string>
#include "multiply/fft/fft_parameters.h"
#include "platform/errors.h"
#include "platform/exceptions.h"

namespace kzp {

namespace {

// The primary tables, given in full: their rows follow no simple rule.
const HNT_LengthRow HNT_PRIMARY_64[308] = {
    {4, 32},    {4, 64},    {4, 96},    {5, 32},    {4, 128},    {4, 160},   {4, 320},    {4, 384},    {4, 448},
    {4, 512},   {4, 576},   {4, 640},   {4, 768},   {4, 896},    {4, 1024},  {4, 1152},   {4, 1216},   {5, 320},
    {4, 1344},  {4, 1536},  {4, 1728},  {4, 1792},  {4, 2048},   {4, 2176},  {4, 2304},   {4, 2432},   {4, 2560},
    {4, 2880},  {4, 3072},  {4, 3456},  {4, 3648},  {4, 4096},   {4, 4352},  {4, 4608},   {4, 4864},   {4, 5120},
    {4, 5760},  {4, 6144},  {4, 6528},  {4, 6912},  {4, 7168},   {4, 7680},  {4, 8192},   {4, 8704},   {4, 9216},
    {4, 9600},  {4, 10240}, {4, 10880}, {5, 2880},  {4, 11520},  {4, 12288}, {4, 13056},  {5, 3456},   {4, 14336},
    {4, 15360}, {4, 16384}, {4, 17408}, {5, 4608},  {4, 19200},  {4, 20480}, {4, 21760},  {4, 23040},  {4, 24576},
    {4, 26112}, {6, 1728},  {4, 28672}, {4, 30720}, {4, 32768},  {4, 34816}, {6, 2304},   {4, 38400},  {4, 40960},
    {4, 43520}, {4, 46080}, {4, 49152}, {4, 52224}, {5, 13312},  {4, 53248}, {7, 864},    {5, 14336},  {4, 57344},
    {4, 61440}, {4, 65536}, {5, 17408}, {7, 1152},  {5, 19200},  {4, 76800}, {5, 20480},  {4, 81920},  {5, 21760},
    {4, 92160}, {4, 98304}, {5, 26112}, {6, 6656},  {4, 106496}, {6, 7168},  {4, 114688}, {4, 122880}, {4, 131072},
    {6, 8704},  {8, 576},   {6, 9600},  {5, 38400}, {6, 10240},  {5, 40960}, {6, 10880},  {5, 46080},  {5, 49152},
    {6, 13056}, {7, 3328},  {6, 13312}, {5, 53248}, {7, 3584},   {5, 57344}, {7, 3840},   {6, 15360},  {5, 61440},
    {7, 4096},  {6, 16384}, {5, 65536}, {7, 4352},  {7, 4480},   {6, 17920}, {9, 288},    {7, 4800},   {6, 19200},
    {7, 5120},  {6, 20480}, {7, 5440},  {6, 23040}, {6, 24576},  {7, 6528},  {8, 1664},   {7, 6656},   {6, 26624},
    {8, 1792},  {6, 28672}, {8, 1920},  {7, 7680},  {6, 30720},  {8, 2048},  {7, 8192},   {6, 32768},  {8, 2176},
    {8, 2240},  {7, 8960},  {7, 9600},  {8, 2560},  {7, 10240},  {8, 2720},  {7, 11520},  {7, 12288},  {8, 3264},
    {9, 832},   {8, 3328},  {7, 13312}, {9, 896},   {8, 3584},   {7, 14336}, {9, 960},    {8, 3840},   {7, 15360},
    {9, 1024},  {8, 4096},  {7, 16384}, {9, 1088},  {8, 4480},   {7, 17920}, {8, 4800},   {9, 1280},   {8, 5120},
    {9, 1360},  {8, 5760},  {8, 6144},  {9, 1632},  {9, 1664},   {8, 6656},  {10, 448},   {9, 1792},   {8, 7168},
    {9, 1920},  {8, 7680},  {10, 512},  {9, 2048},  {8, 8192},   {10, 544},  {9, 2240},   {8, 8960},   {9, 2400},
    {10, 640},  {9, 2560},  {9, 2688},  {10, 680},  {9, 2880},   {11, 192},  {10, 768},   {9, 3072},   {10, 816},
    {10, 832},  {9, 3328},  {11, 224},  {10, 896},  {9, 3584},   {9, 3840},  {11, 256},   {10, 1024},  {9, 4096},
    {11, 272},  {10, 1120}, {9, 4480},  {11, 320},  {10, 1280},  {10, 1344}, {11, 340},   {10, 1440},  {10, 1536},
    {11, 408},  {10, 1664}, {11, 448},  {10, 1792}, {10, 1920},  {12, 128},  {11, 512},   {10, 2048},  {12, 136},
    {11, 560},  {10, 2240}, {11, 640},  {11, 672},  {12, 170},   {11, 720},  {11, 768},   {12, 204},   {11, 832},
    {11, 896},  {12, 256},  {11, 1024}, {13, 68},   {12, 280},   {11, 1120}, {12, 320},   {12, 336},   {13, 85},
    {12, 360},  {12, 384},  {13, 102},  {12, 416},  {12, 448},   {13, 128},  {12, 512},   {14, 34},    {13, 140},
    {12, 560},  {13, 160},  {13, 168},  {13, 192},  {14, 51},    {13, 208},  {13, 224},   {14, 64},    {13, 256},
    {15, 17},   {14, 70},   {13, 280},  {14, 72},   {14, 80},    {14, 84},   {14, 90},    {14, 96},    {14, 104},
    {14, 112},  {15, 32},   {14, 128},  {14, 130},  {15, 35},    {14, 140},  {15, 36},    {15, 40},    {15, 42},
    {15, 45},   {15, 48},   {15, 52},   {15, 56},   {16, 16},    {15, 64},   {15, 65},    {15, 70},    {16, 18},
    {16, 20},   {16, 21},   {16, 24},   {16, 26},   {16, 28},    {17, 8},    {16, 32},    {16, 35},    {17, 9},
    {17, 10},   {17, 12},   {17, 13},   {17, 14},   {18, 4},     {17, 16},   {18, 5},     {18, 6},     {18, 7},
    {19, 2},    {18, 8},
};

// HNT_find_length binary-searches this table by row capacity, so its rows must keep ascending
// capacity, and the count 359 passed to make_build must match its length.
const HNT_LengthRow HNT_PRIMARY_32[359] = {
    {4, 32},    {4, 64},    {4, 96},    {4, 128},   {5, 48},    {4, 192},    {4, 256},   {4, 320},   {6, 24},
    {4, 384},   {4, 448},   {4, 512},   {4, 576},   {4, 640},   {4, 768},    {4, 960},   {5, 256},   {4, 1024},
    {5, 272},   {5, 288},   {5, 320},   {4, 1280},  {4, 1440},  {4, 1536},   {4, 1728},  {4, 1824},  {5, 480},
    {4, 2048},  {4, 2176},  {4, 2432},  {6, 160},   {4, 2560},  {4, 2720},   {4, 2880},  {4, 3040},  {4, 3072},
    {4, 3264},  {4, 3456},  {4, 3648},  {6, 240},   {5, 1024},  {4, 4096},   {5, 1088},  {4, 4352},  {5, 1152},
    {5, 1216},  {7, 80},    {5, 1280},  {4, 5120},  {4, 5440},  {4, 5760},   {5, 1520},  {5, 1536},  {4, 6144},
    {5, 1632},  {4, 6528},  {5, 1728},  {4, 6912},  {5, 1824},  {7, 120},    {6, 512},   {5, 2048},  {4, 8192},
    {4, 8704},  {4, 9216},  {6, 608},   {8, 40},    {6, 640},   {5, 2560},   {4, 10240}, {4, 10880}, {5, 2880},
    {6, 760},   {6, 768},   {4, 12288}, {4, 13056}, {6, 864},   {5, 3456},   {6, 912},   {8, 60},    {7, 256},
    {6, 1024},  {4, 16384}, {4, 17408}, {5, 4608},  {7, 304},   {9, 20},     {7, 320},   {4, 20480}, {4, 21760},
    {6, 1440},  {7, 384},   {6, 1536},  {4, 24576}, {4, 26112}, {7, 432},    {6, 1728},  {7, 456},   {9, 30},
    {8, 128},   {7, 512},   {6, 2048},  {4, 32768}, {5, 8704},  {4, 34816},  {6, 2304},  {8, 152},   {10, 10},
    {8, 160},   {7, 640},   {5, 10240}, {4, 40960}, {5, 10880}, {7, 720},    {8, 192},   {6, 3072},  {4, 49152},
    {4, 52224}, {8, 216},   {7, 864},   {8, 228},   {10, 15},   {9, 64},     {8, 256},   {6, 4096},  {4, 65536},
    {6, 4352},  {5, 17408}, {7, 1152},  {9, 76},    {8, 320},   {6, 5120},   {4, 81920}, {6, 5440},  {8, 360},
    {9, 96},    {8, 384},   {7, 1536},  {5, 24576}, {4, 98304}, {5, 26112},  {9, 108},   {8, 432},   {9, 114},
    {10, 32},   {9, 128},   {8, 512},   {7, 2048},  {5, 32768}, {4, 131072}, {7, 2176},  {6, 8704},  {8, 576},
    {10, 38},   {7, 2560},  {5, 40960}, {7, 2720},  {9, 180},   {8, 768},    {6, 12288}, {5, 49152}, {6, 13056},
    {9, 216},   {10, 57},   {11, 16},   {10, 64},   {8, 1024},  {7, 4096},   {6, 16384}, {5, 65536}, {8, 1088},
    {7, 4352},  {9, 288},   {11, 19},   {8, 1280},  {6, 20480}, {8, 1360},   {10, 90},   {9, 384},   {7, 6144},
    {6, 24576}, {5, 98304}, {7, 6528},  {10, 108},  {9, 448},   {8, 1792},   {7, 7168},  {6, 28672}, {12, 8},
    {11, 32},   {9, 512},   {7, 8192},  {6, 32768}, {9, 544},   {8, 2176},   {10, 144},  {9, 640},   {8, 2560},
    {7, 10240}, {9, 680},   {11, 45},   {10, 192},  {8, 3072},  {7, 12288},  {6, 49152}, {8, 3264},  {11, 54},
    {10, 224},  {9, 896},   {8, 3584},  {13, 4},    {12, 16},   {10, 256},   {8, 4096},  {7, 16384}, {9, 1088},
    {11, 72},   {10, 320},  {9, 1280},  {8, 5120},  {10, 340},  {13, 6},     {11, 96},   {9, 1536},  {8, 6144},
    {7, 24576}, {9, 1632},  {12, 27},   {11, 112},  {10, 448},  {9, 1792},   {8, 7168},  {14, 2},    {13, 8},
    {11, 128},  {9, 2048},  {8, 8192},  {10, 544},  {12, 36},   {11, 160},   {10, 640},  {9, 2560},  {11, 170},
    {12, 48},   {10, 768},  {9, 3072},  {8, 12288}, {10, 816},  {12, 56},    {11, 224},  {10, 896},  {9, 3584},
    {15, 1},    {14, 4},    {12, 64},   {11, 256},  {10, 1024}, {9, 4096},   {12, 68},   {11, 272},  {13, 18},
    {12, 80},   {11, 320},  {10, 1280}, {12, 85},   {13, 24},   {11, 384},   {10, 1536}, {9, 6144},  {11, 408},
    {13, 28},   {12, 112},  {11, 448},  {10, 1792}, {15, 2},    {14, 8},     {13, 32},   {12, 128},  {11, 512},
    {10, 2048}, {13, 34},   {12, 136},  {14, 9},    {13, 40},   {12, 160},   {11, 640},  {12, 168},  {11, 672},
    {14, 12},   {13, 48},   {12, 192},  {11, 768},  {10, 3072}, {12, 204},   {14, 14},   {13, 56},   {12, 224},
    {11, 896},  {16, 1},    {15, 4},    {14, 16},   {13, 64},   {12, 256},   {11, 1024}, {13, 68},   {13, 70},
    {12, 280},  {11, 1120}, {14, 20},   {13, 80},   {12, 320},  {13, 84},    {12, 336},  {11, 1344}, {15, 6},
    {14, 24},   {13, 96},   {12, 384},  {11, 1536}, {13, 102},  {15, 7},     {14, 28},   {13, 112},  {12, 448},
    {16, 2},    {15, 8},    {14, 32},   {13, 128},  {12, 512},  {14, 34},    {13, 140},  {12, 560},  {15, 10},
    {14, 40},   {13, 160},  {14, 42},   {13, 168},  {12, 672},  {16, 3},     {15, 12},   {14, 48},   {13, 192},
    {12, 768},  {14, 51},   {15, 14},   {14, 56},   {13, 224},  {14, 60},    {16, 4},    {15, 16},   {14, 64},
    {13, 256},  {15, 17},   {14, 70},   {13, 280},  {16, 5},    {15, 20},    {14, 80},   {15, 21},
};

// The 32-bit program's FFT on x87 doubles holds m * 2^k points of b bits, with
// m = 1, 3, 5. Its bit limits, indexed by k (0: no transform of that radix and k;
// entries below k = 6 are never read):
const u8_t X87_LIMIT_1[32] = {22, 22, 22, 22, 22, 22, 22, 22, 21, 20, 20, 19, 19, 18, 18, 17,
                              17, 16, 16, 15, 15, 14, 14, 13, 13, 12, 12, 11, 10, 10, 9,  9};
const u8_t X87_LIMIT_3[32] = {21, 21, 21, 21, 21, 21, 21, 21, 20, 20, 19, 18, 18, 18, 17, 17,
                              16, 15, 15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9,  0,  0};
const u8_t X87_LIMIT_5[32] = {21, 21, 21, 21, 21, 21, 21, 20, 20, 19, 18, 18, 17, 17, 16, 16,
                              15, 15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9,  0,  0,  0};

// The ordering key of an FFT length: 4 * floor(log2 points) plus the radix's offset.
u32_t size_type(u32_t m, u32_t k) { return m == 1 ? 4 * k : m == 3 ? 4 * k + 6 : 4 * k + 9; }

// The exact lengths of the 32-bit program's FFT: for every radix and k from 6 (to
// 30, 28, 27 for m = 1, 3, 5) each b from 7 to the limit at k + 1, less one; by
// capacity, then by size type, the first of equal capacities kept.
std::vector<HNT_FftShape> x87_exact_lengths() {
  // last_k is the largest k whose next limit entry, the one the b loop reads, is nonzero: k = 30,
  // 28 and 27 read indexes 31, 29 and 28.
  struct Radix {
    u32_t m;
    u32_t last_k;
    const u8_t* limit;
  } radices[] = {{1, 30, X87_LIMIT_1}, {3, 28, X87_LIMIT_3}, {5, 27, X87_LIMIT_5}};
  std::vector<HNT_FftShape> rows;
  for (const Radix& r : radices) {
    for (u32_t k = 6; k <= r.last_k; k++) {
      // b stops one below limit[k + 1]; for m = 3, k = 28 that entry is 9, so only b = 7 and 8 are
      // listed.
      for (u32_t b = 7; b < r.limit[k + 1]; b++) {
        // Capacity is m * 2^k * b, e.g. m = 3, k = 6, b = 7 gives 192 * 7 = 1344 bits.
        rows.push_back({(u64_t(r.m) << k) * b, r.m, k, b});
      }
    }
  }
  // Equal capacities are ordered by size type, so the smaller transform comes first. For example,
  // 1536 bits is both m = 1, k = 7, b = 12 (type 28) and m = 3, k = 6, b = 8 (type 30), and the
  // former is kept. Full ties keep generation order.
  std::stable_sort(rows.begin(), rows.end(), [](const HNT_FftShape& a, const HNT_FftShape& b) {
    if (a.capacity != b.capacity) return a.capacity < b.capacity;
    return size_type(a.m, a.k) < size_type(b.m, b.k);
  });
  std::vector<HNT_FftShape> out;
  // Keeping only the first of each capacity leaves capacities strictly ascending, which the
  // lower_bound in exact_fft needs.
  for (const HNT_FftShape& s : rows)
    if (out.empty() || out.back().capacity != s.capacity) out.push_back(s);
  return out;
}

std::vector<HNT_FftShape> fft64_exact_lengths() {
  std::vector<HNT_FftShape> out;
  // exact_fft's lower_bound reads this copy as ascending in capacity, so FFT_ExactTable's order
  // carries over unchanged.
  for (const FFT_TableRow& r : FFT_ExactTable) out.push_back({r.capacity, u32_t(r.m), u32_t(r.k), u32_t(r.b)});
  return out;
}

std::vector<HNT_LengthRow> extension_rows(const HNT_Build& build) {
  std::vector<HNT_LengthRow> rows;
  for (u32_t k = 8; k <= 23; k++) {
    for (u32_t c = 1; c <= 15; c++) {
      // n is the point size in words: k = 8, c = 1 gives n = 2, skipped as below 4; k = 8, c = 2
      // gives n = 4, kept.
      const u64_t n = u64_t(c) << (k - 7);
      if (n < 4 || n % 4 != 0) continue;
      // Points of 24 words or more need 32n bits to be an exact FFT capacity. This reads
      // build.fft_exact, so the build must already carry it.
      if (n >= 24 && !build.exact_fft(32 * n, nullptr)) continue;
      rows.push_back({k, c});
    }
  }
  std::sort(rows.begin(), rows.end(), [](const HNT_LengthRow& a, const HNT_LengthRow& b) {
    return HNT_row_capacity(a.k, a.c) < HNT_row_capacity(b.k, b.c);
  });
  for (size_t i = 0; i < rows.size(); i++) {
    // The first row to reach the limit is kept (resize to i + 1), so the largest accepted product
    // still has a row. If no row reaches the limit, every row stays.
    if (HNT_row_capacity(rows[i].k, rows[i].c) >= HNT_LIMIT_BITS) {
      rows.resize(i + 1);
      break;
    }
  }
  return rows;
}

HNT_Build make_build(const char* name, const HNT_LengthRow* primary, u64_t rows, u64_t limit,
                     std::vector<HNT_FftShape> exact) {
  // extension starts empty because extension_rows reads this build's fft_exact, which the
  // aggregate already holds.
  HNT_Build b{name, primary, rows, {}, limit, std::move(exact)};
  b.extension = extension_rows(b);
  return b;
}

}  // namespace

bool HNT_Build::exact_fft(u64_t bits, HNT_FftShape* shape) const {
  auto it = std::lower_bound(fft_exact.begin(), fft_exact.end(), bits,
                             [](const HNT_FftShape& s, u64_t b) { return s.capacity < b; });
  if (it == fft_exact.end() || it->capacity != bits) return false;
  // shape may be null when only the yes-or-no answer is wanted, as in extension_rows.
  if (shape != nullptr) *shape = *it;
  return true;
}

const HNT_Build& hnt_build_64() {
  // A function-local static, so it is built once with the language's thread-safe initialisation.
  // The count 308 must match the table's length, and the column limit is 1 MiB.
  static const HNT_Build b = make_build("64-bit", HNT_PRIMARY_64, 308, u64_t(1) << 20, fft64_exact_lengths());
  return b;
}

const HNT_Build& hnt_build_32() {
  // The 32-bit build allows 2 MiB columns and takes its exact FFT lengths from the x87 limit
  // tables.
  static const HNT_Build b = make_build("32-bit", HNT_PRIMARY_32, 359, u64_t(1) << 21, x87_exact_lengths());
  return b;
}

const HNT_Build& hnt_build() {
#if defined(TARNEX_X64)
  return hnt_build_64();
#else
  return hnt_build_32();
#endif
}

void HNT_raise(s32_t code) {
  // Empty message with the given code; setting the action before fire makes fire print and throw.
  kz_exception e(std::string(), code);
  e.action = ACTION_PRINT_THROW;
  e.fire();
  throw e;  // not reached: the action throws
}

void HNT_Length::derive() {
  // For row (4, 32): points = 512, n = 4, stride = 5, v = 1, and capacity = 1 * 32 * 16 = 512
  // bits, which matches HNT_row_capacity.
  const u64_t points = u64_t(c) << k;
  n = points / 128;
  // A stored point spans its n residue words plus the top word.
  stride = n + 1;
  v = points / 256 - 1;
  capacity = v * 32 * (u64_t(1) << k);
}

bool HNT_find_length(HNT_Length& record, u64_t bits, const HNT_LengthRow* table, u64_t rows) {
  // A binary search for the first row that holds bits; the loop never probes
  // row 0, which is tested apart.
  u64_t lo = 0, hi = rows;
  // Invariant: row hi holds bits or hi equals rows, and row lo, unless it is row 0, is too small.
  // The loop ends with hi = lo + 1.
  while (hi - lo > 1) {
    const u64_t mid = (lo + hi) / 2;
    if (bits > HNT_row_capacity(table[mid].k, table[mid].c))
      lo = mid;
    else
      hi = mid;
  }
  // This test also covers rows = 1, where the loop never runs. In the 64-bit table, 512 bits ends
  // with hi = 1 and row 0, (4, 32) with capacity 512, is chosen; 513 bits lands on row 1, whose
  // capacity is 1536.
  if (hi == 1 && rows > 0 && HNT_row_capacity(table[0].k, table[0].c) >= bits) hi = 0;
  // hi = rows means no row holds bits; an empty table (rows = 0) ends here at once.
  if (hi >= rows) return false;
  record.k = table[hi].k;
  record.c = table[hi].c;
  return true;
}

HNT_Length HNT_Length::find(u64_t bits, const HNT_Build& build) {
  HNT_Length r;
  // The extension table is tried only when no primary row is large enough.
  if (!HNT_find_length(r, bits, build.primary, build.primary_rows) &&
      !HNT_find_length(r, bits, build.extension.data(), build.extension.size())) {
    HNT_raise(-4);
  }
  // HNT_raise does not return, so derive runs only on a found row.
  r.derive();
  return r;
}

u32_t HNT_block_levels(u64_t n, u32_t a, const HNT_Build& build) {
  if (a < 4) assertion_failure("Invalid Function Parameters:   ", "", "");
  // a of 4 or 5 gets 2 levels without the cache test.
  if (a <= 5) return 2;
  // Each i tries 2^(i+3) points, while i + 3 <= a/2; the 8n + 8 bytes are two extra points of n +
  // 1 words. With n = 4096 and a 1 MiB limit, i = 3 needs 1081608 bytes, so R = 5 once a/2 >= 6.
  for (u32_t i = 0; i + 3 <= a / 2; i++) {
    const u64_t bytes = (n + 1) * 4 * (u64_t(1) << (i + 3)) + 8 * n + 8;
    if (bytes >= build.column_limit) return i + 2;
  }
  // Every size tried fits, so R is a/2, rounded down for odd a.
  return a / 2;
}

u64_t HNT_max_point_bits(u64_t bits, const HNT_Build& build) {
  u64_t largest = 0;
  auto walk = [&](const HNT_LengthRow* rows, u64_t count) {
    for (u64_t i = 0; i < count; i++) {
      // Each row counts its point size 32n bits, e.g. row (4, 32) gives 32 * 4 = 128. The walk
      // stops after the first row that holds bits, that row included.
      largest = std::max(largest, 32 * ((u64_t(rows[i].c) << rows[i].k) / 128));
      if (HNT_row_capacity(rows[i].k, rows[i].c) >= bits) break;
    }
  };
  walk(build.primary, build.primary_rows);
  // The extension table is walked even when a primary row already held bits, so the result also
  // covers its rows up to the first that holds bits.
  walk(build.extension.data(), build.extension.size());
  return largest;
}

}  // namespace kzp
