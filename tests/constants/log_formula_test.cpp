// The Log(n) formula generator and its tables. Every relation is checked by an
// independent factorisation here (not by the generator's own verifier); the
// generator must reproduce the known formulas and warnings.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "constants/log_formula_generator.h"
#include "constants/log_formula_tables.h"
#include "tests/platform/console_capture.h"

namespace {

using namespace tarnex;
using kzp::s64_t;
using kzp::u64_t;

// Nats in one 64-bit word, 64 ln 2 (about 44.36); a word count times this gives the precision in
// nats that the generator expects.
constexpr double NATS_PER_WORD = 44.3614195558365;

// Half-logarithm exponents of sum c ArcCoth(x): the map p -> e with
// sum c ArcCoth(x) = sum (e / 2) ln p, by trial division.
std::map<u64_t, s64_t> half_log_exponents(const std::vector<std::pair<u64_t, s64_t>>& terms) {
  // Keys are primes and values are half-exponents, so a formula for ln n must come out as twice
  // the exponents that log_exponents gives.
  std::map<u64_t, s64_t> e;
  // Trial division up to sqrt(v); whatever is left above 1 is a prime and is added whole.
  auto add = [&e](u64_t v, s64_t c) {
    for (u64_t p = 2; p * p <= v; p++)
      while (v % p == 0) {
        e[p] += c;
        v /= p;
      }
    if (v > 1) e[v] += c;
  };
  // ArcCoth(x) = (1/2) ln((x + 1)/(x - 1)), so x + 1 adds c to each prime and x - 1 takes c off.
  // Example: ArcCoth(3) gives 2:+2 from 4 and 2:-1 from 2, leaving {2:1}, which is (1/2) ln 2.
  for (auto [x, c] : terms) {
    add(x + 1, c);
    add(x - 1, -c);
  }
  // Drop primes that cancelled so maps compare equal to expectations that list only nonzero
  // exponents.
  for (auto it = e.begin(); it != e.end();) it = it->second == 0 ? e.erase(it) : std::next(it);
  return e;
}

// ln n as half-logarithm exponents: twice the exponents of n's prime factors.
std::map<u64_t, s64_t> log_exponents(u64_t n) {
  // Example: n = 12 gives {2:4, 3:2}, and n = 1 gives an empty map.
  std::map<u64_t, s64_t> e;
  for (u64_t p = 2; p * p <= n; p++)
    while (n % p == 0) {
      e[p] += 2;
      n /= p;
    }
  if (n > 1) e[n] += 2;
  return e;
}

std::vector<std::pair<u64_t, s64_t>> terms_of(const TermList& f) {
  std::vector<std::pair<u64_t, s64_t>> t;
  // Copies only the first count slots, in slot order, so comparisons also check the generator's
  // term order.
  for (u64_t i = 0; i < f.count; i++) t.push_back({f.slot[i].key, f.slot[i].value});
  return t;
}

TermList list_of(const std::vector<std::pair<u64_t, s64_t>>& terms) {
  TermList f;
  // A refused add fails the test but the list is still returned.
  for (auto [x, c] : terms) EXPECT_TRUE(f.add(x, c));
  return f;
}

TEST(LogFormulaTables, EveryRelationHoldsExactly) {
  for (LogFamily fam : {LogFamily::Primary, LogFamily::Secondary}) {
    // Each table entry must reduce to exactly {n:2}; since the keys are primes, only prime n can
    // pass.
    for (const LogTableFormula& f : log_formula_table(fam)) {
      std::vector<std::pair<u64_t, s64_t>> t;
      for (int i = 0; i < f.m; i++) t.push_back({f.x[i], f.c[i]});
      EXPECT_EQ(half_log_exponents(t), (std::map<u64_t, s64_t>{{f.n, 2}})) << "formula of " << f.n;
    }
    for (int k = 4; k <= 8; k++) {
      const LogBaseSet& s = log_base_set(fam, k);
      ASSERT_EQ(s.k, k);
      for (int qi = 0; qi < k; qi++) {
        std::vector<std::pair<u64_t, s64_t>> t;
        // Row qi of a base set of k arguments must give (1/2) ln of the qi-th small prime.
        for (int j = 0; j < k; j++) t.push_back({s.x[j], s.coef[qi][j]});
        EXPECT_EQ(half_log_exponents(t), (std::map<u64_t, s64_t>{{LOG_SMALL_PRIMES[qi], 1}}))
            << "base set " << k << " prime " << LOG_SMALL_PRIMES[qi];
      }
    }
    u64_t last_p = 0, last_x = 0, records = 0;
    for (const LogReduction& r : log_reduction_table(fam)) {
      // cX ArcCoth(X) = ln p - sum (c_q / 2) ln q.
      std::map<u64_t, s64_t> want{{r.p, 2}};
      for (int j = 0; j < r.m; j++) {
        EXPECT_LE(r.q[j], 19u);
        want[r.q[j]] -= r.c[j];
      }
      EXPECT_EQ(half_log_exponents({{r.X, r.cX}}), want) << r.p << " " << r.X;
      // Reductions must be strictly sorted by p and then by X, so no two entries repeat.
      EXPECT_TRUE(r.p > last_p || (r.p == last_p && r.X > last_x)) << "order at " << r.p << " " << r.X;
      last_p = r.p;
      last_x = r.X;
      records++;
    }
    // These counts pin the table sizes.
    EXPECT_EQ(records, fam == LogFamily::Primary ? 199u : 201u);
  }
  EXPECT_EQ(LOG_SMALL_PRIMES[53], 251u);
  // No reductions are listed for 7, 15 or 257, and three are listed for 17.
  for (u64_t p : {7u, 257u, 15u}) EXPECT_EQ(find_log_reductions(LogFamily::Primary, p).count, 0u) << p;
  EXPECT_EQ(find_log_reductions(LogFamily::Primary, 17).count, 3u);
}

struct Expected {
  u64_t n;
  double words;
  bool secondary;
  std::vector<std::pair<u64_t, s64_t>> terms;
  bool warns;
};

TEST(LogFormulaGenerator, ReproducesTheKnownFormulas) {
  const u64_t big = 2147483647;
  const std::vector<std::pair<u64_t, s64_t>> log2 = {{26, 18}, {4801, -2}, {8749, 8}};
  const std::vector<std::pair<u64_t, s64_t>> log10 = {{251, 478}, {449, 180}, {4801, -126}, {8749, 206}};
  // 131073 = 2·65537 − 1, so 2 ArcCoth(131073) = ln(65537/65536). Adding 16 times the Log(2) terms
  // (288, −32, 128) gives ln 65537.
  const std::vector<std::pair<u64_t, s64_t>> log65537 = {{26, 288}, {4801, -32}, {8749, 128}, {131073, 2}};
  // 31 times the Log(2) terms, minus 2 ArcCoth(2^32 − 1) = ln(2^31 / (2^31 − 1)), gives ln(2^31 −
  // 1).
  const std::vector<std::pair<u64_t, s64_t>> log_big = {{26, 558}, {4801, -62}, {8749, 248}, {4294967295, -2}};
  std::vector<Expected> cases;
  for (double w : {1e3, 1e6, 1e9}) {
    cases.push_back({2, w, false, log2, false});
    cases.push_back({10, w, false, log10, false});
    cases.push_back({65537, w, false, log65537, false});
    cases.push_back({big, w, false, log_big, false});
  }
  cases.push_back({10, 1e6, true, {{99, 180}, {244, 118}, {4801, 54}, {8749, -92}}, false});
  cases.push_back({13, 1e6, false, {{251, 534}, {449, 198}, {4801, -142}, {8191, -2}, {8749, 230}}, false});
  cases.push_back({71, 1e6, false, {{251, 885}, {449, 333}, {4801, -233}, {8749, 381}, {10081, 1}}, false});
  cases.push_back({127, 1e6, false, {{255, 1006}, {449, 378}, {6859, 168}, {31751, 308}, {32257, 742}}, false});
  cases.push_back({127, 1e3, false, {{26, 126}, {255, -2}, {4801, -14}, {8749, 56}}, true});
  for (const Expected& c : cases) {
    TermList primary, out;
    kzp_test::ScopedCapture capture;
    const double P = c.words * NATS_PER_WORD;
    // The secondary formula is derived against the primary one, so the primary is built first and
    // its output is discarded.
    if (c.secondary) derive_log_formula(primary, c.n, P, nullptr);
    // Clear the capture so that only warnings from the formula under test count.
    capture.sink.text.clear();
    const double cost = derive_log_formula(out, c.n, P, c.secondary ? &primary : nullptr);
    EXPECT_EQ(terms_of(out), c.terms) << "n = " << c.n << " at " << c.words << " words";
    // The returned cost must match the cost computed independently from the result.
    EXPECT_EQ(cost, log_formula_cost(out, P));
    const bool warned =
        capture.sink.text.find("The heuristic has found a better formula than the table entry.") != std::string::npos;
    EXPECT_EQ(warned, c.warns) << "n = " << c.n;
  }
}

TEST(LogFormulaGenerator, SecondaryFormulasBeatTheirTableEntriesWithOneWarningEach) {
  for (u64_t n : {61u, 71u}) {
    TermList f[2];
    kzp_test::ScopedCapture capture;
    EXPECT_EQ(make_log_formula(f, n, 1e6 * NATS_PER_WORD), "");
    const std::string warning = "The heuristic has found a better formula than the table entry.";
    const std::string& text = capture.sink.text;
    const size_t at = text.find(warning);
    ASSERT_NE(at, std::string::npos) << n;
    // Exactly one warning is expected. The next check also fails if the heading is missing,
    // because find then returns npos, and nothing is greater than npos.
    EXPECT_EQ(text.find(warning, at + 1), std::string::npos) << n;
    EXPECT_GT(at, text.find("Generating Secondary Formula...     ")) << n;
  }
}

TEST(LogFormulaGenerator, FormulasVerifyAndStayApart) {
  std::vector<u64_t> ns;
  for (u64_t n = 2; n <= 120; n++) ns.push_back(n);
  for (u64_t n : {251u, 257u, 1009u, 4096u, 65521u, 1000003u, 16777259u}) ns.push_back(n);
  for (u64_t n : ns) {
    TermList f[2];
    kzp_test::ScopedCapture capture;
    ASSERT_EQ(make_log_formula(f, n, 1e5 * NATS_PER_WORD), "") << n;
    for (int i = 0; i < 2; i++) {
      // Both formulas are checked by this file's own factorisation, not only by the generator's
      // verifier.
      EXPECT_EQ(half_log_exponents(terms_of(f[i])), log_exponents(n)) << n << " formula " << i;
      EXPECT_EQ(verify_log_formula(f[i], n), 0) << n;
      EXPECT_GT(f[i].count, 0u);
      for (u64_t j = 0; j < f[i].count; j++) {
        EXPECT_NE(f[i].slot[j].value, 0);
        EXPECT_GE(f[i].slot[j].key, 2u);
        EXPECT_LE(f[i].slot[j].key, 0xFFFFFFFFu);
        if (j > 0) {
          EXPECT_LT(f[i].slot[j - 1].key, f[i].slot[j].key);
        }
      }
    }
    // The two formulas are never the same formula.
    EXPECT_NE(terms_of(f[0]), terms_of(f[1])) << n;
  }
}

TEST(LogFormulaVerifier, RejectsAnyChangedCoefficient) {
  TermList f = list_of({{26, 18}, {4801, -2}, {8749, 8}});
  EXPECT_EQ(verify_log_formula(f, 2), 0);
  // The same terms equal ln 2, so they must not verify as ln 3.
  EXPECT_NE(verify_log_formula(f, 3), 0);
  for (u64_t i = 0; i < f.count; i++) {
    TermList g = f;
    g.slot[i].value += 1;
    EXPECT_NE(verify_log_formula(g, 2), 0) << i;
  }
  // Half a logarithm (odd exponents) and negative logarithms are refused.
  EXPECT_NE(verify_log_formula(list_of({{3, 1}}), 2), 0);
  // −2 ArcCoth(3) is −ln 2.
  EXPECT_NE(verify_log_formula(list_of({{3, -2}}), 1), 0);
  EXPECT_EQ(verify_log_formula(list_of({{3, 2}}), 2), 0);
  // x = 1 is refused because x − 1 is zero.
  EXPECT_NE(verify_log_formula(list_of({{1, 2}}), 2), 0);
}

TEST(LogFormulaGenerator, OneNeedsNoTermAndZeroIsFatal) {
  TermList f = list_of({{26, 18}});
  // ln 1 = 0 needs no terms and costs nothing, and the list passed in keeps its existing entry.
  EXPECT_EQ(derive_log_formula(f, 1, 1000, nullptr), 0);
  EXPECT_EQ(f.count, 1u);
  // The death test runs in a child process that must exit with code 1 and print the Log(0) error.
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        derive_log_formula(f, 0, 1000, nullptr);
      },
      ::testing::ExitedWithCode(1), "Error: Log\\(0\\)");
}

