#include "radix/float_text.h"

#include <algorithm>
#include <cstring>

#include "multiply/registry.h"
#include "numbers/digit_counts.h"
#include "numbers/powers.h"
#include "numbers/record_errors.h"
#include "numbers/transform_products.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "radix/cbr_convert.h"
#include "radix/cbr_plan.h"
#include "radix/digit_output.h"
#include "radix/radix_kernels.h"

namespace kzp {

namespace {

constexpr upL_t round_up(upL_t x, upL_t m) { return (x + m - 1) / m * m; }
constexpr u64_t round64(u64_t x) { return (x + 63) & ~u64_t(63); }

// M(n): the MulContext bytes of every product up to n words.
template <typename W>
u64_t products_memory(upL_t n, upL_t tasks) {
  return sizeof(W) == 8 ? kzp_mul_memory_B(ram64_registry(), n, tasks, false)
                        : kzp_mul_memory_B(ram32_registry(), n, tasks, false);
}

// The scratch layout in words; the estimate is taken from the same numbers.
template <typename W>
struct DecimalLayout {
  upL_t region1;  // 10^-g, then the scaled number over it
  upL_t region2;  // 10^g and the reciprocal's working words

  explicit DecimalLayout(upL_t p)
      : region1(round_up(BigFloatR_pow_uW_uL_tsize<W>(~u64_t(0), p), 64)), region2(round_up(2 * p + 10, 64)) {}

  // The radix words start 2 + n words up (n <= p + 2 fraction words); the
  // conversion block at the next 64-byte boundary after them.
  static u64_t conversion_offset(upL_t n, upL_t r) { return round64(sizeof(W) * (2 + (u64_t)n + r)); }

