// The Log(n) formula search. Every step works on copies of the formula and
// queue it is given and writes its best complete formula to `out`; a result of
// LOG_INF means the branch found nothing (and `out` is then meaningless).
// Costs of complete formulas are always recomputed from the finished list,
// whose terms may have merged or cancelled on the way.
#include "constants/log_formula_generator.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "constants/formula_constants.h"
#include "constants/log_formula_tables.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace tarnex {

using kzp::s64_t;
using kzp::u64_t;
using kzp::upL_t;

namespace {

constexpr u64_t MAX_ARGUMENT = 0xFFFFFFFFull;
constexpr upL_t SEARCH_LIMIT = 16;

}  // namespace

bool TermList::add(u64_t key, s64_t v, upL_t limit) {
  upL_t i = 0;
  while (i < count && slot[i].key < key) i++;
  if (i < count && slot[i].key == key) {
    slot[i].value += v;
    return true;
  }
  if (count >= limit) return false;
  for (upL_t j = count; j > i; j--) slot[j] = slot[j - 1];
  slot[i] = {key, v};
  count++;
  return true;
}

const TermList::Entry* TermList::find(u64_t key) const {
  for (upL_t i = 0; i < count; i++)
    if (slot[i].key == key) return &slot[i];
  return nullptr;
}

void TermList::remove_zeros() {
  upL_t k = 0;
  for (upL_t i = 0; i < count; i++)
    if (slot[i].value != 0) slot[k++] = slot[i];
  count = k;
}

double log_term_cost(u64_t x, double P) {
  // g terms of a series gaining ln x nats each; S is Stirling's ln g!.
  const double g = P / std::log((double)x);
  const double S = g > 1 ? (g + 0.5) * (std::log(g) - 1) + 1.4189385332046727 : 0;
  const double L = S + g * 0.6931471805599453;
  return ((L + P) + (L + P) + L) + 0.7813 * P;
}

double log_formula_cost(const TermList& formula, double P) {
  double cost = 0;
  for (upL_t i = 0; i < formula.count; i++)
    if (formula.slot[i].value != 0) cost += log_term_cost(formula.slot[i].key, P);
  return cost;
}

namespace {

// The settings of one search: precision, base size and exclusion list.
struct Search {
  double P;
  int b;
  const TermList* exclude;
  LogFamily family;
  u64_t largest_base_prime;  // L_b

  Search(double P, int b, const TermList* exclude)
      : P(P),
        b(b),
        exclude(exclude),
        family(exclude ? LogFamily::Secondary : LogFamily::Primary),
        largest_base_prime(LOG_SMALL_PRIMES[b - 1]) {}

  double base_factors(TermList& out, double a, double B, const TermList* F, const TermList* Q, u64_t n) const;
  double reduce_primes(TermList& out, double a, double B, const TermList* F, const TermList* Q, u64_t n) const;
  double stepping(int kind, TermList& out, double a, double B, const TermList* F, const TermList* Q, u64_t n) const;
  double reduce_prime(TermList& F, TermList& Q, u64_t p, u64_t e) const;
  double resolve_queue(TermList& F, const TermList& Q) const;

  // The steps, addressable for the candidate lists.
  enum Step { BASE_FACTORS, REDUCE_PRIMES, DOWN_TWO, UP_TWO, DOWN_ONE, UP_ONE };
  double step(Step s, TermList& out, double a, double B, const TermList* F, const TermList* Q, u64_t n) const {
    switch (s) {
      case BASE_FACTORS: return base_factors(out, a, B, F, Q, n);
      case REDUCE_PRIMES: return reduce_primes(out, a, B, F, Q, n);
      default: return stepping(s, out, a, B, F, Q, n);
    }
  }

