/*
 * Splits long word passes into contiguous pieces that run as one range on the context's framework,
 * one action class per kind of pass. Copies, zeroing and complements need no joining. Products and
 * sums record each piece's carry in a per-piece array; the caller then walks the pieces from the
 * lowest, adds the running carry into each piece's bottom word and ripples it up. A pass that gets
 * one piece runs on the calling thread, either through the action's run(0) or through the serial
 * kernel.
 */
#include "numbers/word_passes.h"

#include <algorithm>
#include <cstring>

#include "platform/parallel/parallel.h"
#include "words/kernels.h"

namespace kzp {

namespace {

// Piece i of n words in m pieces: [n i / m, n (i + 1) / m).
upL_t piece_begin(upL_t n, upL_t m, upL_t i) { return (upL_t)((u64_t)n * i / m); }

// Subtracts one at p[0] and propagates the borrow over at most n words;
// returns the borrow left over.
template <typename W>
u8_t borrow_ripple_n(W* p, upL_t n) {
  // Stops at the first word that was nonzero before the decrement, because that word absorbs the
  // borrow; each zero word passed becomes all ones.
  for (upL_t i = 0; i < n; i++)
    if (p[i]-- != 0) return 0;
  return 1;
}

// Every action below gets its piece bounds from piece_begin, which works in 64 bits so n * i
// cannot wrap. Example: n = 10, m = 3 gives bounds 0, 3, 6, 10, so pieces of 3, 3 and 4 words, and
// the top bound is always n.
template <typename W>
class CopyPieces : public BasicAction {
 public:
  CopyPieces(W* dst, const W* src, upL_t n, upL_t m) : dst_(dst), src_(src), n_(n), m_(m) {}
  void run(u64_t i) override {
    const upL_t b = piece_begin(n_, m_, (upL_t)i), e = piece_begin(n_, m_, (upL_t)i + 1);
    std::memcpy(dst_ + b, src_ + b, (e - b) * sizeof(W));
  }

 private:
  W* dst_;
  const W* src_;
  upL_t n_, m_;
};

template <typename W>
class ZeroPieces : public BasicAction {
 public:
  ZeroPieces(W* p, upL_t n, upL_t m) : p_(p), n_(n), m_(m) {}
  void run(u64_t i) override {
    const upL_t b = piece_begin(n_, m_, (upL_t)i), e = piece_begin(n_, m_, (upL_t)i + 1);
    std::memset(p_ + b, 0, (e - b) * sizeof(W));
  }

 private:
  W* p_;
  upL_t n_, m_;
};

template <typename W>
class ComplementPieces : public BasicAction {
 public:
  ComplementPieces(W* p, upL_t n, upL_t m) : p_(p), n_(n), m_(m) {}
  void run(u64_t i) override {
    const upL_t b = piece_begin(n_, m_, (upL_t)i), e = piece_begin(n_, m_, (upL_t)i + 1);
    for (upL_t j = b; j < e; j++) p_[j] = (W)~p_[j];
  }

 private:
  W* p_;
  upL_t n_, m_;
};

// word_pass_pieces never returns more than this, so the carry arrays of MulPieces and SumPieces
// are indexed only below it.
constexpr upL_t MAX_PIECES = 256;

template <typename W>
class MulPieces : public BasicAction {
 public:
  MulPieces(W* dst, const W* src, upL_t n, upL_t m, W w) : dst_(dst), src_(src), n_(n), m_(m), w_(w) {}
  void run(u64_t i) override {
    const upL_t b = piece_begin(n_, m_, (upL_t)i), e = piece_begin(n_, m_, (upL_t)i + 1);
    // The in-place kernel is used when dst and src are the same array; every piece starts with a
    // carry of zero.
    carry[i] = dst_ == src_ ? kzp_mul_uW_ip(dst_ + b, e - b, w_, (W)0) : kzp_mul_uW(dst_ + b, src_ + b, e - b, w_, (W)0);
  }
  W carry[MAX_PIECES];

 private:
  W* dst_;
  const W* src_;
  upL_t n_, m_;
  W w_;
};

class SumPieces : public BasicAction {
 public:
  SumPieces(WordPiece& piece, upL_t n, upL_t m) : piece_(piece), n_(n), m_(m) {}
  void run(u64_t i) override {
    const upL_t b = piece_begin(n_, m_, (upL_t)i), e = piece_begin(n_, m_, (upL_t)i + 1);
    carry[i] = piece_.run(b, e - b);
  }
  u8_t carry[MAX_PIECES];

