// Schoolbook arithmetic modulo 2^N+1 for the hybrid NTT tests, independent of the
// code under test: values are n + 1 words (the point layout), reduced bit by bit
// with double-and-add, products by the schoolbook, powers of w by repeated
// products. Slow and obviously right; both programs run it.
#pragma once
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>
#include "platform/types.h"

namespace hnttest {
using namespace kzp;

using Point = std::vector<u32_t>;

// a >= b over equal lengths.
inline bool ge(const std::vector<u32_t>& a, const std::vector<u32_t>& b) {
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] > b[i];
  return true;
}
inline void sub_in(std::vector<u32_t>& a, const std::vector<u32_t>& b) {
  s64_t c = 0;
  for (size_t i = 0; i < a.size(); i++) {
    s64_t t = (s64_t)a[i] - b[i] + c;
    a[i] = (u32_t)t;
    c = t >> 32;
  }
}
inline void add_in(std::vector<u32_t>& a, const std::vector<u32_t>& b) {
  u64_t c = 0;
  for (size_t i = 0; i < a.size(); i++) {
    u64_t t = (u64_t)a[i] + b[i] + c;
    a[i] = (u32_t)t;
    c = t >> 32;
  }
}

// The modulus 2^N + 1 in n + 2 words (room for a sum of two residues).
inline std::vector<u32_t> modulus(u64_t n) {
  std::vector<u32_t> m(n + 2, 0);
  m[0] = 1;
  m[n] = 1;
  return m;
}

inline Point zero(u64_t n) { return Point(n + 1, 0); }
inline Point small(u64_t n, u32_t v) {
  Point p = zero(n);
  p[0] = v;
  return p;
}
inline Point minus_one(u64_t n) {
  Point p = zero(n);
  p[n] = 1;
  return p;
}

inline Point add(const Point& a, const Point& b, u64_t n) {
  std::vector<u32_t> s(a), t(b), m = modulus(n);
  s.push_back(0);
  t.push_back(0);
  add_in(s, t);
  if (ge(s, m)) sub_in(s, m);
  s.pop_back();
  return s;
}
inline Point sub(const Point& a, const Point& b, u64_t n) {
  std::vector<u32_t> s(a), t(b), m = modulus(n);
  s.push_back(0);
  t.push_back(0);
  if (!ge(s, t)) add_in(s, m);
  sub_in(s, t);
  s.pop_back();
  return s;
}
inline Point neg(const Point& a, u64_t n) { return sub(zero(n), a, n); }

// Any number of words, reduced modulo 2^N + 1 by double-and-add from the top bit.
inline Point reduce(const std::vector<u32_t>& big, u64_t n) {
  Point r = zero(n), one = small(n, 1);
  for (size_t i = big.size(); i-- > 0;) {
    for (int bit = 31; bit >= 0; bit--) {
      r = add(r, r, n);
      if ((big[i] >> bit) & 1) r = add(r, one, n);
    }
  }
  return r;
}

inline Point mul(const Point& a, const Point& b, u64_t n) {
  std::vector<u32_t> prod(2 * n + 2, 0);
  for (u64_t i = 0; i <= n; i++) {
    u64_t c = 0;
    for (u64_t j = 0; j <= n; j++) {
      u64_t t = (u64_t)a[i] * b[j] + prod[i + j] + c;
      prod[i + j] = (u32_t)t;
      c = t >> 32;
    }
    prod[i + n + 1] = (u32_t)c;
  }
  return reduce(prod, n);
}

// x * 2^s by s doublings.
inline Point shift(Point x, u64_t s, u64_t n) {
  for (u64_t i = 0; i < s; i++) x = add(x, x, n);
  return x;
}

// w = 2^(3N/4) - 2^(N/4).
inline Point root(u64_t n) {
  const u64_t N = 32 * n;
  return sub(shift(small(n, 1), 3 * N / 4, n), shift(small(n, 1), N / 4, n), n);
}

// w^0 .. w^(count - 1) by repeated products.
inline std::vector<Point> root_powers(u64_t n, u64_t count) {
  std::vector<Point> p;
  Point w = root(n), x = small(n, 1);
  for (u64_t e = 0; e < count; e++) {
    p.push_back(x);
    x = mul(x, w, n);
  }
  return p;
}

// Points worth testing: 0, 1, 2, 2^N - 1, 2^N, runs of 0 and all-ones words,
// and random residues.
inline std::vector<Point> interesting_points(u64_t n, std::mt19937& rng, int random_count) {
  std::vector<Point> v;
  v.push_back(zero(n));
  v.push_back(small(n, 1));
  v.push_back(small(n, 2));
  Point all(n + 1, 0xFFFFFFFFu);
  all[n] = 0;
  v.push_back(all);
  v.push_back(minus_one(n));
  Point high = zero(n);
  high[n - 1] = 0x80000000u;
  v.push_back(high);
  Point edge = all;  // 2^N - 2^32: a long run of ones above a zero word
  edge[0] = 0;
  v.push_back(edge);
  for (int i = 0; i < random_count; i++) {
    Point p = zero(n);
    for (u64_t j = 0; j < n; j++) p[j] = rng();
    v.push_back(p);
  }
  return v;
}

// Normal form: the top word is 0, or 1 with every residue word 0.
inline bool normal(const u32_t* p, u64_t n) {
  if (p[n] == 0) return true;
  if (p[n] != 1) return false;
  for (u64_t i = 0; i < n; i++)
    if (p[i] != 0) return false;
  return true;
}

}  // namespace hnttest
