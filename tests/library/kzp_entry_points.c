/* Entry points of the library called from C as an outside program calls them,
 * against values known beforehand or worked out here by plain arithmetic: the
 * version queries, the Karatsuba helpers and scratch sizes, the 32-bit product
 * by a word, and products and numbers of zero length. It prints one line per
 * check that failed and "all entry points answered" when every check held. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "kzp.h"

static int failures = 0;

static void expect(int ok, const char* what) {
  if (ok) return;
  printf("%s  <- WRONG (last error: %d \"%s\")\n", what, kzp_error_code(), kzp_error_message());
  failures++;
}

static int all_equal32(const uint32_t* p, size_t n, uint32_t v) {
  for (size_t i = 0; i < n; i++)
    if (p[i] != v) return 0;
  return 1;
}

/* K(n, t): from x = n while x >= t, add x rounded up to even, halve x rounding up. */
static uint64_t kscratch(uint64_t n, uint64_t t) {
  uint64_t sum = 0;
  for (uint64_t x = n; x >= t && x > 1; x = (x + 1) / 2) sum += (x + 1) & ~(uint64_t)1;
  return sum;
}

int main(void) {
  expect(kzp_interface_version() == 1 && kzp_layout_version() == 1, "version queries");

  /* Karatsuba scratch sums: K(100, 14) = 100 + 50 + 26, K(13, 14) = 0. */
  expect(kzp_kscratch_mul_u32(100) == 176 && kzp_kscratch_mul_u32(13) == 0, "kzp_kscratch_mul_u32");
  expect(kscratch(100, 14) == 176 && kscratch(100, 31) == 150 && kscratch(13, 14) == 0, "K(n, t) of this test");
  /* The 64-bit thresholds default to 31 and 31; a 32-bit build forms each
   * 64-bit word product from four 32-bit ones and starts Karatsuba sooner. */
  const size_t t_sqr = sizeof(size_t) == 8 ? 31 : 20, t_mul = sizeof(size_t) == 8 ? 31 : 7;
  expect(kzp_kscratch_sqr_u64(100) == kscratch(100, t_sqr) && kzp_kscratch_mul_u64(30) == kscratch(30, t_mul),
         "kzp_kscratch_*_u64");

  /* Scratch bytes of a full product: 32-bit words 12n + 4 below 14 words, else
   * 12n + 4 + 16 max(K(n, 14) + 2n, K(n, 22)); 64-bit words
   * 24n + 8 + max(8 K(n, t_sqr), 16n + 8 K(n, t_mul) from t_mul words on). */
  expect(kzp_mul_bytes_u32(0) == 4 && kzp_mul_bytes_u32(13) == 160, "kzp_mul_bytes_u32 below the threshold");
  expect(kzp_mul_bytes_u32(100) == 1204 + 16 * 376, "kzp_mul_bytes_u32(100)");
  const size_t lengths[] = {1, 30, 31, 100};
  for (size_t k = 0; k < sizeof lengths / sizeof lengths[0]; k++) {
    const uint64_t n = lengths[k];
    const uint64_t sqr = 8 * kscratch(n, t_sqr), mul = n >= t_mul ? 16 * n + 8 * kscratch(n, t_mul) : 0;
    expect(kzp_mul_bytes_u64(n) == 24 * n + 8 + (sqr > mul ? sqr : mul), "kzp_mul_bytes_u64");
  }
  if (sizeof(size_t) == 8) expect(kzp_mul_bytes_u64(100) == 2408 + 1600 + 1200, "kzp_mul_bytes_u64(100)");

  /* The 32-bit product by a word, against the schoolbook product in 64 bits. */
  {
    const uint32_t src[4] = {0xFFFFFFFFu, 0x89ABCDEFu, 0xFFFFFFFFu, 7};
    const uint32_t words[3] = {0xFFFFFFFFu, 3, 0};
    for (int k = 0; k < 3; k++) {
      for (size_t n = 1; n <= 4; n++) {
        uint32_t dst[6], want[5];
        memset(dst, 0x5A, sizeof dst);
        uint64_t carry = 0;
        for (size_t i = 0; i < n; i++) {
          const uint64_t t = (uint64_t)src[i] * words[k] + carry;
          want[i] = (uint32_t)t;
          carry = t >> 32;
        }
        want[n] = (uint32_t)carry;
        const uint32_t r = kzp_mul_uW_store_u32(src, n, words[k], dst);
        expect(r == want[n] && memcmp(dst, want, (n + 1) * 4) == 0 && dst[n + 1] == 0x5A5A5A5Au,
               "kzp_mul_uW_store_u32");
      }
    }
    uint32_t dst[2] = {9, 9};
    expect(kzp_mul_uW_store_u32(src, 0, 5, dst) == 0 && dst[0] == 0 && dst[1] == 9, "kzp_mul_uW_store_u32, n = 0");
  }

  /* The halves of a split operand: which is larger, and their difference. */
  {
    struct {
      uint32_t x[4];
      size_t nl, nh;
      int lo_larger;
    } cases[] = {
        {{1, 2, 1, 2}, 2, 2, 1},                          /* equal */
        {{9, 3, 0, 2}, 2, 2, 1},                          /* the top words decide */
        {{0, 2, 9, 3}, 2, 2, 0}, {{1, 1, 5, 0}, 2, 1, 1}, /* lo has a word more, and it is not zero */
        {{4, 0, 5, 0}, 2, 1, 0},                          /* ... and it is zero */
        {{5, 0, 3, 0}, 2, 1, 1},
    };
    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; c++) {
      const uint32_t* x = cases[c].x;
      const size_t nl = cases[c].nl, nh = cases[c].nh;
      expect(kzp_karatsuba_cmp_halves_u32(x, nl, x + nl, nh) == cases[c].lo_larger, "kzp_karatsuba_cmp_halves_u32");
      uint64_t x64[4], d64[2];
      for (int i = 0; i < 4; i++) x64[i] = (uint64_t)x[i] << 32 | x[i];
      expect(kzp_karatsuba_cmp_halves_u64(x64, nl, x64 + nl, nh) == cases[c].lo_larger, "kzp_karatsuba_cmp_halves_u64");

      /* The larger minus the smaller, as numbers of base 2^32. */
      uint32_t d[2] = {0xEEEEEEEEu, 0xEEEEEEEEu};
      const int lo_first = cases[c].lo_larger;
      expect(kzp_karatsuba_sub_halves_u32(x, lo_first, nl, nh, d) == 0, "kzp_karatsuba_sub_halves_u32 result");
      uint64_t lo = 0, hi = 0;
      for (size_t i = nl; i-- > 0;) lo = lo << 32 | x[i];
      for (size_t i = nh; i-- > 0;) hi = hi << 32 | x[nl + i];
      const uint64_t diff = lo_first ? lo - hi : hi - lo;
      expect(((uint64_t)d[1] << 32 | d[0]) == diff, "kzp_karatsuba_sub_halves_u32 difference");
      expect(kzp_karatsuba_sub_halves_u64(x64, lo_first, nl, nh, d64) == 0, "kzp_karatsuba_sub_halves_u64 result");
    }
    /* The example of the halves {5, 0} and {3}: {2, 0}. */
    const uint64_t x[3] = {5, 0, 3};
    uint64_t d[2] = {7, 7};
    expect(kzp_karatsuba_sub_halves_u64(x, 1, 2, 1, d) == 0 && d[0] == 2 && d[1] == 0, "sub_halves of {5, 0, 3}");
  }

  /* Zero lengths: an empty operand is 0, so is its product; nothing is written
   * beyond the product's words. */
  {
    const uint32_t a[3] = {1, 2, 3};
    uint32_t out[6];
    memset(out, 0x5A, sizeof out);
    expect(kzp_mulB_u32(out, a, 0, a, 3) == 0 && all_equal32(out, 3, 0) && out[3] == 0x5A5A5A5Au,
           "kzp_mulB_u32, na = 0");
    memset(out, 0x5A, sizeof out);
    expect(kzp_mulB_u32(out, a, 3, a, 0) == 0 && all_equal32(out, 3, 0) && out[3] == 0x5A5A5A5Au,
           "kzp_mulB_u32, nb = 0");
    memset(out, 0x5A, sizeof out);
    expect(kzp_sqrB_u32(out, a, 0) == 0 && kzp_mulB_u32(out, a, 0, a, 0) == 0 && all_equal32(out, 6, 0x5A5A5A5Au),
           "kzp_sqrB_u32 and kzp_mulB_u32 of nothing");
    uint64_t o64[4] = {9, 9, 9, 9}, s64[64];
    const uint64_t b64[2] = {3, 4};
    expect(kzp_mulB_u64(o64, b64, 2, b64, 0) == 0 && o64[0] == 0 && o64[1] == 0 && o64[2] == 9, "kzp_mulB_u64, nb = 0");
    expect(kzp_sqrB_u64(o64, b64, 0) == 0 && o64[2] == 9, "kzp_sqrB_u64, n = 0");
    o64[0] = o64[1] = 9;
    expect(kzp_mul_range_u64(o64, 0, 2, b64, 2, b64, 0, s64) == 0 && o64[0] == 0 && o64[1] == 0 && o64[2] == 9,
           "kzp_mul_range_u64, nb = 0");
    expect(kzp_sqr_range_u64(o64, 0, 0, b64, 0, s64) == 0 && o64[2] == 9, "kzp_sqr_range_u64, n = 0");

    uint64_t scratch[64];
    kzp_MulContext ctx = {kzp_get_tables(64), kzp_get_framework(), 1, scratch, sizeof scratch};
    o64[0] = o64[1] = 9;
    expect(kzp_RamMul_mul_u64(&ctx, o64, b64, 0, b64, 2) == 0 && o64[0] == 0 && o64[1] == 0 && o64[2] == 9,
           "kzp_RamMul_mul_u64, na = 0");
    expect(kzp_RamMul_sqr_u64(&ctx, o64, b64, 0) == 0 && o64[2] == 9, "kzp_RamMul_sqr_u64, n = 0");
    uint64_t bytes = 1;
    expect(kzp_RamMul_bytes_u64(&bytes, 0, 1) == 0, "kzp_RamMul_bytes_u64(0)");

    /* Word arrays of no words: the carry in is the carry out, and a carry
     * rippling from an empty addition reaches the words above. */
    uint64_t w2[3] = {~0ull, 5, 9};
    const uint64_t none[1] = {0};
    expect(kzp_carry_ripple_n_u64(w2, 0, 1) == 1 && kzp_add_ip_u64(w2, none, 0, 1) == 1 &&
               kzp_sub_ip_u64(w2, none, 0, 0) == 0 && kzp_add_u64(o64, none, none, 0, 1) == 1 &&
               kzp_sub_u64(o64, none, none, 0, 1) == 1 && w2[0] == ~0ull && o64[0] == 0,
           "additions of no words");
    expect(kzp_mul_uW_ip_u64(w2, 0, 3, 4) == 4 && kzp_mul_uW_u64(o64, none, 0, 3, 5) == 5 &&
               kzp_mul_uW_u32(out, a, 0, 3, 6) == 6 && w2[0] == ~0ull && o64[0] == 0,
           "products by a word of no words");
    expect(kzp_add_ip_ripple_u64(w2, none, 0, 1) == 0 && w2[0] == 0 && w2[1] == 6 && w2[2] == 9,
           "kzp_add_ip_ripple_u64, n = 0");
    expect(kzp_sub_ip_ripple_u64(w2, none, 0, 1) == 0 && w2[0] == ~0ull && w2[1] == 5 && w2[2] == 9,
           "kzp_sub_ip_ripple_u64, n = 0");
    o64[0] = o64[1] = 9;
    expect(kzp_RamMul_mul_range_u64(&ctx, o64, 1, 3, b64, 2, b64, 1) == 0 && o64[0] == 12 && o64[1] == 0 && o64[2] == 9,
           "kzp_RamMul_mul_range_u64, {3, 4} * {3}, words 1 .. 2");
    o64[0] = o64[1] = 9;
    expect(kzp_RamMul_mul_range_u64(&ctx, o64, 1, 3, b64, 0, b64, 3) == 0 && o64[0] == 0 && o64[1] == 0 && o64[2] == 9,
           "kzp_RamMul_mul_range_u64, na = 0");
    expect(kzp_RamMul_sqr_range_u64(&ctx, o64, 0, 0, b64, 0) == 0 && o64[2] == 9, "kzp_RamMul_sqr_range_u64, n = 0");
    uint64_t sizes[3] = {1, 1, 1};
    expect(kzp_RamMul_range_bytes_u64(&sizes[0], 0, 3, 0, 3, 1) == 0 &&
               kzp_BigInt_mul_scratch_u64(&sizes[1], 0, 0, 1) == 0 &&
               kzp_BigFloat_mul_scratch_u64(&sizes[2], 0, 0, 2, 1) == 0,
           "scratch of products of no words");

    /* BasicInt records of no words are 0. */
    uint32_t zw[4] = {0}, yw[4] = {7, 7, 7, 7};
    kzp_BasicInt_u32 zero = {zw, 0, 0, 4}, z = {yw, 3, 11, 4};
    expect(kzp_BasicInt_set_mulB_u32(&z, &zero, &zero) == 0 && z.L == 0 && z.hash == 0, "BasicInt 0 * 0");
    z.L = 3;
    expect(kzp_BasicInt_set_sqrB_u32(&z, &zero) == 0 && z.L == 0 && z.hash == 0, "BasicInt 0^2");
    kzp_text t = {0, 0, 0};
    expect(kzp_BasicInt_to_string_u32(&t, &zero) == 0 && t.chars && strcmp(t.chars, "0") == 0, "BasicInt 0 as text");
    kzp_text_destroy(&t);
    expect(kzp_BasicInt_print_u32(&zero) == 0, "BasicInt 0 printed");
  }

  /* The exponent of a float's double is optional. */
  {
    uint64_t w[2] = {0};
    kzp_BigFloat_u64 x = {w, 0, 0, 1, w, 2};
    expect(kzp_BigFloat_set_u64_u64(&x, 3) == 0, "BigFloat 3");
    int64_t e = 5;
    const double d = kzp_BigFloat_to_double_u64(&x, &e);
    expect(d != 0 && kzp_BigFloat_to_double_u64(&x, NULL) == d, "to double, e_out NULL");
  }

  if (failures == 0) printf("all entry points answered\n");
  return failures == 0 ? 0 : 1;
}
