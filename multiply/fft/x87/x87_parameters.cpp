// The x87 FFT's shape tables, generated at compile time from the bit limits, and
// the lookups over them.
#include "multiply/fft/x87/x87_parameters.h"
#include <cstdio>
#include <cstring>
#include "multiply/fft/fft_parameters.h"
#include "platform/console/console.h"
#include "platform/memory/guarded_block.h"

namespace kzp {
namespace x87 {

namespace {

// Radix index (0: m = 1, 1: m = 3, 2: m = 5), its m, its size-type offset and
// the last k of its covering rows.
constexpr u32_t RADIX_M[3] = {1, 3, 5};
constexpr u32_t TYPE_OFFSET[3] = {0, 6, 9};
constexpr u32_t LAST_K[3] = {31, 29, 28};

constexpr u32_t limit(int r, u32_t k) {
  return r == 0 ? FFT_BitLimits.L1[k] : r == 1 ? FFT_BitLimits.L3[k] : FFT_BitLimits.L5[k];
}

constexpr FFT_SizeRow make_row(int r, u32_t k, u32_t b) {
  return FFT_SizeRow{(u64_t(RADIX_M[r]) << k) * b, 4 * k + TYPE_OFFSET[r], b};
}

constexpr bool row_before(const FFT_SizeRow& a, const FFT_SizeRow& c) {
  return a.capacity < c.capacity || (a.capacity == c.capacity && a.size_type < c.size_type);
}

template <std::size_t N>
constexpr void sort_rows(std::array<FFT_SizeRow, N>& rows, int count) {
  for (int i = 1; i < count; i++) {
    FFT_SizeRow x = rows[i];
    int j = i - 1;
    while (j >= 0 && row_before(x, rows[j])) {
      rows[j + 1] = rows[j];
      j--;
    }
    rows[j + 1] = x;
  }
}

constexpr std::array<FFT_SizeRow, FFT_SIZE_TABLE_ROWS> build_size_table() {
  std::array<FFT_SizeRow, FFT_SIZE_TABLE_ROWS> rows{};
  int count = 0;
  for (int r = 0; r < 3; r++)
    for (u32_t k = 6; k <= LAST_K[r]; k++) rows[count++] = make_row(r, k, limit(r, k) - 1);
  if (count != FFT_SIZE_TABLE_ROWS) throw "size table of another length";
  sort_rows(rows, count);
  return rows;
}

// Every (m, k, b) with b from 7 to one below the limit at k + 1 (one level
// deeper than the covering rows: the exact table allows a bit less wherever the
// limit drops); of equal capacities the one with the fewest points.
constexpr std::array<FFT_SizeRow, FFT_EXACT_TABLE_ROWS> build_exact_table() {
  std::array<FFT_SizeRow, 1024> cand{};
  int count = 0;
  for (int r = 0; r < 3; r++)
    for (u32_t k = 6; k < LAST_K[r]; k++)
      for (u32_t b = 7; b + 1 <= limit(r, k + 1); b++) cand[count++] = make_row(r, k, b);
  sort_rows(cand, count);
  std::array<FFT_SizeRow, FFT_EXACT_TABLE_ROWS> rows{};
  int kept = 0;
  for (int i = 0; i < count; i++) {
    if (kept > 0 && rows[kept - 1].capacity == cand[i].capacity) continue;
    if (kept == FFT_EXACT_TABLE_ROWS) throw "exact table longer than expected";
    rows[kept++] = cand[i];
  }
  if (kept != FFT_EXACT_TABLE_ROWS) throw "exact table shorter than expected";
  return rows;
}

// k of a size type and its radix index (3: radix 7). Unsigned 32-bit, as the
// drivers decode it: size types below 8 wrap to huge k.
void decode_type(u32_t t, u32_t& m, u32_t& k) {
  const u32_t q = t / 4;
  switch (t % 4) {
    case 0: m = 1, k = q; break;
    case 2: m = 3, k = q - 1; break;
    case 1: m = 5, k = q - 2; break;
    default: m = 7, k = q - 2; break;
  }
}

int radix_index(u32_t m) { return m == 1 ? 0 : m == 3 ? 1 : m == 5 ? 2 : -1; }

}  // namespace

constinit const std::array<FFT_SizeRow, FFT_SIZE_TABLE_ROWS> FFT_SizeTable = build_size_table();
constinit const std::array<FFT_SizeRow, FFT_EXACT_TABLE_ROWS> FFT_ExactTable = build_exact_table();

void FFT_Parameters::decode() {
  decode_type(size_type, m, k);
  // 2^31 points is the largest shape; anything past 32 bits is no transform.
  const u64_t p = k < 32 ? u64_t(m) << k : 0;
  points = p <= 0xffffffffu ? u32_t(p) : 0;
  capacity = u64_t(points) * bits_per_point;
}

FFT_Parameters::FFT_Parameters(u32_t t, u32_t bits) : bits_per_point(bits), size_type(t) { decode(); }

FFT_Parameters::FFT_Parameters(const FFT_SizeRow* table, int i)
    : FFT_Parameters(table[i].size_type, table[i].bits_per_point) {}

FFT_Parameters FFT_Parameters::for_size(u64_t n) {
  if (n <= FFT_SizeTable[0].capacity) return FFT_Parameters(FFT_SizeTable.data(), 0);
  int lo = 0, hi = FFT_SIZE_TABLE_ROWS;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (FFT_SizeTable[mid].capacity >= n) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  if (hi == FFT_SIZE_TABLE_ROWS) fft_raise_code(-4);
  return FFT_Parameters(FFT_SizeTable.data(), hi);
}

namespace {
// The last exact-table row of at most n bits (row 0 when n is below it).
int exact_floor(u64_t n) {
  int lo = 0, hi = FFT_EXACT_TABLE_ROWS;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (FFT_ExactTable[mid].capacity <= n) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo;
}
}  // namespace

FFT_Parameters::FFT_Parameters(u64_t n) {
  const int i = exact_floor(n);
  // Below the first row, between rows and past the last alike: no exact shape.
  if (FFT_ExactTable[i].capacity != n) fft_raise_code(-3);
  *this = FFT_Parameters(FFT_ExactTable.data(), i);
}

u64_t FFT_transform_bytes(u32_t t) { return 8 * u64_t(FFT_Parameters(t, 0).points); }

u32_t FFT_bit_limit(u32_t t) {
  u32_t m, k;
  decode_type(t, m, k);
  const int r = radix_index(m);
  if (r < 0 || k >= 32) return 0;
  const u32_t L = limit(r, k);
  return L != 0 ? L - 1 : 0;
}

u64_t FFT_max_capacity(u32_t t) { return u64_t(FFT_Parameters(t, 0).points) * FFT_bit_limit(t); }

u32_t FFT_max_exact_size_type(u64_t n) {
  const int last = exact_floor(n);
  u32_t t = 0;
  // The exact table is sorted by capacity, not by points.
  for (int i = 0; i <= last; i++)
    if (FFT_ExactTable[i].size_type > t) t = FFT_ExactTable[i].size_type;
  return t;
}

//  Generators

namespace {

// A growable array of rows in a guarded heap block: room for one row at first,
// doubled whenever it is full.
class FFT_SizeList {
 public:
  FFT_SizeList() : rows_(static_cast<FFT_SizeRow*>(aligned_malloc(nullptr, sizeof(FFT_SizeRow), 8))) {}
  ~FFT_SizeList() { aligned_free(rows_); }
  FFT_SizeList(const FFT_SizeList&) = delete;
  FFT_SizeList& operator=(const FFT_SizeList&) = delete;