  static u64_t bytes(upL_t p, upL_t r, upL_t tasks) {
    const DecimalLayout layout(p);
    const u64_t regions = sizeof(W) * ((u64_t)layout.region1 + layout.region2);
    const u64_t power = regions + std::max(products_memory<W>(2 * p + 6, tasks), products_memory<W>(p + 9, tasks));
    const u64_t product = sizeof(W) * (u64_t)layout.region1 + products_memory<W>(2 * p + 6, tasks);
    const u64_t block = cbr_memory_bytes<W>(DecimalRadix<W>::R, r, tasks);
    if (block == ~u64_t(0)) return ~u64_t(0);
    const u64_t conversion = conversion_offset(p + 2, r) + block;
    return std::max({power, product, conversion});
  }
};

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
  const u64_t b = DecimalLayout<W>::bytes(p, r, tasks);
  bytes = b > (u64_t)~upL_t(0) ? ~upL_t(0) : (upL_t)b;
  return DecimalRadix<W>::DIGITS * r + 26;
}

template <typename W>
void to_string_dec(FloatString& fs, const MulContext& ctx, char* buffer, const BigFloat<W>& x, upL_t p, upL_t r) {
  constexpr upL_t D = DecimalRadix<W>::DIGITS;
  constexpr int B = sizeof(W) * 8;
  const u64_t need = DecimalLayout<W>::bytes(p, r, ctx.tasks);
  if (ctx.scratch_bytes < need) buffer_too_small("to_string_dec()", ctx.scratch_bytes, need);
  W* scratch = static_cast<W*>(ctx.scratch);
  const DecimalLayout<W> layout(p);

  BigFloat<W> V = x;
  s64_t g = 0;
  const s64_t m = x.exp + (s64_t)x.L;
  if (m != 0 && m != 1) {
    const W top = x.T[x.L - 1];
    int t = 0;
    while (t < B - 1 && (top >> (t + 1)) != 0) t++;
    g = BitToDec((s64_t)B * m - (B - 1 - t));

    // P = 10^-g in region 1, the products' scratch after region 2.
    MulContext pc = ctx;
    const upL_t regions = sizeof(W) * (layout.region1 + layout.region2);
    pc.scratch = static_cast<char*>(ctx.scratch) + regions;
    pc.scratch_bytes = ctx.scratch_bytes - regions;
    BigFloat<W> P(scratch, layout.region1);
    BigFloatR_pow_uW_sL_P<W>(pc, P, (W)10, -g, p, scratch + layout.region1, layout.region2, nullptr);

    // R = x P over P (P is transformed before R is written), the product's
    // scratch from region 2 on.
    MulContext rc = ctx;
    rc.scratch = scratch + layout.region1;
    rc.scratch_bytes = ctx.scratch_bytes - sizeof(W) * layout.region1;
    BigFloat<W> R(scratch, layout.region1);
    R.set_fmul(rc, P, x, p);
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
  const upL_t n = V.exp < 0 ? (upL_t)-V.exp : 0;
  // The fraction's words end just below position 0 (V reaches position -1 or 0).
  const W* fraction_end = V.T + n;
  const upL_t fraction_len = std::min<upL_t>(n, V.L);

  W* radix = scratch + 2 + n;
  char* block = static_cast<char*>(ctx.scratch) + DecimalLayout<W>::conversion_offset(n, r);
  for (int attempt = 1;; attempt++) {
    const int rc = CBRv2_convert_ram<W>(ctx.tables, DecimalRadix<W>::R, radix + r, r, nullptr, fraction_end,
                                        fraction_len, block, ctx.framework, ctx.tasks, nullptr);
    if (rc == 0) break;
    if (attempt >= DIGIT_OUTPUT_ATTEMPTS)
      fatal_error("Radix Conversion Failed after " + std::to_string(attempt) +
                  " attempts. Please check your hardware for stability.");
    Console::println("Radix Conversion Failed - Reattempting...", 'R');
    Console::set_colour('w');
  }

  fs.base_ptr = buffer;
  fs.T = buffer + 3;
  fs.size = D * r + 31;
  fs.dot_applied = fs.sign_applied = fs.exp_applied = fs.formatted = 0;
  upL_t L = 0;
  if (V.exp + (s64_t)V.L == 1) L = write_word_digits(fs.T, integer);
  u8_t* digits = reinterpret_cast<u8_t*>(fs.T + L);
  dec_words_to_chars(digits, radix, r);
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
char* format_dec(const MulContext& ctx, char* buffer, const BigFloat<W>& X, upL_t digits) {
  if (X.L == 0) {
    std::strcpy(buffer, "0.");
    return buffer;
  }
  X.check_normalization();
  const upL_t p = (upL_t)((double)digits * DEC_WORDS_PER_DIGIT<W> + 2);
  const upL_t r = digits / DecimalRadix<W>::DIGITS + 2;
  FloatString fs;
  to_string_dec(fs, ctx, buffer, X, p, r);
  if (!fs.format_fixed(digits)) fs.format_sci(digits, " *10^ ");
  return const_cast<char*>(fs.text());
}

template <typename W>
char* format_dec(const MulContext& ctx, char* buffer, const BigInt<W>& X) {
  if (X.L == 0) {
    std::strcpy(buffer, "0");
    return buffer;
  }
  BigFloat<W> x;
  x.T = X.T;
  x.L = X.L;
  x.exp = 0;
  x.sign = X.sign;
  // The digits round to X only when the scaled number lies within half a unit
  // of X 10^-g. Counted in units of X (times 10^g, with X < W^L and
  // 10^g < sqrt(10) W^L), its errors are:
  //   - 10^-g to precision p, within c W^-p of it relatively (the squarings
  //     and the reciprocal's rounding; c stays under 2 at every size
  //     measured) and cut to p + 2 words as a factor: X times that is below
  //     (c + 1) W^(L - p);
  //   - the product, kept to p + 2 words below position 1: sqrt(10) W^(L - p - 1);
  //   - the r radix words, which reach at least D - 1 digits below the units,
  //     and the conversion's unit in its last word: 2 10^(1 - D).
  // At p = L the first alone reaches a unit or two, enough to change the last
  // digit. Two guard words keep the sum far below half a unit even for a
  // power good to p - 1 words only (c = W), and the units then round to X, a
  // carry into a new leading digit included (10^k scaled to 0.99...).
  const upL_t p = X.L + INT_DEC_GUARD_WORDS;
  const upL_t r = (upL_t)((double)X.L * DEC_RADIX_PER_WORD<W> + 2);
  FloatString fs;
  to_string_dec(fs, ctx, buffer, x, p, r);
  // The caller's buffer holds D r + 26 characters: no more may be claimed.
  fs.size = DecimalRadix<W>::DIGITS * r + 26;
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
  template char* format_dec<W>(const MulContext&, char*, const BigFloat<W>&, upL_t);                                   \
  template char* format_dec<W>(const MulContext&, char*, const BigInt<W>&);
INSTANTIATE(u32_t)
INSTANTIATE(u64_t)
#undef INSTANTIATE

}  // namespace kzp
