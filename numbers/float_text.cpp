// Decimal text of floats: the number is scaled by one power of ten into the
// range of one word, its fraction turned into words of the radix 10^D (D = 19
// with 64-bit words, 9 with 32-bit words) and those words into digits, all in
// the scratch area of the caller's MulContext.
//
// Until the transform products, the Newton reciprocal and the fast radix
// conversion are available here, three simple stand-ins do their work:
//  - the power of ten is formed by repeated multiplication (or division) of a
//    (p + 2)-word window by a word, each step cut from the top;
//  - the scaling product is the schoolbook product of the word kernels;
//  - the radix conversion multiplies the fraction by 10^D once per radix word.
// All three are quadratic; the layout of the scratch area is the final one.
#include <cstring>
#include "numbers/decimal_digits.h"
#include "numbers/digit_counts.h"
#include "numbers/float_string.h"
#include "numbers/kernels.h"
#include "numbers/record_errors.h"
#include "numbers/records.h"
#include "platform/errors.h"
#include "platform/mul_context.h"

namespace kzp {

namespace {

template <typename W>
struct Decimal;
template <>
struct Decimal<u32_t> {
  static constexpr upL_t D = 9;
  static constexpr u32_t RADIX = 1000000000u;
  static constexpr double WORDS_PER_DIGIT = 0.10381025296523007;
  static constexpr double RADIX_PER_WORD = 1.0703288734719332;
};
template <>
struct Decimal<u64_t> {
  static constexpr upL_t D = 19;
  static constexpr u64_t RADIX = 10000000000000000000ull;
  static constexpr double WORDS_PER_DIGIT = 0.051905126482615034;
  static constexpr double RADIX_PER_WORD = 1.0139957748681472;
};

constexpr u32_t POW10_U32[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

inline upL_t round_up(upL_t x, upL_t m) { return (x + m - 1) / m * m; }

// The scratch layout, in words from the start of the scratch area. The memory
// estimate is taken from the same numbers, so the two cannot disagree.
template <typename W>
struct DecimalLayout {
  upL_t region1;  // the power of ten, later the scaled number: p + 3 words rounded up to 64
  upL_t region2;  // 10^g and the reciprocal's working words: 2p + 9 rounded up to 64

  explicit DecimalLayout(upL_t p) : region1(round_up(p + 3, 64)), region2(round_up(2 * p + 9, 64)) {}

  // The radix words start 2 - e words up (e >= -(p + 2), the fraction's
  // exponent); the conversion's working copy of the fraction starts at the
  // next 64-byte boundary after them.
  static upL_t radix_work_offset_bytes(upL_t fraction_words, upL_t r) {
    return round_up(sizeof(W) * (2 + fraction_words + r), 64);
  }

  static upL_t bytes(upL_t p, upL_t r) {
    DecimalLayout layout(p);
    upL_t power = sizeof(W) * (layout.region1 + layout.region2);
    upL_t product = sizeof(W) * (layout.region1 + 2 * (p + 2));
    upL_t conversion = radix_work_offset_bytes(p + 2, r) + sizeof(W) * (p + 2);
    upL_t m = power > product ? power : product;
    return m > conversion ? m : conversion;
  }
};

// p[0 .. n - 1] /= d (d < 2^32); returns the remainder.
template <typename W>
u32_t div_small(W* p, upL_t n, u32_t d) {
  u64_t rem = 0;
  for (upL_t i = n; i-- > 0;) {
    if (sizeof(W) == 8) {
      u64_t w = (u64_t)p[i];
      u64_t cur = (rem << 32) | (w >> 32);
      u64_t qh = cur / d;
      rem = cur % d;
      cur = (rem << 32) | (w & 0xFFFFFFFFu);
      u64_t ql = cur / d;
      rem = cur % d;
      p[i] = (W)((qh << 32) | ql);
    } else {
      u64_t cur = (rem << 32) | (u64_t)p[i];
      p[i] = (W)(cur / d);
      rem = cur % d;
    }
  }
  return (u32_t)rem;
}

// floor(rem * W / d) for rem < d < 2^32.
template <typename W>
W next_quotient_word(u32_t rem, u32_t d) {
  W tmp[2] = {0, (W)rem};  // rem * W, whose quotient fits the low word
  div_small(tmp, 2, d);
  return tmp[0];
}

// P = 10^k to n = p + 2 words, each step cut from the top (capacity n + 1).
template <typename W>
void pow10_up(BigFloat<W>& P, u64_t k, upL_t n) {
  P.T = P.base;
  P.T[0] = 1;
  P.L = 1;
  P.exp = 0;
  P.sign = 1;
  while (k > 0) {
    W w;
    if (k >= Decimal<W>::D) {
      w = Decimal<W>::RADIX;
      k -= Decimal<W>::D;
    } else {
      w = 1;
      for (u64_t i = 0; i < k; i++) w = (W)(w * 10);
      k = 0;
    }
    W carry = kzp_mul_uW_ip(P.T, P.L, w, (W)0);
    if (carry != 0) P.T[P.L++] = carry;
    if (P.L > n) {
      std::memmove(P.T, P.T + 1, (P.L - 1) * sizeof(W));
      P.L--;
      P.exp++;
    }
  }
}

// P = 10^-k to n = p + 2 words by long division, each step cut from the top.
template <typename W>
void pow10_down(BigFloat<W>& P, u64_t k, upL_t n) {
  P.T = P.base;
  std::memset(P.T, 0, n * sizeof(W));
  P.T[n - 1] = 1;
  P.L = n;
  P.exp = -(s64_t)(n - 1);
  P.sign = 1;
  while (k > 0) {
    u32_t d = k >= 9 ? POW10_U32[9] : POW10_U32[k];
    k -= k >= 9 ? 9 : k;
    u32_t rem = div_small(P.T, n, d);
    if (P.T[n - 1] == 0) {
      // one more quotient word below the window keeps n significant words
      std::memmove(P.T + 1, P.T, (n - 1) * sizeof(W));
      P.T[0] = next_quotient_word<W>(rem, d);
      P.exp--;
    }
  }
}

// The decimal digits of v, most significant first, without leading zeros.
template <typename W>
upL_t write_word_digits(char* out, W v) {
  char tmp[24];
  upL_t n = 0;
  while (v != 0) {
    tmp[n++] = (char)(v % 10);
    v /= 10;
  }
  for (upL_t i = 0; i < n; i++) out[i] = tmp[n - 1 - i];
  return n;
}

}  // namespace

template <typename W>
upL_t to_string_dec_memory(upL_t& bytes, upL_t p, upL_t r, upL_t tasks) {
  (void)tasks;  // the stand-in products and conversion run on one thread
  bytes = DecimalLayout<W>::bytes(p, r);
  return Decimal<W>::D * r + 26;
}

template <typename W>
void to_string_dec(FloatString& fs, const MulContext& ctx, char* buffer, const BigFloat<W>& x, upL_t p, upL_t r) {
  constexpr upL_t D = Decimal<W>::D;
  constexpr int B = sizeof(W) * 8;
  upL_t need = DecimalLayout<W>::bytes(p, r);
  if (ctx.scratch_bytes < need) buffer_too_small("to_string_dec()", ctx.scratch_bytes, need);
  W* scratch = static_cast<W*>(ctx.scratch);
  DecimalLayout<W> layout(p);

  BigFloat<W> V = x;
  s64_t g = 0;
  s64_t m = x.exp + (s64_t)x.L;
  if (m != 0 && m != 1) {
    W top = x.T[x.L - 1];
    int t = 0;
    while (t < B - 1 && (top >> (t + 1)) != 0) t++;
    s64_t bits = (s64_t)B * m - (B - 1 - t);
    g = BitToDec(bits);

    // P = 10^-g in region 1
    BigFloat<W> P(scratch, layout.region1);
    if (g <= 0)
      pow10_up(P, (u64_t)-g, p + 2);
    else
      pow10_down(P, (u64_t)g, p + 2);

    // R = x * P, cut to p + 2 words, over P in region 1; the full product in region 2
    BigFloat<W> xt;
    xt.T = x.T;
    xt.L = x.L;
    xt.exp = x.exp;
    if (xt.L > p + 2) {
      xt.T += xt.L - (p + 2);
      xt.exp += (s64_t)(xt.L - (p + 2));
      xt.L = p + 2;
    }
    W* product = scratch + layout.region1;
    upL_t pl = xt.L + P.L;
    kzp_mulB(product, xt.T, xt.L, P.T, P.L);
    s64_t pexp = xt.exp + P.exp;
    while (pl > 0 && product[pl - 1] == 0) pl--;
    upL_t keep = pl < p + 2 ? pl : p + 2;
    BigFloat<W> R(scratch, layout.region1);
    std::memcpy(R.T, product + (pl - keep), keep * sizeof(W));
    R.L = keep;
    R.exp = pexp + (s64_t)(pl - keep);
    R.sign = x.sign;
    if (R.exp + (s64_t)R.L > 1)
      assertion_failure("Impossible Functional Result:", "to_string_dec()", "Magnitude Normalization Failed");
    V = R;
  }
  if (V.L > p + 2) {
    V.T += V.L - (p + 2);
    V.exp += (s64_t)(V.L - (p + 2));
    V.L = p + 2;
  }

  // The integer word and the fraction's n words below position 0.
  W integer = 0;
  if (V.exp <= 0 && V.exp + (s64_t)V.L >= 1) integer = V.T[-V.exp];
  upL_t n = V.exp < 0 ? (upL_t)-V.exp : 0;

  // Radix conversion: the fraction, multiplied by 10^D once per radix word,
  // gives the radix words top first; they end 2 + n + r words up.
  W* radix = scratch + 2 + n;
  W* work = reinterpret_cast<W*>(static_cast<char*>(ctx.scratch) + DecimalLayout<W>::radix_work_offset_bytes(n, r));
  if (n > 0) V.get_words(work, -(s64_t)n, n);
  for (upL_t j = r; j-- > 0;) radix[j] = n > 0 ? kzp_mul_uW_ip(work, n, Decimal<W>::RADIX, (W)0) : (W)0;

  fs.base_ptr = buffer;
  fs.T = buffer + 3;
  fs.size = D * r + 31;
  fs.dot_applied = fs.sign_applied = fs.exp_applied = fs.formatted = 0;
  upL_t L = 0;
  if (V.exp + (s64_t)V.L == 1) L = write_word_digits(fs.T, integer);
  radix_digits(fs.T + L, radix, r);
  L += D * r;
  for (upL_t i = 0; i < L; i++) fs.T[i] = (char)(fs.T[i] + '0');
  if (L == 0) {
    fs.T[0] = '0';
    L = 1;
  }
  fs.L = L;
  fs.exp = g - (s64_t)(D * r);
  fs.sign = x.sign;
}

template <typename W>
char* BigFloat<W>::format_dec(const MulContext& ctx, char* buffer, const BigFloat& X, upL_t digits) {
  if (X.L == 0) {
    std::strcpy(buffer, "0.");
    return buffer;
  }
  X.check_normalization();
  upL_t p = (upL_t)((double)digits * Decimal<W>::WORDS_PER_DIGIT + 2);
  upL_t r = digits / Decimal<W>::D + 2;
  FloatString fs;
  to_string_dec(fs, ctx, buffer, X, p, r);
  if (!fs.format_fixed(digits)) fs.format_sci(digits, " *10^ ");
  return const_cast<char*>(fs.text());
}

template <typename W>
char* BigInt<W>::format_dec(const MulContext& ctx, char* buffer, const BigInt& X) {
  if (X.L == 0) {
    std::strcpy(buffer, "0");
    return buffer;
  }
  BigFloat<W> x;
  x.T = X.T;
  x.L = X.L;
  x.exp = 0;
  x.sign = X.sign;
  upL_t p = X.L;
  upL_t r = (upL_t)((double)X.L * Decimal<W>::RADIX_PER_WORD + 2);
  FloatString fs;
  to_string_dec(fs, ctx, buffer, x, p, r);
  // The caller's buffer holds D * r + 26 characters: no more may be claimed.
  fs.size = Decimal<W>::D * r + 26;
  if (fs.exp < 1) {
    fs.truncate(0, '5', '9');
    fs.strip_zeros();
    fs.apply_sign();
    fs.T[fs.L] = 0;
  }
  return fs.T;
}

#define INSTANTIATE(W)                                                                                                 \
  template upL_t to_string_dec_memory<W>(upL_t&, upL_t, upL_t, upL_t);                                                 \
  template void to_string_dec<W>(FloatString&, const MulContext&, char*, const BigFloat<W>&, upL_t, upL_t);            \
  template char* BigFloat<W>::format_dec(const MulContext&, char*, const BigFloat<W>&, upL_t);                         \
  template char* BigInt<W>::format_dec(const MulContext&, char*, const BigInt<W>&);
INSTANTIATE(u32_t)
INSTANTIATE(u64_t)
#undef INSTANTIATE

}  // namespace kzp
