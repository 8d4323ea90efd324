// The two tuning vectors of the 64-bit NTT: for each product length the
// transform (f, m, k) that serves it. Both are constant tables, so they are ready
// before any start-up code reads them.
#include <array>
#include "multiply/ntt64/n64_transform.h"

namespace kzp {

namespace {

// Grouped by the power of two n with 2^n <= capacity < 2^(n+1).
constexpr NTT_TuningEntry PRIMARY[] = {
    {5, 1, 11}, {6, 1, 11}, {7, 1, 11}, {8, 1, 11}, {6, 3, 10},                                      // 2^18
    {5, 1, 12}, {7, 3, 10}, {6, 1, 12}, {8, 3, 10}, {7, 1, 12}, {8, 1, 12}, {6, 3, 11},              // 2^19
    {5, 1, 13}, {7, 3, 11}, {8, 3, 11}, {7, 1, 13}, {8, 1, 13}, {6, 3, 12},                          // 2^20
    {9, 1, 13}, {7, 3, 12}, {6, 1, 14}, {8, 3, 12}, {7, 1, 14}, {8, 1, 14}, {6, 3, 13},              // 2^21
    {9, 1, 14}, {7, 3, 13}, {6, 1, 15}, {8, 3, 13}, {7, 1, 15}, {8, 1, 15}, {6, 3, 14},              // 2^22
    {9, 1, 15}, {7, 3, 14}, {6, 1, 16}, {8, 3, 14}, {7, 1, 16}, {8, 1, 16}, {6, 3, 15},              // 2^23
    {9, 1, 16}, {7, 3, 15}, {6, 1, 17}, {8, 3, 15}, {7, 1, 17}, {6, 5, 15}, {8, 1, 17}, {6, 3, 16},  // 2^24
    {9, 1, 17}, {7, 3, 16}, {6, 1, 18}, {8, 3, 16}, {7, 1, 18}, {6, 5, 16}, {8, 1, 18}, {6, 3, 17},  // 2^25
    {9, 1, 18}, {7, 3, 17}, {6, 1, 19}, {8, 3, 17}, {7, 1, 19}, {8, 1, 19}, {6, 3, 18},              // 2^26
    {9, 1, 19}, {7, 3, 18}, {8, 3, 18}, {7, 1, 20}, {8, 7, 17}, {6, 5, 18}, {8, 1, 20}, {6, 3, 19},  // 2^27
    {9, 1, 20}, {7, 3, 19}, {6, 1, 21}, {8, 3, 19}, {7, 1, 21}, {8, 1, 21}, {6, 3, 20},              // 2^28
    {9, 1, 21}, {7, 3, 20}, {6, 1, 22}, {8, 3, 20}, {7, 1, 22}, {8, 1, 22}, {6, 3, 21},              // 2^29
    {9, 1, 22}, {7, 3, 21}, {6, 1, 23}, {8, 3, 21}, {7, 1, 23}, {6, 5, 21}, {8, 1, 23}, {6, 3, 22},  // 2^30
    {9, 1, 23}, {7, 3, 22}, {6, 1, 24}, {8, 3, 22}, {7, 1, 24}, {6, 5, 22}, {8, 1, 24}, {6, 3, 23},  // 2^31
    {9, 1, 24}, {7, 3, 23}, {6, 1, 25}, {8, 3, 23}, {7, 1, 25}, {6, 5, 23}, {8, 1, 25}, {6, 3, 24},  // 2^32
    {9, 1, 25}, {7, 3, 24}, {6, 1, 26}, {8, 3, 24}, {7, 1, 26}, {6, 5, 24}, {8, 1, 26}, {6, 3, 25},  // 2^33
    {9, 1, 26}, {7, 3, 25}, {6, 1, 27}, {8, 3, 25}, {7, 1, 27}, {6, 5, 25}, {8, 1, 27}, {6, 3, 26},  // 2^34
    {9, 1, 27}, {7, 3, 26}, {8, 3, 26}, {7, 1, 28}, {8, 7, 25}, {6, 5, 26}, {8, 1, 28}, {6, 3, 27},  // 2^35
};

constexpr upL_t SECONDARY_COUNT = 424;

// Six head entries, then for each n = 20 .. 60 ten entries whose capacities lie
// in [2^n, 2^(n+1)), then eight tail entries up to 7*2^59 bits.
constexpr std::array<NTT_TuningEntry, SECONDARY_COUNT> make_secondary() {
  std::array<NTT_TuningEntry, SECONDARY_COUNT> v{};
  upL_t i = 0;
  constexpr NTT_TuningEntry head[] = {{5, 1, 12}, {6, 1, 12}, {7, 1, 12}, {6, 5, 10}, {8, 1, 12}, {7, 5, 10}};
  for (const NTT_TuningEntry& e : head) v[i++] = e;
  // {f, m, offset}: the entry of n is f/m/(n - offset).
  constexpr u8_t band[10][3] = {{9, 1, 8}, {8, 5, 10}, {7, 3, 9}, {9, 5, 10}, {8, 3, 9},
                                {9, 3, 9}, {8, 7, 10}, {6, 5, 9}, {9, 7, 10}, {7, 5, 9}};
  for (u32_t n = 20; n <= 60; n++)
    for (const auto& b : band) v[i++] = {b[0], b[1], (u8_t)(n - b[2])};
  constexpr NTT_TuningEntry tail[] = {{5, 1, 54}, {8, 5, 51}, {7, 3, 52}, {6, 1, 54},
                                      {7, 7, 51}, {5, 3, 53}, {6, 5, 52}, {5, 7, 52}};
  for (const NTT_TuningEntry& e : tail) v[i++] = e;
  return v;
}

constexpr std::array<NTT_TuningEntry, SECONDARY_COUNT> SECONDARY = make_secondary();

constexpr u64_t capacity_of(const NTT_TuningEntry& e) { return ((u64_t)(e.f - 1) * 64 * e.m) << (e.k - 1); }

constexpr bool strictly_increasing(const NTT_TuningEntry* v, upL_t n) {
  for (upL_t i = 1; i < n; i++)
    if (capacity_of(v[i]) <= capacity_of(v[i - 1])) return false;
  return true;
}

static_assert(sizeof(PRIMARY) / sizeof(PRIMARY[0]) == 132);
static_assert(strictly_increasing(PRIMARY, 132));
static_assert(strictly_increasing(SECONDARY.data(), SECONDARY_COUNT));
static_assert(capacity_of(SECONDARY[SECONDARY_COUNT - 1]) == N64_LIMIT_BITS);

}  // namespace

NTT_TuningList n64_tuning_vectors[2] = {{PRIMARY, 132}, {SECONDARY.data(), SECONDARY_COUNT}};
NTT_TuningList& N64_tuning_primary = n64_tuning_vectors[0];
NTT_TuningList& N64_tuning_secondary = n64_tuning_vectors[1];

}  // namespace kzp
