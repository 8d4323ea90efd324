// Powers of a word. Each squaring keeps p + 2 words and the multiplication by
// x adds at most one carry word; low zero words are dropped after every
// squaring so that powers of words with trailing zero bits stay short.
#include "numbers/powers.h"

#include "numbers/digit_counts.h"
#include "numbers/newton.h"
#include "numbers/record_errors.h"
#include "numbers/transform_products.h"

namespace kzp {

namespace {
// With 32-bit words an exponent wider than a word gets a guard word more.
template <typename W>
bool wide_exponent(u64_t e) {
  return sizeof(W) < sizeof(u64_t) && e > (u64_t)(W)~W(0);
}
}  // namespace

template <typename W>
upL_t BigFloatR_pow_uW_uL_tsize(u64_t e, upL_t p) {
  return p + 3 + (wide_exponent<W>(e) ? 1 : 0);
}

template <typename W>
void BigFloatR_pow_uW_uL_P(const MulContext& ctx, BigFloat<W>& T, W x, u64_t e, upL_t p, StatusLine* status) {
  // Checked before anything is written, also for the one-word results.
  const upL_t need = BigFloatR_pow_uW_uL_tsize<W>(e, p);
  if (T.AL < need) buffer_too_small("BigFloatR_pow_uW_uL_P()", T.AL, need);

  T.T = T.base;
  T.exp = 0;
  T.sign = 1;
  if (e == 0) {
    T.T[0] = 1;
    T.L = 1;
    return;
  }
  T.T[0] = x;
  T.L = x == 0 ? 0 : 1;
  if (e == 1) return;

  const upL_t q = wide_exponent<W>(e) ? p + 1 : p;
  int bit = 63;
  while (((e >> bit) & 1) == 0) bit--;
  for (bit--; bit >= 0; bit--) {
    StatusScope scope(status);
    scope.push_count(WordToDec<W>(T.L), 'Y', 1);
    T.set_fsqr(ctx, T, q);
    T.strip_low_zero_words();
    if (((e >> bit) & 1) && T.L != 0 && x != 1) T *= x;
  }
}

template <typename W>
int BigFloatR_pow_uW_sL_P(const MulContext& ctx, BigFloat<W>& T, W x, s64_t e, upL_t p, W* P, upL_t PL,
                          StatusLine* status) {
  if (e >= 0) {
    BigFloatR_pow_uW_uL_P(ctx, T, x, (u64_t)e, p, status);
    return 0;
  }
  const u64_t magnitude = (u64_t)0 - (u64_t)e;
  // Y takes the power's whole capacity (one word more with 32-bit words for an
  // exponent wider than a word), the reciprocal the p + 6 words after it.
  const upL_t ycap = BigFloatR_pow_uW_uL_tsize<W>(magnitude, p);
  if (PL < ycap + p + 6) buffer_too_small("BigFloatR_pow_uW_sL_P()", PL, ycap + p + 6);
  BigFloat<W> Y(P, ycap);
  BigFloatR_pow_uW_uL_P(ctx, Y, x, magnitude, p, status);
  BigFloatR_rcp_P(ctx, T, Y, p, P + ycap, p + 6, status);
  return 0;
}

#define INSTANTIATE(W)                                                                                                 \
  template upL_t BigFloatR_pow_uW_uL_tsize<W>(u64_t, upL_t);                                                           \
  template void BigFloatR_pow_uW_uL_P(const MulContext&, BigFloat<W>&, W, u64_t, upL_t, StatusLine*);                  \
  template int BigFloatR_pow_uW_sL_P(const MulContext&, BigFloat<W>&, W, s64_t, upL_t, W*, upL_t, StatusLine*);
INSTANTIATE(u32_t)
INSTANTIATE(u64_t)
#undef INSTANTIATE

}  // namespace kzp
