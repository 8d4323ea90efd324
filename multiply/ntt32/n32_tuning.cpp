// The two tuning lists of the 32-bit NTT: for each product length the transform
// (f, m, k) that serves it. Constant tables, ready before any start-up code reads
// them.
#include <array>
#include "multiply/ntt32/n32_table.h"

namespace kzp {

namespace {

// The capacity is 32*(f-1)*m*2^(k-1) bits, that is 16(f-1) bits on each of m*2^k points: (5, 1,
// 12) gives 128 << 11 = 262144, and (4, 3, 24) gives 288 << 23 = 0x90000000.
constexpr u64_t capacity_of(const NTT_TuningEntry& e) { return ((u64_t)(e.f - 1) * 32 * e.m) << (e.k - 1); }

// Strict growth lets a first-fit search stop at the smallest entry that reaches a length; an equal
// or smaller neighbour fails the static_assert below.
constexpr bool strictly_increasing(const NTT_TuningEntry* v, upL_t n) {
  for (upL_t i = 1; i < n; i++)
    if (capacity_of(v[i]) <= capacity_of(v[i - 1])) return false;
  return true;
}

// Every entry keeps at least 4 row levels.
constexpr bool deep_enough(const NTT_TuningEntry* v, upL_t n) {
  for (upL_t i = 0; i < n; i++) {
    // Requires k >= row_shift(m) + 4, the same four row levels that N32_Transform's construction
    // insists on.
    if ((u32_t)v[i].k < n32_row_shift((u32_t)v[i].m) + 4) return false;
  }
  return true;
}

// An octave 2^j of seven entries (j = 21 .. 25 and 27): {f, m, j - offset}.
constexpr std::int8_t SEVEN[7][3] = {{9, 1, 7}, {7, 3, 8}, {6, 1, 6}, {8, 3, 8}, {9, 3, 8}, {6, 5, 8}, {6, 3, 7}};
// An octave of ten entries of the secondary list (j = 19 .. 27).
constexpr std::int8_t TEN[10][3] = {{9, 1, 7}, {8, 5, 9}, {7, 3, 8}, {9, 5, 9}, {8, 3, 8},
                                    {9, 3, 8}, {8, 7, 9}, {6, 5, 8}, {9, 7, 9}, {7, 5, 8}};

// The counts must equal the put calls. The primary list has 18 below 2^21, 35 for 2^21 .. 2^25, 6
// at 2^26, 7 at 2^27 and 16 above; the secondary has 7, then 90 for 2^19 .. 2^27, then 19.
constexpr upL_t PRIMARY_COUNT = 82, SECONDARY_COUNT = 116;

// Grouped by the octave 2^j that holds each entry's capacity.
constexpr std::array<NTT_TuningEntry, PRIMARY_COUNT> make_primary() {
  std::array<NTT_TuningEntry, PRIMARY_COUNT> v{};
  upL_t i = 0;
  // Entries are written in call order, so the order of the put calls is the list order that the
  // static_asserts check.
  auto put = [&](int f, int m, int k) { v[i++] = {(u8_t)f, (u8_t)m, (u8_t)k}; };
  auto seven = [&](int j) {
    // Each row of SEVEN becomes (f, m, j - offset): {9, 1, 7} at j = 21 gives (9, 1, 14), of
    // capacity 256 << 13 = 2^21, the bottom of its octave.
    for (const auto& e : SEVEN) put(e[0], e[1], j - e[2]);
  };
  put(5, 1, 12), put(6, 1, 12), put(5, 3, 11), put(6, 5, 10), put(6, 3, 11);                                // 2^18
  put(9, 1, 12), put(7, 3, 11), put(6, 1, 13), put(8, 3, 11), put(9, 3, 11), put(6, 5, 11), put(6, 3, 12);  // 2^19
  put(9, 1, 13), put(7, 3, 12), put(8, 3, 12), put(9, 3, 12), put(8, 7, 11), put(6, 5, 12);                 // 2^20
  for (int j = 21; j <= 25; j++) seven(j);
  // The 2^26 octave is written out rather than taken from SEVEN, since its six entries differ from
  // that pattern.
  put(9, 1, 19), put(7, 3, 18), put(8, 3, 18), put(9, 3, 18), put(8, 7, 17), put(6, 5, 18);  // 2^26
  seven(27);
  put(9, 1, 21), put(7, 3, 20), put(6, 1, 22), put(8, 3, 20), put(5, 3, 21), put(6, 5, 20), put(6, 3, 21);  // 2^28
  put(5, 1, 23), put(7, 3, 21), put(6, 1, 23), put(5, 3, 22), put(6, 3, 22);                                // 2^29
  put(5, 1, 24), put(4, 3, 23), put(5, 3, 23);                                                              // 2^30
  put(4, 3, 24);                                                                                            // 2^31
  return v;
}

constexpr std::array<NTT_TuningEntry, SECONDARY_COUNT> make_secondary() {
  std::array<NTT_TuningEntry, SECONDARY_COUNT> v{};
  upL_t i = 0;
  auto put = [&](int f, int m, int k) { v[i++] = {(u8_t)f, (u8_t)m, (u8_t)k}; };
  put(5, 1, 12), put(4, 3, 11), put(6, 1, 12), put(4, 7, 10), put(5, 3, 11), put(6, 5, 10), put(7, 5, 10);  // 2^18
  for (int j = 19; j <= 27; j++)
    for (const auto& e : TEN) put(e[0], e[1], j - e[2]);
  put(9, 1, 21), put(8, 5, 19), put(7, 3, 20), put(6, 1, 22), put(8, 3, 20), put(8, 7, 19), put(6, 5, 20),
      put(7, 5, 20);                                                                         // 2^28
  put(5, 1, 23), put(7, 3, 21), put(6, 1, 23), put(4, 7, 21), put(5, 3, 22), put(6, 3, 22);  // 2^29
  put(5, 1, 24), put(4, 3, 23), put(4, 7, 22), put(5, 3, 23);                                // 2^30
  put(4, 3, 24);                                                                             // 2^31
  return v;
}

constexpr std::array<NTT_TuningEntry, PRIMARY_COUNT> PRIMARY = make_primary();
constexpr std::array<NTT_TuningEntry, SECONDARY_COUNT> SECONDARY = make_secondary();

static_assert(strictly_increasing(PRIMARY.data(), PRIMARY_COUNT));
static_assert(strictly_increasing(SECONDARY.data(), SECONDARY_COUNT));
static_assert(deep_enough(PRIMARY.data(), PRIMARY_COUNT) && deep_enough(SECONDARY.data(), SECONDARY_COUNT));
// Both lists start at 2^18 bits and end at (4, 3, 24), whose capacity equals N32_LIMIT_BITS.
static_assert(capacity_of(PRIMARY[0]) == 262144 && capacity_of(SECONDARY[0]) == 262144);
static_assert(capacity_of(PRIMARY[PRIMARY_COUNT - 1]) == 0x90000000u);
static_assert(capacity_of(SECONDARY[SECONDARY_COUNT - 1]) == 0x90000000u);

}  // namespace

const NTT_TuningList N32_tuning_primary = {PRIMARY.data(), PRIMARY_COUNT};
const NTT_TuningList N32_tuning_secondary = {SECONDARY.data(), SECONDARY_COUNT};

}  // namespace kzp