 private:
  WordPiece& piece_;
  upL_t n_, m_;
};

}  // namespace

upL_t word_pass_pieces(const MulContext* ctx, upL_t n) {
  if (ctx == nullptr || ctx->framework == nullptr || ctx->tasks <= 1) return 1;
  // Example: 8 tasks and n = 200000 give min(8, 3, 256) = 3 pieces; any n below 131072 gives at
  // most 1.
  const u64_t m = std::min<u64_t>({(u64_t)ctx->tasks, (u64_t)(n / WORD_PASS_PIECE), (u64_t)MAX_PIECES});
  return m > 1 ? (upL_t)m : 1;
}

template <typename W>
void copy_words(const MulContext* ctx, W* dst, const W* src, upL_t n) {
  if (dst == src || n == 0) return;
  const upL_t m = word_pass_pieces(ctx, n);
  // Overlapping ranges: one piece could overwrite what another still reads.
  const bool apart = dst + n <= src || src + n <= dst;
  if (m <= 1 || !apart) {
    std::memmove(dst, src, n * sizeof(W));
    return;
  }
  CopyPieces<W> action(dst, src, n, m);
  ctx->framework->run_range(action, 0, m);
}

template <typename W>
void zero_words(const MulContext* ctx, W* p, upL_t n) {
  const upL_t m = word_pass_pieces(ctx, n);
  ZeroPieces<W> action(p, n, m);
  if (m <= 1) {
    action.run(0);
    return;
  }
  ctx->framework->run_range(action, 0, m);
}

template <typename W>
void complement_words(const MulContext* ctx, W* p, upL_t n) {
  const upL_t m = word_pass_pieces(ctx, n);
  ComplementPieces<W> action(p, n, m);
  if (m <= 1) {
    action.run(0);
    return;
  }
  ctx->framework->run_range(action, 0, m);
}

template <typename W>
W mul_words_uW(const MulContext* ctx, W* dst, const W* src, upL_t n, W w) {
  const upL_t m = word_pass_pieces(ctx, n);
  const bool apart = dst + n <= src || src + n <= dst;
  // Ranges that partly overlap but are not the same array run serially, since one piece could
  // write words that another still reads.
  if (m <= 1 || !(apart || dst == src))
    return dst == src ? kzp_mul_uW_ip(dst, n, w, (W)0) : kzp_mul_uW(dst, src, n, w, (W)0);
  MulPieces<W> action(dst, src, n, m, w);
  ctx->framework->run_range(action, 0, m);
  // The carry word of a piece is below w: with one more it still fits.
  W carry = action.carry[0];
  // Example: a piece carry of 5 is added to the next piece's lowest word. If that word wraps, the
  // ripple may carry out of the piece, and that 1 joins the piece's own carry word.
  for (upL_t i = 1; i < m; i++) {
    const upL_t b = piece_begin(n, m, i), e = piece_begin(n, m, i + 1);
    W* p = dst + b;
    const W old = p[0];
    p[0] = (W)(old + carry);
    u8_t out = 0;
    if (p[0] < old) out = kzp_carry_ripple_n(p + 1, e - b - 1, 1);
    carry = (W)(action.carry[i] + out);
  }
  return carry;
}

template <typename W>
u8_t add_sub_words(const MulContext* ctx, W* out, upL_t n, bool borrow, WordPiece& piece) {
  const upL_t m = word_pass_pieces(ctx, n);
  // One piece covers the whole range [0, n) with no carry in, and its carry is the result.
  if (m <= 1) return piece.run(0, n);
  SumPieces action(piece, n, m);
  ctx->framework->run_range(action, 0, m);
  // A piece that carried out cannot carry again from the one it takes in: its
  // words are then at most all ones but one (a sum) or not all zeros (a
  // difference).
  u8_t c = action.carry[0];
  for (upL_t i = 1; i < m; i++) {
    const upL_t b = piece_begin(n, m, i), e = piece_begin(n, m, i + 1);
    u8_t through = 0;
    // borrow selects a decrement ripple for differences and an increment ripple for sums.
    if (c != 0) through = borrow ? borrow_ripple_n(out + b, e - b) : kzp_carry_ripple_n(out + b, e - b, 1);
    c = (u8_t)(action.carry[i] | through);
  }
  return c;
}

#define INSTANTIATE(W)                                                                \
  template void copy_words<W>(const MulContext*, W*, const W*, upL_t);                \
  template void zero_words<W>(const MulContext*, W*, upL_t);                          \
  template void complement_words<W>(const MulContext*, W*, upL_t);                    \
  template W mul_words_uW<W>(const MulContext*, W*, const W*, upL_t, W);              \
  template u8_t add_sub_words<W>(const MulContext*, W*, upL_t, bool, WordPiece&);
INSTANTIATE(u32_t)
INSTANTIATE(u64_t)
#undef INSTANTIATE

}  // namespace kzp