  // Tries the steps in order on the same state. The first candidate's result
  // counts only within the bound; each later one is accepted when it beats the
  // best so far and the bound, which from the third candidate on is lowered to
  // the best so far.
  template <upL_t N>
  double try_candidates(TermList& out, const Step (&steps)[N], double a, double B, const TermList* F, const TermList* Q,
                        u64_t n) const {
    double r = step(steps[0], out, a, B, F, Q, n);
    if (r > B) r = LOG_INF;
    TermList scratch;
    for (upL_t j = 1; j < N; j++) {
      if (j >= 2) B = std::min(r, B);
      scratch.clear();
      double rj = step(steps[j], scratch, a, B, F, Q, n);
      if (rj < r && rj < B) {
        out = scratch;
        r = rj;
      }
    }
    return r;
  }
};

// Adds the record of key, scaled by the multiplier, to F; returns the sum of
// the record's term costs. No record, or no room: LOG_INF and F unchanged.
double lookup_formula_table(TermList& F, u64_t key, s64_t multiplier, double P, const TermList* exclude) {
  const LogTableFormula* f = find_log_table_formula(exclude ? LogFamily::Secondary : LogFamily::Primary, key);
  if (!f) return LOG_INF;
  TermList G = F;
  double cost = 0;
  for (int i = 0; i < f->m; i++) {
    if (!G.add(f->x[i], multiplier * f->c[i], SEARCH_LIMIT)) return LOG_INF;
    cost += log_term_cost(f->x[i], P);
  }
  F = G;
  return cost;
}

double Search::base_factors(TermList& out, double a, double B, const TermList* F, const TermList* Q, u64_t n) const {
  if (a > B) return LOG_INF;
  TermList Q2;
  if (Q) Q2 = *Q;
  u64_t m = n;
  for (int i = 0; i < b; i++) {
    const u64_t p = LOG_SMALL_PRIMES[i];
    if (m < p) break;
    if (m % p != 0) continue;
    s64_t e = 0;
    while (m % p == 0) {
      m /= p;
      e++;
    }
    if (!Q2.add(p, 2 * e, SEARCH_LIMIT)) return LOG_INF;
  }
  if (m == n) return LOG_INF;
  if (m == 1) {
    out = F ? *F : TermList();
    return resolve_queue(out, Q2);
  }
  static const Step next[] = {UP_ONE, DOWN_ONE, UP_TWO, DOWN_TWO, REDUCE_PRIMES};
  return try_candidates(out, next, a, B, F, &Q2, m);
}

double Search::reduce_primes(TermList& out, double a, double B, const TermList* F, const TermList* Q, u64_t n) const {
  if (a > B) return LOG_INF;
  TermList F2, Q2;
  if (F) F2 = *F;
  if (Q) Q2 = *Q;
  u64_t m = n;
  double extra = 0;
  for (int i = b; i < LOG_SMALL_PRIME_COUNT; i++) {
    const u64_t p = LOG_SMALL_PRIMES[i];
    if (m < p) break;
    if (m % p != 0) continue;
    u64_t e = 0;
    for (u64_t t = m; t % p == 0; t /= p) e++;
    const double c = reduce_prime(F2, Q2, p, e);
    if (c < LOG_INF) {
      extra += c;
      while (m % p == 0) m /= p;
    }
  }
  if (m == n) return LOG_INF;
  if (a + extra > B) return LOG_INF;
  if (m == 1) {
    out = F2;
    return resolve_queue(out, Q2);
  }
  static const Step next[] = {UP_ONE, DOWN_ONE, UP_TWO, DOWN_TWO};
  return try_candidates(out, next, a + extra, B, &F2, &Q2, m);
}

// Replaces ln(p^e) by e copies of a reduction record of p: the last record met
// in table order whose argument fits 32 bits, walking while the records' small
// primes stay within the base primes.
double Search::reduce_prime(TermList& F, TermList& Q, u64_t p, u64_t e) const {
  LogTable<LogReduction> records = find_log_reductions(family, p);
  if (records.count == 0) return LOG_INF;
  const LogReduction& first = *records.begin();
  if (first.largest_small_prime() > largest_base_prime || first.X > MAX_ARGUMENT) return LOG_INF;
  const LogReduction* used = &first;
  for (const LogReduction& r : records) {
    if (r.largest_small_prime() > largest_base_prime) break;
    if (r.X <= MAX_ARGUMENT) used = &r;
  }
  TermList F2 = F, Q2 = Q;
  const s64_t se = (s64_t)e;
  if (!F2.add(used->X, se * used->cX, SEARCH_LIMIT)) return LOG_INF;
  for (int j = 0; j < used->m; j++)
    if (!Q2.add(used->q[j], se * used->c[j], SEARCH_LIMIT)) return LOG_INF;
  F = F2;
  Q = Q2;
  return log_term_cost(used->X, P);
}

// The four stepping identities: argument X, sign of the added 2 ArcCoth(X) and
// the neighbour n' that the search continues on.
double Search::stepping(int kind, TermList& out, double a, double B, const TermList* F, const TermList* Q,
                        u64_t n) const {
  u64_t X, next;
  s64_t c;
  switch (kind) {
    case DOWN_TWO: X = n - 1, c = 2, next = n - 2; break;
    case UP_TWO: X = n + 1, c = -2, next = n + 2; break;
    case DOWN_ONE: X = 2 * n - 1, c = 2, next = n - 1; break;
    default: X = 2 * n + 1, c = -2, next = n + 1; break;
  }
  if (B < a) return LOG_INF;
  if (X > MAX_ARGUMENT) return LOG_INF;
  if (exclude && exclude->find(X)) return LOG_INF;
  TermList F2;
  if (F) F2 = *F;
  if (!F2.add(X, c, SEARCH_LIMIT)) return LOG_INF;
  const double a2 = a + log_term_cost(X, P);
  static const Step next_steps[] = {BASE_FACTORS, REDUCE_PRIMES};
  return try_candidates(out, next_steps, a2, B, &F2, Q, next);
}

// Writes the queued base primes as terms of the base set that covers the
// largest of them (or, for a single prime power with a table formula, as that
// formula).
double Search::resolve_queue(TermList& F, const TermList& Q) const {
  if (Q.count == 0) return log_formula_cost(F, P);
  const u64_t v = Q.slot[Q.count - 1].key;
  if (v > largest_base_prime) kzp::fatal_error("Non-base prime found in queue.");
  const int k = v < 11 ? 4 : v < 13 ? 5 : v < 17 ? 6 : v < 19 ? 7 : 8;
  const LogBaseSet& S = log_base_set(family, k);
  if (Q.count == 1 && Q.slot[0].value % 2 == 0) {
    const double t = lookup_formula_table(F, Q.slot[0].key, Q.slot[0].value / 2, P, exclude);
    if (t < LOG_INF) return log_formula_cost(F, P);
  }
  for (upL_t i = 0; i < Q.count; i++) {
    const u64_t q = Q.slot[i].key;
    int qi = 0;
    while (LOG_SMALL_PRIMES[qi] != q) qi++;
    for (int j = 0; j < k; j++)
      if (!F.add(S.x[j], Q.slot[i].value * S.coef[qi][j], SEARCH_LIMIT)) return LOG_INF;
  }
  if (exclude) {
    for (upL_t i = 0; i < F.count; i++) {
      const TermList::Entry* e = exclude->find(F.slot[i].key);
      if (e && e->value == F.slot[i].value) return LOG_INF;
    }
  }
  return log_formula_cost(F, P);
}

// One search at one base size: the base-factor step first, then every other
// step from the top, each bounded by the best so far.
double search_log_formula(TermList& out, u64_t n, double P, int b, const TermList* exclude) {
  const Search s(P, b, exclude);
  double best = s.base_factors(out, 0, LOG_INF, nullptr, nullptr, n);
  static const Search::Step steps[] = {Search::REDUCE_PRIMES, Search::UP_ONE, Search::DOWN_ONE, Search::UP_TWO,
                                       Search::DOWN_TWO};
  TermList scratch;
  for (Search::Step st : steps) {
    scratch.clear();
    const double r = s.step(st, scratch, 0, best, nullptr, nullptr, n);
    if (r < best) {
      out = scratch;
      best = r;
    }
  }
  return best;
}

}  // namespace

