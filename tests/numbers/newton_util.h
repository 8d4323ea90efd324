// Shared by the product and Newton tests: floats over owned buffers, contexts
// with real lookup tables and scratch, and exact checks by schoolbook products.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "multiply/lookup_tables.h"
#include "multiply/registry.h"
#include "words/kernels.h"
#include "numbers/records.h"
#include "platform/word_mul.h"
#include "platform/parallel/framework_registry.h"
#include "platform/parallel/frameworks.h"
#include "multiply/mul_context.h"

namespace newtontest {

using namespace kzp;

using WordTypes = ::testing::Types<u32_t, u64_t>;

// A float with its own buffer.
template <typename W>
struct OwnedFloat {
  std::vector<W> buf;
  BigFloat<W> f;
  explicit OwnedFloat(upL_t capacity) : buf(capacity + 1, (W)0x5a5a5a5a5a5a5a5aull), f(buf.data(), capacity) {}
  OwnedFloat(const std::vector<W>& words, s64_t exp, u8_t sign) : OwnedFloat(words.size()) {
    std::copy(words.begin(), words.end(), buf.begin());
    f.L = words.size();
    f.exp = exp;
    f.sign = sign;
  }
  std::vector<W> words() const { return std::vector<W>(f.T, f.T + f.L); }
};

// A context over a real framework, real lookup tables and a scratch that serves
// every product up to max_words words of W.
template <typename W>
struct Context {
  std::unique_ptr<BasicParallelizer> framework;
  std::vector<u64_t> area;
  MulContext ctx;
  Context(upL_t max_words, upL_t tasks = 1, const std::string& key = "none") {
    framework = make_parallelizer(key);
    const u64_t bytes = sizeof(W) == 8 ? kzp_mul_memory_B(ram64_registry(), max_words, tasks, false)
                                       : kzp_mul_memory_B(ram32_registry(), max_words, tasks, false);
    area.resize(bytes / 8 + 16);
    char* p = reinterpret_cast<char*>(area.data());
    p += (64 - (reinterpret_cast<uintptr_t>(p) & 63)) & 63;
    ctx.tables = &lookup_tables_for_size((u64_t)max_words * 8 * sizeof(W))->tables;
    ctx.framework = framework.get();
    ctx.tasks = tasks;
    ctx.scratch = p;
    ctx.scratch_bytes = bytes;
  }
};

template <typename W>
std::vector<W> schoolbook(const std::vector<W>& a, const std::vector<W>& b) {
  std::vector<W> out(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); i++) {
    W carry = 0;
    for (size_t j = 0; j < b.size(); j++) {
      W hi;
      W lo = mul_wide(a[i], b[j], hi);
      W s = out[i + j] + lo;
      hi += s < lo;
      W t = s + carry;
      hi += t < s;
      out[i + j] = t;
      carry = hi;
    }
    out[i + b.size()] = carry;
  }
  return out;
}

// The position of the top non-zero word of |x - y| for two values given as
// words and exponents; a very low number when they are equal.
template <typename W>
s64_t difference_top(const std::vector<W>& x, s64_t ex, const std::vector<W>& y, s64_t ey) {
  const s64_t lo = std::min(ex, ey);
  const s64_t hi = std::max(ex + (s64_t)x.size(), ey + (s64_t)y.size()) + 1;
  std::vector<W> a(hi - lo, 0), b(hi - lo, 0);
  std::copy(x.begin(), x.end(), a.begin() + (ex - lo));
  std::copy(y.begin(), y.end(), b.begin() + (ey - lo));
  std::vector<W> d(a.size());
  // a - b, then negate when it borrowed
  if (kzp_sub(d.data(), a.data(), b.data(), a.size(), 0)) kzp_sub(d.data(), b.data(), a.data(), a.size(), 0);
  for (size_t i = d.size(); i-- > 0;)
    if (d[i] != 0) return lo + (s64_t)i;
  return INT64_MIN / 2;
}

// A random normalized float of n words.
template <typename W>
std::vector<W> random_float_words(std::mt19937_64& rng, size_t n, int pattern) {
  std::vector<W> v(n);
  for (auto& w : v) {
    if (pattern == 1)
      w = (W)~W(0);
    else if (pattern == 2)
      w = 0;
    else
      w = (W)rng();
  }
  if (pattern == 2 && n > 0) v[n - 1] = 1;  // an exact power of W
  if (v[n - 1] == 0) v[n - 1] = 1;
  return v;
}

}  // namespace newtontest