TEST(LogFormulaText, ListingAndCost) {
  const TermList f = list_of({{26, 18}, {4801, -2}, {8749, 8}});
  // A million 64-bit words of this program's size.
  const std::string text = format_log_formula(2, f, 1000000 * (8 / sizeof(kzp::wtype)));
  const std::string pad(20, ' ');
  EXPECT_EQ(text, "Log[2] = \n" + pad + "+ 18 * ArcCoth[26]\n" + pad + "- 2 * ArcCoth[4801]\n" + pad +
                      "+ 8 * ArcCoth[8749]\n\n        Cost = 1e+09\r\n\n");
  // At 0 words every term costs nothing.
  const std::string zero = format_log_formula(2, f, 0);
  // Compares only the last 19 characters, which hold the cost line.
  EXPECT_EQ(zero.substr(zero.size() - 19), "        Cost = 0\r\n\n");
  // With zero digits after the point, 1.7e9 rounds to 2e+09.
  EXPECT_EQ(cost_to_text(1.7e9, 0), "2e+09\r\n");
  // The cost of a formula skips zero coefficients.
  TermList g = list_of({{26, 18}, {99, 0}});
  // A zero coefficient adds nothing, so the cost equals that of the ArcCoth(26) term alone.
  EXPECT_EQ(log_formula_cost(g, 1000), log_term_cost(26, 1000));
}

TEST(LogFormulaText, ExpansionOfAPrimeVector) {
  kzp_test::ScopedCapture capture;
  print_log_expansion(list_of({{2, 3}, {3, -1}}));
  // Values are half-exponents, so 3 and −1 print as 3/2 and −1/2.
  EXPECT_EQ(capture.sink.text, "3/2*Log[2] - 1/2*Log[3]\n");
}

}  // namespace
