// The unrolled column kernels and the tiles: the column levels next to the
// stages. A forward column kernel loads 2^d rows (d = 2, 3) through the input
// stage and runs d decimation-in-frequency levels of a transform over 2^g rows at
// column col (its rows sit at col + k*2^(g-d)); the weighted members first
// multiply row n of that transform by T_(g+1)[n] (negacyclic products). The
// inverse kernels run the mirror and hand each row to the output stage. A tile is
// a complete c-level transform of 2^c rows fused with the twiddle pass of its
// records: forward from the input stage into packed rows, inverse from packed
// rows into the output stage.
//
// Work rows here are rows of all f primes (f*(V + 1) vectors); row steps count
// them.
#pragma once
#include "platform/isa.h"
#include "multiply/vst/vst_impl_blocks.h"
#include "multiply/vst/vst_stages.h"

namespace kzp::vst_impl {
TARNEX_ISA_BEGIN

template <class O>
struct Tiles : Blocks<O> {
  using Bk = Blocks<O>;
  using B = Passes<O>;
  using V = typename O::V;
  using P = typename O::Prime;

  static u64_t work_row(const VST_TableEntry* t) { return t->data_row_stride * 4; }
  static double* seg(const VST_TableEntry* t, double* row, u32_t q) { return row + q * t->row_stride * 4; }

  // Reductions of the forward column kernels: (sum, difference) of pair
  // (k, k + 2^(d-l)) at level l.
  static void fwd_norm(u32_t d, bool weighted, bool twiddled, u32_t l, u32_t k, bool& rs, bool& rd) {
    rs = rd = false;
    if (d == 2) {
      if (!twiddled) {
        if (l == 1) rs = true, rd = k == 0;
        if (l == 2 && weighted && k == 0) rs = rd = true;
      } else if (l == 2 && k == 0) {
        rs = true;
      }
    } else if (!twiddled) {
      if (l == 2) rs = true, rd = k == 0 || k == 4;
    } else if (!weighted) {
      if (l == 2 && k < 2) rs = true;
      if (l == 3 && k == 4) rs = true;
    } else if (l == 3 && (k == 0 || k == 4)) {
      rs = true;
    }
  }
  // Inverse: (first input, second input) reduced before the butterfly.
  static void inv_norm(u32_t d, bool weighted, bool twiddled, u32_t l, u32_t k, bool& rx, bool& ry) {
    rx = ry = false;
    if (twiddled) return;
    if (d == 2 && !weighted && l == 1) rx = true, ry = k == 0;
    if (d == 3 && weighted && l == 2) rx = true, ry = k == 0 || k == 4;
  }

  static void fwd_pair(const P& pr, double* x, double* y, const V* w, bool rs, bool rd, u64_t nv) {
    if (w == nullptr) {
      if (rs && rd)
        B::template fwd_one<true, true>(pr, x, y, nv);
      else if (rs)
        B::template fwd_one<true, false>(pr, x, y, nv);
      else
        B::template fwd_one<false, false>(pr, x, y, nv);
    } else if (rs) {
      B::template fwd_sc<true>(pr, x, y, *w, nv);
    } else {
      B::template fwd_sc<false>(pr, x, y, *w, nv);
    }
  }
  static void inv_pair(const P& pr, double* x, double* y, const V* w, bool rx, bool ry, u64_t nv) {
    if (w == nullptr) {
      if (rx && ry)
        B::template inv_one<true, true>(pr, x, y, nv);
      else if (rx)
        B::template inv_one<true, false>(pr, x, y, nv);
      else
        B::template inv_one<false, false>(pr, x, y, nv);
    } else if (rx) {
      B::template inv_sc<true>(pr, x, y, *w, nv);
    } else {
      B::template inv_sc<false>(pr, x, y, *w, nv);
    }
  }

