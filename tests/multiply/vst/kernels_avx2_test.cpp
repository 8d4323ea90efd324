// The AVX2 kernel set against the portable one (vesk): the lane operations on
// random and extreme values, and whole forward transforms, products and the
// cyclic and negacyclic products, which must agree bit for bit.
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include "multiply/vst/vst_ops.h"
#include "multiply/vst/vst_ops_avx2.h"
#include "multiply/vst/vst_transform.h"
#include "platform/parallel/frameworks.h"
#include "vst_test_util.h"

using namespace kzp;
using namespace vsttest;

namespace {

using PO = VST_PortableOps;
using AO = VST_Avx2Ops;

bool same(const PO::V& a, AO::V b) {
  double x[4], y[4];
  PO::store(x, a);
  AO::store(y, b);
  return std::memcmp(x, y, 32) == 0;
}

double uniform(std::mt19937_64& rng, int bits) {  // an integer in (-2^bits, 2^bits)
  return (double)((s64_t)(rng() >> (63 - bits)) - ((s64_t)1 << bits));
}

TEST(VstOpsAvx2, LaneOperationsGiveThePortableBits) {
  std::mt19937_64 rng(1);
  for (double p : {46179488366593.0, 203959406952449.0, 272129127874561.0}) {
    const double h = -1.0 / p;
    const double p4[4] = {p, p, p, p}, h4[4] = {h, h, h, h};
    const PO::Prime pp = PO::prime(p4, h4);
    const AO::Prime ap = AO::prime(p4, h4);
    for (int i = 0; i < 20000; i++) {
      double a[4], b[4], x[4];
      for (int l = 0; l < 4; l++) {
        const int bits = 30 + (int)(rng() % 22);
        a[l] = (double)((s64_t)(rng() >> (64 - bits)) - ((s64_t)1 << (bits - 1)));
        b[l] = (double)((s64_t)(rng() % (u64_t)p) - (s64_t)(p / 2));
        x[l] = (double)((s64_t)(rng() >> 12) - ((s64_t)1 << 51));
      }
      if (i < 4) a[0] = b[0] = (p - 1) / 2 * (i & 1 ? 1 : -1);  // extremes
      const PO::V pa = PO::load(a), pb = PO::load(b), px = PO::load(x);
      const AO::V va = AO::load(a), vb = AO::load(b), vx = AO::load(x);
      ASSERT_TRUE(same(PO::mulmod(pa, pb, pp), AO::mulmod(va, vb, ap)));
      ASSERT_TRUE(same(PO::reduce(px, pp), AO::reduce(vx, ap)));
      PO::V A = pa, B = pb;
      AO::V VA = va, VB = vb;
      PO::fwd_invec(A, B, pb, pp);
      AO::fwd_invec(VA, VB, vb, ap);
      ASSERT_TRUE(same(A, VA) && same(B, VB));
      PO::inv_invec(A, B, pb, pp);
      AO::inv_invec(VA, VB, vb, ap);
      ASSERT_TRUE(same(A, VA) && same(B, VB));
      // the split of a digit product (a digit below 2^47 times a value below
      // 2^51) on the grid of 2^48
      PO::V H, L;
      AO::V VH, VL;
      PO::split48(pb, px, H, L);
      AO::split48(vb, vx, VH, VL);
      ASSERT_TRUE(same(H, VH) && same(L, VL));
      // the input fold onto a 48-bit field of a value as the fold leaves it
      const double g4[4] = {-vst::TWO48 / p, -vst::TWO48 / p, -vst::TWO48 / p, -vst::TWO48 / p};
      double y[4], field[4], sf[4], sl[4], c4[4], top[4];
      for (int l = 0; l < 4; l++) {
        y[l] = (double)(rng() >> 16) + uniform(rng, 46);  // a field plus a remainder
        field[l] = (double)(rng() >> 16);
        sf[l] = uniform(rng, 44);
        sl[l] = uniform(rng, 50);
        top[l] = uniform(rng, 2);
      }
      const double c = 1 + (double)(rng() >> 11) * 0x1p-47;  // in [1, 64), as in every lane
      for (double& x : c4) x = c;
      ASSERT_TRUE(same(PO::fold48(PO::load(y), PO::load(field), PO::fold_constants(p4, g4)),
                       AO::fold48(AO::load(y), AO::load(field), AO::fold_constants(p4, g4))));
      // the quotient estimate from the top two digit sums, and the top limb
      ASSERT_TRUE(same(PO::quotient(PO::load(sl), PO::load(sf), PO::quotient_constants(c4)),
                       AO::quotient(AO::load(sl), AO::load(sf), AO::quotient_constants(c4))));
      ASSERT_TRUE(same(PO::top_limb(PO::load(top), PO::load(sl)), AO::top_limb(AO::load(top), AO::load(sl))));
    }
  }
  alignas(32) u64_t w[12];
  for (auto& x : w) x = rng();
  PO::V a, b, c, d;
  AO::V A, B, C, D;
  PO::unpack16(w, a, b, c, d);
  AO::unpack16(w, A, B, C, D);
  ASSERT_TRUE(same(a, A) && same(b, B) && same(c, C) && same(d, D));
  alignas(32) u64_t o1[12], o2[12];
  const double p = 272129127874561.0, h = -1.0 / p, p4[4] = {p, p, p, p}, h4[4] = {h, h, h, h};
  PO::pack16(o1, PO::reduce(a, PO::prime(p4, h4)), b, c, d);
  AO::pack16(o2, AO::reduce(A, AO::prime(p4, h4)), B, C, D);
  EXPECT_EQ(std::memcmp(o1, o2, 96), 0);
}

// Transforms on the AVX2 set and on the portable set leave the same bytes.
TEST(VstKernelsAvx2, TransformsAgreeWithThePortableSet) {
  const std::initializer_list<std::pair<u32_t, u32_t>> pairs = {{4, 1}, {5, 3}, {7, 5}, {9, 7}, {6, 1}};
  Storage fast(pairs, &vst_kernels_avx2()), slow(pairs, &vst_kernels_portable());
  SpawnParallelizer spawn;
  struct Case {
    s32_t f, m, k;
    u64_t tasks;
  } cases[] = {{4, 1, 11, 1}, {4, 1, 13, 2}, {5, 3, 12, 3}, {7, 5, 11, 1}, {9, 7, 12, 4}, {6, 1, 16, 8}};
  std::mt19937_64 rng(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f << " " << c.m << " " << c.k << ", " << c.tasks << " tasks");
    const NTT_Parameters p{c.f, c.m, c.k, vst_capacity(c.f, c.m, c.k)};
    VST_Transform tf(fast.base(), p, &spawn, c.tasks), ts(slow.base(), p, &spawn, c.tasks);
    const u64_t n = p.capacity / 64;
    std::vector<u32_t> a(n), b(n);
    for (auto& x : a) x = (u32_t)rng();
    for (auto& x : b) x = (u32_t)rng();
    Area af(3 * tf.buffer_bytes + tf.scratch_bytes), as(3 * ts.buffer_bytes + ts.scratch_bytes);
    for (int weighted = 0; weighted < 2; weighted++) {
      for (VST_Transform* t : {&tf, &ts}) {
        char* at = t == &tf ? af.at() : as.at();
        if (weighted)
          t->forward_n(at, a.data(), n, at + 3 * t->buffer_bytes);
        else
          t->forward(at, a.data(), n, at + 3 * t->buffer_bytes);
      }
      ASSERT_EQ(std::memcmp(af.at(), as.at(), tf.buffer_bytes), 0) << "forward, weighted " << weighted;
    }
    std::vector<u32_t> of(2 * n), os(2 * n);
    tf.mul(of.data(), a.data(), n, b.data(), n, af.at());
    ts.mul(os.data(), a.data(), n, b.data(), n, as.at());
    EXPECT_EQ(of, os);
  }
}

