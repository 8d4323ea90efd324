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

  if (failures == 0) printf("all refusals returned\n");
  return failures == 0 ? 0 : 1;
}
