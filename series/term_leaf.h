// A leaf of a three-integer series whose terms are products of a few words:
// term k has factors p(k), q(k), r(k) (each up to four words multiplied), and
// the terms of [a, b) are merged from left to right,
//   P = P q(k) ± R p(k),   Q = Q q(k),   R = R r(k),
// the minus for the terms at odd distance from a in an alternating series.
// Every write checks its record's capacity first.
#pragma once
#include <algorithm>
#include <initializer_list>
#include "platform/hashes/hash61.h"
#include "numbers/records.h"
#include "numbers/record_errors.h"
#include "platform/word_mul.h"

namespace tarnex {

using namespace kzp;

template <typename W>
struct TermFactors {
  W p[4], q[4], r[4];
  int np = 0, nq = 0, nr = 0;
  void set_p(std::initializer_list<W> w) { np = fill(p, w); }
  void set_q(std::initializer_list<W> w) { nq = fill(q, w); }
  void set_r(std::initializer_list<W> w) { nr = fill(r, w); }

 private:
  static int fill(W* dst, std::initializer_list<W> w) {
    int n = 0;
    for (W x : w)
      if (n < 4) dst[n++] = x;
    return n;
  }
};

namespace term_leaf_detail {

template <typename W>
void need(const BasicInt<W>& x, upL_t words, const char* location) {
  if (x.AL < words) buffer_too_small(location, x.AL, words);
}

// x *= w, a carry word appended when nonzero.
template <typename W>
void mul_word(BasicInt<W>& x, W w, const char* location) {
  need(x, x.L + 1, location);
  W carry = 0;
  for (upL_t i = 0; i < x.L; i++) {
    W hi;
    W lo = mul_wide(x.T[i], w, hi);
    lo += carry;
    hi += lo < carry;
    x.T[i] = lo;
    carry = hi;
  }
  x.T[x.L] = carry;
  if (carry) x.L++;
  while (x.L > 0 && x.T[x.L - 1] == 0) x.L--;
}

template <typename W>
void set_words(BasicInt<W>& x, const W* f, int n, const char* location) {
  need(x, 1, location);
  x.T[0] = 1;
  x.L = 1;
  for (int i = 0; i < n; i++) mul_word(x, f[i], location);
}

// x = x + y (subtract: x - y, which must not go below zero).
template <typename W>
void add_to(BasicInt<W>& x, const BasicInt<W>& y, bool subtract, const char* location) {
  const upL_t n = std::max(x.L, y.L);
  need(x, n + 1, location);
  for (upL_t i = x.L; i <= n; i++) x.T[i] = 0;
  W c = 0;
  for (upL_t i = 0; i < n; i++) {
    const W a = x.T[i], b = i < y.L ? y.T[i] : 0;
    if (!subtract) {
      W s = a + b;
      W c1 = s < a;
      W t = s + c;
      c = c1 | (t < s);
      x.T[i] = t;
    } else {
      W d = a - b;
      W b1 = a < b;
      W t = d - c;
      c = b1 | (d < c);
      x.T[i] = t;
    }
  }
  if (subtract && c) unsupported_value(location, NEGATIVE_VALUE);
  x.T[n] = subtract ? 0 : c;
  x.L = n + 1;
  while (x.L > 0 && x.T[x.L - 1] == 0) x.L--;
}

}  // namespace term_leaf_detail

// P, Q, R of the terms [a, b), S a scratch integer; term(k, factors) describes
// term k.
template <typename W, typename Term>
void leaf_from_terms(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S, u64_t a, u64_t b, bool alternating,
                     Term&& term, const char* location) {
  using namespace term_leaf_detail;
  TermFactors<W> f;
  term(a, f);
  set_words(P, f.p, f.np, location);
  set_words(Q, f.q, f.nq, location);
  set_words(R, f.r, f.nr, location);
  for (u64_t k = a + 1; k < b; k++) {
    term(k, f);
    need(S, R.L, location);
    std::copy(R.T, R.T + R.L, S.T);
    S.L = R.L;
    for (int i = 0; i < f.np; i++) mul_word(S, f.p[i], location);
    for (int i = 0; i < f.nq; i++) mul_word(P, f.q[i], location);
    add_to(P, S, alternating && ((k - a) & 1) != 0, location);
    for (int i = 0; i < f.nq; i++) mul_word(Q, f.q[i], location);
    for (int i = 0; i < f.nr; i++) mul_word(R, f.r[i], location);
  }
  P.hash = hash61_words(P.T, P.L, 0);
  Q.hash = hash61_words(Q.T, Q.L, 0);
  R.hash = hash61_words(R.T, R.L, 0);
}

// P and Q of the terms [a, b) of a two-integer series whose term k is ±1/q(k)
// times the term before it, q(k) one word: from the left,
//   P = P q(k) ± 1,   Q = Q q(k),
// the minus at odd distance from a in an alternating series.
template <typename W, typename Term>
void two_term_leaf(BasicInt<W>& P, BasicInt<W>& Q, u64_t a, u64_t b, bool alternating, Term&& q, const char* location) {
  using namespace term_leaf_detail;
  W one_word = 1;
  BasicInt<W> one(&one_word, 1);
  one.L = 1;
  set_words(P, &one_word, 0, location);
  const W first = q(a);
  set_words(Q, &first, 1, location);
  for (u64_t k = a + 1; k < b; k++) {
    const W w = q(k);
    mul_word(P, w, location);
    add_to(P, one, alternating && ((k - a) & 1) != 0, location);
    mul_word(Q, w, location);
  }
  P.hash = hash61_words(P.T, P.L, 0);
  Q.hash = hash61_words(Q.T, Q.L, 0);
}

}  // namespace tarnex
