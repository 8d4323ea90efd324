/* The library's refusals as a C program sees them, built against the installed
 * library with a plain compiler line: every refusal comes back as a nonzero
 * result with its text, nothing is written, and the program goes on. It prints
 * one line per case and "all refusals returned" when every case behaved. */
/* posix_memalign, also under a strict -std=c99 */
#define _POSIX_C_SOURCE 200112L
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kzp.h"

static int failures = 0;

/* A refusal: nonzero result, the text among the error's, and the guard intact. */
static void refused(const char* what, int result, const char* text, int untouched) {
  const char* message = kzp_error_message();
  int ok = result != 0 && strstr(message, text) != NULL && untouched;
  printf("%s: result %d, \"%s\"%s\n", what, result, message, ok ? "" : "  <- WRONG");
  if (!ok) failures++;
}

static int all_equal(const uint64_t* p, size_t n, uint64_t v) {
  for (size_t i = 0; i < n; i++)
    if (p[i] != v) return 0;
  return 1;
}

static void add_index(void* sum, uint64_t i) { *(uint64_t*)sum += i; }

#define FILL 0x5A5A5A5A5A5A5A5Aull

/* 64-byte aligned memory filled with FILL. */
static uint64_t* block(size_t words) {
  void* p = NULL;
  if (posix_memalign(&p, 64, words * 8 + 64) != 0) exit(2);
  for (size_t i = 0; i < words + 8; i++) ((uint64_t*)p)[i] = FILL;
  return (uint64_t*)p;
}

