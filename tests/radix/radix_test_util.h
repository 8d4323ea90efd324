// Shared by the radix tests: conversions over real lookup tables and
// frameworks, random fractions with carry-breaking patterns, and the naive
// conversion (one multiplication of the whole fraction by R per digit) that
// every conversion is checked against.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "multiply/lookup_tables.h"
#include "words/kernels.h"
#include "platform/parallel/framework_registry.h"
#include "platform/parallel/frameworks.h"
#include "platform/memory/guarded_block.h"
#include "radix/cbr_convert.h"
#include "radix/cbr_plan.h"

namespace radixtest {

using namespace kzp;

using WordTypes = ::testing::Types<u32_t, u64_t>;

// qemu runs the 32-bit program about two orders of magnitude slower.
constexpr bool SMALL = sizeof(void*) == 4;

// Random fraction words: 0 uniform, 1 all ones, 2 zeros, 3 runs of ones and
// zeros between random words.
template <typename W>
std::vector<W> random_fraction(std::mt19937_64& rng, size_t n, int pattern) {
  std::vector<W> v(n);
  for (auto& w : v) {
    const u64_t r = rng();
    switch (pattern) {
      case 1: w = (W)~W(0); break;
      case 2: w = 0; break;
      case 3: w = r % 8 < 3 ? (W)~W(0) : r % 8 < 6 ? W(0) : (W)rng(); break;
      default: w = (W)r; break;
    }
  }
  return v;
}

// floor(x * R^n) digit by digit: the whole fraction times R, the carry out is
// the next digit. Returns n digits (least significant first) and the next one.
template <typename W>
std::vector<W> naive_digits(W R, std::vector<W> x, u64_t n, W* next = nullptr) {
  std::vector<W> out(n);
  for (u64_t j = 0; j < n; j++) out[n - 1 - j] = x.empty() ? W(0) : kzp_mul_uW_ip(x.data(), x.size(), R, (W)0);
  const W nx = x.empty() ? W(0) : kzp_mul_uW_ip(x.data(), x.size(), R, (W)0);
  if (next) *next = nx;
  return out;
}

// |a - b| <= 1 for two numbers of n digits of radix R, least significant first.
template <typename W>
bool within_one_unit(W R, const std::vector<W>& a, const std::vector<W>& b) {
  if (a.size() != b.size()) return false;
  // Subtract the smaller from the larger (compared from the top) and check the
  // difference is 0 or 1.
  const std::vector<W>* hi = &a;
  const std::vector<W>* lo = &b;
  for (size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) {
      if (a[i] < b[i]) std::swap(hi, lo);
      break;
    }
  }
  std::vector<W> d(a.size());
  W borrow = 0;
  for (size_t i = 0; i < a.size(); i++) {
    const W x = (*hi)[i], y = (*lo)[i];
    if (x >= y && x - y >= borrow) {
      d[i] = x - y - borrow;
      borrow = 0;
    } else {
      d[i] = (R - y - borrow) + x;  // below R: x < y + borrow
      borrow = 1;
    }
  }
  if (d.empty()) return true;
  if (d[0] > 1) return false;
  for (size_t i = 1; i < d.size(); i++)
    if (d[i] != 0) return false;
  return true;
}

// A framework, its tables and a guarded block for conversions.
template <typename W>
struct Converter {
  std::unique_ptr<BasicParallelizer> framework;
  upL_t tasks;

  explicit Converter(upL_t tasks_ = 1, const std::string& key = "")
      : framework(key.empty() ? (tasks_ > 1 ? make_parallelizer("pushpool") : make_parallelizer("none"))
                              : make_parallelizer(key)),
        tasks(tasks_) {}

  // Tables for the largest product of a conversion of n digits of R.
  static const LookupTables* tables_for(W R, u64_t n) {
    CBRv2Plan<W> plan;
    u64_t words = 16;
    // A refused radix (R < 2) sets nothing in the plan: the smallest tables.
    if (kzp_CBRv2_ci_btrf_init<W>(plan, nullptr, R, n, nullptr, 1, 1) == 0)
      for (u32_t i = 0; i < plan.levels; i++) words = std::max(words, plan.product_words[i]);
    return &lookup_tables_for_size(words * 8 * sizeof(W))->tables;
  }

  // n digits of R of the fraction x (least significant word first); the digit
  // after them into *next. Returns the conversion's result code.
  int convert(W R, const std::vector<W>& x, u64_t n, std::vector<W>& out, W* next = nullptr,
              StatusLine* status = nullptr) {
    out.assign(n, W(0x5a));
    u64_t bytes = cbr_memory_bytes<W>(R, n, tasks);
    if (bytes == ~u64_t(0)) bytes = 4096;  // no plan: the conversion refuses before it uses the block
    OwnedBuffer block(aligned_malloc(nullptr, (upL_t)bytes, 64));
    return CBRv2_convert_ram<W>(tables_for(R, n), R, out.data() + n, n, next, x.data() + x.size(), x.size(),
                                block.get(), framework.get(), tasks, status);
  }
};

}  // namespace radixtest
