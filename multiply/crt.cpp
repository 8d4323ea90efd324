// Half-length products joined by the Chinese remainder theorem.
#include "multiply/crt.h"

#include <algorithm>
#include <cstring>

#include "multiply/carry.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "multiply/mul_context.h"

namespace kzp {

namespace {

char* at(void* p, u64_t offset) { return static_cast<char*>(p) + offset; }

// Digits produced per batch of the combination, for each half.
constexpr upL_t COMBINE_BATCH = 128;

// -B modulo W^N + 1 over N digits (B has nb <= N digits): 0 - B as N digits is
// W^N - B = -1 - B, so a nonzero B gets 1 added back. Returns the top flag,
// set only for B = 1 (the result W^N).
int negate_mod_fermat(u32_t* out, const u32_t* b, upL_t nb, upL_t N) {
  s64_t borrow = 0;
  for (upL_t i = 0; i < nb; i++) {
    s64_t d = -(s64_t)b[i] + borrow;
    out[i] = (u32_t)d;
    borrow = d >> 32;
  }
  for (upL_t i = nb; i < N; i++) out[i] = (u32_t)borrow;
  if (borrow == 0) return 0;
  return carry_propagate_u32(out, N, 1) != 0 ? 1 : 0;
}

template <typename W>
void crt_mulp(CrtTransform& transform, W* out, upL_t start, upL_t end, const W* a, upL_t na, const W* b, upL_t nb,
              void* scratch) {
  constexpr upL_t word_bits = 8 * sizeof(W);
  constexpr upL_t digits_per_word = sizeof(W) / sizeof(u32_t);
  const u64_t L = transform.length_bits;
  if (L % word_bits != 0) fatal_error("CRT_mulp(): Convolution length is not divisible by the word-size.");
  const upL_t N = (upL_t)(L / word_bits);
  if ((u64_t)na + nb > 2 * (u64_t)N) fatal_error("CRT_mulp(): Convolution length is not long enough.");

  const u64_t g = transform.buffer_bytes;
  void* bufA = scratch;
  void* tscratch = at(scratch, g * 5 / 2);
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }

  // A's residues: A itself when it is no longer than N words.
  const W* a_cyc = a;
  const W* a_neg = a;
  upL_t n_res = na;
  bool a_is_minus_one = false;
  if (na > N) {
    W* cyc = reinterpret_cast<W*>(at(scratch, g));
    W* neg = reinterpret_cast<W*>(at(scratch, 2 * g));
    a_is_minus_one = CRT_split(reinterpret_cast<const u32_t*>(a), na * digits_per_word, reinterpret_cast<u32_t*>(cyc),
                               reinterpret_cast<u32_t*>(neg), N * digits_per_word);
    a_cyc = cyc;
    a_neg = neg;
    n_res = N;
  }

  // Modulo W^N - 1. A's cyclic residue is read before B's buffer covers it.
  void* bufBc = at(scratch, g);
  W* C = reinterpret_cast<W*>(at(scratch, g));
  transform.forward_c(bufA, a_cyc, n_res, tscratch);
  transform.forward_c(bufBc, b, nb, tscratch);
  transform.inverse_fmul_c(bufA, bufBc, C, tscratch);

  // Modulo W^N + 1; C stays below the negacyclic buffer of B.
  void* bufBn = at(scratch, g * 3 / 2);
  W* Nn = reinterpret_cast<W*>(bufBn);
  int t;
  if (a_is_minus_one) {
    t = negate_mod_fermat(reinterpret_cast<u32_t*>(Nn), reinterpret_cast<const u32_t*>(b), nb * digits_per_word,
                          N * digits_per_word);
  } else {
    transform.forward_n(bufA, a_neg, n_res, tscratch);
    transform.forward_n(bufBn, b, nb, tscratch);
    t = transform.inverse_fmul_n(bufA, bufBn, Nn, tscratch) != 0 ? 1 : 0;
  }

  // The product has 2N words; any asked for above them are 0.
  const upL_t top = std::min<upL_t>(end, 2 * N);
  if (end > top) std::memset(out + (std::max(start, top) - start), 0, (end - std::max(start, top)) * sizeof(W));
  if (start < top) {
    CRT_combine(reinterpret_cast<u32_t*>(out), start * digits_per_word, top * digits_per_word,
                reinterpret_cast<const u32_t*>(C), reinterpret_cast<const u32_t*>(Nn), t, N * digits_per_word);
  }
}

}  // namespace

void CRT_mulp(CrtTransform& transform, u32_t* out, upL_t start, upL_t end, const u32_t* a, upL_t na, const u32_t* b,
              upL_t nb, void* scratch) {
  crt_mulp(transform, out, start, end, a, na, b, nb, scratch);
}

void CRT_mulp(CrtTransform& transform, u64_t* out, upL_t start, upL_t end, const u64_t* a, upL_t na, const u64_t* b,
              upL_t nb, void* scratch) {
  crt_mulp(transform, out, start, end, a, na, b, nb, scratch);
}

