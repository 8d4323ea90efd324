// The column kernels of the outer levels of the in-memory 48-bit NTT over
// groups of four primes: the AVX2 kernels and their portable twins leave the
// same canonical residues, plain and negacyclic, for short and long columns.
#include <gtest/gtest.h>

#include <random>

#include "multiply/c17/c17_block_kernels.h"
#include "multiply/c17/c17_residue.h"
#include "tests/multiply/c17/c17_test_util.h"

namespace {

using namespace c17test;

// The canonical residue of lane l of a vector of group g.
u64_t canonical(const C17_Entry& e, u32_t g, u32_t l, u64_t x) { return c17_canonical_of(x, e.tables[g].k.prime[l]); }

TEST(C17BlockKernels, AvxAndPortableColumnPassesAgree) {
  Entries tables(8, 3);
  const C17_Entry& e = tables.entries[c17_entry_index(8, 3)];
  std::mt19937_64 rng(5);
  for (bool nega : {false, true}) {
    for (u32_t g : {2u, 5u}) {
      const u64_t R = (u64_t)1 << g, width = 16, step = 40;
      std::vector<u64_t> x(4 * R * step), y;
      for (u64_t i = 0; i < x.size(); i++) x[i] = rng() % e.tables[1].k.prime[i % 4];
      y = x;
      std::vector<C17_TwistRow> ra(R), rb(R);
      std::vector<u64_t> work(4 * 8 * R);
      const C17_GroupTables* t = e.tables + 1;
      const u32_t level = 9 + (nega ? 1 : 0);
      const u64_t order = (u64_t)3 << level;
      c17_block_kernels_avx2().twist_rows(t, g, t->root[level], order, nega, 48, ra.data());
      c17_block_kernels_portable().twist_rows(t, g, t->root[level], order, nega, 48, rb.data());
      c17_block_kernels_avx2().forward(t, x.data() + 8, step, g, width, nega, ra.data(), work.data());
      c17_block_kernels_portable().forward(t, y.data() + 8, step, g, width, nega, rb.data(), work.data());
      c17_block_kernels_avx2().inverse(t, x.data() + 8, step, g, width, nega, ra.data(), work.data());
      c17_block_kernels_portable().inverse(t, y.data() + 8, step, g, width, nega, rb.data(), work.data());
      for (u64_t i = 0; i < x.size(); i++)
        ASSERT_EQ(canonical(e, 1, i % 4, x[i]), canonical(e, 1, i % 4, y[i])) << "g=" << g << " nega=" << nega;
    }
  }
}

}  // namespace
