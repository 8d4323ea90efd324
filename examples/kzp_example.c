/* An outside program on the library's flat interface: it includes only
 * kzp.h, links the installed libkzp.a, computes a few values with both word
 * sizes and compares them with values known beforehand. It prints every value,
 * then "all values match" when each one was right. */
/* posix_memalign, also under a strict -std=c99 */
#define _POSIX_C_SOURCE 200112L
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kzp.h"

/* This is the number of mismatched values. It decides main's exit code. */
static int failures = 0;

/* Each value is printed whether it matches or not. strcmp needs got to point to text. */
static void check(const char* what, const char* got, const char* want) {
  printf("%s: %s\n", what, got);
  if (strcmp(got, want) != 0) {
    printf("mismatch in %s, expected %s\n", what, want);
    failures++;
  }
}

/* 64-byte aligned scratch for a MulContext. */
static void* aligned_block(uint64_t bytes) {
  void* p = NULL;
  /* A request of 0 bytes is raised to 64 so that a real block is always handed out. Running out of
     memory ends the program with code 2, which keeps it apart from a mismatch, which gives 1. */
  if (posix_memalign(&p, 64, bytes ? (size_t)bytes : 64) != 0) {
    printf("out of memory\n");
    exit(2);
  }
  return p;
}

/* Called for each index of a range: adds the index to a total. */
static void add_index(void* user, uint64_t i) { __atomic_fetch_add((uint64_t*)user, i, __ATOMIC_RELAXED); }

/* The values are compared as exact text, so the library's output must match character for
   character. For 1/sqrt(2) that means the leading "0." followed by exactly 50 digits. */
static const char* FACT30 = "265252859812191058636308480000000";
static const char* POW3_100 = "515377520732011331036461129765621272702107522001";
static const char* SQRT_HALF = "0.70710678118654752440084436210484903928483593768847";

/* The same computations for each word size: 30! by basecase products, 3^100 by
 * word products of a BigInt, and 1/sqrt(2) to 50 digits by the Newton inverse
 * square root and the decimal text of floats. */
#define EXAMPLE(W, S)                                                                                                  \
  static void example_##S(void) {                                                                                      \
    char label[64];                                                                                                    \
    /* 30! as a BasicInt: products of small factors, copied back and forth. */                                         \
    W a[16] = {1}, b[16], f[1];                                                                                        \
    kzp_BasicInt_##S A = {a, 1, 1, 16}, B = {b, 0, 0, 16}, F = {f, 1, 0, 1};                                           \
    for (W k = 2; k <= 30; k++) {                                                                                      \
      f[0] = k;                                                                                                        \
      F.hash = k;                                                                                                      \
      kzp_BasicInt_set_mulB_##S(&B, &A, &F);                                                                           \
      kzp_BasicInt_##S t = A;                                                                                          \
      A = B;                                                                                                           \
      B = t;                                                                                                           \
    }                                                                                                                  \
    kzp_text text = {0, NULL, NULL};                                                                                   \
    kzp_BasicInt_to_string_##S(&text, &A);                                                                             \
    snprintf(label, sizeof label, "30! (%s)", #S);                                                                     \
    check(label, text.chars, FACT30);                                                                                  \
    /* 3^100 as a BigInt by word products, its words turned into a BasicInt. */                                        \
    W c[16];                                                                                                           \
    kzp_BigInt_##S C = {c, 0, 1, c, 16};                                                                               \
    kzp_BigInt_set_u64_##S(&C, 1);                                                                                     \
    for (int k = 0; k < 100; k++) kzp_BigInt_mul_uW_##S(&C, 3);                                                        \
    kzp_BasicInt_##S P = {C.T, C.L, 0, C.AL};                                                                          \
    kzp_BasicInt_to_string_##S(&text, &P);                                                                             \
    snprintf(label, sizeof label, "3^100 (%s)", #S);                                                                   \
    check(label, text.chars, POW3_100);                                                                                \
    kzp_text_destroy(&text);                                                                                           \
    /* 1/sqrt(2) to 50 digits: Newton inverse square root, then decimal text. */                                       \
    const size_t digits = 50, p = 8;                                                                                   \
    uint64_t zw, sw, mem, chars, dec_mem;                                                                              \
    kzp_invsqrt_size_##S(&zw, &sw, &mem, p, 1);                                                                        \
    kzp_BigFloat_dec_size_##S(&chars, &dec_mem, digits, 1);                                                            \
    if (dec_mem > mem) mem = dec_mem;                                                                                  \
    W* z = malloc(zw * sizeof(W));                                                                                     \
    W* s = malloc(sw * sizeof(W));                                                                                     \
    char* buffer = malloc(chars);                                                                                      \
    kzp_MulContext ctx;                                                                                                \
    ctx.tables = kzp_get_tables(64 * (p + 16));                                                                        \
    ctx.framework = kzp_get_framework();                                                                               \
    ctx.tasks = 1;                                                                                                     \
    ctx.scratch = aligned_block(mem);                                                                                  \
    ctx.scratch_bytes = mem;                                                                                           \
    kzp_BigFloat_##S Z = {z, 0, 0, 1, z, zw};                                                                          \
    kzp_invsqrt_##S(&ctx, &Z, 2, p, s, sw, NULL);                                                                      \
    char* dec = NULL;                                                                                                  \
    kzp_BigFloat_to_dec_##S(&ctx, &dec, buffer, &Z, digits);                                                           \
    snprintf(label, sizeof label, "1/sqrt(2) (%s)", #S);                                                               \
    check(label, dec, SQRT_HALF);                                                                                      \
    free(ctx.scratch);                                                                                                 \
    free(buffer);                                                                                                      \
    free(s);                                                                                                           \
    free(z);                                                                                                           \
  }
/* Each expansion pastes S onto every kzp_ name, so the same body calls the 32-bit or 64-bit word
   functions with W as the word type. In the body, A and B swap after each product, so the product
   is always written into the array that was not read. The 16 words per number are ample: 30! is
   below 2^108 and 3^100 is below 2^159. A single scratch block serves both the inverse square root
   and the decimal conversion, so it takes the larger of their two sizes. The text buffer is reused
   by both to_string calls and released once. */
EXAMPLE(uint32_t, u32)
EXAMPLE(uint64_t, u64)

int main(void) {
  /* The two word sizes run one after the other, and their mismatches add to the same count. */
  example_u32();
  example_u64();
  /* A range of tasks on the library's default framework: 0 + 1 + ... + 999. */
  uint64_t total = 0;
  /* The callback adds with an atomic operation, so the total stays right even if the framework
     runs indices at the same time. */
  kzp_range_task t = {add_index, &total};
  /* The end index 1000 is excluded, so the indices are 0 .. 999 and their sum is 999 * 1000 / 2 =
     499500. */
  kzp_run_range(t, 0, 1000);
  char sum[32];
  /* The cast to unsigned long long makes %llu a matching format for uint64_t on every platform. */
  snprintf(sum, sizeof sum, "%llu", (unsigned long long)total);
  check("sum of 0..999", sum, "499500");
  /* The alignment is only printed; it is not checked against anything. */
  printf("data alignment: %d\n", kzp_data_alignment());
  if (failures == 0) printf("all values match\n");
  /* The exit code is 0 only when every checked value matched, and 1 otherwise. */
  return failures == 0 ? 0 : 1;
}
