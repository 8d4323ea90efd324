// The fixed relations that the Log(n) formula generator builds its formulas
// from, each in two families: the primary family makes a number's first
// formula, the secondary family its second, so that the two differ.
//
//   small primes   2, 3, 5, ..., 251 (54 of them); the base primes of base
//                  size b are the first b
//   base sets      k arguments (k = 4..8) whose ArcCoth terms write ln(q) / 2
//                  for each of the first k primes q
//   formula table  ready formulas ln n = sum c ArcCoth(x) for some primes n
//   reductions     ln p = cX ArcCoth(X) + sum (c_q / 2) ln q, q <= 19, which
//                  trade a prime 11..251 for one term and smaller primes
#pragma once
#include "platform/types.h"

namespace tarnex {

enum class LogFamily { Primary, Secondary };

constexpr int LOG_SMALL_PRIME_COUNT = 54;
extern const kzp::u64_t LOG_SMALL_PRIMES[LOG_SMALL_PRIME_COUNT];

struct LogBaseSet {
  int k;
  kzp::u64_t x[8];
  kzp::s64_t coef[8][8];  // [index of the prime q][argument j]
};

struct LogTableFormula {
  kzp::u64_t n;
  int m;
  kzp::u64_t x[10];
  kzp::s64_t c[10];
};

struct LogReduction {
  kzp::u64_t p;
  kzp::u64_t X;
  kzp::s64_t cX;
  int m;
  kzp::u64_t q[9];  // ascending; q[m - 1] is the record's largest small prime
  kzp::s64_t c[9];

  kzp::u64_t largest_small_prime() const { return m > 0 ? q[m - 1] : 0; }
};

// A read-only run of table records.
template <typename T>
struct LogTable {
  const T* first;
  kzp::upL_t count;
  const T* begin() const { return first; }
  const T* end() const { return first + count; }
};

// The base set of size k (4 to 8).
const LogBaseSet& log_base_set(LogFamily family, int k);
LogTable<LogTableFormula> log_formula_table(LogFamily family);
LogTable<LogReduction> log_reduction_table(LogFamily family);
// The formula-table record of n, or null.
const LogTableFormula* find_log_table_formula(LogFamily family, kzp::u64_t n);
// The reduction records of p in table order (none for a p without records).
LogTable<LogReduction> find_log_reductions(LogFamily family, kzp::u64_t p);

}  // namespace tarnex
