// The column kernels of the out-of-core 48-bit NTT, written once over a lane
// policy O (c17_ops.h, c17_ops_avx2.h).
#pragma once
#include "multiply/c17/c17_block_kernels.h"
#include "multiply/c17/c17_kernels_impl.h"
#include "platform/isa.h"

namespace kzp {
TARNEX_ISA_BEGIN
namespace c17_block_impl {

constexpr u64_t WIDTH = 8;

inline u64_t bit_reverse(u64_t j, u32_t bits) {
  u64_t r = 0;
  for (u32_t i = 0; i < bits; i++) r |= ((j >> i) & 1) << (bits - 1 - i);
  return r;
}

// base^e, canonical (the same exponent in every lane).
template <class O>
auto power(decltype(O::load(nullptr)) base, u64_t e, const typename O::K& k) {
  auto r = O::set1(1);
  while (e != 0) {
    if (e & 1) r = O::canonical(O::mulmod(r, O::factor_of(base, k), k), k);
    e >>= 1;
    if (e != 0) base = O::canonical(O::mulmod(base, O::factor_of(base, k), k), k);
  }
  return r;
}

template <class O>
void twist_rows(const C17_GroupTables* t, u32_t g, const C17_VectorPair& root, u64_t order, bool nega, u64_t j0,
                C17_TwistRow* rows) {
  const auto k = O::constants(t->k);
  const auto rho = O::load(root.w);
  for (u64_t r = 0; r < ((u64_t)1 << g); r++) {
    const u64_t e = nega ? 1 + 2 * bit_reverse(r, g) : bit_reverse(r, g);
    const auto tau = power<O>(rho, e % order, k);
    const auto tf = O::factor_of(tau, k);
    auto p = O::set1(1);
    for (u64_t q = 0; q < WIDTH; q++) {
      O::store_factor(rows[r].power + q, O::factor_of(p, k));
      p = O::canonical(O::mulmod(p, tf, k), k);
    }
    O::store_factor(&rows[r].step, O::factor_of(p, k));
    const u64_t je = (u64_t)((unsigned __int128)e * j0 % order);
    O::store_factor(&rows[r].current, O::factor_of(power<O>(rho, je, k), k));
  }
}

template <class O>
void gather(u64_t* work, const u64_t* x, u64_t rows, u64_t row_step, u64_t c) {
  for (u64_t r = 0; r < rows; r++)
    for (u64_t j = 0; j < WIDTH; j++) O::store(work + 4 * (r * WIDTH + j), O::load(x + 4 * (r * row_step + c + j)));
}

// Row r's points (w a row, a multiple of 8) times tau_r^(current + j): eight
// at a time, the current power moving on after each eight.
template <class O>
void twist(u64_t* work, u64_t rows, u64_t w, C17_TwistRow* tw, const typename O::K& k) {
  for (u64_t r = 0; r < rows; r++)
    for (u64_t h = 0; h < w; h += WIDTH) {
      const auto cur = O::factor(tw[r].current);
      for (u64_t j = 0; j < WIDTH; j++) {
        u64_t* p = work + 4 * (r * w + h + j);
        O::store(p, O::mulmod(O::mulmod(O::load(p), O::factor(tw[r].power[j]), k), cur, k));
      }
      const auto next = O::canonical(O::mulmod(O::load(tw[r].current.w), O::factor(tw[r].step), k), k);
      O::store_factor(&tw[r].current, O::factor_of(next, k));
    }
}

template <class O>
void scatter(const u64_t* work, u64_t* x, u64_t rows, u64_t row_step, u64_t c) {
  for (u64_t r = 0; r < rows; r++)
    for (u64_t j = 0; j < WIDTH; j++) O::store(x + 4 * (r * row_step + c + j), O::load(work + 4 * (r * WIDTH + j)));
}

template <class O>
void forward(const C17_GroupTables* t, u64_t* x, u64_t row_step, u32_t g, u64_t width, bool nega, C17_TwistRow* rows,
             u64_t* work) {
  const auto k = O::constants(t->k);
  const u64_t R = (u64_t)1 << g;
  for (u64_t c = 0; c < width; c += WIDTH) {
    gather<O>(work, x, R, row_step, c);
    c17_impl::fwd_levels<O>(t, work, WIDTH, g, 1, nega, k);
    twist<O>(work, R, WIDTH, rows, k);
    scatter<O>(work, x, R, row_step, c);
  }
}

template <class O>
void inverse(const C17_GroupTables* t, u64_t* x, u64_t row_step, u32_t g, u64_t width, bool nega, C17_TwistRow* rows,
             u64_t* work) {
  const auto k = O::constants(t->k);
  const u64_t R = (u64_t)1 << g;
  for (u64_t c = 0; c < width; c += WIDTH) {
    gather<O>(work, x, R, row_step, c);
    twist<O>(work, R, WIDTH, rows, k);
    c17_impl::inv_levels<O>(t, work, WIDTH, g, 1, nega, k);
    scatter<O>(work, x, R, row_step, c);
  }
}

// The columns of a packed group of L primes, worked w = packed_width(L)
// columns at a time: forward levels then twist, or the twist undone then the
// inverse levels.
template <class O, bool INVERSE>
void packed_pass(const C17_GroupTables* t, u32_t L, void* x, u64_t row_step, u32_t g, u64_t width, bool nega,
                 C17_TwistRow* rows, u64_t* work) {
  const auto k = O::constants(t->k);
  const u64_t R = (u64_t)1 << g, w = c17_packed_width(L);
  u8_t* X = (u8_t*)x;
  for (u64_t c = 0; c < width; c += w) {
    for (u64_t r = 0; r < R; r++)
      c17_impl::unpack_points<O>(L, X + c17_packed_offset(L, r * row_step + c), w, work + 4 * r * w);
    if (INVERSE) {
      twist<O>(work, R, w, rows, k);
      c17_impl::inv_levels<O>(t, work, w, g, 1, nega, k);
    } else {
      c17_impl::fwd_levels<O>(t, work, w, g, 1, nega, k);
      twist<O>(work, R, w, rows, k);
    }
    for (u64_t r = 0; r < R; r++)
      c17_impl::pack_points<O>(L, work + 4 * r * w, w, X + c17_packed_offset(L, r * row_step + c), k);
  }
}

template <class O>
constexpr C17_BlockKernels kernel_table(const char* name) {
  return {name, &twist_rows<O>, &forward<O>, &inverse<O>, &packed_pass<O, false>, &packed_pass<O, true>};
}

}  // namespace c17_block_impl
TARNEX_ISA_END
}  // namespace kzp
