/* The multi-precision library's flat interface for outside programs, usable
 * from C and C++. Every entry point exists once for 32-bit words (suffix _u32)
 * and once for 64-bit words (suffix _u64); the records below have the layout of
 * the library's own number records, least significant word first.
 *
 * Building against it: `cmake --install <build> --prefix <prefix>` installs
 * <prefix>/include/kzp.h, the self-contained archive <prefix>/lib/libkzp.a and
 * <prefix>/lib/pkgconfig/kzp.pc. The archive is C++ and, in the 64-bit build,
 * runs its "cilk" framework on oneTBB, so a C program links
 *     cc prog.c -I<prefix>/include -L<prefix>/lib -lkzp -ltbb -lstdc++ -lm -lpthread
 * (the 32-bit build: cc -m32 ... -lkzp -lstdc++ -lm -lpthread), or takes the
 * same from `pkg-config --cflags --libs kzp`.
 *
 * Conventions:
 *  - an entry point that performs an operation returns 0; results go to the
 *    records and out-parameters. A failure returns nonzero instead: the error's
 *    code (-4 when no multiplication algorithm covers a size), or KZP_ERROR for
 *    an error without a code of its own ("Buffer is too small.", "Lookup table
 *    is too small.", a window outside the product). kzp_error_message() gives
 *    its text and kzp_error_code() its code, until the next failure on the same
 *    thread. Every product checks its context's scratch and lookup tables before
 *    it writes anything; entry points without a result (the task runs) keep
 *    their error the same way. A failure is also reported on standard output
 *    as the program reports it. Violated preconditions that the library treats
 *    as defects of the caller (an assertion report), and a decimal text whose
 *    radix conversion fails its check three times over (a machine that does
 *    not compute reliably), still end the process;
 *  - a record operation takes the destination first, then the MulContext when
 *    it multiplies through transforms, then the sources, counts and precision;
 *    registry products and Newton functions take the MulContext first;
 *  - every buffer belongs to the caller. The records own no memory: point T
 *    (and base) at a buffer and state its capacity AL in words;
 *  - size queries work their figures out without wrapping: a figure whose
 *    bytes do not fit in size_t (no buffer of this build can hold it) is a
 *    failure. Those that answer through out-parameters return nonzero; those
 *    that answer as their value (the Karatsuba scratch and the products' scratch
 *    bytes) answer UINT64_MAX. Zero lengths are answered like any other;
 *  - pointers: every pointer must be valid except where NULL is allowed: any
 *    out-parameter of a size query (the figure is not wanted), e_out of
 *    kzp_BigFloat_to_double, and the status of the Newton functions and powers
 *    (no progress line). A NULL framework, framework handle or key given to the
 *    framework entry points is refused as a failure;
 *  - a destination that shares memory with a source: the notes below say, per
 *    family, which sharing works; it gives the result separate memory gives.
 *    Any other sharing is refused before anything is written, with KZP_ERROR
 *    and "The destination overlaps an operand." ("The output overlaps an
 *    operand." for word arrays, "The scratch overlaps a result or an
 *    operand.", "The destinations overlap."). The check compares byte ranges:
 *    a destination record's whole buffer, base .. base + AL (a BasicInt's T ..
 *    T + AL), a source's words T .. T + L, the words a word-array call writes
 *    and reads, a scratch array of its scratch_words and the MulContext's
 *    scratch of its scratch_bytes. A source may be the destination record
 *    itself, or another record over the same words. "At or above" below means:
 *    each word of the source stands at or above the destination word that
 *    takes the value of its position (the same exponent), as with the same
 *    record, a record whose T stands above its base, or a source higher up in
 *    the destination's buffer: such words are read before they are written. */
