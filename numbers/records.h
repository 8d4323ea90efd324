// The number records. They own no memory (but BasicIntO): the caller points a
// record at a buffer and states its capacity AL in words, and every operation
// that writes a record checks that capacity before it writes.
//
// Invariants kept by every operation:
//  - zero is L = 0 (operations that make zero also set sign = 1);
//  - when L > 0 the top word T[L - 1] is nonzero;
//  - records with a base keep T - base + L <= AL;
//  - BasicInt and ExactFloat are positive and carry their value modulo
//    2^61 - 1 in hash.
// Words are least significant first; word i of a float has weight W^(exp + i).
#pragma once
#include <string>
#include "platform/types.h"

namespace kzp {

// Number-object settings of the build (shown on the build screen).
constexpr upL_t EXACTFLOAT_BASECASE_CLEN = 20;   // words: exact products below it are basecase
constexpr upL_t BIGFLOAT_EXTRA_PRECISION = 2;    // words kept beyond the precision
constexpr upL_t BIGFLOAT_ADDITION_BUFFER = 128;  // block size of the unsigned float addition
constexpr upL_t SWAPFLOAT_MALLOC_EXTRA = 4;      // extra words of swap-float buffers

template <typename W>
struct BigFloat;
struct MulContext;
class BasicTransform;

// A positive integer with its running hash. Results are written from T onward.
template <typename W>
struct BasicInt {
  W* T = nullptr;
  upL_t L = 0;
  u64_t hash = 0;
  upL_t AL = 0;

  BasicInt() = default;
  BasicInt(W* buffer, upL_t capacity) : T(buffer), AL(capacity) {}

  // this = this + B for L >= B.L. Needs AL >= L + 1 (room for the carry word).
  BasicInt& operator+=(const BasicInt& B);
  // this = this - B. Needs AL >= L + 1 (a sentinel word above the minuend).
  BasicInt& operator-=(const BasicInt& B);
  // this = A + B. Needs AL >= max(A.L, B.L) + 1.
  void set_add(const BasicInt& A, const BasicInt& B);
  // this = A * A by the basecase product. Needs AL >= 2 A.L.
  void set_sqrB(const BasicInt& A);
  // this = A * B by the basecase product. Needs AL >= A.L + B.L.
  void set_mulB(const BasicInt& A, const BasicInt& B);
  // this = A - B. Needs AL >= A.L + 1.
  void set_sub(const BasicInt& A, const BasicInt& B);
  // this = a copy of x, hash included.
  void set_BasicInt(const BasicInt& x);
  // The value modulo 2^61 - 1 recomputed from the words.
  u64_t compute_hash() const;
};

// The same record as the destination of an operation.
template <typename W>
using BasicIntR = BasicInt<W>;

// A BasicInt that owns its block of AL = x.L + 2 words.
template <typename W>
struct BasicIntO : BasicInt<W> {
  W* block = nullptr;

  explicit BasicIntO(const BasicInt<W>& x);
  ~BasicIntO();
  BasicIntO(const BasicIntO&) = delete;
  BasicIntO& operator=(const BasicIntO&) = delete;

  // The value in decimal, digits only. Quadratic: meant for small numbers.
  std::string to_string() const;
  // Debug dump: L, the hash with its check and all words.
  void print_hash() const;
};

// A signed integer; sign 1 = positive or zero, 0 = negative.
template <typename W>
struct BigInt {
  W* T = nullptr;
  upL_t L = 0;
  u8_t sign = 1;
  W* base = nullptr;
  upL_t AL = 0;

  BigInt() = default;
  BigInt(W* buffer, upL_t capacity) : T(buffer), base(buffer), AL(capacity) {}

  void set_u64(u64_t v);
  void set_BasicInt(const W* words, upL_t n);
  void set_BasicInt(const BasicInt<W>& x);
  void set_BigInt(const BigInt& x);
  // The integer part of x, truncated toward zero.
  void set_BigFloat(const BigFloat<W>& x);

  // dst[j] = word first + j; words at or above L read as 0.
  void get_words(W* dst, upL_t first, upL_t count) const;
  // -1, 0 or 1 as this <, =, > y.
  int compare(const BigInt& y) const;

