// Products of swap floats and the hash of swap-stored words.
#include "numbers/swap_float_mul.h"
#include <algorithm>
#include "multiply/registry.h"
#include "platform/hashes/hash61.h"
#include "numbers/record_errors.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/console/status_line.h"
#include "platform/parallel/threads.h"

namespace kzp {

namespace {

// A new float over the file: words [0, L) at exponent exp, the file AL words.
SwapFloatO float_of(std::unique_ptr<SwapFile>& file, upL_t AL, upL_t L, s64_t exp, u8_t sign) {
  // The constructor takes over the file pointer, leaving it empty; only the sign is set
  // afterwards.
  SwapFloatO r(file, AL, L, exp);
  r.sign = sign;
  return r;
}

// A product of normalized factors has at most one zero top word.
void drop_zero_top(SwapFloatO& r) {
  // get_word at exp + L - 1 reads the top word. If dropping it leaves nothing, the zero convention
  // of exp 0 and sign 1 is restored.
  if (r.L != 0 && r.get_word(r.exp + (s64_t)r.L - 1) == 0) r.L--;
  if (r.L == 0) {
    r.exp = 0;
    r.sign = 1;
  }
}

[[noreturn]] void truncated_range(const char* A_label, upL_t AL, const char* B_label, upL_t BL, upL_t clen, s64_t ie,
                                  s64_t te, const char* text) {
  // Each value is printed with its label padded to 8 characters. The B line is omitted when its
  // label is null, and fatal_error then ends the run.
  Console::println_padded_s(8, A_label, (s64_t)AL);
  if (B_label != nullptr) Console::println_padded_s(8, B_label, (s64_t)BL);
  Console::println_padded_s(8, "clen = ", (s64_t)clen);
  Console::println_padded_s(8, "ie = ", ie);
  Console::println_padded_s(8, "te = ", te);
  fatal_error(text);
}

}  // namespace

SwapTransformHelper::SwapTransformHelper(const SwapMulContext& c, upL_t n) : ctx(c) {
  transform = SwapMul_dispatch_S5(holder, ctx, n);
  // clen is how many 64-bit words the chosen convolution holds before the product wraps. Example:
  // a convolution of 2^20 bits gives clen = 16384.
  clen = (upL_t)(transform->convolution_bits / 64);
}

// The storage is moved while the other fields are copied, so two Transforms then share the same
// setup helper.
SwapFloatO::Transform& SwapFloatO::Transform::operator=(Transform&& other) noexcept {
  if (this == &other) return *this;
  storage = std::move(other.storage);
  setup = other.setup;
  exp = other.exp;
  L = other.L;
  sign = other.sign;
  magnitude = other.magnitude;
  return *this;
}

SwapFloatO::Transform SwapFloatO::Transform::forward(const SwapFloat& S, SwapTransformHelper& H,
                                                     const std::string& name, upL_t p) {
  // Only the top p + 2 words are transformed when S has that many and p is nonzero. Example: S.L =
  // 10 and p = 3 give k = 5, read from word 5 of S upward.
  const upL_t k = p != 0 && S.L >= p + 2 ? p + 2 : S.L;
  if (H.clen < k) assertion_failure("Invalid Function Parameters:   ", "", "");
  const SwapMulContext& ctx = H.ctx;
  Transform r;
  r.storage = ctx.descriptor->make_swapfile(H.transform->transform_bytes, name);
  H.transform->forward<u64_t>(SwapRef{r.storage.get(), 0}, SwapRef{S.T.file, S.T.offset + 8 * (u64_t)(S.L - k)}, k,
                              ctx.scratch, ctx.scratch_bytes, ctx.status);
  r.setup = &H;
  // exp is the position of the lowest transformed word. magnitude is one above S's top word, and a
  // sum of two magnitudes gives the product's top, used as te.
  r.exp = S.exp + (s64_t)(S.L - k);
  r.L = k;
  r.sign = S.sign;
  r.magnitude = S.exp + (s64_t)S.L;
  return r;
}

SwapFloatO SwapFloatO::Transform::inverse_fmul(Transform& Y, bool keep, const std::string& name, s64_t te, upL_t p) {
  SwapTransformHelper& H = *setup;
  const SwapMulContext& ctx = H.ctx;
  // The product spans d words upward from exponent e. Past clen words the convolution wraps, and
  // its top g words fold onto the lowest g words. Only positions [e + g, ie) with ie = e + clen
  // stay exact.
  const s64_t d = (s64_t)(L + Y.L), e = exp + Y.exp;
  const s64_t f = (s64_t)H.clen;
  const s64_t g = d > f ? d - f : 0;  // the wrapped words
  const s64_t ie = e + d - g;
  // A requested top above the exact range cannot be recovered once words have wrapped, so the run
  // stops.
  if (ie < te && g > 0)
    truncated_range("A.L = ", L, "B.L = ", Y.L, H.clen, ie, te,
                    "SwapFloatO::Transform::inverse_fmul(): Truncated Range\n\n");
  // At most p + 2 words below te are kept. Example: te = 20 and p = 3 give lo = 15, that is [15,
  // 20), further clipped to the exact range.
  const s64_t top = std::min(te, ie), lo = te - (s64_t)p - 2;
  const s64_t bottom = std::max(e + g, lo);
  if (e + g >= te || top <= bottom) {
    storage.reset();
    return SwapFloatO(*ctx.descriptor, name);
  }
  // start is the index of the first kept word within the full product.
  const upL_t count = (upL_t)(top - bottom), start = (upL_t)(bottom - e);
  std::unique_ptr<SwapFile> out;
  // keep leaves this transform and Y's usable afterwards. SwapFloatO_mul2_S relies on that to
  // reuse TB for its second product.
  if (keep) {
    H.transform->fmul_to_swapfile_keep(out, *ctx.descriptor, storage, *Y.storage, name, count + 2, start, start + count,
                                       ctx.scratch, ctx.scratch_bytes, ctx.status);
  } else {
    H.transform->fmul_to_swapfile(out, *ctx.descriptor, storage, Y.storage, name, count + 2, start, start + count,
                                  ctx.scratch, ctx.scratch_bytes, ctx.status);
  }
  // The file gets two words to spare beyond count. The sign is 1 (positive) when both factors'
  // signs agree.
  SwapFloatO r = float_of(out, count + 2, count, bottom, sign == Y.sign ? 1 : 0);
  r.strip_top_zeros(ctx.buffer(), ctx.scratch_bytes);
  return r;
}

SwapFloatO SwapFloatO::Transform::inverse_fsqr(const std::string& name, bool keep, s64_t te, upL_t p) {
  SwapTransformHelper& H = *setup;
  const SwapMulContext& ctx = H.ctx;
  // A square spans 2L words from exponent 2 exp; the wrap and window rules are the same as in
  // inverse_fmul.
  const s64_t d = 2 * (s64_t)L, e = 2 * exp;
  const s64_t f = (s64_t)H.clen;
  const s64_t g = d > f ? d - f : 0;
  const s64_t ie = e + d - g;
  if (ie < te && g > 0)
    truncated_range("L = ", L, nullptr, 0, H.clen, ie, te,
                    "SwapFloatO::Transform::inverse_fsqr(): Truncated Range\n\n");
  const s64_t top = std::min(te, ie), lo = te - (s64_t)p - 2;
  const s64_t bottom = std::max(e + g, lo);
  if (e + g >= te || top <= bottom) {
    // Without keep, the transform is no longer needed and is released even when no words are
    // produced.
    if (!keep) storage.reset();
    return SwapFloatO(*ctx.descriptor, name);
  }
  const upL_t count = (upL_t)(top - bottom), start = (upL_t)(bottom - e);
  std::unique_ptr<SwapFile> out;
  if (keep) {
    H.transform->fsqr_to_swapfile(out, *ctx.descriptor, *storage, name, count + 2, start, start + count, ctx.scratch,
                                  ctx.scratch_bytes, ctx.status);
  } else {
    // Squared in place, then used up by the inverse.
    std::unique_ptr<SwapFile> t = std::move(storage);
    // The transform is squared in place, and t frees its storage when this block ends.
    const SwapRef at{t.get(), 0};
    H.transform->pointwise_sqr(at, at, ctx.scratch, ctx.scratch_bytes, ctx.status);
    out = ctx.descriptor->make_swapfile_u64(count + 2, name);
    H.transform->inverse_t<u64_t>(at, SwapRef{out.get(), 0}, start, start + count, ctx.scratch, ctx.scratch_bytes,
                                  ctx.status);
  }
  // A square is never negative, so the sign is 1.
  SwapFloatO r = float_of(out, count + 2, count, bottom, 1);
  r.strip_top_zeros(ctx.buffer(), ctx.scratch_bytes);
  return r;
}

namespace {

// The top q words of a float (all of them for q = 0): only they reach the
// words a product keeps, as in memory.
SwapFloat top_words(const SwapFloat& X, upL_t q) {
  SwapFloat t = X;
  // Dropping the low words moves the view up 8 bytes and one exponent per word. Example: L = 10
  // and q = 5 add 40 to the offset and 5 to exp.
  if (q != 0 && t.L > q) {
    const upL_t drop = t.L - q;
    t.T.offset += 8 * (u64_t)drop;
    t.exp += (s64_t)drop;
    t.L = q;
  }
  return t;
}

}  // namespace

SwapFloatO SwapFloatO_mul_S(const SwapMulContext& ctx, const std::string& name, const SwapFloat& A, const SwapFloat& B,
                            upL_t p, bool crt) {
  if (A.L == 0 || B.L == 0) return SwapFloatO(*ctx.descriptor, name);
  // Each factor is cut to its top p + 2 words. Of the product's total words, only the top keep
  // words are computed, and skip counts the low words left out.
  const upL_t q = p != 0 ? p + 2 : 0;
  const SwapFloat a = top_words(A, q), b = top_words(B, q);
  const upL_t total = a.L + b.L;
  const upL_t keep = p != 0 ? std::min(q, total) : total;
  const upL_t skip = total - keep;
  std::unique_ptr<SwapFile> out;
  if (crt)
    SwapMul_dispatch_mul_crt(out, ctx, name, keep + 4, skip, total, a.T, a.L, b.T, b.L);
  else
    SwapMul_dispatch_mul(out, ctx, name, keep + 4, skip, total, a.T, a.L, b.T, b.L);
  // With p = 3 and both factors of 10 words: q = 5, total = 10, keep = 5 and skip = 5, so the
  // result's exponent is a.exp + b.exp + 5.
  SwapFloatO r = float_of(out, keep + 4, keep, a.exp + b.exp + (s64_t)skip, A.sign == B.sign ? 1 : 0);
  drop_zero_top(r);
  return r;
}

SwapFloatO SwapFloatO_sqr_S(const SwapMulContext& ctx, const std::string& name, const SwapFloat& A, upL_t p) {
  if (A.L == 0) return SwapFloatO(*ctx.descriptor, name);
  const upL_t q = p != 0 ? p + 2 : 0;
  const SwapFloat a = top_words(A, q);
  const upL_t total = 2 * a.L;
  const upL_t keep = p != 0 ? std::min(q, total) : total;
  const upL_t skip = total - keep;
  std::unique_ptr<SwapFile> out;
  SwapMul_dispatch_sqr(out, ctx, name, keep + 4, skip, total, a.T, a.L);
  SwapFloatO r = float_of(out, keep + 4, keep, 2 * a.exp + (s64_t)skip, 1);
  drop_zero_top(r);
  return r;
}

void SwapFloatO_mul2_S(const SwapMulContext& ctx, const char* label, SwapFloatO& X, const std::string& nameX, upL_t pX,
                       SwapFloatO& Y, const std::string& nameY, upL_t pY, const SwapFloat& A, const SwapFloat& B,
                       const SwapFloat& C) {
  StatusScope outer(ctx.status);
  if (label != nullptr) outer.push(label, 'T', 0);
  // B is transformed once at the larger of the two precisions so that it serves both products.
  const upL_t m = std::max(pX, pY);
  const upL_t nX = std::min(A.L, pX) + std::min(B.L, m), nY = std::min(C.L, pY) + std::min(B.L, m);
  const upL_t lX = nX + 6, lY = nY + 6;
  // One transform of B serves both products when their lengths are close and
  // neither product fits a shortcut in memory (which would not transform at
  // all). A zero factor needs no transform.
  const bool shared = A.L != 0 && B.L != 0 && C.L != 0 && 8 * std::max(lX, lY) < 9 * std::min(lX, lY) &&
                      !SwapMul64_dispatch_can_mul_fast(ctx, lX) && !SwapMul64_dispatch_can_mul_fast(ctx, lY);
  if (!shared) {
    SwapFloatO x, y;
    {
      StatusScope scope(ctx.status);
      scope.push("D0 - ", 'T', 0);
      x = SwapFloatO_mul_S(ctx, nameX, A, B, pX, false);
    }
    {
      StatusScope scope(ctx.status);
      scope.push("D1 - ", 'T', 0);
      y = SwapFloatO_mul_S(ctx, nameY, B, C, pY, false);
    }
    // X and Y are assigned only once both products exist, so operands that lie in X's or Y's file
    // stay readable until then.
    X = std::move(x);
    Y = std::move(y);
    return;
  }
  // The helper is sized for the longer product, so one clen covers both.
  SwapTransformHelper H(ctx, std::max(nX, nY));
  auto step = [&](const char* text, auto&& body) {
    StatusScope scope(ctx.status);
    scope.push(text, 'T', 1);
    body();
  };
  SwapFloatO::Transform TB, TA;
  SwapFloatO x, y;
  step("R0 - MA-", [&] { TB = SwapFloatO::Transform::forward(B, H, "kqr_TB.sf", m); });
  step("R0 - MB-", [&] { TA = SwapFloatO::Transform::forward(A, H, "kqr_TA.sf", pX); });
  // te is the sum of the factors' magnitudes, the top of the full product. keep = true preserves
  // TB for the second product.
  step("R0 - MI-", [&] { x = TA.inverse_fmul(TB, true, nameX, TA.magnitude + TB.magnitude, pX); });
  // TA is reused for C, and its move assignment replaces the storage of A's transform.
  step("R1 - MA-", [&] { TA = SwapFloatO::Transform::forward(C, H, "kqr_TC.sf", pY); });
  // This is TB's last use, so keep is false.
  step("R1 - MI-", [&] { y = TA.inverse_fmul(TB, false, nameY, TA.magnitude + TB.magnitude, pY); });
  X = std::move(x);
  Y = std::move(y);
}

namespace {

// Folds n words, the most significant first, into h as digits of the radix
// (0: words of 2^64).
class RadixHashTask : public BasicAction {
 public:
  u64_t radix = 0;
  const u64_t* words = nullptr;
  upL_t n = 0;
  u64_t h = 0;
  void run(u64_t) override {
    // A radix of 0 takes the words as digits of 2^64.
    if (radix == 0) {
      h = hash61_words64(words, n, h);
      return;
    }
    const u64_t r = hash61_word(radix);
    // This is Horner's rule from the top word down: h = h * radix + word, with every value modulo
    // 2^61 - 1.
    for (upL_t i = n; i-- > 0;) h = hash61_add(hash61_mul(h, r), hash61_word(words[i]));
  }
};

}  // namespace

u64_t hash_swap_words(SwapRef position, upL_t n, u64_t h0, u64_t* buffer, upL_t buffer_words, StatusLine* status) {
  return hash_swap_words_in_radix(position, n, 0, h0, buffer, buffer_words, status);
}

u64_t hash_swap_words_in_radix(SwapRef position, upL_t n, u64_t radix, u64_t h0, u64_t* buffer, upL_t buffer_words,
                               StatusLine* status) {
  RadixHashTask task;
  task.radix = radix;
  task.h = h0;
  if (n == 0) return h0;
  // g is half the buffer in words, and blocks alternate between the two halves. Example: n = 10
  // and g = 4 give blocks [6, 10), [2, 6) and [0, 2), read in that order.
  const upL_t g = std::max<upL_t>(1, buffer_words / 2);
  const upL_t m = (n - 1) / g + 1;
  // Blocks from the top down; block i covers words [start(i), start(i) + size(i)).
  auto size = [&](upL_t i) { return i + 1 == m ? n - (m - 1) * g : g; };
  auto start = [&](upL_t i) { return n - i * g - size(i); };
  u64_t* halves[2] = {buffer, buffer + g};
  auto read = [&](upL_t i) {
    position.file->read(position.offset + 8 * (u64_t)start(i), 8 * (u64_t)size(i), halves[i % 2]);
  };
  {
    StatusScope scope(status);
    scope.push_fraction(0, m, 'G', 1);
    read(0);
  }
  // Each worker hashes block i - 1 while block i is read into the other half. The wait must finish
  // before the next read, since that read reuses the half being hashed.
  for (upL_t i = 1; i < m; i++) {
    StatusScope scope(status);
    scope.push_fraction(i, m, 'G', 1);
    task.words = halves[(i - 1) % 2];
    task.n = size(i - 1);
    Threads::Thread worker;
    worker.start(0, task, 0);
    read(i);
    worker.wait();
  }
  StatusScope scope(status);
  scope.push_fraction(m, m, 'G', 1);
  // The last block is hashed on this thread, continuing from the h the worker left.
  task.words = halves[(m - 1) % 2];
  task.n = size(m - 1);
  task.run(0);
  return task.h;
}

void verify_swap_product(const SwapMulContext& ctx, const SwapFloat& A, const SwapFloat& B, const SwapFloat& C) {
  auto hash = [&](const char* label, const SwapFloat& x) {
    StatusScope scope(ctx.status);
    scope.push(label, 'W', 1);
    // Exponents are ignored, so only the word strings are compared.
    return hash_swap_words(x.T, x.L, 0, ctx.buffer(), ctx.buffer_words(), ctx.status);
  };
  const u64_t a = hash("Hashing A: ", A);
  const u64_t b = hash("Hashing B: ", B);
  const u64_t c = hash("Hashing C: ", C);
  // The hash is taken modulo 2^61 - 1 and the product of two hashes must equal the hash of C. The
  // check therefore holds only when C carries every word of A times B, not a truncated product.
  if (c != hash61_mul(a, b)) fatal_error("Checksum Mismatch. Multiplication Failed.");
}

}  // namespace kzp