double derive_log_formula(TermList& out, u64_t n, double P, const TermList* exclude) {
  if (n == 1) return 0;
  if (n == 0) kzp::fatal_error("Error: Log(0)");
  out.clear();
  const double t = lookup_formula_table(out, n, 1, P, exclude);
  double best = t;
  TermList scratch;
  for (int b = 4; b <= 8; b++) {
    scratch.clear();
    const double s = search_log_formula(scratch, n, P, b, exclude);
    if (s < best) {
      if (t < LOG_INF) kzp::print_error("The heuristic has found a better formula than the table entry.");
      out = scratch;
      best = s;
    }
  }
  out.remove_zeros();
  return best;
}

int verify_log_formula(const TermList& formula, u64_t n) {
  TermList E;
  auto factor_into = [&E](u64_t v, s64_t c) {
    for (int i = 0; i < LOG_SMALL_PRIME_COUNT; i++) {
      const u64_t p = LOG_SMALL_PRIMES[i];
      if (v < p) break;
      s64_t e = 0;
      while (v % p == 0) {
        v /= p;
        e++;
      }
      if (e != 0 && !E.add(p, c * e, TermList::CAPACITY)) return false;
    }
    if (v != 1 && !E.add(v, c, TermList::CAPACITY)) return false;
    return true;
  };
  for (upL_t i = 0; i < formula.count; i++) {
    const u64_t x = formula.slot[i].key;
    const s64_t c = formula.slot[i].value;
    if (!factor_into(x - 1, -c) || !factor_into(x + 1, c)) return 1;
  }
  E.remove_zeros();
  u64_t product = 1;
  for (upL_t i = 0; i < E.count; i++) {
    const s64_t e = E.slot[i].value;
    if (e < 0 || e % 2 != 0) return 1;
    for (s64_t j = 0; j < e / 2; j++) product *= E.slot[i].key;
  }
  return product == n ? 0 : 1;
}

