// A slow, obviously correct natural number for the leaf tests: 32-bit limbs,
// schoolbook arithmetic, nothing shared with the program's kernels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "numbers/records.h"

namespace consttest {

struct Nat {
  std::vector<uint32_t> d;  // least significant first, no zero top limbs

  Nat() = default;
  Nat(uint64_t v) {  // NOLINT: implicit on purpose
    while (v) {
      d.push_back((uint32_t)v);
      v >>= 32;
    }
  }
  bool zero() const { return d.empty(); }
  void trim() {
    while (!d.empty() && d.back() == 0) d.pop_back();
  }
  friend Nat operator*(const Nat& a, const Nat& b) {
    Nat r;
    r.d.assign(a.d.size() + b.d.size(), 0);
    for (size_t i = 0; i < a.d.size(); i++) {
      uint64_t c = 0;
      for (size_t j = 0; j < b.d.size(); j++) {
        uint64_t t = (uint64_t)a.d[i] * b.d[j] + r.d[i + j] + c;
        r.d[i + j] = (uint32_t)t;
        c = t >> 32;
      }
      r.d[i + b.d.size()] = (uint32_t)c;
    }
    r.trim();
    return r;
  }
  friend Nat operator+(const Nat& a, const Nat& b) {
    Nat r;
    uint64_t c = 0;
    for (size_t i = 0; i < std::max(a.d.size(), b.d.size()); i++) {
      uint64_t t = c + (i < a.d.size() ? a.d[i] : 0) + (i < b.d.size() ? b.d[i] : 0);
      r.d.push_back((uint32_t)t);
      c = t >> 32;
    }
    if (c) r.d.push_back((uint32_t)c);
    r.trim();
    return r;
  }
  // a - b for a >= b.
  friend Nat operator-(const Nat& a, const Nat& b) {
    Nat r;
    int64_t c = 0;
    for (size_t i = 0; i < a.d.size(); i++) {
      int64_t t = (int64_t)a.d[i] - (i < b.d.size() ? b.d[i] : 0) + c;
      c = t < 0 ? -1 : 0;
      r.d.push_back((uint32_t)(t + (c ? ((int64_t)1 << 32) : 0)));
    }
    r.trim();
    return r;
  }
  friend bool operator==(const Nat& a, const Nat& b) { return a.d == b.d; }
  Nat shl(uint64_t bits) const {
    Nat r;
    r.d.assign(bits / 32, 0);
    uint32_t s = bits % 32, c = 0;
    for (uint32_t v : d) {
      r.d.push_back(s ? (v << s) | c : v);
      c = s ? v >> (32 - s) : 0;
    }
    r.d.push_back(c);
    r.trim();
    return r;
  }
  // Value modulo 2^61 - 1.
  uint64_t mod61() const {
    const uint64_t M = (1ull << 61) - 1;
    uint64_t h = 0;
    for (size_t i = d.size(); i-- > 0;) {
      // h = h * 2^32 + d[i] mod M, one doubling at a time.
      for (int k = 0; k < 32; k++) {
        h <<= 1;
        if (h >= M) h -= M;
      }
      h += d[i];
      while (h >= M) h -= M;
    }
    return h;
  }
  std::string hex() const {
    if (d.empty()) return "0";
    static const char* x = "0123456789abcdef";
    std::string s;
    for (size_t i = d.size(); i-- > 0;)
      for (int k = 28; k >= 0; k -= 4) s += x[(d[i] >> k) & 15];
    size_t p = s.find_first_not_of('0');
    return s.substr(p);
  }
};

template <typename W>
Nat nat_of(const W* words, kzp::upL_t n) {
  Nat r;
  for (kzp::upL_t i = 0; i < n; i++) {
    if constexpr (sizeof(W) == 8) {
      r.d.push_back((uint32_t)words[i]);
      r.d.push_back((uint32_t)(words[i] >> 32));
    } else {
      r.d.push_back(words[i]);
    }
  }
  r.trim();
  return r;
}

template <typename W>
Nat nat_of(const kzp::BasicInt<W>& x) {
  return nat_of(x.T, x.L);
}

// An exact float's value times 2^(word bits * shift), which must be whole.
template <typename W>
Nat nat_of(const kzp::ExactFloat<W>& x, int64_t shift = 0) {
  return nat_of(x.T, x.L).shl((uint64_t)((x.exp + shift) * 8 * (int64_t)sizeof(W)));
}

}  // namespace consttest