  // One forward column kernel (d = 2 or 3).
  static void fwd_col(const VST_TableEntry* t, bool weighted, const VST_InputStage* stage, u64_t r, u64_t s, u32_t d,
                      double* work, u64_t ts, u32_t g, u64_t col, void* row_area) {
    const u32_t n = 1u << d;
    const u64_t wr = work_row(t);
    for (u32_t k = 0; k < n; k++) stage->load(work + k * ts * wr, r + k * s, row_area);
    for (u32_t q = 0; q < t->f; q++) {
      const VST_PrimeBlock* b = t->prime_block(q);
      const P pr = B::prime(b);
      const u64_t nv = b->row_vectors;
      double* x[8];
      for (u32_t k = 0; k < n; k++) x[k] = seg(t, work + k * ts * wr, q);
      if (weighted)
        for (u32_t k = 0; k < n; k++) {
          const u64_t idx = col + ((u64_t)k << (g - d));
          if (idx != 0) B::scale_row(pr, x[k], O::set1(b->fwd_scalar(g + 1)[idx]), nv);
        }
      for (u32_t l = 1; l <= d; l++) {
        const u32_t half = 1u << (d - l);
        for (u32_t k = 0; k < n; k++) {
          if ((k % (2 * half)) >= half) continue;
          const u64_t idx = col + ((u64_t)(k % (2 * half)) << (g - d));
          bool rs, rd;
          fwd_norm(d, weighted, col != 0, l, k, rs, rd);
          if (idx == 0) {
            fwd_pair(pr, x[k], x[k + half], nullptr, rs, rd, nv);
          } else {
            const V w = O::set1(b->fwd_scalar(g - l + 1)[idx]);
            fwd_pair(pr, x[k], x[k + half], &w, rs, rd, nv);
          }
        }
      }
    }
  }

  static u64_t inv_col(const VST_TableEntry* t, bool weighted, VST_OutputStage* stage, u64_t r, u64_t s, u32_t d,
                       double* work, u64_t ts, u32_t g, u64_t col, void* row_area) {
    const u32_t n = 1u << d;
    const u64_t wr = work_row(t);
    for (u32_t q = 0; q < t->f; q++) {
      const VST_PrimeBlock* b = t->prime_block(q);
      const P pr = B::prime(b);
      const u64_t nv = b->row_vectors;
      double* x[8];
      for (u32_t k = 0; k < n; k++) x[k] = seg(t, work + k * ts * wr, q);
      for (u32_t l = d; l >= 1; l--) {
        const u32_t half = 1u << (d - l);
        for (u32_t k = 0; k < n; k++) {
          if ((k % (2 * half)) >= half) continue;
          const u64_t idx = col + ((u64_t)(k % (2 * half)) << (g - d));
          bool rx, ry;
          inv_norm(d, weighted, col != 0, l, k, rx, ry);
          if (idx == 0) {
            inv_pair(pr, x[k], x[k + half], nullptr, rx, ry, nv);
          } else {
            const V w = O::set1(b->inv_scalar(g - l + 1)[idx]);
            inv_pair(pr, x[k], x[k + half], &w, rx, ry, nv);
          }
        }
      }
      if (weighted)
        for (u32_t k = 0; k < n; k++) {
          const u64_t idx = col + ((u64_t)k << (g - d));
          if (idx != 0) B::scale_row(pr, x[k], O::set1(b->inv_scalar(g + 1)[idx]), nv);
        }
    }
    u64_t word = 0;
    for (u32_t k = 0; k < n; k++) word |= stage->block_crt(work + k * ts * wr, r + k * s, row_area);
    return word;
  }

