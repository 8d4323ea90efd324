// Products and squares of swap floats to a precision, through the registry
// "Swap: 64-bit Word", and the hash of swap-stored words modulo 2^61 - 1.
//
// Callers that reuse a transformed operand (the Newton iterations, paired
// products) split a product: the forward step writes an operand's transform
// into a swap file of its own (SwapFloatO::Transform), and the inverse step
// multiplies two such transforms pointwise, transforms back and keeps only the
// words the precision needs below a target end. The window arithmetic is that
// of the in-memory transform products (transform_products.h): the product may
// be longer than the transform, its top words then wrap onto its lowest ones,
// which are not kept.
#pragma once
#include <memory>
#include <string>
#include "multiply/swap_multiplier.h"
#include "numbers/swap_float.h"
#include "platform/types.h"

namespace kzp {

// The set-up of transform products over one swap transform, built through the
// swap registry for products of n words.
class SwapTransformHelper {
 public:
  const SwapMulContext& ctx;
  SwapTransformHolder holder;
  ftp_t* transform;
  // The words a forward step may take: the transform's capacity in words.
  upL_t clen;

  SwapTransformHelper(const SwapMulContext& ctx, upL_t n);
  SwapTransformHelper(const SwapTransformHelper&) = delete;
  SwapTransformHelper& operator=(const SwapTransformHelper&) = delete;
};

struct SwapFloatO::Transform {
  std::unique_ptr<SwapFile> storage;  // none once an inverse step has used it
  SwapTransformHelper* setup = nullptr;
  s64_t exp = 0;        // position of the lowest transformed word
  upL_t L = 0;          // transformed words
  s32_t sign = 1;       // 1 positive or zero, 0 negative
  s64_t magnitude = 0;  // exp + L of the source before it was cut

  Transform() = default;
  Transform(Transform&&) = default;
  Transform& operator=(Transform&& other) noexcept;

  // The transform of S's top min(L, p + 2) words (all of them for p = 0) into
  // a new file under name.
  static Transform forward(const SwapFloat& S, SwapTransformHelper& H, const std::string& name, upL_t p);
  // The words of this * Y that precision p needs below position te, as a new
  // float under name. This record's transform is used up; Y's too unless keep
  // is set (then it can serve further products).
  SwapFloatO inverse_fmul(Transform& Y, bool keep, const std::string& name, s64_t te, upL_t p);
  // The same for this * this; with keep set the record stays usable.
  SwapFloatO inverse_fsqr(const std::string& name, bool keep, s64_t te, upL_t p);
};

// A * B (A * A) to precision p (p = 0: every word) as a new float under name:
// the product of the factors' top p + 2 words, its top p + 2 words kept in a
// file of 4 words more. With crt the product goes through the half-length
// products. A zero factor gives the empty float without a registry lookup.
SwapFloatO SwapFloatO_mul_S(const SwapMulContext& ctx, const std::string& name, const SwapFloat& A, const SwapFloat& B,
                            upL_t p, bool crt);
SwapFloatO SwapFloatO_sqr_S(const SwapMulContext& ctx, const std::string& name, const SwapFloat& A, upL_t p);
// X = A * B to pX and Y = B * C to pY. When both product lengths lie within
// 9/8 of each other and neither fits a shortcut in memory, B is transformed
// once ("kqr_TB.sf") for both; otherwise two separate products.
void SwapFloatO_mul2_S(const SwapMulContext& ctx, const char* label, SwapFloatO& X, const std::string& nameX, upL_t pX,
                       SwapFloatO& Y, const std::string& nameY, upL_t pY, const SwapFloat& A, const SwapFloat& B,
                       const SwapFloat& C);

// (h0 * 2^(64 n) + the value of the n words at position) mod (2^61 - 1), the
// words read from the top down through the two halves of the buffer while a
// worker hashes the half read last.
u64_t hash_swap_words(SwapRef position, upL_t n, u64_t h0, u64_t* buffer, upL_t buffer_words, StatusLine* status);
// The same with the words read as digits of a radix below 2^64 (0: 2^64).
u64_t hash_swap_words_in_radix(SwapRef position, upL_t n, u64_t radix, u64_t h0, u64_t* buffer, upL_t buffer_words,
                               StatusLine* status);

// Checks that C holds the whole product A * B: the integers of their words
// modulo 2^61 - 1 ("Hashing A: ", "Hashing B: ", "Hashing C: " on the status
// line, through the context's buffer). A mismatch (a product cut to a
// precision, or a word damaged on the way) ends the run with "Checksum
// Mismatch. Multiplication Failed.".
void verify_swap_product(const SwapMulContext& ctx, const SwapFloat& A, const SwapFloat& B, const SwapFloat& C);

}  // namespace kzp
