// Leaf of the lemniscatic arcsine series ArcSinlemn(n/d): a single term has
// P = R = n^4 (2k - 1)(4k - 3) and Q = d^4 (2k)(4k + 1), each a 128-bit product
// of the two linear factors times the fourth power; longer ranges split down
// to single terms (leaf_split.h).
#include "constants/leaf_split.h"
#include "constants/leaf_words.h"
#include "constants/series_leaves.h"

namespace tarnex {

template <typename W>
void ArcSinlemn_BSR_End1(u64_t n4, u64_t d4, BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1,
                         BasicInt<W>& S2, u64_t first, u64_t end) {
  auto term = [n4, d4](BasicInt<W>& p, BasicInt<W>& q, BasicInt<W>& r, u64_t k) {
    // 32-bit words need 5 words once the linear factors pass 32 bits.
    const upL_t need = sizeof(W) == 8 || k <= ((u64_t)1 << 30) - 1 ? 3 : 5;
    check_capacity(p, need, "ArcSinlemn_BSR_End1()");
    check_capacity(q, need, "ArcSinlemn_BSR_End1()");
    SmallNat<3> pv(2 * k - 1);
    pv.mul(4 * k - 3).mul(n4);
    SmallNat<3> qv(2 * k);
    qv.mul(4 * k + 1).mul(d4);
    store_nat(p, pv);
    store_nat(q, qv);
    r.set_BasicInt(p);
  };
  p2b3_leaf_split(term, false, P, Q, R, S1, S2, first, end);
}

template void ArcSinlemn_BSR_End1<kzp::u32_t>(u64_t, u64_t, BasicInt<kzp::u32_t>&, BasicInt<kzp::u32_t>&,
                                              BasicInt<kzp::u32_t>&, BasicInt<kzp::u32_t>&, BasicInt<kzp::u32_t>&,
                                              u64_t, u64_t);
template void ArcSinlemn_BSR_End1<kzp::u64_t>(u64_t, u64_t, BasicInt<kzp::u64_t>&, BasicInt<kzp::u64_t>&,
                                              BasicInt<kzp::u64_t>&, BasicInt<kzp::u64_t>&, BasicInt<kzp::u64_t>&,
                                              u64_t, u64_t);

}  // namespace tarnex
