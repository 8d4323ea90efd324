// The FFT shape tables and the lookups over them.
#include "multiply/fft/fft_parameters.h"
#include <array>
#include "platform/exceptions.h"

namespace kzp {

namespace {

// Capacity is points times width in 32 bits: row(1, 7, 16) is 128 * 16 = 2048, and row(1, 23, 12)
// is 8388608 * 12 = 100663296, which is FFT_MAX_BITS.
constexpr FFT_TableRow row(int m, int k, int b) {
  return FFT_TableRow{u32_t((u32_t(m) << k) * u32_t(b)), std::int8_t(m), std::int8_t(k), std::int8_t(b), 0};
}

// The widest point the exact table allows for a transform of n points.
constexpr int exact_max_bits(u64_t n) {
  // The allowed width narrows as the point count grows, and it bounds b for the candidates at each
  // length.
  if (n <= 128) return 20;
  if (n <= 1024) return 19;
  if (n <= 2048) return 18;
  if (n <= 12288) return 17;
  if (n <= 32768) return 16;
  if (n <= 131072) return 15;
  if (n <= 524288) return 14;
  if (n <= 1572864) return 13;
  return 12;
}

// Every (length, width) candidate up to 2^22 points; for each capacity the one of
// the fewest points, sorted by capacity.
constexpr std::array<FFT_TableRow, FFT_EXACT_TABLE_ROWS> build_exact_table() {
  // There are 43 (m, k) pairs within 2^22 points: m = 1 has k 7..22 (16 pairs), m = 3 has k 7..20
  // (14) and m = 5 has k 7..19 (13). Each pair has at most 12 widths (9..20), so 43 * 13 slots are
  // enough.
  constexpr int MAX_CANDIDATES = 43 * 13;
  std::array<FFT_TableRow, MAX_CANDIDATES> cand{};
  int count = 0;
  for (int k = 7; k <= 22; k++) {
    for (int m : {1, 3, 5}) {
      const u64_t n = u64_t(m) << k;
      if (n > (u64_t(1) << 22)) continue;
      // For 128 points this adds widths 9 to 20, 12 rows.
      for (int b = 9; b <= exact_max_bits(n); b++) cand[count++] = row(m, k, b);
    }
  }
  // Insertion sort by capacity, then by points, so that the first of equal
  // capacities is the shortest transform.
  for (int i = 1; i < count; i++) {
    FFT_TableRow x = cand[i];
    int j = i - 1;
    auto before = [](const FFT_TableRow& a, const FFT_TableRow& c) {
      const u64_t pa = u64_t(a.m) << a.k, pc = u64_t(c.m) << c.k;
      return a.capacity < c.capacity || (a.capacity == c.capacity && pa < pc);
    };
    while (j >= 0 && before(x, cand[j])) {
      cand[j + 1] = cand[j];
      j--;
    }
    cand[j + 1] = x;
  }
  std::array<FFT_TableRow, FFT_EXACT_TABLE_ROWS> out{};
  int rows = 0;
  for (int i = 0; i < count; i++) {
    // After the sort, the first row of each capacity has the fewest points, so later duplicates
    // are dropped. Of 128 * 18 and 256 * 9, both 2304 bits, the 128-point row is kept.
    if (rows > 0 && out[rows - 1].capacity == cand[i].capacity) continue;
    // The table is built in constant evaluation for a constinit object, so either throw stops the
    // build when the row count differs from FFT_EXACT_TABLE_ROWS.
    if (rows == FFT_EXACT_TABLE_ROWS) throw "exact table longer than expected";
    out[rows++] = cand[i];
  }
  if (rows != FFT_EXACT_TABLE_ROWS) throw "exact table shorter than expected";
  return out;
}

// First row of at least n bits, never row 0 (callers answer row 0's lengths
// themselves); rows means none.
int search(const FFT_TableRow* table, int rows, u64_t n) {
  // Binary search over capacities in rising order, which assumes table[lo] stays below n. Since lo
  // starts at 0 and is never tested, the answer is at least 1. For 3000 bits in the size table
  // (2048, 2560, 4096, ...), it gives 2.
  int lo = 0, hi = rows;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (table[mid].capacity >= n) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return hi;
}

}  // namespace

// Capacities rise row by row, as search needs, up to FFT_MAX_BITS in the last row.
const FFT_TableRow FFT_SizeTable[FFT_SIZE_TABLE_ROWS] = {
    row(1, 7, 16),  row(1, 7, 20),  row(1, 8, 16),  row(1, 8, 20),  row(3, 7, 16),  row(3, 7, 20),  row(1, 9, 16),
    row(1, 9, 18),  row(1, 9, 19),  row(5, 7, 16),  row(5, 7, 18),  row(5, 7, 19),  row(3, 8, 16),  row(3, 8, 18),
    row(3, 8, 19),  row(1, 10, 18), row(1, 10, 19), row(5, 8, 16),  row(5, 8, 18),  row(5, 8, 19),  row(3, 9, 16),
    row(3, 9, 18),  row(3, 9, 19),  row(1, 11, 16), row(1, 11, 18), row(5, 9, 16),  row(5, 9, 18),  row(3, 10, 16),
    row(3, 10, 18), row(1, 12, 16), row(1, 12, 18), row(5, 10, 16), row(5, 10, 17), row(3, 11, 16), row(3, 11, 17),
    row(1, 13, 14), row(1, 13, 15), row(1, 13, 16), row(1, 13, 17), row(5, 11, 16), row(5, 11, 17), row(3, 12, 16),
    row(3, 12, 17), row(1, 14, 16), row(1, 14, 17), row(5, 12, 16), row(5, 12, 17), row(3, 13, 16), row(3, 13, 17),
    row(1, 15, 16), row(5, 13, 16), row(3, 14, 16), row(1, 16, 16), row(5, 14, 14), row(5, 14, 15), row(3, 15, 13),
    row(3, 15, 14), row(3, 15, 15), row(1, 17, 13), row(1, 17, 14), row(1, 17, 15), row(5, 15, 15), row(3, 16, 15),
    row(1, 18, 12), row(1, 18, 13), row(1, 18, 14), row(1, 18, 15), row(5, 16, 14), row(3, 17, 12), row(3, 17, 14),
    row(1, 19, 11), row(1, 19, 13), row(1, 19, 14), row(5, 17, 13), row(5, 17, 14), row(3, 18, 12), row(3, 18, 13),
    row(3, 18, 14), row(1, 20, 11), row(1, 20, 12), row(1, 20, 13), row(1, 20, 14), row(5, 18, 12), row(5, 18, 13),
    row(3, 19, 11), row(3, 19, 13), row(1, 21, 12), row(1, 21, 13), row(5, 19, 11), row(5, 19, 12), row(5, 19, 13),
    row(3, 20, 11), row(3, 20, 13), row(1, 22, 10), row(1, 22, 11), row(1, 22, 12), row(5, 20, 11), row(5, 20, 12),
    row(3, 21, 12), row(1, 23, 10), row(1, 23, 11), row(1, 23, 12),
};

constinit const std::array<FFT_TableRow, FFT_EXACT_TABLE_ROWS> FFT_ExactTable = build_exact_table();

void fft_raise_code(s32_t code) {
  kz_exception e(code, nullptr);
  e.fire();
  e.raise();  // fire() throws for this action; this keeps the promise of no return
}

FFT_Parameters FFT_Parameters::from_row(const FFT_TableRow* table, int i) {
  return FFT_Parameters(table[i].m, table[i].k, table[i].b);
}

// Row 0 is handled here because search never returns it.
FFT_Parameters FFT_Parameters::for_size(u64_t n_bits) {
  if (n_bits <= FFT_SizeTable[0].capacity) return from_row(FFT_SizeTable, 0);
  const int i = search(FFT_SizeTable, FFT_SIZE_TABLE_ROWS, n_bits);
  if (i == FFT_SIZE_TABLE_ROWS) fft_raise_code(-4);
  return from_row(FFT_SizeTable, i);
}

// The smallest exact capacity is 128 * 9 = 1152. 1152 bits take row 0, and 1153 lands on the
// 1280-bit row, which differs, so code -3 is raised. Below 1152, row 0 is set and then -3 is
// raised.
FFT_Parameters::FFT_Parameters(u64_t n_bits) {
  const u64_t first = FFT_ExactTable[0].capacity;
  if (n_bits <= first) {
    *this = from_row(FFT_ExactTable.data(), 0);
    if (n_bits < first) fft_raise_code(-3);
    return;
  }
  const int i = search(FFT_ExactTable.data(), FFT_EXACT_TABLE_ROWS, n_bits);
  if (i == FFT_EXACT_TABLE_ROWS) fft_raise_code(-4);
  *this = from_row(FFT_ExactTable.data(), i);
  if (capacity != n_bits) fft_raise_code(-3);
}

// For example, m = 3 and k = 10 give 46.
int FFT_Parameters::length_class(int m, int k) {
  switch (m) {
    case 1: return 4 * k;
    case 3: return 4 * k + 6;
    case 5: return 4 * k + 9;
    case 7: return 4 * k + 11;
    default: return 0;
  }
}

}  // namespace kzp