  // VST_fwd_unrolled / VST_inv_unrolled: any d >= 2.
  static void fwd_unrolled(const VST_TableEntry* t, bool weighted, const VST_InputStage* stage, u64_t r, u64_t s,
                           u32_t d, double* work, u64_t ts, u32_t g, u64_t col, void* row_area) {
    if (d <= 3) return fwd_col(t, weighted, stage, r, s, d, work, ts, g, col, row_area);
    const u32_t h = d / 2, u = d - h;
    const u64_t wr = work_row(t);
    for (u64_t i = 0; i < ((u64_t)1 << u); i++)
      fwd_unrolled(t, weighted, stage, r + i * s, s << u, h, work + i * ts * wr, ts << u, g, col + (i << (g - d)),
                   row_area);
    for (u64_t j = 0; j < ((u64_t)1 << h); j++)
      for (u32_t q = 0; q < t->f; q++)
        Bk::fwd_radix_split(t->prime_block(q), u, ts * t->f, seg(t, work + (j << u) * ts * wr, q), g - h, col);
  }
  static u64_t inv_unrolled(const VST_TableEntry* t, bool weighted, VST_OutputStage* stage, u64_t r, u64_t s, u32_t d,
                            double* work, u64_t ts, u32_t g, u64_t col, void* row_area) {
    if (d <= 3) return inv_col(t, weighted, stage, r, s, d, work, ts, g, col, row_area);
    const u32_t h = d / 2, u = d - h;
    const u64_t wr = work_row(t);
    for (u64_t j = 0; j < ((u64_t)1 << h); j++)
      for (u32_t q = 0; q < t->f; q++)
        Bk::inv_radix_split(t->prime_block(q), u, ts * t->f, seg(t, work + (j << u) * ts * wr, q), g - h, col);
    u64_t word = 0;
    for (u64_t i = 0; i < ((u64_t)1 << u); i++)
      word |= inv_unrolled(t, weighted, stage, r + i * s, s << u, h, work + i * ts * wr, ts << u, g,
                           col + (i << (g - d)), row_area);
    return word;
  }

  // ---- tiles ----
  static void fwd_tile(const VST_TableEntry* t, u8_t flag, const VST_InputStage* stage, u64_t r, u32_t c, double* work,
                       u8_t* data, u64_t ts, const VST_TwiddleState* st, void* row_area) {
    const bool weighted = flag == 0;
    const u64_t wr = work_row(t), pb = packed_bytes(t);
    if (c >= 4) {
      const u32_t h = c / 2, u = c - h;
      for (u64_t i = 0; i < ((u64_t)1 << u); i++)
        fwd_unrolled(t, weighted, stage, r + i * ts, ts << u, h, work + i * wr, (u64_t)1 << u, c, i, row_area);
      for (u64_t j = 0; j < ((u64_t)1 << h); j++)
        for (u32_t q = 0; q < t->f; q++)
          Bk::fwd_block_inner(t, t->prime_block(q), u, seg(t, work + (j << u) * wr, q), t->f,
                              data + (j << u) * ts * pb + q * run_bytes(t), ts, Bk::records(st, q) + (j << u));
      return;
    }
    const u32_t n = 1u << c;
    for (u32_t k = 0; k < n; k++) stage->load(work + k * wr, r + k * ts, row_area);
    for (u32_t q = 0; q < t->f; q++) {
      const VST_PrimeBlock* b = t->prime_block(q);
      const P pr = B::prime(b);
      const u64_t nv = b->row_vectors;
      double* x[8];
      for (u32_t k = 0; k < n; k++) x[k] = seg(t, work + k * wr, q);
      u8_t* pk = data + q * run_bytes(t);
      VST_TwiddleRecord* rec = Bk::records(st, q);
      const auto finish = [&](u32_t k) {
        Bk::butterfly2_tw(pr, x[k], x[k + 1], rec + k, rec + k + 1, nv);
        B::pack(pr, x[k], pk + k * ts * pb, nv);
        B::pack(pr, x[k + 1], pk + (k + 1) * ts * pb, nv);
      };
      if (c == 2) {
        if (weighted) {
          B::scale_row(pr, x[2], O::set1(b->fwd_scalar(3)[2]), nv);
          B::scale_row(pr, x[1], O::set1(b->fwd_scalar(3)[1]), nv);
          B::scale_row(pr, x[3], O::set1(b->fwd_scalar(3)[3]), nv);
        }
        B::template fwd_one<false, false>(pr, x[0], x[2], nv);
        B::template fwd_sc<false>(pr, x[1], x[3], O::set1(b->fwd_scalar(2)[1]), nv);
        finish(0);
        finish(2);
        continue;
      }
      if (weighted)
        for (u32_t k = 1; k < 8; k++) B::scale_row(pr, x[k], O::set1(b->fwd_scalar(4)[k]), nv);
      B::template fwd_one<false, false>(pr, x[0], x[4], nv);
      for (u32_t k = 1; k < 4; k++) B::template fwd_sc<false>(pr, x[k], x[k + 4], O::set1(b->fwd_scalar(3)[k]), nv);
      const V w4 = O::set1(b->fwd_scalar(3)[2]);
      if (weighted) {
        B::template fwd_one<false, false>(pr, x[0], x[2], nv);
      } else {
        B::template fwd_one<true, true>(pr, x[0], x[2], nv);
      }
      B::template fwd_sc<true>(pr, x[1], x[3], w4, nv);
      finish(0);
      finish(2);
      B::template fwd_one<false, false>(pr, x[4], x[6], nv);
      B::template fwd_sc<false>(pr, x[5], x[7], w4, nv);
      finish(4);
      finish(6);
    }
  }