  // this = this * 2^k, where the value stands.
  BigInt& operator<<=(u64_t k);
  // The magnitude shifted right by k bits where it stands (truncates toward 0).
  BigInt& operator>>=(u64_t k);
  // this = this * w where the value stands; this = A * w from base.
  void mul_uW(W w);
  void set_mul_uW(const BigInt& A, W w);
  // Exact squares and products from base: basecase below the registry's reach.
  void set_sqr(const MulContext& ctx, const BigInt& A);
  void set_mul(const MulContext& ctx, const BigInt& A, const BigInt& B);
  void set_add(const BigInt& A, const BigInt& B);
  void set_sub(const BigInt& A, const BigInt& B);
  // this = |X| - |Y| for |X| >= |Y|; the sign is the caller's (1 for zero).
  void set_usub(const BigInt& X, const BigInt& Y);

  // The hexadecimal text inside the caller's buffer (the text may start a few
  // bytes behind the buffer's start). The decimal text is the radix
  // conversion's (radix/float_text.h).
  static char* format_hex(char* buffer, const BigInt& X);
  // Debug dump: sign, L, buffer_size and the top words.
  void print() const;

 private:
  void copy_from(const BigInt& x, const char* location);
  void uadd(const BigInt& X, const BigInt& Y, const char* location);
  void usub(const BigInt& X, const BigInt& Y, const char* location);
};

// A positive float that is never truncated, with its running hash.
template <typename W>
struct ExactFloat {
  W* T = nullptr;
  upL_t L = 0;
  s64_t exp = 0;
  u64_t hash = 0;
  W* base = nullptr;
  upL_t AL = 0;

  // An operand whose forward transform is held in a transform buffer. A
  // finisher forms its product in the first record's buffer and sets that
  // buffer to null; the second record's buffer is only read.
  struct Transform {
    BasicTransform* transform = nullptr;
    void* buffer = nullptr;
    s64_t exp = 0;
    upL_t L = 0;
    u64_t hash = 0;

    Transform() = default;
    // Forward-transforms x into buffer with extra as scratch.
    Transform(BasicTransform* t, void* buf, const ExactFloat& x, void* extra);
  };

  ExactFloat() = default;
  ExactFloat(W* buffer, upL_t capacity) : T(buffer), base(buffer), AL(capacity) {}
  // The single word w (nonzero) over the buffer; needs a capacity of one word.
  ExactFloat(W* buffer, upL_t capacity, W w);

  // this = a copy of x.
  void set_efp(const ExactFloat& x);
  // this = this * 2^k where the value stands; a negative k divides exactly.
  ExactFloat& operator<<=(s64_t k);
  // this = this + B where the value stands; B must lie within this record's
  // positions, with a free word above the top for the carry.
  ExactFloat& operator+=(const ExactFloat& B);
  // this = this - B where the value stands; B must lie within this record's
  // positions, with a free word above the top for the borrow sentinel.
  ExactFloat& operator-=(const ExactFloat& B);
  void set_add(const ExactFloat& A, const ExactFloat& B);
  void set_sub(const ExactFloat& A, const ExactFloat& B);
  void set_sqr(const MulContext& ctx, const ExactFloat& A);
  void set_mul(const MulContext& ctx, const ExactFloat& A, const ExactFloat& B);
  // The product with its exponent lowered to e (zero words below) when e is
  // below A.exp + B.exp.
  void set_mul(const MulContext& ctx, const ExactFloat& A, const ExactFloat& B, s64_t e);
  // Products finished from forward transforms; RA's buffer is consumed.
  void set_inverse_fmul(void* extra, Transform& RA, const Transform& RB);
  void set_inverse_fmul(void* extra, Transform& RA, const Transform& RB, s64_t e);
  void set_inverse_fsqr(void* extra, Transform& RA);
  // X = A * B and Y = B * C, B transformed once when both fit one transform.
  static void set_mul_pair(const MulContext& ctx, ExactFloat& X, ExactFloat& Y, const ExactFloat& A,
                           const ExactFloat& B, const ExactFloat& C);
  static void set_mul_pair_exp(const MulContext& ctx, ExactFloat& X, ExactFloat& Y, const ExactFloat& A,
                               const ExactFloat& B, const ExactFloat& C, s64_t e);
  // (hash - the hash recomputed from the words) mod 2^61 - 1: 0 when consistent.
  u64_t check_hash() const;

  void strip_low_zero_words();
  // The value modulo 2^61 - 1 recomputed from the words and the exponent.
  u64_t compute_hash() const;
  // Debug dump: exp, L, the hash with its check and the top words.
  void print_hash() const;
};

template <typename W>
using ExactFloatR = ExactFloat<W>;

// The working float, truncated to a precision of p words (at most p + 2 kept).
template <typename W>
struct BigFloat {
  W* T = nullptr;
  upL_t L = 0;
  s64_t exp = 0;
  u8_t sign = 1;
  W* base = nullptr;
  upL_t AL = 0;

