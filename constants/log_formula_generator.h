// The Log(n) formula generator: finds a Machin-like formula
//   ln n = c_1 ArcCoth(x_1) + ... + c_m ArcCoth(x_m)
// of least estimated cost for an integer n and a target precision, by a
// depth-first branch-and-bound over integer identities:
//   - base primes (2, 3, 5, 7 and up to 19) go into a queue that the base
//     sets of log_formula_tables.h turn into ArcCoth terms at the end;
//   - larger primes up to 251 are traded for one ArcCoth term and smaller
//     primes by the reduction tables;
//   - what remains is moved by one of four stepping identities
//       ln n = ln(n - 2) + 2 ArcCoth(n - 1)     ln n = ln(n + 2) - 2 ArcCoth(n + 1)
//       ln n = ln(n - 1) + 2 ArcCoth(2n - 1)    ln n = ln(n + 1) - 2 ArcCoth(2n + 1)
//     to a neighbour that has small factors.
// A second formula for the same n is made from the secondary tables with the
// first formula as exclusion list, so the two share no stepping argument and
// no term. Everything runs on small integers and doubles, on the stack.
#pragma once
#include <string>
#include "platform/types.h"

namespace tarnex {

// A sorted list of up to 32 (key, value) pairs with unique keys: a formula
// (key = ArcCoth argument, value = coefficient) or the prime queue (key = a
// prime, value = twice its exponent in what is left to write).
struct TermList {
  struct Entry {
    kzp::u64_t key;
    kzp::s64_t value;
  };
  static constexpr kzp::upL_t CAPACITY = 32;
  kzp::u64_t count = 0;
  Entry slot[CAPACITY] = {};

  // Adds v to the value of key, or inserts (key, v) at its sorted place when
  // fewer than `limit` entries are held; false when there is no room. An
  // entry whose value becomes 0 stays.
  bool add(kzp::u64_t key, kzp::s64_t v, kzp::upL_t limit = 16);
  const Entry* find(kzp::u64_t key) const;
  // Drops the entries whose value is 0, keeping the order of the others.
  void remove_zeros();
  void clear() { count = 0; }
};

// The cost that stands for "no formula": 2^100.
constexpr double LOG_INF = 1267650600228229401496703205376.0;

// Estimated cost of one ArcCoth(x) term summed to P nats.
double log_term_cost(kzp::u64_t x, double P);
// Sum of the term costs of the entries whose coefficient is not zero.
double log_formula_cost(const TermList& formula, double P);

// The best formula for ln n at P nats, avoiding `exclude` (the primary formula)
// when given; returns its cost, LOG_INF when none was found. n = 1 returns 0
// and leaves out as it was; n = 0 ends the program ("Error: Log(0)").
double derive_log_formula(TermList& out, kzp::u64_t n, double P, const TermList* exclude);
// 0 when sum c ArcCoth(x) = ln n exactly (by factoring x - 1 and x + 1),
// nonzero otherwise.
int verify_log_formula(const TermList& formula, kzp::u64_t n);

// The two formulas of a Log(n) constant at P nats: the primary, then the
// secondary made to differ from it, each timed on the console and verified.
// Returns the empty text on success, else "Unable to derive formula." or
// "Unable to verify correctness of formula.".
std::string make_log_formula(TermList formulas[2], kzp::u64_t n, double P);

// The formula as "Log[n] = " with one "+ c * ArcCoth[x]" line per term and its
// cost at `words` words of this program (P = words * nats_per_word).
std::string format_log_formula(kzp::u64_t n, const TermList& formula, kzp::u64_t words);
// The cost written in general notation with the given precision, then CR LF.
std::string cost_to_text(double x, int precision);

// Diagnostics: the primary and secondary formulas of 2 .. limit with their
// costs, each verified.
void list_log_formulas(kzp::u64_t limit, double P);
// A prime-exponent vector (prime, exponent of its square root) as a table, and
// as a sum of half-logarithms ("3/2*Log[2] - 1/2*Log[3]").
void print_log_vector(const TermList& vector);
void print_log_expansion(const TermList& vector);

}  // namespace tarnex