  static u64_t inv_tile(const VST_TableEntry* t, u8_t flag, VST_OutputStage* stage, u64_t r, u32_t c, double* work,
                        u8_t* data, u64_t ts, const VST_TwiddleState* st, void* row_area) {
    const bool weighted = flag == 0;
    const u64_t wr = work_row(t), pb = packed_bytes(t);
    if (c >= 4) {
      const u32_t h = c / 2, u = c - h;
      for (u64_t j = 0; j < ((u64_t)1 << h); j++)
        for (u32_t q = 0; q < t->f; q++)
          Bk::inv_block_inner(t, t->prime_block(q), u, seg(t, work + (j << u) * wr, q), t->f,
                              data + (j << u) * ts * pb + q * run_bytes(t), ts, Bk::records(st, q) + (j << u));
      u64_t word = 0;
      for (u64_t i = 0; i < ((u64_t)1 << u); i++)
        word |= inv_unrolled(t, weighted, stage, r + i * ts, ts << u, h, work + i * wr, (u64_t)1 << u, c, i, row_area);
      return word;
    }
    const u32_t n = 1u << c;
    for (u32_t q = 0; q < t->f; q++) {
      const VST_PrimeBlock* b = t->prime_block(q);
      const P pr = B::prime(b);
      const u64_t nv = b->row_vectors;
      double* x[8];
      for (u32_t k = 0; k < n; k++) x[k] = seg(t, work + k * wr, q);
      const u8_t* pk = data + q * run_bytes(t);
      VST_TwiddleRecord* rec = Bk::records(st, q);
      for (u32_t k = 0; k < n; k += 2) {
        B::unpack(pk + k * ts * pb, x[k], nv, pk + (k + 1) * ts * pb);
        B::unpack(pk + (k + 1) * ts * pb, x[k + 1], nv, k + 2 < n ? pk + (k + 2) * ts * pb : nullptr);
        Bk::pair_tw(pr, x[k], x[k + 1], rec + k, rec + k + 1, nv);
      }
      if (c == 2) {
        B::template inv_one<false, false>(pr, x[0], x[2], nv);
        B::template inv_sc<false>(pr, x[1], x[3], O::set1(b->inv_scalar(2)[1]), nv);
        if (weighted)
          for (u32_t k = 1; k < 4; k++) B::scale_row(pr, x[k], O::set1(b->inv_scalar(3)[k]), nv);
        continue;
      }
      const V w4 = O::set1(b->inv_scalar(3)[2]);
      B::template inv_one<false, false>(pr, x[0], x[2], nv);
      B::template inv_sc<false>(pr, x[1], x[3], w4, nv);
      B::template inv_one<false, false>(pr, x[4], x[6], nv);
      B::template inv_sc<false>(pr, x[5], x[7], w4, nv);
      B::template inv_one<false, false>(pr, x[0], x[4], nv);
      for (u32_t k = 1; k < 4; k++) B::template inv_sc<false>(pr, x[k], x[k + 4], O::set1(b->inv_scalar(3)[k]), nv);
      if (weighted)
        for (u32_t k = 1; k < 8; k++) B::scale_row(pr, x[k], O::set1(b->inv_scalar(4)[k]), nv);
    }
    u64_t word = 0;
    for (u32_t k = 0; k < n; k++) word |= stage->block_crt(work + k * wr, r + k * ts, row_area);
    return word;
  }
};

TARNEX_ISA_END
}  // namespace kzp::vst_impl