int main(void) {
  /* A record too small for its result: BigInt times a word that carries out. */
  {
    uint64_t w[2] = {~0ull, 0};
    kzp_BigInt_u64 x = {w, 1, 1, w, 1};
    int r = kzp_BigInt_mul_uW_u64(&x, 3);
    refused("record too small", r, "Buffer is too small.", w[0] == ~0ull && w[1] == 0 && x.L == 1);
    refused("record too small (where)", r, "BigInt::mul_uW()", 1);
  }

  /* Products through the registry: operands of n words each, the context's
   * scratch after the size query, the output and the scratch guarded. */
  const size_t sizes[2] = {40, 3000}; /* Karatsuba (basecase path), transform */
  for (int k = 0; k < 2; k++) {
    const size_t n = sizes[k];
    uint64_t* a = block(n);
    uint64_t* out = block(2 * n);
    for (size_t i = 0; i < n; i++) a[i] = 0x0123456789ABCDEFull * (i + 1);
    uint64_t bytes = 0;
    if (kzp_RamMul_bytes_u64(&bytes, 2 * n, 1) != 0 || bytes < 64) {
      printf("size query failed\n");
      return 1;
    }
    uint64_t* scratch = block(bytes / 8);
    kzp_MulContext ctx = {kzp_get_tables(64 * 2 * n), kzp_get_framework(), 1, scratch, 0};
    char what[96];

    /* Scratch smaller than the size query. */
    ctx.scratch_bytes = (size_t)(k == 0 ? 64 : 4096);
    int r = kzp_RamMul_mul_u64(&ctx, out, a, n, a, n);
    snprintf(what, sizeof what, "%zu-word product, %zu bytes of scratch", n, ctx.scratch_bytes);
    refused(what, r, "Buffer is too small.",
            all_equal(out, 2 * n + 8, FILL) && all_equal(scratch, bytes / 8 + 8, FILL));

    /* No lookup tables (the transform path needs them). */
    ctx.scratch_bytes = (size_t)bytes;
    if (k == 1) {
      ctx.tables = NULL;
      r = kzp_RamMul_mul_u64(&ctx, out, a, n, a, n);
      snprintf(what, sizeof what, "%zu-word product without tables", n);
      refused(what, r, "Lookup table is too small.", all_equal(out, 2 * n + 8, FILL));
      ctx.tables = kzp_get_tables(64 * 2 * n);
    }

    /* A window reaching past the product, and a reversed one. */
    r = kzp_RamMul_mul_range_u64(&ctx, out, n, 2 * n + 1, a, n, a, n);
    snprintf(what, sizeof what, "%zu-word product, window past its end", n);
    refused(what, r, "The window does not lie within the product.", all_equal(out, 2 * n + 8, FILL));
    r = kzp_RamMul_sqr_range_u64(&ctx, out, 5, 4, a, n);
    snprintf(what, sizeof what, "%zu-word square, reversed window", n);
    refused(what, r, "The window does not lie within the product.", all_equal(out, 2 * n + 8, FILL));

    /* And the same context does the product once it is right. */
    r = kzp_RamMul_mul_u64(&ctx, out, a, n, a, n);
    if (r != 0 || all_equal(out, 2 * n, FILL) || out[2 * n] != FILL) {
      printf("%zu-word product with a right context failed (%d: %s)  <- WRONG\n", n, r, kzp_error_message());
      failures++;
    }
    free(scratch);
    free(out);
    free(a);
  }

  /* The word-array range product: a window past the product. */
  {
    uint32_t a[4] = {1, 2, 3, 4}, o[4] = {7, 7, 7, 7}, s[64];
    int r = kzp_mul_range_u32(o, 6, 10, a, 4, a, 4, s);
    refused("word-array window past the product", r, "The window does not lie within the product.",
            o[0] == 7 && o[3] == 7);
  }

  /* Basecase products whose output shares a word with an operand: refused,
   * nothing written. Words 0 .. 15 of one array hold the operands and the
   * output at the offsets given. */
  {
    struct {
      const char* what;
      int bits;                 /* 32 or 64 */
      size_t out, a, na, b, nb; /* word offsets and lengths; nb 0: a square */
    } cases[] = {
        {"kzp_sqrB_u64 in place", 64, 0, 0, 3, 0, 0},
        {"kzp_sqrB_u32 in place", 32, 4, 4, 2, 0, 0},
        {"kzp_sqrB_u64, out one word below a", 64, 3, 4, 5, 0, 0},
        {"kzp_sqrB_u32, out ending on a's first word", 32, 0, 5, 3, 0, 0},
        {"kzp_mulB_u64, out over a", 64, 0, 1, 4, 10, 3},
        {"kzp_mulB_u32, out over b", 32, 6, 0, 3, 8, 3},
        {"kzp_mulB_u64, out over the one-word b", 64, 0, 8, 4, 2, 1},
        {"kzp_mulB_u32, out over the one-word a", 32, 0, 3, 1, 8, 4},
        {"kzp_mulB_u64, a and b the same words, out over them", 64, 2, 0, 3, 0, 3},
        {"kzp_mulB_u32, a of no words, out (all zeros) over b", 32, 2, 0, 0, 3, 3},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
      uint64_t w[16], before[16];
      uint32_t* v = (uint32_t*)w;
      for (int i = 0; i < 16; i++) w[i] = before[i] = 0x0123456789ABCDEFull * (uint64_t)(i + 3);
      int r;
      if (cases[k].bits == 64)
        r = cases[k].nb == 0 ? kzp_sqrB_u64(w + cases[k].out, w + cases[k].a, cases[k].na)
                             : kzp_mulB_u64(w + cases[k].out, w + cases[k].a, cases[k].na, w + cases[k].b, cases[k].nb);
      else
        r = cases[k].nb == 0 ? kzp_sqrB_u32(v + cases[k].out, v + cases[k].a, cases[k].na)
                             : kzp_mulB_u32(v + cases[k].out, v + cases[k].a, cases[k].na, v + cases[k].b, cases[k].nb);
      refused(cases[k].what, r == KZP_ERROR, "The output overlaps an operand.", memcmp(w, before, sizeof w) == 0);
    }
    /* Still formed: two one-word operands over their output, and a square
     * given as a product of the same words. (2^32 + 1)^2 = 2^64 + 2^33 + 1. */
    uint64_t x[3] = {(1ull << 32) + 1, 0, 0}, y[2] = {5, 7}, z[4];
    uint32_t u[2] = {0xFFFFFFFFu, 0};
    int ok = kzp_sqrB_u64(x, x, 1) == 0 && x[0] == (1ull << 33) + 1 && x[1] == 1;
    ok = ok && kzp_mulB_u32(u, u, 1, u, 1) == 0 && u[0] == 1 && u[1] == 0xFFFFFFFEu;
    ok = ok && kzp_mulB_u64(z, y, 2, y, 2) == 0 && z[0] == 25 && z[1] == 70 && z[2] == 49 && z[3] == 0;
    if (!ok) {
      printf("products that may overlap, or whose operands are the same words  <- WRONG\n");
      failures++;
    }
  }

  /* Size queries past what a buffer of this build can hold: refused, the
   * out-parameters untouched, instead of a figure that wrapped round. */
  {
    const size_t huge = SIZE_MAX;
    /* Past the decimal conversion's plans in a 64-bit build, past the address
     * space in a 32-bit one. */
    const size_t past = sizeof(size_t) == 8 ? (size_t)1 << 56 : (size_t)1 << 31;
    uint64_t a = 7, b = 7, c = 7;
    /* Each call is refused with the out-parameters untouched. */
#define REFUSED(call) refused(#call, (call), "", a == 7 && b == 7 && c == 7)
    REFUSED(kzp_BigInt_hex_size_u64(&a, huge));
    REFUSED(kzp_BigInt_hex_size_u32(&a, huge));
    REFUSED(kzp_BigInt_dec_size_u64(&a, &b, huge, 1));
    REFUSED(kzp_BigInt_dec_size_u64(&a, &b, past, 1));
    REFUSED(kzp_BigFloat_hex_size_u32(&a, huge));
    REFUSED(kzp_BigFloat_dec_size_u64(&a, &b, huge, 1));
    REFUSED(kzp_BigInt_mul_scratch_u64(&a, huge, huge, 1));
    REFUSED(kzp_BigFloat_mul_scratch_u32(&a, huge, 2, huge, 1));
    REFUSED(kzp_rcp_size_u64(&a, &b, &c, huge, 1));
    REFUSED(kzp_div_size_u32(&a, &b, &c, huge, 1));
    REFUSED(kzp_invsqrt_size_u64(&a, &b, &c, huge, 1));
    REFUSED(kzp_pow_uL_size_u32(&a, &b, huge, 1));
    REFUSED(kzp_pow_sL_size_u64(&a, &b, &c, huge, 1));
    REFUSED(kzp_RamMul_bytes_u64(&a, huge, 1));
    REFUSED(kzp_RamMul_range_bytes_u32(&a, 0, huge, huge, 1, 1));
    REFUSED(kzp_RamMul_memory_u64(&a, huge, 1));
#undef REFUSED

    /* The sizes answered as their value: the largest value, the error kept. */
#define REFUSED(call, where) refused(#call, (call) == UINT64_MAX, where, 1)
    REFUSED(kzp_kscratch_mul_u32(huge), "kzp_kscratch_mul()");
    REFUSED(kzp_kscratch_sqr_u64(huge), "kzp_kscratch_sqr()");
    REFUSED(kzp_mul_bytes_u64(huge), "kzp_mul_bytes()");
    REFUSED(kzp_sqr_range_bytes_u32(0, huge, huge), "kzp_sqr_range_bytes()");
    REFUSED(kzp_mul_range_bytes_u64(0, huge, huge, huge), "kzp_mul_range_bytes()");
#undef REFUSED

    /* The reciprocal of 5e8 32-bit words needs about 9 GB of MulContext: a
     * 32-bit build refuses it, a 64-bit one answers it. */
    int r = kzp_rcp_size_u32(&a, &b, &c, 500000000, 1);
    if (sizeof(size_t) == 4) {
      refused("kzp_rcp_size_u32(5e8) in 32 bits", r, "does not fit in the address space", c == 7);
    } else if (r != 0 || c < 8000000000ull) {
      printf("kzp_rcp_size_u32(5e8): result %d, %llu bytes  <- WRONG\n", r, (unsigned long long)c);
      failures++;
    }
  }

  /* Frameworks: NULL and unknown keys are refused and nothing is stored. */
  {
    kzp_framework* before = kzp_get_framework();
    refused("kzp_set_framework(NULL)", kzp_set_framework(NULL), "No framework was given.",
            kzp_get_framework() == before);
    kzp_framework_handle h = {NULL, NULL};
    if (kzp_make_framework(&h, "none") != 0 || h.object == NULL) {
      printf("kzp_make_framework(none) failed  <- WRONG\n");
      return 1;
    }
    const kzp_framework_handle kept = h;
    refused("kzp_make_framework, unknown key", kzp_make_framework(&h, "pushpol"), "Unknown framework.",
            h.object == kept.object && h.deleter == kept.deleter);
    refused("kzp_make_framework, NULL key", kzp_make_framework(&h, NULL), "No framework key was given.",
            h.object == kept.object);
    refused("kzp_make_framework, NULL handle", kzp_make_framework(NULL, "none"), "No framework handle was given.", 1);
    refused("kzp_framework_print(NULL)", kzp_framework_print(NULL, 1), "No framework was given.", 1);
    refused("kzp_framework_name(NULL)", kzp_framework_name(NULL) == NULL, "No framework was given.", 1);
    kzp_task none = {NULL, NULL};
    refused("kzp_framework_run_two(NULL)", kzp_framework_run_two(NULL, none, none), "No framework was given.", 1);

    /* The kept framework still runs: 0 + 1 + ... + 99. */
    uint64_t sum = 0;
    kzp_range_task t = {add_index, &sum};
    if (kzp_framework_run_range((kzp_framework*)h.object, t, 0, 100) != 0 || sum != 4950) {
      printf("the kept framework: sum %llu  <- WRONG\n", (unsigned long long)sum);
      failures++;
    }
    h.deleter(h.object);
  }

  if (failures == 0) printf("all refusals returned\n");
  return failures == 0 ? 0 : 1;
}