bool CRT_split(const u32_t* a, upL_t n, u32_t* cyc, u32_t* neg, upL_t N) {
  const u32_t* lo = a;
  const u32_t* hi = a + N;
  const upL_t nh = n - N;
  u64_t carry = 0;
  s64_t borrow = 0;
  for (upL_t i = 0; i < nh; i++) {
    u64_t s = (u64_t)lo[i] + hi[i] + carry;
    cyc[i] = (u32_t)s;
    carry = s >> 32;
    s64_t d = (s64_t)lo[i] - (s64_t)hi[i] + borrow;
    neg[i] = (u32_t)d;
    borrow = d >> 32;
  }
  for (upL_t i = nh; i < N; i++) {
    u64_t s = (u64_t)lo[i] + carry;
    cyc[i] = (u32_t)s;
    carry = s >> 32;
    s64_t d = (s64_t)lo[i] + borrow;
    neg[i] = (u32_t)d;
    borrow = d >> 32;
  }
  // W^N = 1 modulo W^N - 1: the carry re-enters at digit 0. The sum wrapped,
  // so its digits are not all ones and one pass ends it.
  if (carry != 0) carry_propagate_u32(cyc, N, 1);
  // W^N = -1 modulo W^N + 1: lo - hi + W^N needs 1 more. When every digit
  // wraps the residue is W^N itself.
  if (borrow != 0) return carry_propagate_u32(neg, N, 1) != 0;
  return false;
}

void CRT_combine(u32_t* out, upL_t start, upL_t end, const u32_t* C, const u32_t* Nn, int t, upL_t N) {
  // V = Nn - t; S = C + V and D = C - V have the same parity. X is
  // (S + D*W^N)/2, or (S + D*W^N + W^(2N) - 1)/2 when S is odd: the added
  // W^N - 1 takes 1 from digit 0 of both halves (shifted out anyway) and puts
  // 1 above each half.
  u32_t low[COMBINE_BATCH], high[COMBINE_BATCH];
  // Copies the batch of digits [k0, k0 + count) of both halves that falls in
  // the window.
  auto flush = [&](upL_t k0, upL_t count) {
    const upL_t halves[2] = {k0, N + k0};
    const u32_t* src[2] = {low, high};
    for (int h = 0; h < 2; h++) {
      const upL_t p0 = std::max(halves[h], start), p1 = std::min(halves[h] + count, end);
      if (p0 < p1) std::memcpy(out + (p0 - start), src[h] + (p0 - halves[h]), (p1 - p0) * sizeof(u32_t));
    }
  };

  s64_t S = (s64_t)C[0] + Nn[0] - t;
  s64_t D = (s64_t)C[0] - Nn[0] + t;
  const s64_t p = S & 1;
  u32_t prevS = (u32_t)S, prevD = (u32_t)D;
  s64_t carryS = S >> 32, carryD = D >> 32;
  upL_t k0 = 0, filled = 0;
  for (upL_t i = 1; i < N; i++) {
    S = (s64_t)C[i] + Nn[i] + carryS;
    D = (s64_t)C[i] - (s64_t)Nn[i] + carryD;
    const u32_t curS = (u32_t)S, curD = (u32_t)D;
    carryS = S >> 32;
    carryD = D >> 32;
    low[filled] = (prevS >> 1) | (curS << 31);
    high[filled] = (prevD >> 1) | (curD << 31);
    prevS = curS;
    prevD = curD;
    if (++filled == COMBINE_BATCH) {
      flush(k0, filled);
      k0 += filled;
      filled = 0;
    }
  }
  const s64_t topS = carryS + p, topD = carryD + p;
  low[filled] = (prevS >> 1) | ((u32_t)topS << 31);
  high[filled] = (prevD >> 1) | ((u32_t)topD << 31);
  flush(k0, filled + 1);

  const s64_t carryL = topS >> 1;
  s64_t carryH = topD >> 1;
  if (start <= N && end > N) {
    // The low half's carry runs up the high half inside the window.
    carryH += carry_propagate_u32(out + (N - start), end - N, carryL);
  } else if (end <= N) {
    carryH += carryL;
  }
  // W^(2N) = 1: the carry out of the whole number re-enters at digit 0.
  if (start == 0 && end == 2 * N && carryH != 0) carry_propagate_u32(out, 2 * N, (s32_t)carryH);
}

}  // namespace kzp

namespace kzp {

template <typename W>
void checked_crt_mulp(const MulContext& ctx, CrtTransform& t, W* out, upL_t lo, upL_t hi, const W* a, upL_t na,
                      const W* b, upL_t nb) {
  check_table_built(t.has_tables());
  if (ctx.scratch_bytes < CRT_mulp_memory(t)) kz_exception(0, "Buffer is too small.").fire();
  CRT_mulp(t, out, lo, hi, a, na, b, nb, ctx.scratch);
}

template void checked_crt_mulp(const MulContext&, CrtTransform&, u32_t*, upL_t, upL_t, const u32_t*, upL_t,
                               const u32_t*, upL_t);
template void checked_crt_mulp(const MulContext&, CrtTransform&, u64_t*, upL_t, upL_t, const u64_t*, upL_t,
                               const u64_t*, upL_t);

}  // namespace kzp