std::string make_log_formula(TermList formulas[2], u64_t n, double P) {
  using clock = std::chrono::steady_clock;
  const char* captions[2] = {"Generating Primary Formula...       ", "Generating Secondary Formula...     "};
  for (int f = 0; f < 2; f++) {
    const clock::time_point start = clock::now();
    kzp::Console::print(captions[f]);
    const double cost = derive_log_formula(formulas[f], n, P, f == 0 ? nullptr : &formulas[0]);
    const double seconds = std::chrono::duration<double>(clock::now() - start).count();
    kzp::Console::println(kzp::to_string_fixed(seconds, 3) + " seconds");
    if (cost >= LOG_INF) return "Unable to derive formula.";
    if (verify_log_formula(formulas[f], n) != 0) return "Unable to verify correctness of formula.";
  }
  return "";
}

std::string cost_to_text(double x, int precision) {
  std::ostringstream s;
  s.precision(precision);
  s << x;
  return s.str() + "\r\n";
}

std::string format_log_formula(u64_t n, const TermList& formula, u64_t words) {
  std::string text = "Log[" + std::to_string(n) + "] = \n";
  for (upL_t i = 0; i < formula.count; i++) {
    const s64_t c = formula.slot[i].value;
    text += std::string(20, ' ');
    text += c < 0 ? "- " + kzp::to_string_u((u64_t)0 - (u64_t)c) : "+ " + kzp::to_string_u((u64_t)c);
    text += " * ArcCoth[" + std::to_string(formula.slot[i].key) + "]\n";
  }
  text += "\n        Cost = ";
  text += cost_to_text(log_formula_cost(formula, (double)words * nats_per_word), 0);
  text += "\n";
  return text;
}

namespace {

std::string compact_formula(const TermList& f) {
  std::string s;
  for (upL_t i = 0; i < f.count; i++) {
    const s64_t c = f.slot[i].value;
    if (c < 0) {
      if (i != 0) s += " ";
      s += "- " + kzp::to_string_u((u64_t)0 - (u64_t)c);
    } else {
      if (i != 0) s += " + ";
      s += kzp::to_string_u((u64_t)c);
    }
    s += "*ArcCoth[" + std::to_string(f.slot[i].key) + "]";
  }
  return s;
}

}  // namespace

void list_log_formulas(u64_t limit, double P) {
  char cost[64];
  for (u64_t n = 2; n <= limit; n++) {
    TermList f[2];
    for (int i = 0; i < 2; i++) {
      const double c = derive_log_formula(f[i], n, P, i == 0 ? nullptr : &f[0]);
      std::snprintf(cost, sizeof cost, "%.7f", c);
      kzp::Console::println(std::string(cost) + "\tLog[" + std::to_string(n) + "] = " + compact_formula(f[i]));
    }
    if (verify_log_formula(f[0], n) != 0) kzp::fatal_error("Formula 0 failed to pass verification.");
    if (verify_log_formula(f[1], n) != 0) kzp::fatal_error("Formula 1 failed to pass verification.");
  }
}

void print_log_vector(const TermList& vector) {
  for (upL_t i = 0; i < vector.count; i++) {
    kzp::Console::print_right(12, std::to_string(vector.slot[i].key));
    kzp::Console::print_right(12, std::to_string(vector.slot[i].value));
    kzp::Console::newline();
  }
}

void print_log_expansion(const TermList& vector) {
  std::string s;
  for (upL_t i = 0; i < vector.count; i++) {
    const s64_t e = vector.slot[i].value;
    if (e < 0) {
      if (i != 0) s += " ";
      s += "- " + kzp::to_string_u((u64_t)0 - (u64_t)e);
    } else {
      if (i != 0) s += " + ";
      s += kzp::to_string_u((u64_t)e);
    }
    s += "/2*Log[" + std::to_string(vector.slot[i].key) + "]";
  }
  kzp::Console::println(s);
}

}  // namespace tarnex
