// The portable digit kernels, and the one place where each program picks its
// table.
#include "digits/digit_kernels.h"
#include "digits/digit_kernels_impl.h"

namespace kzp {

namespace {

using digit_impl::DigitPortableOps;

// d0..d18 -> (d0..d7)*10^11 + (d8..d15)*10^3 + d16..d18: three groups that
// each fit 32 bits, so corvo multiplies 64-bit numbers only twice per word.
void pack_dec_portable(const u8_t* v, u64_t* words, upL_t n) {
  // Each word takes 19 digit values. With values below 10 the sum stays below 10^19 < 2^64, and
  // each group of up to 8 digits fits 32 bits.
  for (upL_t k = 0; k < n; k++, v += 19) {
    u32_t a = 0, b = 0, c = 0;
    for (int i = 0; i < 8; i++) a = a * 10 + v[i];
    for (int i = 8; i < 16; i++) b = b * 10 + v[i];
    for (int i = 16; i < 19; i++) c = c * 10 + v[i];
    words[k] = (u64_t)a * 100000000000ull + (u64_t)b * 1000 + c;
  }
}

void pack_hex_portable(const u8_t* v, u64_t* words, upL_t n) {
  // 16 hex values per word, the first in the top four bits.
  for (upL_t k = 0; k < n; k++, v += 16) {
    u32_t hi = 0, lo = 0;
    for (int i = 0; i < 8; i++) hi = hi << 4 | v[i];
    for (int i = 8; i < 16; i++) lo = lo << 4 | v[i];
    words[k] = (u64_t)hi << 32 | lo;
  }
}

// The digits of a part below 10^count into out[0 .. count-1].
inline void part_digits(u8_t* out, u32_t part, int count, u8_t base) {
  // The lowest digit is written last. Base 0 gives values, '0' gives characters.
  for (int i = count - 1; i >= 0; i--) {
    out[i] = (u8_t)(part % 10 + base);
    part /= 10;
  }
}

// One 64-bit division per word: w = a*10^10 + r, then r (below 2^34) splits at
// 10^5 = 32 * 3125 in 32-bit arithmetic.
template <u8_t BASE>
void unpack_dec_portable(u8_t* out, const u64_t* words, upL_t n) {
  for (upL_t k = 0; k < n; k++, out += 19) {
    u64_t w = words[k];
    // w < 10^19 gives a < 10^9, nine digits. For example, w = 1234567890123456789 gives a =
    // 123456789 and r = 123456789.
    u64_t a = w / 10000000000ull;
    u64_t r = w - a * 10000000000ull;
    // floor(floor(r/32)/3125) = floor(r/100000), and r >> 5 fits 32 bits. In the example, b = 1234
    // and c = 56789, written as 01234 and 56789.
    u32_t b = (u32_t)(r >> 5) / 3125;
    u32_t c = (u32_t)(r - (u64_t)b * 100000);
    part_digits(out, (u32_t)a, 9, BASE);
    part_digits(out + 9, b, 5, BASE);
    part_digits(out + 14, c, 5, BASE);
  }
}

template <bool CHARS>
void unpack_hex_portable(u8_t* out, const u64_t* words, upL_t n) {
  for (upL_t k = 0; k < n; k++, out += 16) {
    u64_t w = words[k];
    for (int i = 0; i < 16; i++) {
      // Nibble i counts down from the top, matching pack_hex_portable.
      u8_t v = (u8_t)(w >> (60 - 4 * i) & 15);
      out[i] = CHARS ? digit_impl::hex_char(v) : v;
    }
  }
}

upL_t tally_dec_portable(u64_t* counts, const u8_t* v, upL_t n) {
  u64_t local[10] = {};
  // Counts go to local first and reach counts only when the whole range is valid; otherwise the
  // bad index is returned.
  upL_t bad = digit_impl::tally_bytes(local, v, n, 10);
  if (bad != n) return bad;
  for (int i = 0; i < 10; i++) counts[i] += local[i];
  return n;
}

upL_t tally_hex_portable(u64_t* counts, const u8_t* v, upL_t n) {
  u64_t local[16] = {};
  upL_t bad = digit_impl::tally_bytes(local, v, n, 16);
  if (bad != n) return bad;
  for (int i = 0; i < 16; i++) counts[i] += local[i];
  return n;
}

}  // namespace

// The entries are positional, so their order must follow the DigitKernels fields. BASE 0 and false
// give raw values; '0' and true give characters.
const DigitKernels digit_kernels_portable = {
    "portable",
    digit_impl::dec_values_to_chars<DigitPortableOps>,
    digit_impl::hex_values_to_chars<DigitPortableOps>,
    digit_impl::dec_chars_to_values<DigitPortableOps>,
    digit_impl::hex_chars_to_values<DigitPortableOps>,
    pack_dec_portable,
    pack_hex_portable,
    unpack_dec_portable<0>,
    unpack_dec_portable<'0'>,
    unpack_hex_portable<false>,
    unpack_hex_portable<true>,
    tally_dec_portable,
    tally_hex_portable,
};

// The table is fixed when the program is built: x64 builds use the AVX2 table, others the portable
// one.
const DigitKernels& digit_kernels() {
#if defined(TARNEX_X64)
  return digit_kernels_avx2;
#else
  return digit_kernels_portable;
#endif
}

// These wrappers forward to the table digit_kernels picks.
void dec_values_to_chars(u8_t* b, upL_t n) { digit_kernels().dec_values_to_chars(b, n); }
void hex_values_to_chars(u8_t* b, upL_t n) { digit_kernels().hex_values_to_chars(b, n); }
bool dec_chars_to_values(u8_t* b, upL_t n) { return digit_kernels().dec_chars_to_values(b, n); }
bool hex_chars_to_values(u8_t* b, upL_t n) { return digit_kernels().hex_chars_to_values(b, n); }
void pack_dec_words(const u8_t* v, u64_t* w, upL_t n) { digit_kernels().pack_dec_words(v, w, n); }
void pack_hex_words(const u8_t* v, u64_t* w, upL_t n) { digit_kernels().pack_hex_words(v, w, n); }
void unpack_dec_values(u8_t* b, const u64_t* w, upL_t n) { digit_kernels().unpack_dec_values(b, w, n); }
void unpack_dec_chars(u8_t* b, const u64_t* w, upL_t n) { digit_kernels().unpack_dec_chars(b, w, n); }
void unpack_hex_values(u8_t* b, const u64_t* w, upL_t n) { digit_kernels().unpack_hex_values(b, w, n); }
void unpack_hex_chars(u8_t* b, const u64_t* w, upL_t n) { digit_kernels().unpack_hex_chars(b, w, n); }

// A radix other than 10 or 16 gives a null kernel, which callers must check.
DigitPackKernel pack_kernel(int radix) {
  if (radix == 10) return digit_kernels().pack_dec_words;
  if (radix == 16) return digit_kernels().pack_hex_words;
  return nullptr;
}

// raw chooses digit values over characters.
DigitUnpackKernel unpack_kernel(int radix, bool raw) {
  const DigitKernels& k = digit_kernels();
  if (radix == 10) return raw ? k.unpack_dec_values : k.unpack_dec_chars;
  if (radix == 16) return raw ? k.unpack_hex_values : k.unpack_hex_chars;
  return nullptr;
}

}  // namespace kzp