#ifndef KZP_LIBRARY_H
#define KZP_LIBRARY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Records, one layout per word size. sign: 1 positive or zero, 0 negative. */
/* clang-format off */
#define KZP_RECORDS(W, S)                                                                         \
  typedef struct kzp_BasicInt_##S { W* T; size_t L; uint64_t hash; size_t AL; } kzp_BasicInt_##S; \
  typedef struct kzp_BigInt_##S { W* T; size_t L; uint8_t sign; W* base; size_t AL; } kzp_BigInt_##S; \
  typedef struct kzp_ExactFloat_##S {                                                             \
    W* T; size_t L; int64_t exp; uint64_t hash; W* base; size_t AL;                               \
  } kzp_ExactFloat_##S;                                                                           \
  typedef struct kzp_BigFloat_##S {                                                               \
    W* T; size_t L; int64_t exp; uint8_t sign; W* base; size_t AL;                                \
  } kzp_BigFloat_##S;
KZP_RECORDS(uint32_t, u32)
KZP_RECORDS(uint64_t, u64)
#undef KZP_RECORDS
/* clang-format on */

/* Opaque objects of the library: a parallel framework, a task of it, the
 * lookup tables of the transforms, a progress line. */
typedef struct kzp_framework kzp_framework;
typedef struct kzp_action kzp_action;
typedef struct kzp_tables kzp_tables;
typedef struct kzp_status kzp_status;

/* The resources of transform products: lookup tables, parallel framework, task
 * count, scratch (64-byte aligned) and its size in bytes. */
typedef struct kzp_MulContext {
  const kzp_tables* tables;
  kzp_framework* framework;
  size_t tasks;
  void* scratch;
  size_t scratch_bytes;
} kzp_MulContext;

/* A text handed out by the library; kzp_text_destroy releases its characters. */
typedef struct kzp_text {
  uint64_t length;
  char* chars;
  void (*release)(char*);
} kzp_text;

static inline void kzp_text_destroy(kzp_text* t) {
  if (t->chars) t->release(t->chars);
  t->chars = 0;
  t->length = 0;
}

/* Tasks for a parallel framework: running one calls fn(user), or fn(user, i)
 * for each index i of a range. */
typedef struct kzp_task {
  void (*fn)(void*);
  void* user;
} kzp_task;
typedef struct kzp_range_task {
  void (*fn)(void*, uint64_t);
  void* user;
} kzp_range_task;

/* Owns one framework object; deleter(object) destroys it. */
typedef struct kzp_framework_handle {
  kzp_framework* object;
  void (*deleter)(kzp_framework*);
} kzp_framework_handle;

/* ---- Errors --------------------------------------------------------------- */
#define KZP_ERROR 1
/* The text and code of the calling thread's last failure. */
const char* kzp_error_message(void);
int kzp_error_code(void);

/* ---- Queries and library state ---------------------------------------- */
/* The version of this interface and of the records' layout: both 1. */
int kzp_interface_version(void);
int kzp_layout_version(void);
int kzp_data_alignment(void);
uint64_t kzp_get_table_capacity(void);
/* The shared lookup tables for products of up to bits bits (built on demand);
 * NULL when they cannot be built. */
const kzp_tables* kzp_get_tables(uint64_t bits);
/* Halves ctx for the two tasks of a fork; answers the half scratch size. Either
 * half may be ctx itself; two halves that overlap are refused, answered as
 * SIZE_MAX. */
size_t kzp_split_context(const kzp_MulContext* ctx, kzp_MulContext* first, kzp_MulContext* second);
kzp_framework* kzp_get_framework(void);
/* Replaces the default framework; the caller keeps owning f. NULL is refused. */
int kzp_set_framework(kzp_framework* f);
void kzp_run_two(kzp_task a, kzp_task b);
void kzp_run_range(kzp_range_task t, uint64_t lo, uint64_t hi);
void kzp_run_two_actions(kzp_action* a, kzp_action* b);
void kzp_run_range_action(kzp_action* action, uint64_t lo, uint64_t hi);
/* Builds the framework of the key ("none", "spawn", "cppasync", "pushpool",
 * "winpool", "cilk" in the 64-bit build) into h, destroying what h held. An
 * unknown key is refused and leaves h as it was. */
int kzp_make_framework(kzp_framework_handle* h, const char* key);
/* The framework's name; the text stays valid until the next call on the same
 * thread. NULL (with the error kept) for a NULL framework. */
