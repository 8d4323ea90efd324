// Shared by the ExactFloat tests: records over vectors and a multiplication
// context with real lookup tables and a work area sized for the products.
#pragma once
#include <vector>
#include "multiply/lookup_tables.h"
#include "multiply/registry.h"
#include "numbers/records.h"
#include "multiply/lookup_storage.h"
#include "multiply/mul_context.h"

namespace numtest {

using namespace kzp;

// A record over a fresh buffer of AL words holding the words w at exp, its hash
// computed from the words.
template <typename W>
struct EF {
  std::vector<W> buf;
  ExactFloat<W> x;
  EF(const std::vector<W>& w, s64_t exp, upL_t AL = 0) : buf(AL ? AL : w.size() + 1, (W)0x5A) {
    std::copy(w.begin(), w.end(), buf.begin());
    x = ExactFloat<W>(buf.data(), buf.size());
    x.L = w.size();
    x.exp = exp;
    x.hash = x.compute_hash();
  }
  explicit EF(upL_t AL) : buf(AL, (W)0x5A), x(buf.data(), AL) {}
  std::vector<W> words() const { return std::vector<W>(x.T, x.T + x.L); }
};

// The longest product these tests ask for: the 32-bit program's stay inside
// its Karatsuba row (under 6,400 bits), where qemu runs them quickly.
template <typename W>
constexpr upL_t max_product_words() {
  return sizeof(void*) == 4 ? 5120 / (sizeof(W) * 8) : 16384;
}

// A context for products up to n words of W: tables from the process cache,
// a 64-byte aligned work area of the registry's largest need.
template <typename W>
struct ProductContext {
  std::vector<u64_t> area;
  MulContext ctx;
  explicit ProductContext(upL_t n) {
    constexpr u64_t bits = sizeof(W) * 8;
    ctx.tables = &lookup_tables_for_size((u64_t)n * bits)->tables;
    u64_t bytes = sizeof(W) == 4 ? kzp_mul_memory_B(ram32_registry(), n, 1, false)
                                 : kzp_mul_memory_B(ram64_registry(), n, 1, false);
    area.assign(bytes / 8 + 16, 0);
    char* p = reinterpret_cast<char*>(area.data());
    p += (64 - (reinterpret_cast<uintptr_t>(p) & 63)) & 63;
    ctx.tasks = 1;
    ctx.scratch = p;
    ctx.scratch_bytes = bytes;
  }
};

}  // namespace numtest