  BigFloat() = default;
  BigFloat(W* buffer, upL_t capacity) : T(buffer), base(buffer), AL(capacity) {}

  void set_u64(u64_t v);
  void set_BasicInt(const BasicInt<W>& x);
  void set_ExactFloat(const ExactFloat<W>& x);
  void set_BigInt(const BigInt<W>& x);
  // The top min(x.L, p + 2) words of x; no rounding. With a context the long
  // passes here and below run on its tasks (numbers/word_passes.h).
  void set_BigFloat(const BigFloat& x, upL_t p, const MulContext* ctx = nullptr);

  // dst[j] = the word at position first + j, 0 outside the words.
  void get_words(W* dst, s64_t first, upL_t count) const;
  void strip_low_zero_words();
  int compare(const BigFloat& y) const;
  // 1, 0 or -1 as |A| >, =, < |B|.
  static int ucmp(const BigFloat& A, const BigFloat& B);
  // d with value ~ d * W^e_out, e_out = exp + L.
  double to_double(s64_t& e_out) const;
  // Stops the program when the top word is zero.
  void check_normalization() const;

  // Sums and differences over the window of positions from
  // max(lowest exponent, top - p - 1) up to the larger magnitude; the words
  // below the window are ignored, nothing is rounded. The destination is a
  // different record over a different buffer from the operands.
  void set_uadd(const BigFloat& A, const BigFloat& B, upL_t p, const MulContext* ctx = nullptr);
  // Needs |A| >= |B|.
  void set_usub(const BigFloat& A, const BigFloat& B, upL_t p, const MulContext* ctx = nullptr);
  void set_add(const BigFloat& A, const BigFloat& B, upL_t p, const MulContext* ctx = nullptr);
  void set_sub(const BigFloat& A, const BigFloat& B, upL_t p, const MulContext* ctx = nullptr);
  // The n + 1 words of A - B just below position top (modulo W^(n + 1)).
  void set_rsub(const BigFloat& A, const BigFloat& B, s64_t top, upL_t n, u8_t sign, const MulContext* ctx = nullptr);
  // this += w * W^pos, with exp <= pos <= exp + L.
  void add_ip(W w, s64_t pos);
  // this = x * W^e exactly (not trimmed: low words may be zero).
  void set_double(double x, s64_t e);
  // A non-zero value becomes its distance up to the power of W just above its
  // top word: the top all-ones words are dropped and the rest, with the zero
  // words right below them, replaced by W^L - value (a rest of only zeros
  // becomes one unit of the lowest dropped word). Zero stays zero.
  void strip_l1s_negate(const MulContext* ctx = nullptr);

  // Products to a precision (numbers/transform_products.h): a forward-transformed
  // float that several products can share, and the products themselves.
  struct Transform;
  Transform forward_transform(void* extra, BasicTransform& transform, void* buffer, upL_t p) const;
  void set_inverse_fmul(void* extra, Transform& X, const Transform& Y, s64_t te, upL_t p);
  void set_inverse_fsqr(void* extra, Transform& X, s64_t te, upL_t p);
  void set_fmul(const MulContext& ctx, const BigFloat& A, const BigFloat& B, upL_t p);
  void set_fsqr(const MulContext& ctx, const BigFloat& A, upL_t p);
  void set_mul_pair(const MulContext& ctx, upL_t pX, BigFloat& Y, upL_t pY, const BigFloat& A, const BigFloat& B,
                    const BigFloat& C);
  void set_mul(const MulContext& ctx, const BigFloat& A, const BigFloat& B, upL_t p);
  void set_mul_crt(const MulContext& ctx, const BigFloat& A, const BigFloat& B, upL_t p);
  void set_sqr(const MulContext& ctx, const BigFloat& A, upL_t p);
  BigFloat& operator*=(W w);
  BigFloat& mul_uW_ip(W w, const MulContext* ctx);
  // this = this * 2^k for a signed k: the exponent moves by whole words, the
  // words are multiplied by the remaining power of two.
  BigFloat& operator<<=(s64_t k);
  void set_mul_uW(const BigFloat& A, W w, const MulContext* ctx = nullptr);

  static char* format_hex(char* buffer, const BigFloat& X, upL_t digits);
  // Debug dump: sign, mag, exp, L, buffer_size and the top words.
  void print() const;
};

}  // namespace kzp