const char* kzp_framework_name(const kzp_framework* f);
int kzp_framework_print(const kzp_framework* f, uint64_t tasks);
int kzp_framework_run_two(kzp_framework* f, kzp_task a, kzp_task b);
int kzp_framework_run_range(kzp_framework* f, kzp_range_task t, uint64_t lo, uint64_t hi);

/* ---- Per word size ------------------------------------------------------ */
#define KZP_DECLARE(W, S)                                                                                              \
  /* BasicInt. add_ip, sub_ip: B may share Z's buffer within Z's words (T .. T + L), at or above (Z += Z).             \
     set_add, set_sub: A and B at or above (Z = Z + B). set_sqrB, set_mulB: no sharing. */                             \
  int kzp_BasicInt_print_##S(const kzp_BasicInt_##S* x);                                                               \
  int kzp_BasicInt_add_ip_##S(kzp_BasicInt_##S* Z, const kzp_BasicInt_##S* B);                                         \
  int kzp_BasicInt_sub_ip_##S(kzp_BasicInt_##S* Z, const kzp_BasicInt_##S* B);                                         \
  int kzp_BasicInt_set_add_##S(kzp_BasicInt_##S* Z, const kzp_BasicInt_##S* A, const kzp_BasicInt_##S* B);             \
  int kzp_BasicInt_set_sub_##S(kzp_BasicInt_##S* Z, const kzp_BasicInt_##S* A, const kzp_BasicInt_##S* B);             \
  int kzp_BasicInt_set_sqrB_##S(kzp_BasicInt_##S* Z, const kzp_BasicInt_##S* A);                                       \
  int kzp_BasicInt_set_mulB_##S(kzp_BasicInt_##S* Z, const kzp_BasicInt_##S* A, const kzp_BasicInt_##S* B);            \
  int kzp_BasicInt_to_string_##S(kzp_text* t, const kzp_BasicInt_##S* x);                                              \
  /* ExactFloat. add_ip, sub_ip: as BasicInt's, B at or above the word of Z at B's exponent. set_add: A and            \
     B at or above, Z written from base at the lower exponent. set_sub: the same, but a B that reaches below           \
     A shares nothing with Z's buffer. set_mul_pair(_exp) (X = A B, Y = C B): X may share A's words, Y any             \
     operand's; X shares none of B's or C's, X's and Y's buffers no word, the MulContext's scratch nothing. */         \
  int kzp_ExactFloat_print_##S(const kzp_ExactFloat_##S* x);                                                           \
  int kzp_ExactFloat_strip_##S(kzp_ExactFloat_##S* x);                                                                 \
  int kzp_ExactFloat_shl_##S(kzp_ExactFloat_##S* Z, int64_t k);                                                        \
  int kzp_ExactFloat_add_ip_##S(kzp_ExactFloat_##S* Z, const kzp_ExactFloat_##S* B);                                   \
  int kzp_ExactFloat_sub_ip_##S(kzp_ExactFloat_##S* Z, const kzp_ExactFloat_##S* B);                                   \
  int kzp_ExactFloat_set_add_##S(kzp_ExactFloat_##S* Z, const kzp_ExactFloat_##S* A, const kzp_ExactFloat_##S* B);     \
  int kzp_ExactFloat_set_sub_##S(kzp_ExactFloat_##S* Z, const kzp_ExactFloat_##S* A, const kzp_ExactFloat_##S* B);     \
  int kzp_ExactFloat_set_mul_pair_##S(const kzp_MulContext* ctx, kzp_ExactFloat_##S* X, kzp_ExactFloat_##S* Y,         \
                                      const kzp_ExactFloat_##S* A, const kzp_ExactFloat_##S* B,                        \
                                      const kzp_ExactFloat_##S* C);                                                    \
  int kzp_ExactFloat_set_mul_pair_exp_##S(const kzp_MulContext* ctx, kzp_ExactFloat_##S* X, kzp_ExactFloat_##S* Y,     \
                                          const kzp_ExactFloat_##S* A, const kzp_ExactFloat_##S* B,                    \
                                          const kzp_ExactFloat_##S* C, int64_t e);                                     \
  /* BigInt. Copies (set_words, set_BasicInt, set_BigInt, set_BigFloat): the source may share Z's buffer               \
     anywhere. get_words: dst shares none of x's words. set_mul_uW, set_add, set_sub: A and B at or above              \
     (Z written from base). set_sqr, set_mul: no sharing, and the MulContext's scratch shares no byte with             \
     Z's buffer or the operands. to_hex, to_dec: the buffer's characters (as its size query says) share                \
     none of x's words, nor of the MulContext's scratch. */                                                            \
  int kzp_BigInt_set_u64_##S(kzp_BigInt_##S* Z, uint64_t v);                                                           \
  int kzp_BigInt_set_words_##S(kzp_BigInt_##S* Z, const W* words, size_t n);                                           \
  int kzp_BigInt_set_BasicInt_##S(kzp_BigInt_##S* Z, const kzp_BasicInt_##S* x);                                       \
  int kzp_BigInt_set_BigInt_##S(kzp_BigInt_##S* Z, const kzp_BigInt_##S* x);                                           \
  int kzp_BigInt_set_BigFloat_##S(kzp_BigInt_##S* Z, const kzp_BigFloat_##S* x);                                       \
  int kzp_BigInt_print_##S(const kzp_BigInt_##S* x);                                                                   \
  int kzp_BigInt_get_words_##S(const kzp_BigInt_##S* x, W* dst, size_t first, size_t count);                           \
  int kzp_BigInt_compare_##S(const kzp_BigInt_##S* x, const kzp_BigInt_##S* y);                                        \
  int kzp_BigInt_shl_##S(kzp_BigInt_##S* Z, uint64_t k);                                                               \
  int kzp_BigInt_shr_##S(kzp_BigInt_##S* Z, uint64_t k);                                                               \
  int kzp_BigInt_mul_uW_##S(kzp_BigInt_##S* Z, W w);                                                                   \
  int kzp_BigInt_set_mul_uW_##S(kzp_BigInt_##S* Z, const kzp_BigInt_##S* A, W w);                                      \
  int kzp_BigInt_set_add_##S(kzp_BigInt_##S* Z, const kzp_BigInt_##S* A, const kzp_BigInt_##S* B);                     \
  int kzp_BigInt_set_sub_##S(kzp_BigInt_##S* Z, const kzp_BigInt_##S* A, const kzp_BigInt_##S* B);                     \
  int kzp_BigInt_set_sqr_##S(kzp_BigInt_##S* Z, const kzp_MulContext* ctx, const kzp_BigInt_##S* A);                   \
  int kzp_BigInt_set_mul_##S(kzp_BigInt_##S* Z, const kzp_MulContext* ctx, const kzp_BigInt_##S* A,                    \
                             const kzp_BigInt_##S* B);                                                                 \
  int kzp_BigInt_mul_scratch_##S(uint64_t* out, size_t na, size_t nb, size_t tasks);                                   \
  int kzp_BigInt_hex_size_##S(uint64_t* out, size_t L);                                                                \
  int kzp_BigInt_to_hex_##S(char** out, char* buffer, const kzp_BigInt_##S* x);                                        \
  int kzp_BigInt_dec_size_##S(uint64_t* out, uint64_t* mem, size_t L, size_t tasks);                                   \
  int kzp_BigInt_to_dec_##S(const kzp_MulContext* ctx, char** out, char* buffer, const kzp_BigInt_##S* x);             \
  /* BigFloat. Copies (set_BasicInt, set_ExactFloat, set_BigInt, set_BigFloat), get_words, to_hex, to_dec,             \
     set_sqr, set_mul: as BigInt's. set_mul_uW: A at or above (Z written from base at A's exponent).                   \
     set_add, set_sub: A and B at or above, Z written from base at the lowest exponent the sum keeps (the              \
     operands' lowest, or top - p - 1 when that is higher). set_fsqr, set_fmul: the operands are transformed           \
     first and may share Z's buffer anywhere. set_mul_pair: as ExactFloat's. */                                        \
  int kzp_BigFloat_set_u64_##S(kzp_BigFloat_##S* Z, uint64_t v);                                                       \
  int kzp_BigFloat_set_BasicInt_##S(kzp_BigFloat_##S* Z, const kzp_BasicInt_##S* x);                                   \
  int kzp_BigFloat_set_ExactFloat_##S(kzp_BigFloat_##S* Z, const kzp_ExactFloat_##S* x);                               \
  int kzp_BigFloat_set_BigInt_##S(kzp_BigFloat_##S* Z, const kzp_BigInt_##S* x);                                       \
  int kzp_BigFloat_set_BigFloat_##S(kzp_BigFloat_##S* Z, const kzp_BigFloat_##S* x, size_t p);                         \
  int kzp_BigFloat_print_##S(const kzp_BigFloat_##S* x);                                                               \
  double kzp_BigFloat_to_double_##S(const kzp_BigFloat_##S* x, int64_t* e_out);                                        \
  int kzp_BigFloat_set_double_##S(kzp_BigFloat_##S* Z, double d, int64_t e);                                           \
  int kzp_BigFloat_get_words_##S(const kzp_BigFloat_##S* x, W* dst, int64_t first, size_t count);                      \
  int kzp_BigFloat_strip_##S(kzp_BigFloat_##S* x);                                                                     \
  int kzp_BigFloat_compare_##S(const kzp_BigFloat_##S* x, const kzp_BigFloat_##S* y);                                  \
  int kzp_BigFloat_shl_##S(kzp_BigFloat_##S* Z, int64_t k);                                                            \
  int kzp_BigFloat_mul_uW_##S(kzp_BigFloat_##S* Z, W w);                                                               \
  int kzp_BigFloat_set_mul_uW_##S(kzp_BigFloat_##S* Z, const kzp_BigFloat_##S* A, W w);                                \
  int kzp_BigFloat_set_add_##S(kzp_BigFloat_##S* Z, const kzp_BigFloat_##S* A, const kzp_BigFloat_##S* B, size_t p);   \
  int kzp_BigFloat_set_sub_##S(kzp_BigFloat_##S* Z, const kzp_BigFloat_##S* A, const kzp_BigFloat_##S* B, size_t p);   \
  int kzp_BigFloat_mul_scratch_##S(uint64_t* out, size_t na, size_t nb, size_t p, size_t tasks);                       \
  int kzp_BigFloat_set_sqr_##S(kzp_BigFloat_##S* Z, const kzp_MulContext* ctx, const kzp_BigFloat_##S* A, size_t p);   \
  int kzp_BigFloat_set_mul_##S(kzp_BigFloat_##S* Z, const kzp_MulContext* ctx, const kzp_BigFloat_##S* A,              \
                               const kzp_BigFloat_##S* B, size_t p);                                                   \
  int kzp_BigFloat_set_fsqr_##S(kzp_BigFloat_##S* Z, const kzp_MulContext* ctx, const kzp_BigFloat_##S* A, size_t p);  \
  int kzp_BigFloat_set_fmul_##S(kzp_BigFloat_##S* Z, const kzp_MulContext* ctx, const kzp_BigFloat_##S* A,             \
                                const kzp_BigFloat_##S* B, size_t p);                                                  \
  int kzp_BigFloat_set_mul_pair_##S(const kzp_MulContext* ctx, kzp_BigFloat_##S* X, size_t pX, kzp_BigFloat_##S* Y,    \
                                    size_t pY, const kzp_BigFloat_##S* A, const kzp_BigFloat_##S* B,                   \
                                    const kzp_BigFloat_##S* C);                                                        \
  int kzp_BigFloat_hex_size_##S(uint64_t* out, size_t d);                                                              \
  int kzp_BigFloat_to_hex_##S(char** out, char* buffer, const kzp_BigFloat_##S* x, size_t d);                          \
  int kzp_BigFloat_dec_size_##S(uint64_t* out, uint64_t* mem, size_t d, size_t tasks);                                 \
  int kzp_BigFloat_to_dec_##S(const kzp_MulContext* ctx, char** out, char* buffer, const kzp_BigFloat_##S* x,          \
                              size_t d);                                                                               \
  /* Newton functions and powers, with their size queries (capacity of Z,                                              \
     scratch words, MulContext bytes). Z's buffer, the operands, the scratch                                           \
     and the MulContext's scratch share no word. */                                                                    \
  int kzp_rcp_##S(const kzp_MulContext* ctx, kzp_BigFloat_##S* Z, const kzp_BigFloat_##S* A, size_t p, W* scratch,     \
                  size_t scratch_words, kzp_status* status);                                                           \
  int kzp_rcp_size_##S(uint64_t* z_words, uint64_t* scratch_words, uint64_t* mem, size_t p, size_t tasks);             \
  int kzp_div_##S(const kzp_MulContext* ctx, kzp_BigFloat_##S* Z, const kzp_BigFloat_##S* A,                           \
                  const kzp_BigFloat_##S* B, size_t p, W* scratch, size_t scratch_words, kzp_status* status);          \
  int kzp_div_size_##S(uint64_t* z_words, uint64_t* scratch_words, uint64_t* mem, size_t p, size_t tasks);             \
  int kzp_invsqrt_##S(const kzp_MulContext* ctx, kzp_BigFloat_##S* Z, W w, size_t p, W* scratch, size_t scratch_words, \
                      kzp_status* status);                                                                             \
  int kzp_invsqrt_size_##S(uint64_t* z_words, uint64_t* scratch_words, uint64_t* mem, size_t p, size_t tasks);         \
  int kzp_pow_uL_##S(const kzp_MulContext* ctx, kzp_BigFloat_##S* Z, W w, uint64_t e, size_t p, kzp_status* status);   \
  int kzp_pow_uL_size_##S(uint64_t* z_words, uint64_t* mem, size_t p, size_t tasks);                                   \
  int kzp_pow_sL_##S(const kzp_MulContext* ctx, kzp_BigFloat_##S* Z, W w, int64_t e, size_t p, W* scratch,             \
                     size_t scratch_words, kzp_status* status);                                                        \
  int kzp_pow_sL_size_##S(uint64_t* z_words, uint64_t* scratch_words, uint64_t* mem, size_t p, size_t tasks);          \
  /* Word arrays, written from the bottom up: a source may share the words written when it starts at or                \
     above dst (the same words, or higher up); one that starts below dst and reaches it is refused. The                \
     entry points that answer a carry answer their refusal as no carry: add_ip, sub_ip, add and sub 0xFF;              \
     mul_uW all bits set, which a product answers only when c is all ones and, for n > 0, w and every                  \
     word of src are too. */                                                                                           \
  int kzp_carry_ripple_##S(W* p, uint8_t c);                                                                           \
  uint8_t kzp_carry_ripple_n_##S(W* p, size_t n, uint8_t c);                                                           \
  int kzp_add_ip_ripple_##S(W* dst, const W* src, size_t n, uint8_t c);                                                \
  int kzp_sub_ip_ripple_##S(W* dst, const W* src, size_t n, uint8_t c);                                                \
  uint8_t kzp_add_ip_##S(W* dst, const W* src, size_t n, uint8_t c);                                                   \
  uint8_t kzp_sub_ip_##S(W* dst, const W* src, size_t n, uint8_t c);                                                   \
  uint8_t kzp_add_##S(W* dst, const W* a, const W* b, size_t n, uint8_t c);                                            \
  uint8_t kzp_sub_##S(W* dst, const W* a, const W* b, size_t n, uint8_t c);                                            \
  W kzp_mul_uW_ip_##S(W* p, size_t n, W w, W c);                                                                       \
  W kzp_mul_uW_##S(W* dst, const W* src, size_t n, W w, W c);                                                          \
  /* Basecase products: out[0 .. 2n - 1] = a^2, out[0 .. na + nb - 1] = a * b.                                         \
     out must not share a word with a or b (a and b may be the same words): an                                         \
     overlap is refused with KZP_ERROR and nothing is written. Only a product of                                       \
     two one-word operands may overlap them; a product with an operand of no                                           \
     words zeroes out, which may overlap neither. */                                                                   \
  int kzp_sqrB_##S(W* out, const W* a, size_t n);                                                                      \
  int kzp_mulB_##S(W* out, const W* a, size_t na, const W* b, size_t nb);                                              \
  /* Karatsuba helpers: the halves of a split operand, lo = x[0 .. nl - 1] and                                         \
     hi = x[nl .. nl + nh - 1] with nl = nh or nh + 1. cmp answers 1 when lo >= hi,                                    \
     else 0 (-1 when the lengths are not such halves); sub writes lo - hi (lo_first)                                   \
     or hi - lo to dst[0 .. nl - 1], refusing a difference that would be negative;                                     \
     dst may share x's words when it starts at or below x. */                                                          \
  int kzp_karatsuba_cmp_halves_##S(const W* lo, size_t nl, const W* hi, size_t nh);                                    \
  int kzp_karatsuba_sub_halves_##S(const W* x, int lo_first, size_t nl, size_t nh, W* dst);                            \
  uint64_t kzp_kscratch_sqr_##S(size_t n);                                                                             \
  uint64_t kzp_kscratch_mul_##S(size_t n);                                                                             \
  /* scratch bytes of a full product of n words by the Karatsuba kernels */                                            \
  uint64_t kzp_mul_bytes_##S(size_t n);                                                                                \
  uint64_t kzp_sqr_range_bytes_##S(size_t s, size_t e, size_t n);                                                      \
  uint64_t kzp_mul_range_bytes_##S(size_t s, size_t e, size_t na, size_t nb);                                          \
  /* Range products: the product is formed in the scratch (its bytes as the                                            \
     queries above say), which shares nothing; out may share a's and b's                                               \
     words. Registry products: out shares no word with a or b, and the                                                 \
     MulContext's scratch no byte with out, a or b. */                                                                 \
  int kzp_sqr_range_##S(W* out, size_t s, size_t e, const W* a, size_t n, W* scratch);                                 \
  int kzp_mul_range_##S(W* out, size_t s, size_t e, const W* a, size_t na, const W* b, size_t nb, W* scratch);         \
  int kzp_RamMul_sqr_##S(const kzp_MulContext* ctx, W* out, const W* a, size_t n);                                     \
  int kzp_RamMul_mul_##S(const kzp_MulContext* ctx, W* out, const W* a, size_t na, const W* b, size_t nb);             \
  int kzp_RamMul_sqr_range_##S(const kzp_MulContext* ctx, W* out, size_t s, size_t e, const W* a, size_t n);           \
  int kzp_RamMul_mul_range_##S(const kzp_MulContext* ctx, W* out, size_t s, size_t e, const W* a, size_t na,           \
                               const W* b, size_t nb);                                                                 \
  int kzp_RamMul_bytes_##S(uint64_t* out, size_t n, size_t tasks);                                                     \
  int kzp_RamMul_range_bytes_##S(uint64_t* out, size_t s, size_t e, size_t na, size_t nb, size_t tasks);               \
  int kzp_RamMul_memory_##S(uint64_t* out, size_t n, size_t tasks);

