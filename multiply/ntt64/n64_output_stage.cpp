// Output stages: the row operation, the finishes, the seam adders, the factory
// and the portable kernels.
#include "multiply/ntt64/n64_output_stage.h"
#include "multiply/ntt64/n64_kernels.h"
#include <algorithm>
#include <cstring>
#include <new>
#if defined(TARNEX_X64)
#include <immintrin.h>
#endif
#include "multiply/carry.h"
#include "multiply/ntt64/n64_crt_output.h"
#include "multiply/ntt64/n64_residue.h"
#include "multiply/seam_window.h"
#include "platform/errors.h"

namespace kzp {

namespace {

// Fatal report shared by the checks below: an unsupported prime count in n64_carry_row, L = 0 with
// c != 0 in the factory, and a cyclic or negacyclic finish whose window is not the whole product.
[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

using ChunkSummary = SeamChunkSummary;
// The summaries sit after the 2^c slots of K words, each K + 1 words long. For example, with K = 3
// and c = 2 the slots fill words 0 to 11 and chunk j's summary starts at word 12 + 4*j.
ChunkSummary chunk_summary(const N64_SeamRecord* r, u32_t K, u64_t j) {
  u64_t* base = r->seam_buffer + ((u64_t)K << r->chunk_shift) + j * (K + 1);
  return {(u32_t*)base, base + K};
}

// Thin width-fixed wrappers over the shared seam-window templates, so that the exported adders and
// the stage classes reach one instance per width.
template <u32_t W>
s32_t add_seam_window(const N64_Window& w, u64_t s, u64_t e, const u32_t* slot, s32_t carry_in) {
  return seam_add_window<W>(w, s, e, slot, carry_in);
}
template <u32_t W>
s32_t add_seam_below(const N64_Window& w, u64_t s, u64_t e, const u32_t* slot, s32_t d, const ChunkSummary& sum) {
  return seam_add_below<W>(w, s, e, slot, d, sum);
}

// The portable kernels.
template <u32_t F>
void normalise_portable(const N64_TableEntry* e, u64_t* rows, u32_t k) {
  // Prime row j starts row_stride*4 words after row j - 1. Only the first row_points words of each
  // row are scaled, so the padding is left as it is.
  const u64_t n = e->row_points, stride = e->row_stride * 4;
  for (u32_t j = 0; j < F; j++) {
    const N64_PrimeBlock* block = e->prime_block(j);
    const u64_t p = block->header.p[0], w = block->scale[k].w, wc = block->scale[k].c;
    u64_t* row = rows + j * stride;
    for (u64_t i = 0; i < n; i++) row[i] = n64_mul_shoup(row[i], w, wc, p);
  }
}
template <u32_t F>
void pack_portable(const N64_TableEntry* e, const u64_t* limbs, u32_t* destination) {
  // Word t of point k is the low half (t even) or high half (t odd) of limb t/2. For example, with
  // F = 4, point k's words 3k, 3k+1 and 3k+2 are limb 0 low, limb 0 high and limb 1 low; bits
  // above those F - 1 words have already been carried out.
  const u64_t R = e->row_points;
  for (u64_t k = 0; k < R; k++)
    for (u32_t t = 0; t < F - 1; t++) destination[(F - 1) * k + t] = (u32_t)(limbs[(t / 2) * R + k] >> (32 * (t & 1)));
}

template <u32_t F>
N64_OutputStage* build(void* storage) {
  // Every stage is constructed in caller-owned storage sized for the f = 3 class, so this check
  // keeps each larger F inside it. The destructor is protected, so stages are never deleted
  // through the base.
  static_assert(sizeof(N64_OutputStageF<F>) <= sizeof(N64_OutputStageStorage));
  return new (storage) N64_OutputStageF<F>();
}

}  // namespace

// Indexed by f - 3, like the AVX2 table.
const N64_OutputKernels n64_output_kernels_portable[7] = {
    {normalise_portable<3>, pack_portable<3>}, {normalise_portable<4>, pack_portable<4>},
    {normalise_portable<5>, pack_portable<5>}, {normalise_portable<6>, pack_portable<6>},
    {normalise_portable<7>, pack_portable<7>}, {normalise_portable<8>, pack_portable<8>},
    {normalise_portable<9>, pack_portable<9>}};

// The record argument is not used; each adder works only from the window, the range and the slot.
s32_t NTT_add_seam4(const N64_SeamRecord*, const N64_Window& w, u64_t s, u64_t e, const u32_t* slot, s32_t carry) {
  return add_seam_window<4>(w, s, e, slot, carry);
}
s32_t NTT_add_seam6(const N64_SeamRecord*, const N64_Window& w, u64_t s, u64_t e, const u32_t* slot, s32_t carry) {
  return add_seam_window<6>(w, s, e, slot, carry);
}
s32_t NTT_add_seam8(const N64_SeamRecord*, const N64_Window& w, u64_t s, u64_t e, const u32_t* slot, s32_t carry) {
  return add_seam_window<8>(w, s, e, slot, carry);
}
s32_t NTT_add_seam10(const N64_SeamRecord*, const N64_Window& w, u64_t s, u64_t e, const u32_t* slot, s32_t carry) {
  return add_seam_window<10>(w, s, e, slot, carry);
}

namespace {

// The carry chain for a fixed prime count, so that the loops over the limbs unroll.
template <u32_t f>
void carry_row_fixed(u64_t R, u64_t* limbs, u64_t* slot) {
  // The carry is K words and signed. The low w = 32*(f-1) bits of each point stay behind. For f =
  // 4: K = 3 and keep = 1, so w = 64 + 32 = 96. For f = 5: K = 3 and keep = 2, so w = 128.
  constexpr u32_t K = f / 2 + 1, keep = (f - 1) / 2;  // full limbs kept
  u64_t C[K];
  for (u32_t t = 0; t < K; t++) C[t] = slot[t];
  u64_t S[f];
  // Points are processed in order because the carry left by point k is added to point k + 1.
  for (u64_t k = 0; k < R; k++) {
    // S = V + C over f words, C sign-extended.
    const u64_t ext = (s64_t)C[K - 1] < 0 ? ~(u64_t)0 : 0;
#if defined(TARNEX_X64)
    // One add-with-carry chain.
    unsigned char carry = 0;
#pragma GCC unroll 16
    for (u32_t t = 0; t < f; t++) {
      unsigned long long sum;
      // Carry words at index K and above are the sign extension ext, so the f-word sum is the
      // signed C added to the point.
      carry = _addcarry_u64(carry, limbs[t * R + k], t < K ? C[t] : ext, &sum);
      S[t] = sum;
    }
#else
    u64_t carry = 0;
    for (u32_t t = 0; t < f; t++) {
      const u64_t a = limbs[t * R + k], b = t < K ? C[t] : ext;
      // The two carries can never both be set: when a + b wraps, s1 <= 2^64 - 2, so adding the
      // carry cannot wrap again. The OR is therefore the exact carry.
      const u64_t s1 = a + b;
      const u64_t c1 = s1 < a;
      S[t] = s1 + carry;
      carry = c1 | (S[t] < s1);
    }
#endif
    for (u32_t t = 0; t < keep; t++) limbs[t * R + k] = S[t];
    // C = S >> w, arithmetic; w = 64*keep for odd f, 64*keep + 32 for even f.
    if constexpr (f % 2 == 0) {
      // All ones or zero, depending on the sign of the sum; it feeds the top word of the
      // arithmetic shift.
      const u64_t sign = (u64_t)((s64_t)S[f - 1] >> 63);
      // For even f, limb keep holds only the low 32 bits of S[keep]. For f = 4, limb 1 gets the
      // low half of S[1] and the carry becomes S >> 96.
      limbs[keep * R + k] = (u32_t)S[keep];
      for (u32_t t = 0; t < K; t++) {
        const u64_t lo = S[keep + t], hi = keep + t + 1 < f ? S[keep + t + 1] : sign;
        C[t] = lo >> 32 | hi << 32;
      }
    } else {
      // For odd f, the shift is whole words: keep + K = f, so the carry is exactly the top K words
      // of S.
      for (u32_t t = 0; t < K; t++) C[t] = S[keep + t];
    }
  }
  // The carry goes back to the slot so that the next row of the same chunk continues it.
  for (u32_t t = 0; t < K; t++) slot[t] = C[t];
}

}  // namespace

// Fixing f at compile time lets the limb loops unroll. Any f outside 3 to 9 is fatal.
void n64_carry_row(u32_t f, u64_t R, u64_t* limbs, u64_t* slot) {
  switch (f) {
    case 3: carry_row_fixed<3>(R, limbs, slot); break;
    case 4: carry_row_fixed<4>(R, limbs, slot); break;
    case 5: carry_row_fixed<5>(R, limbs, slot); break;
    case 6: carry_row_fixed<6>(R, limbs, slot); break;
    case 7: carry_row_fixed<7>(R, limbs, slot); break;
    case 8: carry_row_fixed<8>(R, limbs, slot); break;
    case 9: carry_row_fixed<9>(R, limbs, slot); break;
    default: invalid_parameters();
  }
}

u64_t N64_OutputStage::convert_row(u64_t* X, u64_t i, u64_t* Y) {
  const N64_Window& w = window;
  const u64_t e = i * row_words, e2 = e + row_words;
  // Rows starting at or above hi are skipped without updating their chunk's slot, so carries above
  // the window's top are dropped.
  if (e >= w.hi) return 0;
  // An edge row straddles lo or hi. Its words are packed into X, which is free after the CRT, and
  // only the part inside the window is copied out.
  const bool edge = w.lo > e || e2 > w.hi;
  const u32_t f = entry->f, K = seam_words(f);
  u64_t top;
  // The fused path applies the normalisation through the scaled basis, which saves the separate
  // normalise pass. It is used only when the constants were built for this scale index and still
  // point at this stage's own basis.
  if (scaled_for == scale_index && scaled_crt.basis.get() == scaled_basis) {
    top = n64_crt_kernel_of(n64_kernels(), f)(entry, &scaled_crt, X, Y);
  } else {
    n64_output_kernels_of(n64_kernels(), f).normalise(entry, X, scale_index);
    top = crt_row(X, Y, i);
  }
  // Each chunk has 2^(L-c) rows. For example, with L = 10 and c = 2, row 700 falls in chunk 700 >>
  // 8 = 2.
  const u32_t shift = seams->depth - seams->chunk_shift;
  const u64_t j = i >> shift;
  u64_t* slot = seams->seam_buffer + j * K;
  // The carry comes in from the chunk's slot and goes back out to the same slot. This is why a
  // chunk's rows must arrive in order on one thread.
  carry_row(Y, slot, slot);
  // Rows of a chunk that starts below the window record its words below lo.
  const bool below = w.lo > e && j > 0;
  // Rows wholly below the window still ran the CRT and the carry above, so their carry reaches
  // later rows. Their words are simply not stored.
  if (e2 <= w.lo && !below) return top;
  u32_t* destination = edge ? (u32_t*)X : w.out + (e - w.lo);
  pack_row(Y, destination);
  if (below) {
    const ChunkSummary sum = chunk_summary(seams, K, j);
    const u64_t s = (j << shift) * row_words;
    // Records this row's words from e up to lo into the chunk's summary, measured from the chunk
    // start s.
    seam_record_below(sum, 2 * K, s, e, std::min(e2, w.lo), destination);
  }
  if (edge && e2 > w.lo) {
    const u64_t from = std::max(e, w.lo), to = std::min(e2, w.hi);
    std::memcpy(w.out + (from - w.lo), destination + (from - e), (to - from) * sizeof(u32_t));
  }
  return top;
}

namespace {

// x^-1 modulo 2^64 for odd x (Newton's iteration, each step doubling the bits).
u64_t inverse_mod_word(u64_t x) {
  // For odd x, x*x = 1 mod 8, so y = x is correct to 3 bits. Each step doubles that: 6, 12, 24, 48
  // and then 96 bits after five steps, which covers 64.
  u64_t y = x;  // right to 3 bits
  for (int i = 0; i < 5; i++) y *= 2 - x * y;
  return y;
}

}  // namespace

// For each prime r, derives M = P/p_r and M^-1 mod p_r from the entry's CRT constants. It then
// multiplies that inverse by the scale factor mod p_r and stores M times the result as basis row
// r.
void N64_OutputStage::build_scaled_crt() {
  const u32_t f = entry->f;
  const N64_CrtConstants* k = n64_crt_constants(entry);
  const u64_t* P = k->product.get();
  const u64_t* basis = k->basis.get();
  for (u32_t r = 0; r < f; r++) {
    const N64_PrimeBlock* block = entry->prime_block(r);
    const u64_t p = block->header.p[0];
    // M = P/p, exactly, from the lowest limb up.
    u64_t M[9] = {}, borrow = 0;
    const u64_t p_inv = inverse_mod_word(p);
    // Exact division limb by limb: since p divides P, each quotient limb is (P[t] - borrow) * p^-1
    // mod 2^64. The borrow into the next limb is the high word of M[t]*p plus any underflow.
    for (u32_t t = 0; t < f; t++) {
      const u64_t s = P[t] - borrow;
      const u64_t under = P[t] < borrow;
      M[t] = s * p_inv;
      borrow = n64_mulhi(M[t], p) + under;
    }
    // e_r = M*(M^-1 mod p) and M^-1 mod p < 2^64: its low limb gives it.
    const u64_t m = basis[r * f] * inverse_mod_word(M[0]);
    const u64_t c = n64_mul_shoup(m, block->scale[scale_index].w, block->scale[scale_index].c, p);
    // Row r: M*c, below M*p = P.
    u64_t carry = 0;
    for (u32_t t = 0; t < f; t++) {
      const u64_t lo = M[t] * c, hi = n64_mulhi(M[t], c);
      scaled_basis[r * f + t] = lo + carry;
      carry = hi + (scaled_basis[r * f + t] < lo);
    }
  }
  // The product and the other constants are copied from the entry; only the basis is swapped.
  // Setting scaled_for is what enables the fused path in convert_row.
  scaled_crt = *k;
  scaled_crt.basis.set(scaled_basis);
  scaled_for = scale_index;
}

// Slot j - 1 holds the carry out of chunk j - 1, and it is added at s, the first word of chunk j.
// The adder's carry out d runs on to the next chunk. For example, row_words = 6, L = 10 and c = 2
// give seams at words 1536, 3072 and 4608. The last chunk's slot is left for the cyclic and
// negacyclic finishes.
s32_t N64_OutputStage::finish_linear() {
  const u32_t K = seam_words(entry->f), W = 2 * K;
  const u64_t chunks = (u64_t)1 << seams->chunk_shift;
  const u64_t chunk_words = row_words << (seams->depth - seams->chunk_shift);
  s32_t d = 0;
  for (u64_t j = 1; j < chunks && j * chunk_words < window.hi; j++) {
    const u64_t s = j * chunk_words;
    const u32_t* slot = (const u32_t*)(seams->seam_buffer + (j - 1) * K);
    if (s >= window.lo) {
      d = add_seam(s, s + chunk_words, slot, d);
    } else {
      const ChunkSummary sum = chunk_summary(seams, K, j);
      // W = 2K, so f = 3 to 9 gives W = 4, 6, 8 or 10; the default case is W = 10.
      switch (W) {
        case 4: d = add_seam_below<4>(window, s, s + chunk_words, slot, d, sum); break;
        case 6: d = add_seam_below<6>(window, s, s + chunk_words, slot, d, sum); break;
        case 8: d = add_seam_below<8>(window, s, s + chunk_words, slot, d, sum); break;
        default: d = add_seam_below<10>(window, s, s + chunk_words, slot, d, sum); break;
      }
    }
  }
  return d;
}

s32_t N64_OutputStage::finish_cyclic() {
  s32_t d = finish_linear();
  const u64_t chunks = (u64_t)1 << seams->chunk_shift;
  // The wrap needs the whole product in the window, because the top carry re-enters at word 0.
  if (window.lo != 0 || window.hi != (row_words << seams->depth)) invalid_parameters();
  const u32_t K = seam_words(entry->f);
  // The carry out of the top chunk and the running d are added at word 0, because 2^(32*hi) = 1
  // modulo 2^(32*hi) - 1.
  d = add_seam(0, window.hi, (const u32_t*)(seams->seam_buffer + (chunks - 1) * K), d);
  // 2^(32*hi) = 1: what leaves the top enters at word 0 again, until nothing is
  // left (at most twice: a carry out leaves the words small or all ones).
  s64_t carry = d;
  while (carry != 0) carry = carry_propagate_u32(window.out, window.hi, carry);
  return 0;
}

s32_t N64_OutputStage::finish_negacyclic() {
  s32_t d = finish_linear();
  const u64_t chunks = (u64_t)1 << seams->chunk_shift;
  if (window.lo != 0 || window.hi != (row_words << seams->depth)) invalid_parameters();
  const u32_t K = seam_words(entry->f);
  u64_t* top = seams->seam_buffer + (chunks - 1) * K;
  // Here 2^(32*hi) = -1, so the top chunk's carry is negated in place as a K-word two's complement
  // number (invert each word, add 1 and carry while the word becomes zero). d is negated in the
  // call below.
  u64_t c = 1;
  for (u32_t t = 0; t < K; t++) {
    top[t] = ~top[t] + c;
    c = c && top[t] == 0;
  }
  const s32_t h = add_seam(0, window.hi, (const u32_t*)top, -d);
  if (h == 0) return 0;
  // The carry out of the top, h, is folded back by add_wrap_carry, whose result is the wrap flag.
  return add_wrap_carry(window.out, window.hi, h);
}

// Within each group of 2^b chunks, the seams of chunks 1 to G-1 are added at their starts and
// their slots cleared. The last slot, the carry out of the group, moves to the group's first slot,
// and the running d is added to it. For example, with b = 1 and c = 3, chunks 2 and 3 form group
// 1: slot 2 is added at chunk 3's start, and slot 3 then moves to slot 2.
void N64_OutputStage::merge_seams(u32_t b) {
  if (b == 0) return;
  const u32_t K = seam_words(entry->f);
  const u32_t cs = seams->chunk_shift;
  const u64_t chunk_words = row_words << (seams->depth - cs);
  const u64_t G = (u64_t)1 << b, groups = (u64_t)1 << (cs - b);
  u64_t* slots = seams->seam_buffer;
  for (u64_t g = 0; g < groups; g++) {
    const u64_t j0 = g * G, p0 = j0 * chunk_words;
    s32_t d = 0;
    for (u64_t i = 1; i < G; i++) {
      u64_t* slot = slots + (j0 + i - 1) * K;
      d = add_seam(p0 + i * chunk_words, p0 + (i + 1) * chunk_words, (const u32_t*)slot, d);
      std::memset(slot, 0, 8 * K);
    }
    u64_t* first = slots + j0 * K;
    std::memcpy(first, slots + (j0 + G - 1) * K, 8 * K);
    std::memset(slots + (j0 + G - 1) * K, 0, 8 * K);
    // d joins the group's carry as a whole signed number.
    carry_propagate_u32((u32_t*)first, 2 * K, d);
  }
}

template <u32_t W>
s32_t N64_OutputStageBase<W>::add_seam(u64_t s, u64_t e, const u32_t* slot, s32_t carry) {
  return add_seam_window<W>(this->window, s, e, slot, carry);
}
// Explicit instances for the four seam widths that N64_OutputStageF can derive from.
template class N64_OutputStageBase<4>;
template class N64_OutputStageBase<6>;
template class N64_OutputStageBase<8>;
template class N64_OutputStageBase<10>;

template <u32_t F>
u64_t N64_OutputStageF<F>::crt_row(u64_t* X, u64_t* Y, u64_t) {
  return n64_kernels().crt[F - 3](this->entry, n64_crt_constants(this->entry), X, Y);
}
template <u32_t F>
void N64_OutputStageF<F>::pack_row(const u64_t* Y, u32_t* destination) {
  n64_kernels().output[F - 3].pack(this->entry, Y, destination);
}
template <u32_t F>
void N64_OutputStageF<F>::carry_row(u64_t* Y, u64_t* carry_in, u64_t* carry_out) {
  // After the copy, the chain runs in place on carry_out. convert_row passes one slot as both
  // arguments, so no copy is made there.
  if (carry_out != carry_in) std::memcpy(carry_out, carry_in, 8 * (F / 2 + 1));
  n64_carry_row(F, this->entry->row_points, Y, carry_out);
}
template class N64_OutputStageF<3>;
template class N64_OutputStageF<4>;
template class N64_OutputStageF<5>;
template class N64_OutputStageF<6>;
template class N64_OutputStageF<7>;
template class N64_OutputStageF<8>;
template class N64_OutputStageF<9>;

N64_OutputStage* make_N64_OutputStage(void* storage, const N64_TableEntry* entry, const N64_Window& window, u32_t k,
                                      u32_t L, u64_t* seam_buffer, u32_t c) {
  // storage must hold an N64_OutputStageStorage.
  if (L == 0 && c != 0) invalid_parameters();
  N64_OutputStage* stage;
  switch (entry->f) {
    case 3: stage = build<3>(storage); break;
    case 4: stage = build<4>(storage); break;
    case 5: stage = build<5>(storage); break;
    case 6: stage = build<6>(storage); break;
    case 7: stage = build<7>(storage); break;
    case 8: stage = build<8>(storage); break;
    case 9: stage = build<9>(storage); break;
    default: return nullptr;
  }
  const u32_t K = N64_OutputStage::seam_words(entry->f);
  stage->own_seams = {L, c, seam_buffer};
  if (seam_buffer != nullptr) {
    // The summaries behind the slots are only used by a window above word 0.
    const u64_t words = window.lo > 0 ? ((u64_t)(2 * K + 1) << c) : ((u64_t)K << c);
    std::memset(seam_buffer, 0, words * 8);
  }
  stage->entry = entry;
  stage->wrap_flag = 0;
  // One row holds row_points points of 32*(f-1) bits, so row_words = R*(f-1) when bits_per_row
  // equals R*32*(f-1).
  stage->row_words = entry->bits_per_row / 32;
  stage->scale_index = k;
  stage->seams = &stage->own_seams;
  stage->window = window;
  // Built here for scale index k, so convert_row takes the fused path from the first row.
  stage->build_scaled_crt();
  return stage;
}

// A stage with no window, no seams and scale index 0.
N64_OutputStage* make_N64_OutputStage(void* storage, const N64_TableEntry* entry) {
  return make_N64_OutputStage(storage, entry, N64_Window{nullptr, 0, 0}, 0, 0, nullptr, 0);
}

}  // namespace kzp
