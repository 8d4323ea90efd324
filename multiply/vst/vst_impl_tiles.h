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
#include "multiply/static_for.h"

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

  // Which values a column kernel normalises (the sum or difference of a forward
  // butterfly after it is formed; the first or second input of an inverse one
  // before it is read), by the pair (k, k + 2^(d-l)) at level l. These patterns
  // keep every value within the bound of the exact product at every later
  // product, the output stage's scaling included.
  struct Norm {
    bool first, second;
  };
  static constexpr Norm fwd_norm(u32_t d, bool weighted, bool twiddled, u32_t l, u32_t k) {
    if (d == 2) {
      if (!twiddled) {
        if (l == 1) return {true, k == 0};
        if (l == 2 && weighted && k == 0) return {true, true};
      } else if (l == 2 && k == 0) {
        return {true, false};
      }
    } else if (!twiddled) {
      if (l == 2) return {true, k == 0 || k == 4};
    } else if (!weighted) {
      if ((l == 2 && k < 2) || (l == 3 && k == 4)) return {true, false};
    } else if (l == 3 && (k == 0 || k == 4)) {
      return {true, false};
    }
    return {false, false};
  }
  static constexpr Norm inv_norm(u32_t d, bool weighted, bool twiddled, u32_t l, u32_t k) {
    if (twiddled) return {false, false};
    if (d == 2 && !weighted && l == 1) return {true, k == 0};
    if (d == 3 && weighted && l == 2) return {true, k == 0 || k == 4};
    return {false, false};
  }

  // The butterflies of level l (1 .. D) on the pairs whose first row K lies in
  // [first, last): (K, K + 2^(D-l)) when K mod 2^(D-l+1) < 2^(D-l). The twiddle
  // of a pair is T_(g-l+1)[col + K0 * 2^(g-D)], K0 = K mod 2^(D-l+1); the first
  // pair of every block of a column-0 kernel has twiddle one and no product.
  template <u32_t D, bool WEIGHTED, bool TWIDDLED, u32_t l, u32_t first, u32_t last>
  static void fwd_level(const VST_PrimeBlock* b, const P& pr, double* const* x, u32_t g, u64_t col, u64_t nv) {
    constexpr u32_t half = 1u << (D - l);
    static_for<last - first>([&](auto i) {
      constexpr u32_t k = first + i, k0 = k % (2 * half);
      if constexpr (k0 < half) {
        constexpr Norm nm = fwd_norm(D, WEIGHTED, TWIDDLED, l, k);
        if constexpr (!TWIDDLED && k0 == 0) {
          B::template fwd_one<nm.first, nm.first && nm.second>(pr, x[k], x[k + half], nv);
        } else {
          const V w = O::set1(b->fwd_scalar(g - l + 1)[col + ((u64_t)k0 << (g - D))]);
          B::template fwd_sc<nm.first>(pr, x[k], x[k + half], w, nv);
        }
      }
    });
  }
  template <u32_t D, bool WEIGHTED, bool TWIDDLED, u32_t l, u32_t first, u32_t last>
  static void inv_level(const VST_PrimeBlock* b, const P& pr, double* const* x, u32_t g, u64_t col, u64_t nv) {
    constexpr u32_t half = 1u << (D - l);
    static_for<last - first>([&](auto i) {
      constexpr u32_t k = first + i, k0 = k % (2 * half);
      if constexpr (k0 < half) {
        constexpr Norm nm = inv_norm(D, WEIGHTED, TWIDDLED, l, k);
        if constexpr (!TWIDDLED && k0 == 0) {
          B::template inv_one<nm.first, nm.first && nm.second>(pr, x[k], x[k + half], nv);
        } else {
          const V w = O::set1(b->inv_scalar(g - l + 1)[col + ((u64_t)k0 << (g - D))]);
          B::template inv_sc<nm.first>(pr, x[k], x[k + half], w, nv);
        }
      }
    });
  }
  // The weights of the weighted transform: local row k times T_(g+1)[n] (forward)
  // or T'_(g+1)[n] (inverse), n = col + k * 2^(g-D); n = 0 needs none.
  template <u32_t D, bool TWIDDLED, bool INV>
  static void weigh(const VST_PrimeBlock* b, const P& pr, double* const* x, u32_t g, u64_t col, u64_t nv) {
    const double* w = INV ? b->inv_scalar(g + 1) : b->fwd_scalar(g + 1);
    static_for<(1u << D)>([&](auto k) {
      if constexpr (TWIDDLED || k != 0) B::scale_row(pr, x[k], O::set1(w[col + ((u64_t)k << (g - D))]), nv);
    });
  }

  // A column kernel over 2^D rows (D = 2, 3) at column col of a transform over
  // 2^g rows: forward, every row loaded through the input stage first, then per
  // prime the weights (weighted members) and the D levels, level 1 on all pairs
  // and the rest four rows at a time; inverse, the mirror, every row handed to
  // the output stage last. Column-0 members (TWIDDLED false) take col = 0.
  template <u32_t D, bool WEIGHTED, bool TWIDDLED>
  static void fwd_col(const VST_TableEntry* t, const VST_InputStage* stage, u64_t r, u64_t s, double* work, u64_t ts,
                      u32_t g, u64_t col, void* row_area) {
    constexpr u32_t n = 1u << D;
    const u64_t wr = work_row(t);
    if constexpr (!TWIDDLED) col = 0;
    for (u32_t k = 0; k < n; k++) stage->load(work + k * ts * wr, r + k * s, row_area);
    for (u32_t q = 0; q < t->f; q++) {
      const VST_PrimeBlock* b = t->prime_block(q);
      const P pr = B::prime(b);
      const u64_t nv = b->row_vectors;
      double* x[n];
      for (u32_t k = 0; k < n; k++) x[k] = seg(t, work + k * ts * wr, q);
      if constexpr (WEIGHTED) weigh<D, TWIDDLED, false>(b, pr, x, g, col, nv);
      fwd_level<D, WEIGHTED, TWIDDLED, 1, 0, n>(b, pr, x, g, col, nv);
      static_for<n / 4>([&](auto h) {
        static_for<D - 1>(
            [&](auto i) { fwd_level<D, WEIGHTED, TWIDDLED, i + 2, 4 * h, 4 * h + 4>(b, pr, x, g, col, nv); });
      });
    }
  }
  template <u32_t D, bool WEIGHTED, bool TWIDDLED>
  static u64_t inv_col(const VST_TableEntry* t, VST_OutputStage* stage, u64_t r, u64_t s, double* work, u64_t ts,
                       u32_t g, u64_t col, void* row_area) {
    constexpr u32_t n = 1u << D;
    const u64_t wr = work_row(t);
    if constexpr (!TWIDDLED) col = 0;
    for (u32_t q = 0; q < t->f; q++) {
      const VST_PrimeBlock* b = t->prime_block(q);
      const P pr = B::prime(b);
      const u64_t nv = b->row_vectors;
      double* x[n];
      for (u32_t k = 0; k < n; k++) x[k] = seg(t, work + k * ts * wr, q);
      static_for<n / 4>([&](auto h) {
        static_for<D - 1>(
            [&](auto i) { inv_level<D, WEIGHTED, TWIDDLED, D - i, 4 * h, 4 * h + 4>(b, pr, x, g, col, nv); });
      });
      inv_level<D, WEIGHTED, TWIDDLED, 1, 0, n>(b, pr, x, g, col, nv);
      if constexpr (WEIGHTED) weigh<D, TWIDDLED, true>(b, pr, x, g, col, nv);
    }
    u64_t word = 0;
    for (u32_t k = 0; k < n; k++) word |= stage->block_crt(work + k * ts * wr, r + k * s, row_area);
    return word;
  }

  // The sixteen column kernels: forward and inverse, 2 levels (r4) or 3 (r8),
  // cyclic or weighted (_wt), column 0 or any other column (_tw).
  static constexpr auto VST_fwd_col_r4 = &fwd_col<2, false, false>;
  static constexpr auto VST_fwd_col_r4_tw = &fwd_col<2, false, true>;
  static constexpr auto VST_fwd_col_r4_wt = &fwd_col<2, true, false>;
  static constexpr auto VST_fwd_col_r4_wt_tw = &fwd_col<2, true, true>;
  static constexpr auto VST_fwd_col_r8 = &fwd_col<3, false, false>;
  static constexpr auto VST_fwd_col_r8_tw = &fwd_col<3, false, true>;
  static constexpr auto VST_fwd_col_r8_wt = &fwd_col<3, true, false>;
  static constexpr auto VST_fwd_col_r8_wt_tw = &fwd_col<3, true, true>;
  static constexpr auto VST_inv_col_r4 = &inv_col<2, false, false>;
  static constexpr auto VST_inv_col_r4_tw = &inv_col<2, false, true>;
  static constexpr auto VST_inv_col_r4_wt = &inv_col<2, true, false>;
  static constexpr auto VST_inv_col_r4_wt_tw = &inv_col<2, true, true>;
  static constexpr auto VST_inv_col_r8 = &inv_col<3, false, false>;
  static constexpr auto VST_inv_col_r8_tw = &inv_col<3, false, true>;
  static constexpr auto VST_inv_col_r8_wt = &inv_col<3, true, false>;
  static constexpr auto VST_inv_col_r8_wt_tw = &inv_col<3, true, true>;

  // The kernel of (weighted, d, col): the flag first, then d = 2 or 3, then
  // col = 0.
  static auto fwd_kernel(bool weighted, u32_t d, u64_t col) {
    static constexpr decltype(VST_fwd_col_r4) kernels[2][2][2] = {
        {{VST_fwd_col_r4, VST_fwd_col_r4_tw}, {VST_fwd_col_r8, VST_fwd_col_r8_tw}},
        {{VST_fwd_col_r4_wt, VST_fwd_col_r4_wt_tw}, {VST_fwd_col_r8_wt, VST_fwd_col_r8_wt_tw}}};
    return kernels[weighted][d - 2][col != 0];
  }
  static auto inv_kernel(bool weighted, u32_t d, u64_t col) {
    static constexpr decltype(VST_inv_col_r4) kernels[2][2][2] = {
        {{VST_inv_col_r4, VST_inv_col_r4_tw}, {VST_inv_col_r8, VST_inv_col_r8_tw}},
        {{VST_inv_col_r4_wt, VST_inv_col_r4_wt_tw}, {VST_inv_col_r8_wt, VST_inv_col_r8_wt_tw}}};
    return kernels[weighted][d - 2][col != 0];
  }

  // VST_fwd_unrolled / VST_inv_unrolled: any d >= 2.
  static void fwd_unrolled(const VST_TableEntry* t, bool weighted, const VST_InputStage* stage, u64_t r, u64_t s,
                           u32_t d, double* work, u64_t ts, u32_t g, u64_t col, void* row_area) {
    if (d <= 3) return fwd_kernel(weighted, d, col)(t, stage, r, s, work, ts, g, col, row_area);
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
    if (d <= 3) return inv_kernel(weighted, d, col)(t, stage, r, s, work, ts, g, col, row_area);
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
