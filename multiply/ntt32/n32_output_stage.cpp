// Output stages: the block operation, the finishes, the seam additions, the
// factory and the portable kernels.
#include "multiply/ntt32/n32_output_stage.h"
#include <algorithm>
#include <cstring>
#include <new>
#include "multiply/carry.h"
#include "multiply/ntt32/n32_kernels.h"
#include "multiply/ntt32/n32_residue.h"
#include "multiply/seam_window.h"
#include "platform/errors.h"

namespace kzp {

namespace {

[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

// The summary of group g's words below the window, behind the slots.
SeamChunkSummary summary_of(const N32_SeamRecord* r, u32_t S, u64_t g) {
  const u64_t slot = 4 * S, stride = ((slot + 7) & ~(u64_t)7) + 8;
  char* base = (char*)r->seam_buffer + (((slot << r->group_shift) + 7) & ~(u64_t)7) + g * stride;
  return {(u32_t*)base, (u64_t*)(base + stride - 8)};
}

// The carry of one block: V = T + sum X_j*2^(w*j) point by point, each point's
// low w bits kept as its field, the rest carried on; T (S words) in and out.
template <u32_t F>
void carry_portable(const N32_TableEntry* e, u32_t* rows, u32_t* seam) {
  constexpr u32_t S = F / 2 + 1, W = 16 * (F - 1), P = F / 2;
  const u64_t c = e->row_points;
  u32_t T[S];
  for (u32_t i = 0; i < S; i++) T[i] = seam[i];
  // The word loops unrolled keep acc and T in registers: the chain from point to
  // point is the whole cost.
  for (u64_t j = 0; j < c; j++) {
    // acc = X_j + T over F + 1 words, both sign-extended.
    u32_t acc[F + 1];
    const u32_t xs = (s32_t)rows[(F - 1) * c + j] < 0 ? ~0u : 0, ts = (s32_t)T[S - 1] < 0 ? ~0u : 0;
    u64_t cy = 0;
#pragma GCC unroll 16
    for (u32_t i = 0; i <= F; i++) {
      cy += (u64_t)(i < F ? rows[i * c + j] : xs) + (i < S ? T[i] : ts);
      acc[i] = (u32_t)cy;
      cy >>= 32;
    }
    // The field: bits 0 .. W - 1 (the top piece of an even F holds 16 bits).
#pragma GCC unroll 16
    for (u32_t q = 0; q < P; q++) rows[q * c + j] = W - 32 * q >= 32 ? acc[q] : acc[q] & 0xffffu;
    // T = acc >> W, arithmetic.
    constexpr u32_t word = W / 32, bit = W % 32;
#pragma GCC unroll 16
    for (u32_t i = 0; i < S; i++) {
      const u32_t lo = word + i < F + 1 ? acc[word + i] : acc[F];
      const u32_t hi = word + i + 1 < F + 1 ? acc[word + i + 1] : ((s32_t)acc[F] < 0 ? ~0u : 0);
      T[i] = bit ? (lo >> bit) | (hi << ((32 - bit) & 31)) : lo;
    }
  }
  for (u32_t i = 0; i < S; i++) seam[i] = T[i];
}

// The fields of the c points as one bit string.
template <u32_t F>
void pack_portable(const N32_TableEntry* e, const u32_t* rows, u32_t* destination) {
  constexpr u32_t W = 16 * (F - 1), P = F / 2;
  const u64_t c = e->row_points;
  u64_t buf = 0;
  u32_t have = 0;
  for (u64_t j = 0; j < c; j++)
#pragma GCC unroll 16
    for (u32_t q = 0; q < P; q++) {
      const u32_t bits = W - 32 * q >= 32 ? 32 : 16;
      buf |= (u64_t)rows[q * c + j] << have;
      have += bits;
      if (have >= 32) {
        *destination++ = (u32_t)buf;
        buf >>= 32;
        have -= 32;
      }
    }
}

template <u32_t F>
N32_OutputStage* build(void* storage) {
  static_assert(sizeof(N32_OutputStageF<F>) <= sizeof(N32_OutputStageStorage));
  return new (storage) N32_OutputStageF<F>();
}

// x^-1 modulo 2^32 for odd x (Newton's iteration doubles the good bits).
u32_t inverse_mod_word(u32_t x) {
  u32_t y = x;  // right to 3 bits
  for (int i = 0; i < 4; i++) y *= 2 - x * y;
  return y;
}

// The CRT basis with 1/(m*2^k) folded in. With M_i = P/p_i (exact) and
// E_i = M_i*(M_i^-1 mod p_i), the low words give M_i^-1 mod p_i = E_i[0]/M_i[0]
// modulo 2^32; row i becomes M_i*((M_i^-1 mod p_i)*norm_i mod p_i), below P.
void fold_scale(const N32_TableEntry* e, u32_t k, u32_t* basis) {
  const u32_t f = e->prime_count;
  const u32_t* P = e->crt.product.get();
  const u32_t* E = e->crt.crt_basis.get();
  for (u32_t i = 0; i < f; i++) {
    const N32_PrimeBlock* b = e->prime_block(i);
    const u32_t p = b->prime;
    // M = P/p from the top word down.
    u32_t M[9] = {};
    u64_t rem = 0;
    for (u32_t t = f; t-- > 0;) {
      const u64_t cur = (rem << 32) | P[t];
      M[t] = (u32_t)(cur / p);
      rem = cur % p;
    }
    const u32_t inv = E[i * f] * inverse_mod_word(M[0]);
    const u32_t c = n32_mul(inv, b->norm[k].w, b->norm[k].c, p);
    u64_t carry = 0;
    for (u32_t t = 0; t < f; t++) {
      carry += (u64_t)M[t] * c;
      basis[i * f + t] = (u32_t)carry;
      carry >>= 32;
    }
  }
}

}  // namespace

const N32_OutputKernels n32_output_kernels_portable[7] = {
    {carry_portable<3>, pack_portable<3>}, {carry_portable<4>, pack_portable<4>}, {carry_portable<5>, pack_portable<5>},
    {carry_portable<6>, pack_portable<6>}, {carry_portable<7>, pack_portable<7>}, {carry_portable<8>, pack_portable<8>},
    {carry_portable<9>, pack_portable<9>}};

s32_t NTT_add_seam2(const N32_OutputWindow& w, u64_t a, u64_t b, const u32_t* seam, s32_t carry) {
  return seam_add_window<2>(w, a, b, seam, carry);
}
s32_t NTT_add_seam3(const N32_OutputWindow& w, u64_t a, u64_t b, const u32_t* seam, s32_t carry) {
  return seam_add_window<3>(w, a, b, seam, carry);
}
s32_t NTT_add_seam5(const N32_OutputWindow& w, u64_t a, u64_t b, const u32_t* seam, s32_t carry) {
  return seam_add_window<5>(w, a, b, seam, carry);
}

template <u32_t S>
s32_t N32_OutputStageS<S>::add_seam(u64_t a, u64_t b, const u32_t* seam, s32_t carry) {
  return seam_add_window<S>(this->window, a, b, seam, carry);
}
template <u32_t S>
s32_t N32_OutputStageS<S>::add_seam_below(u64_t a, u64_t b, const u32_t* seam, s32_t carry, u64_t group) {
  return seam_add_below<S>(this->window, a, b, seam, carry, summary_of(this->seams, S, group));
}
template class N32_OutputStageS<2>;
template class N32_OutputStageS<3>;
template class N32_OutputStageS<4>;
template class N32_OutputStageS<5>;

u32_t N32_OutputStage::block(u32_t* X, u64_t i, u32_t* Y) {
  const N32_OutputWindow& w = window;
  const u64_t first = i * block_words, end = first + block_words;
  if (first >= w.hi) return 0;
  const bool straddles = first < w.lo || end > w.hi;
  const u32_t top = crt(X, Y);
  const u32_t shift = seams->levels - seams->group_shift;
  const u64_t g = i >> shift;
  carry(Y, seam_slot(g));
  // The blocks of a group that starts below the window record its words below lo.
  const bool below = w.lo > first && g > 0;
  if (end <= w.lo && !below) return top;
  u32_t* target = straddles ? X : w.out + (first - w.lo);
  pack(Y, target);
  if (below) {
    const u32_t S = seam_words(entry->prime_count);
    const u64_t start = (g << shift) * block_words;
    seam_record_below(summary_of(seams, S, g), S, start, first, std::min(end, w.lo), target);
  }
  if (straddles && end > w.lo) {
    const u64_t from = std::max(first, w.lo), to = std::min(end, w.hi);
    std::memcpy(w.out + (from - w.lo), target + (from - first), (to - from) * sizeof(u32_t));
  }
  return top;
}

s32_t N32_OutputStage::finish_linear() {
  const u64_t groups = (u64_t)1 << seams->group_shift;
  const u64_t group_words = block_words << (seams->levels - seams->group_shift);
  s32_t d = 0;
  for (u64_t g = 1; g < groups && g * group_words < window.hi; g++) {
    const u64_t a = g * group_words;
    d = a >= window.lo ? add_seam(a, a + group_words, seam_slot(g - 1), d)
                       : add_seam_below(a, a + group_words, seam_slot(g - 1), d, g);
  }
  return d;
}

s32_t N32_OutputStage::finish_cyclic() {
  const s32_t d = finish_linear();
  const u64_t n = block_words << seams->levels;
  if (window.lo != 0 || window.hi != n) invalid_parameters();
  const u64_t groups = (u64_t)1 << seams->group_shift;
  // 2^(32n) = 1: the last seam and the carry out of the top enter at word 0,
  // and what leaves the top again does too, until nothing is left.
  s64_t carry = add_seam(0, n, seam_slot(groups - 1), d);
  while (carry != 0) carry = carry_propagate_u32(window.out, n, carry);
  return 0;
}

s32_t N32_OutputStage::finish_negacyclic() {
  const s32_t d = finish_linear();
  const u64_t n = block_words << seams->levels;
  if (window.lo != 0 || window.hi != n) invalid_parameters();
  const u32_t S = seam_words(entry->prime_count);
  u32_t* top = seam_slot(((u64_t)1 << seams->group_shift) - 1);
  // 2^(32n) = -1: the last seam negated, and the carry with it.
  u64_t c = 1;
  for (u32_t t = 0; t < S; t++) {
    c += (u64_t)(u32_t)~top[t];
    top[t] = (u32_t)c;
    c >>= 32;
  }
  const s32_t r = add_seam(0, n, top, -d);
  negacyclic_top = r != 0 ? (u8_t)add_wrap_carry(window.out, n, r) : 0;
  return negacyclic_top;
}

template <u32_t F>
u32_t N32_OutputStageF<F>::crt(const u32_t* X, u32_t* Y) {
  return n32_kernels().crt[F - 3](this->entry, &this->scaled, X, Y);
}
template <u32_t F>
void N32_OutputStageF<F>::pack(const u32_t* Y, u32_t* destination) {
  n32_kernels().output[F - 3].pack(this->entry, Y, destination);
}
template <u32_t F>
void N32_OutputStageF<F>::carry(u32_t* Y, u32_t* seam) {
  n32_kernels().output[F - 3].carry(this->entry, Y, seam);
}
template class N32_OutputStageF<3>;
template class N32_OutputStageF<4>;
template class N32_OutputStageF<5>;
template class N32_OutputStageF<6>;
template class N32_OutputStageF<7>;
template class N32_OutputStageF<8>;
template class N32_OutputStageF<9>;

N32_OutputStage* make_N32_OutputStage(void* storage, const N32_TableEntry* entry, const N32_OutputWindow& window,
                                      u32_t k, u32_t levels, u32_t* seam_buffer, u32_t group_shift) {
  if (levels == 0 && group_shift != 0) invalid_parameters();
  if (storage == nullptr) return nullptr;
  N32_OutputStage* stage;
  switch (entry->prime_count) {
    case 3: stage = build<3>(storage); break;
    case 4: stage = build<4>(storage); break;
    case 5: stage = build<5>(storage); break;
    case 6: stage = build<6>(storage); break;
    case 7: stage = build<7>(storage); break;
    case 8: stage = build<8>(storage); break;
    case 9: stage = build<9>(storage); break;
    default: return nullptr;
  }
  stage->own_seams = {levels, group_shift, seam_buffer};
  if (seam_buffer != nullptr) std::memset(seam_buffer, 0, N32_OutputStage::seam_buffer_bytes(entry, group_shift));
  stage->entry = entry;
  stage->negacyclic_top = 0;
  stage->block_words = entry->row_bits / 32;
  stage->k = k;
  stage->seams = &stage->own_seams;
  stage->window = window;
  stage->scaled = entry->crt;
  if (entry->built() && k <= entry->max_depth) {
    fold_scale(entry, k, stage->scaled_basis);
    stage->scaled.crt_basis.set(stage->scaled_basis);
  }
  return stage;
}

N32_OutputStage* make_N32_OutputStage_default(void* storage, const N32_TableEntry* entry) {
  return make_N32_OutputStage(storage, entry, N32_OutputWindow{nullptr, 0, 0}, 0, 0, nullptr, 0);
}

}  // namespace kzp
