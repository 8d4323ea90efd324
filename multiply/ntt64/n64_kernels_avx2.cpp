// The AVX2 instances of the column leaves and row kernels.
#include "multiply/ntt64/n64_kernels.h"
#include "multiply/ntt64/n64_kernels_impl.h"
#include "multiply/ntt64/n64_row_kernels.h"
#include "multiply/ntt64/n64_vector_ops_avx2.h"

namespace kzp {

using namespace n64_impl;

void n64_leaf_avx2(u32_t radix, bool inverse, int kind, const N64_PrimeBlock* b, u64_t* data, u64_t s, u32_t L,
                   u64_t c) {
  using Ops = N64_Avx2Ops;
  u32_t a = radix == 8 ? 3 : 2;
  if (kind == 0) c = 0;
  if (!inverse) {
    if (kind == 0)
      leaf<Ops, false, LEAF_PLAIN>(b, data, s, L, c, a);
    else if (kind == 1)
      leaf<Ops, false, LEAF_OFFSET>(b, data, s, L, c, a);
    else
      leaf<Ops, false, LEAF_POINTS>(b, data, s, L, c, a);
  } else {
    if (kind == 0)
      leaf<Ops, true, LEAF_PLAIN>(b, data, s, L, c, a);
    else if (kind == 1)
      leaf<Ops, true, LEAF_OFFSET>(b, data, s, L, c, a);
    else
      leaf<Ops, true, LEAF_POINTS>(b, data, s, L, c, a);
  }
}

namespace {
template <u32_t M>
constexpr N64_RowKernels row_set() {
  return {RowKernels<N64_Avx2Ops, M>::forward, RowKernels<N64_Avx2Ops, M>::square,
          RowKernels<N64_Avx2Ops, M>::multiply};
}
const N64_RowKernels avx2_rows[4] = {row_set<1>(), row_set<3>(), row_set<5>(), row_set<7>()};
}  // namespace

const N64_RowKernels* n64_row_kernels_avx2(u32_t m) {
  return m == 1 || m == 3 || m == 5 || m == 7 ? &avx2_rows[m / 2] : nullptr;
}
const N64_RowKernels* n64_row_kernels(u32_t m) { return n64_row_kernels_avx2(m); }

}  // namespace kzp
