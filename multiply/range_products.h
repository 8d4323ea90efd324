// Range products: a window of the words of a product, the full product formed
// by the Karatsuba kernels in the caller's scratch; and the scratch sizes of the
// Karatsuba products.
#pragma once
#include "multiply/karatsuba.h"
#include "platform/types.h"

namespace kzp {

// Range products: words s .. e - 1 of the product into dst[0 .. e - s - 1],
// the full product formed in the scratch area by the Karatsuba kernels. When
// the shorter operand is shorter than s, the low words that cannot reach the
// window are dropped, and the window then lacks the carries of the dropped
// part.
template <typename W>
void kzp_sqr_range(W* dst, upL_t s, upL_t e, const W* A, upL_t n, W* scratch);
template <typename W>
void kzp_mul_range(W* dst, upL_t s, upL_t e, const W* A, const W* B, upL_t n, W* scratch);
template <typename W>
void kzp_mul_range_unbalanced(W* dst, upL_t s, upL_t e, const W* A, upL_t na, const W* B, upL_t nb, W* scratch);
template <typename W>
upL_t kzp_sqr_range_bytes(upL_t s, upL_t e, upL_t n);
template <typename W>
upL_t kzp_mul_range_bytes(upL_t s, upL_t e, upL_t n);
template <typename W>
upL_t kzp_mul_range_unbalanced_bytes(upL_t s, upL_t e, upL_t na, upL_t nb);
// Scratch bytes of a full product of n words.
template <typename W>
upL_t kzp_mul_bytes(upL_t n);

}  // namespace kzp