// The block transforms (the levels past the tiles in long transforms) on both
// sets, from the same packed rows and twiddle state.
TEST(VstKernelsAvx2, BlockTransformsAgreeWithThePortableSet) {
  BuiltEntry fast(6, 1, 8, &vst_kernels_avx2()), slow(6, 1, 8, &vst_kernels_portable());
  std::mt19937_64 rng(9);
  for (u32_t row : {2u, 3u, 4u, 5u, 8u}) {
    SCOPED_TRACE(row);
    const u64_t c = 3, rows = ((u64_t)1 << row) * c;
    const u64_t bytes = rows * fast.entry.packed_row_bytes;
    Area df(bytes), ds(bytes), wf(32 * fast.entry.scratch_rows), ws(32 * fast.entry.scratch_rows);
    Area tf(128 * fast.entry.scratch_points), ts(128 * fast.entry.scratch_points);
    // packed rows of balanced residues
    for (u64_t r = 0; r < rows; r++)
      for (u32_t j = 0; j < 6; j++) {
        const double p = fast.block(j)->p_scalar;
        for (u64_t q = 0; q < fast.entry.row_points; q += 16) {
          double v[16];
          for (double& x : v) x = (double)((s64_t)(rng() % (u64_t)p) - (s64_t)(p / 2));
          u64_t w[12];
          vst::pack16(v, w);
          std::memcpy(df.at() + r * fast.entry.packed_row_bytes + j * fast.entry.packed_row_vectors * 32 + 6 * q, w,
                      96);
        }
      }
    std::memcpy(ds.at(), df.at(), bytes);
    for (int inverse = 0; inverse < 2; inverse++) {
      VST_TwiddleState sf, ss;
      fast.entry.kernel_set().twiddles(&sf, tf.at(), &fast.entry, row + 3, row, 5, 0, VST_TW_PLAIN, inverse);
      slow.entry.kernel_set().twiddles(&ss, ts.at(), &slow.entry, row + 3, row, 5, 0, VST_TW_PLAIN, inverse);
      ASSERT_EQ(std::memcmp(tf.at(), ts.at(), 128 * 6 << row), 0) << "twiddle records";
      for (u64_t i = 0; i < c; i++) {
        if (inverse) {
          fast.entry.kernel_set().inv_block(&fast.entry, row, (double*)wf.at(),
                                            (u8_t*)df.at() + i * fast.entry.packed_row_bytes, c, &sf);
          slow.entry.kernel_set().inv_block(&slow.entry, row, (double*)ws.at(),
                                            (u8_t*)ds.at() + i * slow.entry.packed_row_bytes, c, &ss);
        } else {
          fast.entry.kernel_set().fwd_block(&fast.entry, row, (double*)wf.at(),
                                            (u8_t*)df.at() + i * fast.entry.packed_row_bytes, c, &sf);
          slow.entry.kernel_set().fwd_block(&slow.entry, row, (double*)ws.at(),
                                            (u8_t*)ds.at() + i * slow.entry.packed_row_bytes, c, &ss);
        }
      }
      ASSERT_EQ(std::memcmp(df.at(), ds.at(), bytes), 0) << "inverse " << inverse;
      ASSERT_EQ(std::memcmp(tf.at(), ts.at(), 128 * 6 << row), 0) << "advanced records";
    }
  }
}

}  // namespace

