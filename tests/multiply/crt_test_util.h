// Shared by the CRT product tests: a schoolbook transform with half-length
// cyclic and negacyclic products, and plain digit arithmetic to check against.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "multiply/crt.h"
#include "mul_test_util.h"

namespace crttest {

using namespace kzp;
using Digits = std::vector<u32_t>;

// Digits of a word array, low digit first.
template <typename W>
Digits to_digits(const W* p, size_t n) {
  Digits d(n * sizeof(W) / 4);
  std::memcpy(d.data(), p, d.size() * 4);
  return d;
}

// a + b (equal lengths), returning the carry out.
inline u32_t add_into(Digits& a, const Digits& b) {
  u64_t c = 0;
  for (size_t i = 0; i < a.size(); i++) {
    c += (u64_t)a[i] + b[i];
    a[i] = (u32_t)c;
    c >>= 32;
  }
  return (u32_t)c;
}
// a - b (equal lengths), returning the borrow out.
inline u32_t sub_into(Digits& a, const Digits& b) {
  u64_t borrow = 0;
  for (size_t i = 0; i < a.size(); i++) {
    u64_t d = (u64_t)a[i] - b[i] - borrow;
    a[i] = (u32_t)d;
    borrow = (d >> 32) & 1;
  }
  return (u32_t)borrow;
}
inline bool all_ones(const Digits& a) {
  for (u32_t d : a)
    if (d != ~0u) return false;
  return true;
}
inline bool all_zero(const Digits& a) {
  for (u32_t d : a)
    if (d != 0) return false;
  return true;
}

// x (at most 2N digits) modulo 2^(32N) - 1, in [0, 2^(32N) - 1).
inline Digits mod_mersenne(Digits x, size_t N) {
  x.resize(2 * N, 0);
  Digits lo(x.begin(), x.begin() + N), hi(x.begin() + N, x.end());
  if (add_into(lo, hi)) {
    Digits one(N, 0);
    one[0] = 1;
    add_into(lo, one);
  }
  if (all_ones(lo)) lo.assign(N, 0);
  return lo;
}

// x (at most 2N digits, plus top * 2^(64N) when top is set) modulo
// 2^(32N) + 1, as N digits and a top flag (canonical: flag only with zero digits).
inline Digits mod_fermat(Digits x, size_t N, int& top) {
  x.resize(2 * N, 0);
  Digits lo(x.begin(), x.begin() + N), hi(x.begin() + N, x.end());
  top = 0;
  if (sub_into(lo, hi)) {
    // lo - hi + W^N + 1, where lo holds lo - hi + W^N.
    Digits one(N, 0);
    one[0] = 1;
    if (add_into(lo, one)) top = 1;
  }
  return lo;
}

// Digits of a negacyclic residue as one number of N + 1 digits.
inline Digits with_top(Digits d, int top) {
  d.push_back((u32_t)top);
  return d;
}

// A transform whose "buffers" hold the operand's digits and whose products are
// schoolbook ones reduced modulo W^N -/+ 1. It spoils the A buffer and its own
// scratch on every inverse, so that a work-area overlap shows in the result.
class SchoolbookCrtTransform : public CrtTransform {
 public:
  // N words of word_bytes bytes; buffers of at least 2N words (as the work
  // area layout asks) plus slack bytes.
  SchoolbookCrtTransform(upL_t N, upL_t word_bytes, upL_t slack = 0) : digits_(N * word_bytes / 4) {
    length_bits = (u64_t)N * word_bytes * 8;
    buffer_bytes = 2 * N * word_bytes + slack;
    scratch_bytes = 256;
  }
  // The bit length alone (for the length checks).
  void set_length_bits(u64_t bits) { length_bits = bits; }

  const char* get_name() const override { return "Schoolbook CRT"; }
  bool same_parameters(const BasicTransform& o) const override { return o.length_bits == length_bits; }