  void append(u32_t t, u32_t b) {
    if (count_ == room_) {
      FFT_SizeRow* wider = static_cast<FFT_SizeRow*>(aligned_malloc(nullptr, 2 * room_ * sizeof(FFT_SizeRow), 8));
      std::memcpy(wider, rows_, count_ * sizeof(FFT_SizeRow));
      aligned_free(rows_);
      rows_ = wider;
      room_ *= 2;
    }
    rows_[count_++] = FFT_SizeRow{FFT_Parameters(t, b).capacity, t, b};
  }

  // Passes over adjacent pairs until one swaps nothing.
  void sort() {
    for (bool swapped = true; swapped;) {
      swapped = false;
      for (upL_t i = 1; i < count_; i++) {
        if (row_before(rows_[i], rows_[i - 1])) {
          const FFT_SizeRow x = rows_[i];
          rows_[i] = rows_[i - 1];
          rows_[i - 1] = x;
          swapped = true;
        }
      }
    }
  }

  // Keeps the first of every run of equal capacities.
  void remove_repeats() {
    upL_t kept = 0;
    for (upL_t i = 0; i < count_; i++)
      if (kept == 0 || rows_[kept - 1].capacity != rows_[i].capacity) rows_[kept++] = rows_[i];
    count_ = kept;
  }

  // The rows as source text.
  void print() const {
    Console::println_labelled_s("Table Size", (s64_t)count_);
    Console::println("");
    Console::println("{");
    char line[96];
    for (upL_t i = 0; i < count_; i++) {
      const FFT_SizeRow& r = rows_[i];
      int used = r.capacity >= (u64_t(1) << 32)
                     ? std::snprintf(line, sizeof(line), "%17lluull", (unsigned long long)r.capacity)
                     : std::snprintf(line, sizeof(line), "%20llu", (unsigned long long)r.capacity);
      std::snprintf(line + used, sizeof(line) - used, ", %7u, %7u, ", (unsigned)r.size_type,
                    (unsigned)r.bits_per_point);
      Console::println(line);
    }
    Console::println("};");
  }

 private:
  FFT_SizeRow* rows_;
  upL_t count_ = 0;
  upL_t room_ = 1;
};

}  // namespace

void FFT_build_size_table() {
  FFT_SizeList list;
  for (u32_t k = 6; k <= 31; k++) list.append(4 * k, FFT_BitLimits.L1[k] - 1);
  for (u32_t k = 6; k <= 29; k++) list.append(4 * k + 6, FFT_BitLimits.L3[k] - 1);
  for (u32_t k = 6; k <= 28; k++) list.append(4 * k + 9, FFT_BitLimits.L5[k] - 1);
  list.sort();
  list.print();
}

void FFT_build_exact_table(u32_t min_bits) {
  FFT_SizeList list;
  // A (radix, k) whose limit at k + 1 is below min_bits + 1 adds nothing.
  for (u32_t k = 6; k <= 30; k++)
    for (u32_t b = min_bits; b + 1 <= FFT_BitLimits.L1[k + 1]; b++) list.append(4 * k, b);
  for (u32_t k = 6; k <= 28; k++)
    for (u32_t b = min_bits; b + 1 <= FFT_BitLimits.L3[k + 1]; b++) list.append(4 * k + 6, b);
  for (u32_t k = 6; k <= 27; k++)
    for (u32_t b = min_bits; b + 1 <= FFT_BitLimits.L5[k + 1]; b++) list.append(4 * k + 9, b);
  list.sort();
  list.remove_repeats();
  list.print();
}

}  // namespace x87
}  // namespace kzp
