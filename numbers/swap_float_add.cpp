// Sums and differences of swap floats, streamed block by block from the
// lowest word up through the two halves of the context's buffer.
#include <algorithm>
#include "numbers/record_errors.h"
#include "numbers/swap_float.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "platform/console/status_line.h"

namespace kzp {

namespace {

// Scratch sizes below this many bytes (4 MiB) still work, but check_buffer warns about them.
constexpr upL_t SMALL_BUFFER = 4194304;

// The word positions [bottom, top) that a sum or difference to precision p
// covers. A zero operand has no words and takes no part.
struct Window {
  // The default [0, 0) is the empty window, so a zero sum or difference has n() = 0.
  s64_t bottom = 0, top = 0;
  upL_t n() const { return upL_t(top - bottom); }
};

// The window reaches from the lower operand exponent to the higher top. With p != 0 its bottom is
// raised so that only p + 1 words stay. Example: A at exp 3 with L 4 covers [3, 7), and B at exp 0
// with L 2 covers [0, 2), so the window is [0, 7); with p = 2 the bottom rises to 7 - 3 = 4,
// leaving [4, 7).
Window window(const SwapFloat& A, const SwapFloat& B, upL_t p) {
  Window w;
  if (A.L == 0 && B.L == 0) return w;
  if (A.L == 0 || B.L == 0) {
    const SwapFloat& x = A.L == 0 ? B : A;
    w.bottom = x.exp;
    w.top = x.exp + s64_t(x.L);
  } else {
    w.top = std::max(A.exp + s64_t(A.L), B.exp + s64_t(B.L));
    w.bottom = std::min(A.exp, B.exp);
  }
  if (p != 0 && w.bottom < w.top - s64_t(p) - 1) w.bottom = w.top - s64_t(p) - 1;
  return w;
}

// The buffer must hold a word per half; under 4 MiB it works, slowly.
void check_buffer(const SwapMulContext& ctx, u64_t window_words, const char* warning) {
  // window_words is only printed; it does not change whether the call warns or fails.
  if (ctx.scratch_bytes >= SMALL_BUFFER) return;
  Console::print_u(ctx.scratch_bytes);
  Console::print("  ");
  Console::print_u(window_words);
  // Each half of the buffer needs at least one 8-byte word, so fewer than 16 bytes cannot stream
  // at all.
  if (ctx.scratch_bytes < 16) assertion_failure("Invalid Function Parameters:   ", "", "");
  print_error(warning);
}

// The blocks of a window, h words each (the last the rest), with a label each.
template <typename Body>
void for_blocks(const SwapMulContext& ctx, upL_t n, Body body) {
  // h counts words per half: scratch_bytes / 8 words, split in two. The block count m is n / h
  // rounded up, so n must not be 0, or n - 1 wraps around. Example: n = 5 and h = 2 give the
  // blocks (0, 2), (2, 2) and (4, 1).
  const upL_t h = ctx.scratch_bytes / 16;
  const upL_t m = (n - 1) / h + 1;
  for (upL_t i = 0; i < m; i++) {
    StatusScope scope(ctx.status);
    scope.push_fraction(i, m, 'G', 1);
    body(i * h, std::min(h, n - i * h), ctx.buffer(), ctx.buffer() + h);
  }
}

// a[0 .. k) -= b[0 .. k) with the borrow in and out.
u64_t sub_block(u64_t* a, const u64_t* b, upL_t k, u64_t borrow) {
  // The borrow comes from two steps: a < b, then whether d is below the incoming borrow. The two
  // cannot both be set, because a < b makes d at least 1.
  for (upL_t i = 0; i < k; i++) {
    u64_t d = a[i] - b[i];
    u64_t b1 = a[i] < b[i];
    a[i] = d - borrow;
    borrow = b1 | (d < borrow);
  }
  return borrow;
}

SwapFloatO new_result(const SwapMulContext& ctx, const std::string& name, upL_t words) {
  // The file has room for `words` words, while the float starts with L = 0 and exp 0; callers set
  // L and exp.
  std::unique_ptr<SwapFile> file = ctx.descriptor->make_swapfile_u64(words, name);
  return SwapFloatO(file, words, 0, 0);
}

// A misprediction of the larger magnitude: noted, then redone the other way.
SwapFloatO signed_difference(const SwapMulContext& ctx, const std::string& name, const SwapFloat& A, const SwapFloat& B,
                             upL_t p, const char* warning) {
  SwapFloatO r;
  // usub reports true when |A| < |B| within the window. Then B - A is taken and the sign is
  // flipped from A's: 1 - sign turns 1 into 0 and 0 into 1.
  if (SwapFloatO::usub(ctx, r, name, A, B, p)) {
    print_error(warning);
    SwapFloatO::usub(ctx, r, name, B, A, p);
    r.sign = u8_t(1 - A.sign);
  } else if (r.L != 0) {
    r.sign = A.sign;
  }
  return r;
}

}  // namespace

SwapFloatO SwapFloatO::uadd(const SwapMulContext& ctx, const std::string& name, const SwapFloat& A, const SwapFloat& B,
                            upL_t p) {
  const Window w = window(A, B, p);
  const upL_t n = w.n();
  SwapFloatO r = new_result(ctx, name, n + SWAPFLOAT_MALLOC_EXTRA);
  r.L = n;
  r.exp = n == 0 ? 0 : w.bottom;
  // With p = 0 the whole window is used, so 0 is printed for its size.
  check_buffer(ctx, p == 0 ? 0 : p + 1,
               "SwapFloatO::uadd(): Buffer size is very small.\nExpect possible performance degradation.");
  // for_blocks must not run with n = 0, so an empty window returns a zero float here.
  if (n == 0) return r;
  u64_t carry = 0;
  // Blocks run from the lowest word up, so the carry out of one block feeds the next.
  for_blocks(ctx, n, [&](upL_t at, upL_t k, u64_t* a, u64_t* b) {
    // read_padded fills zeros outside each operand's words, so operands with different exponents
    // line up on the window's positions.
    A.read_padded(a, w.bottom + s64_t(at), k);
    B.read_padded(b, w.bottom + s64_t(at), k);
    for (upL_t i = 0; i < k; i++) {
      u64_t s = a[i] + b[i];
      // At most one of the two carries can be set, because a carry from a + b leaves s at most
      // 2^64 - 2.
      u64_t c1 = s < a[i];
      a[i] = s + carry;
      carry = c1 | (a[i] < s);
    }
    r.T.file->write(r.T.offset + 8 * u64_t(at), 8 * u64_t(k), a);
  });
  // A carry out of the top becomes one more word at position n, just above the window.
  if (carry != 0) {
    r.T.file->write(r.T.offset + 8 * u64_t(n), 8, &carry);
    r.L = n + 1;
  }
  return r;
}

bool SwapFloatO::usub(const SwapMulContext& ctx, SwapFloatO& out, const std::string& name, const SwapFloat& A,
                      const SwapFloat& B, upL_t p) {
  // This float's own file is released before the new one is made, so both files never exist at
  // once.
  out.release_file();
  const Window w = window(A, B, p);
  const upL_t n = w.n();
  out = new_result(ctx, name, n + SWAPFLOAT_MALLOC_EXTRA);
  out.exp = w.bottom;
  check_buffer(ctx, p == 0 ? 0 : p + 1,
               "SwapFloatO::usub(): Buffer size is very small.\nExpect possible performance degradation.");
  u64_t borrow = 0;
  if (n != 0) {
    for_blocks(ctx, n, [&](upL_t at, upL_t k, u64_t* a, u64_t* b) {
      A.read_padded(a, w.bottom + s64_t(at), k);
      B.read_padded(b, w.bottom + s64_t(at), k);
      borrow = sub_block(a, b, k, borrow);
      for (upL_t i = k; i > 0; i--) {
        // Blocks go upward, so the last nonzero word found in any block sets L. Zero words below
        // it stay, and exp stays at the window bottom.
        if (a[i - 1] != 0) {
          out.L = at + i;
          break;
        }
      }
      out.T.file->write(out.T.offset + 8 * u64_t(at), 8 * u64_t(k), a);
    });
  }
  // A borrow out of the top means |A| < |B|. The partial result is discarded, and the caller can
  // redo the subtraction the other way.
  if (borrow != 0) {
    out.swap_file.reset();
    out.L = 0;
    out.AL = 0;
    return true;
  }
  if (out.L == 0) {
    out.exp = 0;
    out.sign = 1;
  }
  return false;
}

SwapFloatO SwapFloatO::sub(const SwapMulContext& ctx, const std::string& name, const SwapFloat& A, const SwapFloat& B,
                           upL_t p) {
  // With differing signs, A - B = sign(A) * (|A| + |B|).
  if (A.sign != B.sign) {
    SwapFloatO r = uadd(ctx, name, A, B, p);
    if (r.L != 0) r.sign = A.sign;
    return r;
  }
  return signed_difference(ctx, name, A, B, p, "SwapFloatO::sub(): Mispredicted subtraction. Redoing operation...");
}

SwapFloatO SwapFloatO::add(const SwapMulContext& ctx, const std::string& name, const SwapFloat& A, const SwapFloat& B,
                           upL_t p) {
  // Two zeros give a zero float with an empty file, but a single zero operand is an error here.
  if (A.L == 0 && B.L == 0) return SwapFloatO(*ctx.descriptor, name);
  if (A.L == 0 || B.L == 0) {
    kz_exception e(0, "SwapFloatO::add(): Zero Encountered");
    e.fire();
  }
  if (A.sign == B.sign) {
    SwapFloatO r = uadd(ctx, name, A, B, p);
    r.sign = A.sign;
    return r;
  }
  return signed_difference(ctx, name, A, B, p, "SwapFloatO::add(): Mispredicted subtraction. Redoing operation...");
}

SwapFloatO SwapFloatO::rsub(const SwapMulContext& ctx, const std::string& name, const SwapFloat& A, const SwapFloat& B,
                            s64_t te, upL_t p, u8_t s) {
  // The window is fixed at [te - p - 1, te). Example: te = 10 and p = 3 give words 6 to 9.
  SwapFloatO r = new_result(ctx, name, p + 1 + SWAPFLOAT_MALLOC_EXTRA);
  r.L = p + 1;
  r.exp = te - s64_t(p) - 1;
  r.sign = s;
  check_buffer(ctx, p + 1, "SwapFloatO::rsub(): Buffer size is very small.\nExpect possible performance degradation.");
  u64_t borrow = 0;
  for_blocks(ctx, p + 1, [&](upL_t at, upL_t k, u64_t* a, u64_t* b) {
    A.read_padded(a, r.exp + s64_t(at), k);
    B.read_padded(b, r.exp + s64_t(at), k);
    // Without the top borrow, the words hold |A| - |B| modulo 2^(64 (p + 1)); the caller's sign s
    // is applied as given.
    borrow = sub_block(a, b, k, borrow);  // a borrow out of the top is dropped
    r.T.file->write(r.T.offset + 8 * u64_t(at), 8 * u64_t(k), a);
  });
  r.strip_top_zeros(ctx.buffer(), ctx.scratch_bytes);
  return r;
}

void SwapFloat::add_ip(const SwapMulContext& ctx, u64_t w, s64_t e) {
  // e may equal exp + L, the implicit zero word just above the top, but an empty float is
  // rejected.
  if (L == 0 || e < exp || e > exp + s64_t(L)) {
    kz_exception cause(0, "SwapFloat::add_ip(): Magnitude is out of range.");
    throw kz_error(cause, nullptr);
  }
  // AL must allow one more word, because the carry may add a new top word.
  if (AL < L + 1) buffer_too_small("SwapFloat::add_ip()", AL, L + 1);
  const upL_t i = upL_t(e - exp);
  u64_t carry = w;
  // When e is exactly one above the top, w itself becomes the new top word, and a w of 0 writes
  // nothing. Example: L = 3, exp = 5 and e = 8 give i = 3, so w goes to word 3 and L becomes 4.
  if (i < L) {
    SwapRef at{T.file, T.offset + 8 * u64_t(i)};
    carry = add_words_S(at, L - i, &w, 1, ctx.buffer(), ctx.buffer_words(), u64_t(0));
  }
  if (carry != 0) {
    T.file->write(T.offset + 8 * u64_t(L), 8, &carry);
    L++;
  }
}

}  // namespace kzp
