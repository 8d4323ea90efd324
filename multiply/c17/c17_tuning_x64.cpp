// The two tuning vectors of the 48-bit NTT.
// The vectors are written below by k, as they were tuned; each is sorted into
// capacity order at compile time, which is the order the search needs.
#include "multiply/c17/c17_tables.h"
#include "multiply/ntt_tuning.h"

namespace kzp {

namespace {

// The (f, m) pairs that take k = k .. last (unused slots have f = 0): the
// rows for k = 14 .. 16 of A and 12 .. 37 of B are one line each.
struct KRange {
  u8_t k, last;
  u8_t pairs[13][2];
};

constexpr KRange A_BY_K[] = {
    {10, 10, {{7, 3}, {8, 3}, {9, 3}, {8, 7}}},
    {11, 11, {{6, 1}, {7, 1}, {8, 1}, {9, 1}, {6, 3}, {7, 3}, {8, 3}}},
    {12, 12, {{6, 1}, {8, 1}, {7, 3}, {8, 3}, {9, 3}}},
    {13, 13, {{7, 1}, {8, 1}, {9, 1}, {7, 3}, {8, 3}, {9, 3}}},
    {14, 16, {{6, 1}, {8, 1}, {9, 1}, {7, 3}, {8, 3}, {9, 3}}},
    {17, 17, {{6, 1}, {8, 1}, {9, 1}, {7, 3}, {8, 3}, {9, 3}, {6, 5}, {8, 7}}},
    {18, 18, {{6, 1}, {8, 1}, {9, 1}, {6, 3}, {7, 3}, {8, 3}, {9, 3}, {6, 5}, {8, 7}}},
    {19, 19, {{6, 1}, {8, 1}, {9, 1}, {7, 3}, {8, 3}, {9, 3}, {6, 5}, {9, 5}, {8, 7}}},
    {20, 20, {{8, 1}, {9, 1}, {7, 3}, {8, 3}, {9, 3}, {6, 5}, {8, 7}}},
    {21, 21, {{6, 1}, {8, 1}, {9, 1}, {7, 3}, {8, 3}, {9, 3}, {6, 5}, {9, 5}, {8, 7}}},
    {22, 22, {{8, 1}, {9, 1}, {7, 3}, {8, 3}, {9, 3}, {6, 5}, {9, 5}, {8, 7}}},
    {23, 23, {{6, 1}, {8, 1}, {9, 1}, {7, 3}, {8, 3}, {9, 3}, {6, 5}, {9, 5}, {8, 7}}},
    {24, 24, {{8, 1}, {9, 1}, {7, 3}, {8, 3}, {9, 3}, {6, 5}, {9, 5}, {8, 7}}},
    {25, 25, {{8, 1}, {9, 1}, {7, 3}, {8, 3}, {9, 3}, {6, 5}, {8, 7}}},
    {26, 26, {{8, 1}, {9, 1}, {6, 3}, {7, 3}, {8, 3}, {9, 3}, {6, 5}}},
    {27, 27, {{8, 1}, {9, 1}}},
};

constexpr KRange B_BY_K[] = {
    {9, 9, {{6, 5}, {7, 5}, {8, 5}, {9, 5}, {8, 7}, {9, 7}}},
    {10, 10, {{7, 3}, {8, 3}, {9, 3}, {6, 5}, {7, 5}, {8, 5}, {9, 5}, {8, 7}, {9, 7}}},
    {11, 11, {{6, 1}, {7, 1}, {8, 1}, {9, 1}, {7, 3}, {8, 3}, {9, 3}, {6, 5}, {7, 5}, {8, 5}, {9, 5}, {8, 7}, {9, 7}}},
    {12, 37, {{9, 1}, {7, 3}, {8, 3}, {9, 3}, {6, 5}, {7, 5}, {8, 5}, {9, 5}, {8, 7}, {9, 7}}},
    {38, 38, {{9, 1}, {7, 3}, {8, 3}, {9, 3}, {6, 5}, {7, 5}, {8, 5}, {9, 5}}},
    {39, 39, {{9, 1}, {7, 3}, {8, 3}, {9, 3}, {6, 5}}},
    {40, 40, {{9, 1}}},
};

template <upL_t N>
struct Vector {
  NTT_TuningEntry e[N];
  upL_t count;
};

constexpr u64_t capacity_of(const NTT_TuningEntry& e) { return ((u64_t)(e.f - 1) * 48 * e.m) << (e.k - 1); }

// The rows' entries in capacity order (insertion sort; a few hundred entries).
template <upL_t N, upL_t R>
constexpr Vector<N> expand(const KRange (&rows)[R]) {
  Vector<N> v{};
  for (const KRange& r : rows)
    for (u32_t k = r.k; k <= r.last; k++)
      for (const auto& q : r.pairs)
        if (q[0] != 0 && v.count < N) v.e[v.count++] = {q[0], q[1], (u8_t)k};
  for (upL_t i = 1; i < v.count; i++)
    for (upL_t j = i; j > 0 && capacity_of(v.e[j]) < capacity_of(v.e[j - 1]); j--) {
      const NTT_TuningEntry t = v.e[j];
      v.e[j] = v.e[j - 1];
      v.e[j - 1] = t;
    }
  return v;
}

template <upL_t N>
constexpr bool strictly_increasing(const Vector<N>& v) {
  for (upL_t i = 1; i < v.count; i++)
    if (capacity_of(v.e[i]) <= capacity_of(v.e[i - 1])) return false;
  return true;
}

constexpr Vector<123> A = expand<123>(A_BY_K);
constexpr Vector<302> B = expand<302>(B_BY_K);
static_assert(A.count == 123 && B.count == 302);
static_assert(strictly_increasing(A) && strictly_increasing(B));
static_assert(capacity_of(B.e[B.count - 1]) == C17_global_limit, "the program's entries cover B to its end");

}  // namespace

const NTT_TuningList C17_tuning_A{A.e, A.count};
const NTT_TuningList C17_tuning_B{B.e, B.count};

}  // namespace kzp