// The CRT kernels of every prime count on both sets: rows of zero residues but
// for one point (each lane of a vector in turn, the last vector too) with
// random balanced residues give the same limbs and the same overflow word,
// which is then that one point's top limb folded by its sign.
TEST(VstKernelsAvx2, CrtAgreesWithThePortableSetLaneByLane) {
  std::mt19937_64 rng(17);
  for (u32_t f = 4; f <= 9; f++) {
    for (u32_t m : {1u, 7u}) {
      SCOPED_TRACE(testing::Message() << "f " << f << ", m " << m);
      BuiltEntry fast(f, m, 8, &vst_kernels_avx2()), slow(f, m, 8, &vst_kernels_portable());
      const VST_TableEntry* e = &fast.entry;
      const u64_t R = e->row_points, w = e->row_stride * 4;
      std::vector<double> row(f * w);
      std::vector<s64_t> lf(f * R), ls(f * R);
      for (int trial = 0; trial < 24; trial++) {
        std::fill(row.begin(), row.end(), 0.0);
        const u64_t point = trial < 4 ? (u64_t)trial : trial < 8 ? R - 8 + trial : rng() % R;
        for (u32_t j = 0; j < f; j++) {
          const u64_t p = (u64_t)e->prime_block(j)->p_scalar;
          row[j * w + point] = (double)((s64_t)(rng() % p) - (s64_t)(p / 2));
        }
        const u64_t wf = vst_kernels_avx2().crt[f - 4](e, row.data(), lf.data());
        const u64_t ws = vst_kernels_portable().crt[f - 4](&slow.entry, row.data(), ls.data());
        ASSERT_EQ(lf, ls) << "point " << point;
        const s64_t top = ls[(f - 1) * R + point];
        EXPECT_EQ(wf, (u64_t)(top ^ (top >> 63))) << "point " << point;
        EXPECT_EQ(ws, wf) << "point " << point;
      }
    }
  }
}