KZP_DECLARE(uint32_t, u32)
KZP_DECLARE(uint64_t, u64)
#undef KZP_DECLARE

/* dst[0 .. n - 1] = src * w with no carry in, the final carry stored at dst[n]
 * and returned: 32-bit words only. src may share the words written when it
 * starts at or above dst; a src below dst that reaches it is refused, answered
 * as all bits set (no carry of this product). */
uint32_t kzp_mul_uW_store_u32(const uint32_t* src, size_t n, uint32_t w, uint32_t* dst);

/* ExactFloat products through transforms: 32-bit words only. No sharing, and
 * the MulContext's scratch shares no byte with Z's buffer or the operands. */
int kzp_ExactFloat_set_sqr_u32(kzp_ExactFloat_u32* Z, const kzp_MulContext* ctx, const kzp_ExactFloat_u32* A);
int kzp_ExactFloat_set_mul_u32(kzp_ExactFloat_u32* Z, const kzp_MulContext* ctx, const kzp_ExactFloat_u32* A,
                               const kzp_ExactFloat_u32* B);
int kzp_ExactFloat_set_mul_ext_u32(kzp_ExactFloat_u32* Z, const kzp_MulContext* ctx, const kzp_ExactFloat_u32* A,
                                   const kzp_ExactFloat_u32* B, int64_t e);

#ifdef __cplusplus
}
#endif

#endif