  void forward(void* buf, const u64_t* in, upL_t n, void*) override { load(buf, in, n); }
  void forward(void* buf, const u32_t* in, upL_t n, void*) override { load(buf, in, n); }
  void inverse_fsqr(void*, u64_t*, upL_t, upL_t, void*) override { ADD_FAILURE() << "not used"; }
  void inverse_fsqr(void*, u32_t*, upL_t, upL_t, void*) override { ADD_FAILURE() << "not used"; }
  void inverse_fmul(void*, const void*, u64_t*, upL_t, upL_t, void*) override { ADD_FAILURE() << "not used"; }
  void inverse_fmul(void*, const void*, u32_t*, upL_t, upL_t, void*) override { ADD_FAILURE() << "not used"; }

  void forward_c(void* buf, const u64_t* in, upL_t n, void*) override { load(buf, in, n); }
  void forward_c(void* buf, const u32_t* in, upL_t n, void*) override { load(buf, in, n); }
  void forward_n(void* buf, const u64_t* in, upL_t n, void*) override { load(buf, in, n); }
  void forward_n(void* buf, const u32_t* in, upL_t n, void*) override { load(buf, in, n); }
  void inverse_fsqr_c(void* buf, u64_t* out, void* s) override { inverse_c(buf, buf, out, s); }
  void inverse_fsqr_c(void* buf, u32_t* out, void* s) override { inverse_c(buf, buf, out, s); }
  void inverse_fmul_c(void* a, const void* b, u64_t* out, void* s) override { inverse_c(a, b, out, s); }
  void inverse_fmul_c(void* a, const void* b, u32_t* out, void* s) override { inverse_c(a, b, out, s); }
  u64_t inverse_fsqr_n(void* buf, u64_t* out, void* s) override { return inverse_n(buf, buf, out, s); }
  u32_t inverse_fsqr_n(void* buf, u32_t* out, void* s) override { return inverse_n(buf, buf, out, s); }
  u64_t inverse_fmul_n(void* a, const void* b, u64_t* out, void* s) override { return inverse_n(a, b, out, s); }
  u32_t inverse_fmul_n(void* a, const void* b, u32_t* out, void* s) override { return inverse_n(a, b, out, s); }

  int forward_calls = 0, negacyclic_inverses = 0;

 private:
  template <typename W>
  void load(void* buf, const W* in, upL_t n) {
    forward_calls++;
    const upL_t nd = n * sizeof(W) / 4;
    ASSERT_LE(nd, digits_) << "operand longer than the transform";
    u32_t* d = static_cast<u32_t*>(buf);
    std::memcpy(d, in, nd * 4);
    std::fill(d + nd, d + digits_, 0u);
  }
  Digits product(const void* a, const void* b, void* scratch) const {
    const u32_t* pa = static_cast<const u32_t*>(a);
    const u32_t* pb = static_cast<const u32_t*>(b);
    Digits p = multest::naive_mul(Digits(pa, pa + digits_), Digits(pb, pb + digits_));
    std::memset(const_cast<void*>(a), 0x5C, buffer_bytes);
    std::memset(scratch, 0x3E, scratch_bytes);
    return p;
  }
  void inverse_c(void* a, const void* b, void* out, void* scratch) {
    Digits r = mod_mersenne(product(a, b, scratch), digits_);
    std::memcpy(out, r.data(), digits_ * 4);
  }
  int inverse_n(void* a, const void* b, void* out, void* scratch) {
    negacyclic_inverses++;
    int top;
    Digits r = mod_fermat(product(a, b, scratch), digits_, top);
    std::memcpy(out, r.data(), digits_ * 4);
    return top;
  }
  upL_t digits_;
};

// A work area for CRT_mulp with t, filled with a pattern and followed by
// guard bytes.
struct CrtArea {
  explicit CrtArea(const BasicTransform& t) : bytes(CRT_mulp_memory(t)), area(bytes / 8 + 9, GUARD) {
    std::memset(area.data(), 0x77, bytes);
  }
  void* data() { return area.data(); }
  bool guards_intact() const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(area.data());
    for (size_t i = bytes; i < area.size() * 8; i++)
      if (p[i] != 0xA7) return false;
    return true;
  }
  static constexpr u64_t GUARD = 0xA7A7A7A7A7A7A7A7ull;
  upL_t bytes;
  std::vector<u64_t> area;
};

}  // namespace crttest
