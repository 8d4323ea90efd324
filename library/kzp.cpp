// The flat entry points of the library: each one converts its plain arguments
// to the library's records and calls one operation. A C caller cannot receive a
// C++ exception (it would end the process), so every entry point catches the
// library's errors and answers them by its result, the error kept for
// kzp_error_message and kzp_error_code on the calling thread.
#include "library/kzp.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "multiply/lookup_tables.h"
#include "multiply/multiplier.h"
#include "multiply/registry.h"
#include "numbers/float_string.h"
#include "words/kernels.h"
#include "multiply/range_products.h"
#include "numbers/newton.h"
#include "numbers/powers.h"
#include "numbers/records.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "platform/parallel/framework_registry.h"
#include "platform/parallel/frameworks.h"
#include "multiply/lookup_storage.h"
#include "multiply/mul_context.h"
#include "platform/parallel/parallel.h"
#include "platform/console/status_line.h"
#include "radix/float_text.h"

using namespace kzp;

// The C records are the library's records seen from outside: same fields, same
// order, same places.
#define KZP_SAME_FIELD(C, K, f) static_assert(offsetof(C, f) == offsetof(K, f), #C "." #f)
#define KZP_CHECK_LAYOUT(W, S)                                                                                         \
  static_assert(sizeof(kzp_BasicInt_##S) == sizeof(BasicInt<W>));                                                      \
  KZP_SAME_FIELD(kzp_BasicInt_##S, BasicInt<W>, T);                                                                    \
  KZP_SAME_FIELD(kzp_BasicInt_##S, BasicInt<W>, L);                                                                    \
  KZP_SAME_FIELD(kzp_BasicInt_##S, BasicInt<W>, hash);                                                                 \
  KZP_SAME_FIELD(kzp_BasicInt_##S, BasicInt<W>, AL);                                                                   \
  static_assert(sizeof(kzp_BigInt_##S) == sizeof(BigInt<W>));                                                          \
  KZP_SAME_FIELD(kzp_BigInt_##S, BigInt<W>, T);                                                                        \
  KZP_SAME_FIELD(kzp_BigInt_##S, BigInt<W>, L);                                                                        \
  KZP_SAME_FIELD(kzp_BigInt_##S, BigInt<W>, sign);                                                                     \
  KZP_SAME_FIELD(kzp_BigInt_##S, BigInt<W>, base);                                                                     \
  KZP_SAME_FIELD(kzp_BigInt_##S, BigInt<W>, AL);                                                                       \
  static_assert(sizeof(kzp_ExactFloat_##S) == sizeof(ExactFloat<W>));                                                  \
  KZP_SAME_FIELD(kzp_ExactFloat_##S, ExactFloat<W>, T);                                                                \
  KZP_SAME_FIELD(kzp_ExactFloat_##S, ExactFloat<W>, L);                                                                \
  KZP_SAME_FIELD(kzp_ExactFloat_##S, ExactFloat<W>, exp);                                                              \
  KZP_SAME_FIELD(kzp_ExactFloat_##S, ExactFloat<W>, hash);                                                             \
  KZP_SAME_FIELD(kzp_ExactFloat_##S, ExactFloat<W>, base);                                                             \
  KZP_SAME_FIELD(kzp_ExactFloat_##S, ExactFloat<W>, AL);                                                               \
  static_assert(sizeof(kzp_BigFloat_##S) == sizeof(BigFloat<W>));                                                      \
  KZP_SAME_FIELD(kzp_BigFloat_##S, BigFloat<W>, T);                                                                    \
  KZP_SAME_FIELD(kzp_BigFloat_##S, BigFloat<W>, L);                                                                    \
  KZP_SAME_FIELD(kzp_BigFloat_##S, BigFloat<W>, exp);                                                                  \
  KZP_SAME_FIELD(kzp_BigFloat_##S, BigFloat<W>, sign);                                                                 \
  KZP_SAME_FIELD(kzp_BigFloat_##S, BigFloat<W>, base);                                                                 \
  KZP_SAME_FIELD(kzp_BigFloat_##S, BigFloat<W>, AL);
KZP_CHECK_LAYOUT(u32_t, u32)
KZP_CHECK_LAYOUT(u64_t, u64)
static_assert(sizeof(kzp_MulContext) == sizeof(MulContext));
KZP_SAME_FIELD(kzp_MulContext, MulContext, tables);
KZP_SAME_FIELD(kzp_MulContext, MulContext, framework);
KZP_SAME_FIELD(kzp_MulContext, MulContext, tasks);
KZP_SAME_FIELD(kzp_MulContext, MulContext, scratch);
KZP_SAME_FIELD(kzp_MulContext, MulContext, scratch_bytes);
static_assert(std::is_same_v<uint64_t, u64_t> && std::is_same_v<size_t, upL_t>);

namespace {

// The record behind each outside record.
// clang-format off
template <typename C> struct Inner;
#define KZP_INNER(W, S)                                               \
  template <> struct Inner<kzp_BasicInt_##S> { using type = BasicInt<W>; };     \
  template <> struct Inner<kzp_BigInt_##S> { using type = BigInt<W>; };         \
  template <> struct Inner<kzp_ExactFloat_##S> { using type = ExactFloat<W>; }; \
  template <> struct Inner<kzp_BigFloat_##S> { using type = BigFloat<W>; };
KZP_INNER(u32_t, u32)
KZP_INNER(u64_t, u64)
// clang-format on
template <>
struct Inner<kzp_MulContext> {
  using type = MulContext;
};

template <typename C>
typename Inner<C>::type& in(C* x) {
  return *reinterpret_cast<typename Inner<C>::type*>(x);
}
template <typename C>
const typename Inner<C>::type& in(const C* x) {
  return *reinterpret_cast<const typename Inner<C>::type*>(x);
}
BasicParallelizer* in(kzp_framework* f) { return reinterpret_cast<BasicParallelizer*>(f); }
kzp_framework* out(BasicParallelizer* f) { return reinterpret_cast<kzp_framework*>(f); }
StatusLine* in(kzp_status* s) { return reinterpret_cast<StatusLine*>(s); }

// A task of the outside caller as a framework action.
class CallbackTask : public BasicAction {
 public:
  explicit CallbackTask(kzp_task t) : t_(t) {}
  void run() override { t_.fn(t_.user); }
  void run(u64_t) override { t_.fn(t_.user); }

 private:
  kzp_task t_;
};

class RangeCallbackTask : public BasicAction {
 public:
  explicit RangeCallbackTask(kzp_range_task t) : t_(t) {}
  void run(u64_t index) override { t_.fn(t_.user, index); }

 private:
  kzp_range_task t_;
};

BasicParallelizer* default_framework = &static_winpool_parallelizer;

void release_chars(char* p) { std::free(p); }
void delete_framework(kzp_framework* f) { delete in(f); }

// Words of a decimal text: radix words of 10^9 or 10^19 per binary word, and
// binary words per decimal digit.
template <typename W>
constexpr double RADIX_PER_WORD = sizeof(W) == 8 ? 1.0139957748681472 : 1.0703288734719332;
template <typename W>
constexpr double WORDS_PER_DIGIT = sizeof(W) == 8 ? 0.051905126482615034 : 0.10381025296523007;
template <typename W>
constexpr upL_t DIGITS_PER_RADIX = sizeof(W) == 8 ? 19 : 9;

void set_if(uint64_t* p, u64_t v) {
  if (p) *p = v;
}

// The last error of the calling thread.
thread_local int last_code = 0;
thread_local std::string last_message;

// Keeps an error and answers the entry point's result: the error's code, or
// KZP_ERROR for an error whose code is 0.
int failed(int code, std::string message) {
  last_code = code;
  last_message = std::move(message);
  return code != 0 ? code : KZP_ERROR;
}

// The text of a library error: its title when it has one of its own, where it
// arose, then its message.
std::string describe(const kz_exception& e) {
  std::string text;
  const bool own_title = e.title != nullptr && std::strcmp(e.title, "Generic Exception") != 0;
  if (own_title) text = e.title;
  if (e.location != nullptr && e.location[0] != '\0') text += (text.empty() ? "" : " ") + std::string(e.location);
  const char* what = e.what();
  if (what != nullptr && !(own_title && std::strcmp(what, e.title) == 0)) {
    if (!text.empty()) text += "\n";
    text += what;
  }
  return text;
}

// Runs an entry point's body; a library error, a failed allocation or any other
// error of the C++ library becomes the result.
template <typename F>
int guarded(F&& body) noexcept {
  try {
    body();
    return 0;
  } catch (const kz_exception& e) {
    return failed(e.code, describe(e));
  } catch (const kz_error& e) {
    return failed(e.cause.code, e.what());
  } catch (const std::bad_alloc&) {
    return failed(KZP_ERROR, "Memory Allocation Failure.");
  } catch (const std::exception& e) {
    return failed(KZP_ERROR, e.what());
  } catch (...) {
    return failed(KZP_ERROR, "Unknown error.");
  }
}

// A refusal of the caller's arguments: reported as the program reports it,
// then thrown to the entry point's guard.
[[noreturn]] void refuse(const char* location, const char* reason) {
  UnsupportedValueException x(location, reason);
  x.action = ACTION_PRINT_THROW;
  x.fire();
  throw x;  // not reached: the action throws
}

// A window of the product of an na- and an nb-word operand: s <= e <= na + nb
// (worked out without a sum that could wrap), refused before anything is
// written (beyond the product there are no words to give).
void check_window(const char* location, u64_t s, u64_t e, u64_t na, u64_t nb) {
  if (s > e || (e > na && e - na > nb)) refuse(location, "The window does not lie within the product.");
}

// Sizes are worked out in 64 bits with every step checked. A figure whose
// bytes do not fit in size_t is refused: no buffer of that size can exist in
// this build, and a figure that wrapped round would be a small, wrong one.
[[noreturn]] void size_too_large(const char* location) {
  refuse(location, "The size does not fit in the address space of this build.");
}
u64_t add(const char* where, u64_t a, u64_t b) {
  u64_t r;
  if (__builtin_add_overflow(a, b, &r)) size_too_large(where);
  return r;
}
u64_t mul(const char* where, u64_t a, u64_t b) {
  u64_t r;
  if (__builtin_mul_overflow(a, b, &r)) size_too_large(where);
  return r;
}
u64_t bytes_fit(const char* where, u64_t bytes) {
  if (bytes > (u64_t)SIZE_MAX) size_too_large(where);
  return bytes;
}
template <typename W>
u64_t words_fit(const char* where, u64_t words) {
  if (words > (u64_t)SIZE_MAX / sizeof(W)) size_too_large(where);
  return words;
}
// A count handed to an operation that counts in upL_t.
upL_t as_count(const char* where, u64_t n) {
  if (n > (u64_t) ~(upL_t)0) size_too_large(where);
  return (upL_t)n;
}

// M(n): what the RAM registry of W needs for every product up to n words. An
// engine whose need does not fit the address space answers the largest upL_t.
template <typename W>
u64_t registry_memory(const char* where, u64_t n, upL_t tasks) {
  const u64_t bytes = sizeof(W) == 8 ? kzp_mul_memory_B(ram64_registry(), as_count(where, n), tasks, false)
                                     : kzp_mul_memory_B(ram32_registry(), as_count(where, n), tasks, false);
  if (bytes >= (u64_t) ~(upL_t)0) size_too_large(where);
  return bytes_fit(where, bytes);
}

// The scratch bytes of the transform that the registry of W builds for an
// n-word product with the task count: two buffers and its own scratch. The
// registry's memory for n words covers them, so when it fits, so do they.
template <typename W>
u64_t transform_bytes(const char* where, u64_t n, upL_t tasks) {
  registry_memory<W>(where, n, tasks);
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  BasicTransform* t = sizeof(W) == 8 ? RamMul64_dispatch_make(storage, (upL_t)n, tasks)
                                     : RamMul32_dispatch_make(storage, (upL_t)n, tasks);
  const u64_t bytes = 2 * (u64_t)t->buffer_bytes + t->scratch_bytes;
  t->~BasicTransform();
  return bytes_fit(where, bytes);
}

// The same for the range s .. e of an na- by nb-word product, after the words
// that cannot reach the range are dropped and cut.
template <typename W>
u64_t range_transform_bytes(const char* where, upL_t s, upL_t e, upL_t na, upL_t nb, upL_t tasks) {
  const W* a = nullptr;
  const W* b = nullptr;
  trim_mul_window<W>(s, e, a, na, b, nb);
  return transform_bytes<W>(where, add(where, na, nb), tasks);  // the sum can pass 64 bits
}

// The characters of the decimal text of r radix words (and a sign, a point
// and an exponent), and the MulContext bytes of the conversion of p words.
template <typename W>
u64_t decimal_text_size(const char* where, uint64_t* mem, double p_words, u64_t r, upL_t tasks) {
  const u64_t chars = bytes_fit(where, add(where, mul(where, DIGITS_PER_RADIX<W>, r), 26));
  if (!(p_words < 18446744073709551616.0)) size_too_large(where);
  upL_t bytes = 0;
  to_string_dec_memory<W>(bytes, as_count(where, (u64_t)p_words), as_count(where, r), tasks);
  // The conversion's estimate is the largest upL_t when it does not fit, or
  // when no conversion plan covers the size.
  if (bytes == ~(upL_t)0) size_too_large(where);
  set_if(mem, bytes);
  return chars;
}

// A size query answered as its value: the figure, or when it cannot be given
// the largest value (which no buffer has), the error kept as for any failure.
template <typename F>
uint64_t guarded_size(F&& body) noexcept {
  u64_t figure = ~(u64_t)0;
  guarded([&] { figure = body(); });
  return figure;
}

// The Karatsuba scratch of n words (below 2n + 128 words) and the scratch
// bytes of the products built on it (below 80 bytes a word and 4096) are
// counted in upL_t: n is refused when that bound does not fit.
void karatsuba_words_fit(const char* where, u64_t n) { bytes_fit(where, add(where, mul(where, n, 80), 4096)); }

// The halves of one split operand: nl = nh or nh + 1.
void check_halves(const char* where, u64_t nl, u64_t nh) {
  if (nl != nh && nl != nh + 1) refuse(where, "The halves do not split one operand (nl = nh or nh + 1).");
}

// An operand of no words is 0, and so is every word of its product. The
// kernels need a word at least (a basecase or Karatsuba product of none
// recurses without end), so such a product is answered here: words s .. e - 1
// of it, all zero, go to out. False when both operands have words.
template <typename W>
bool empty_product(W* out, u64_t s, u64_t e, u64_t na, u64_t nb) {
  if (na != 0 && nb != 0) return false;
  std::fill(out, out + (e - s), W(0));
  return true;
}

// The basecase products write their output while they still read their
// operands, so an output that shares a word with an operand gives a wrong
// product. A product of two one-word operands is formed whole before it is
// stored and may overlap them. Both operands may be the same words.
template <typename W>
void check_no_overlap(const char* where, const W* out, u64_t na, u64_t nb, const W* a, const W* b) {
  if (na == 0 || nb == 0 || (na == 1 && nb == 1)) return;
  const uintptr_t o = (uintptr_t)out, o_end = o + (na + nb) * sizeof(W);
  auto shares = [&](const W* p, u64_t n) { return (uintptr_t)p < o_end && o < (uintptr_t)p + n * sizeof(W); };
  if (shares(a, na) || shares(b, nb)) refuse(where, "The output overlaps an operand.");
}

BasicParallelizer* framework_of(const char* where, kzp_framework* f) {
  if (f == nullptr) refuse(where, "No framework was given.");
  return in(f);
}

}  // namespace

extern "C" {

// ---- Errors ------------------------------------------------------------------

const char* kzp_error_message(void) { return last_message.c_str(); }
int kzp_error_code(void) { return last_code; }

// ---- Queries and library state ---------------------------------------------

int kzp_interface_version(void) { return 1; }
int kzp_layout_version(void) { return 1; }
int kzp_data_alignment(void) { return 64; }
uint64_t kzp_get_table_capacity(void) { return lookup_table_capacity(); }
const kzp_tables* kzp_get_tables(uint64_t bits) {
  const kzp_tables* tables = nullptr;
  guarded([&] { tables = reinterpret_cast<const kzp_tables*>(&lookup_tables_for_size(bits)->tables); });
  return tables;
}

size_t kzp_split_context(const kzp_MulContext* ctx, kzp_MulContext* first, kzp_MulContext* second) {
  in(ctx).split(in(first), in(second));
  return first->scratch_bytes;
}

kzp_framework* kzp_get_framework(void) { return out(default_framework); }
int kzp_set_framework(kzp_framework* f) {
  return guarded([&] { default_framework = framework_of("kzp_set_framework()", f); });
}

void kzp_run_two(kzp_task a, kzp_task b) {
  guarded([&] {
    CallbackTask x(a), y(b);
    default_framework->run_two(x, y);
  });
}
void kzp_run_range(kzp_range_task t, uint64_t lo, uint64_t hi) {
  guarded([&] {
    RangeCallbackTask x(t);
    default_framework->run_range(x, lo, hi);
  });
}
void kzp_run_two_actions(kzp_action* a, kzp_action* b) {
  guarded([&] { default_framework->run_two(*reinterpret_cast<BasicAction*>(a), *reinterpret_cast<BasicAction*>(b)); });
}
void kzp_run_range_action(kzp_action* action, uint64_t lo, uint64_t hi) {
  guarded([&] { default_framework->run_range(*reinterpret_cast<BasicAction*>(action), lo, hi); });
}

int kzp_make_framework(kzp_framework_handle* h, const char* key) {
  return guarded([&] {
    if (h == nullptr) refuse("kzp_make_framework()", "No framework handle was given.");
    if (key == nullptr) refuse("kzp_make_framework()", "No framework key was given.");
    // An unknown key leaves the handle as it was: its framework may be in use.
    std::unique_ptr<BasicParallelizer> made = make_parallelizer(key);
    if (!made) refuse("kzp_make_framework()", "Unknown framework.");
    if (h->object && h->deleter) h->deleter(h->object);
    h->object = out(made.release());
    h->deleter = delete_framework;
  });
}

const char* kzp_framework_name(const kzp_framework* f) {
  // The text stays valid until the next call on the same thread.
  thread_local std::string name;
  const char* text = nullptr;
  guarded([&] {
    name = framework_of("kzp_framework_name()", const_cast<kzp_framework*>(f))->name();
    text = name.c_str();
  });
  return text;
}

int kzp_framework_print(const kzp_framework* f, uint64_t tasks) {
  return guarded([&] {
    framework_of("kzp_framework_print()", const_cast<kzp_framework*>(f))->print_summary(tasks);
    Console::println();
  });
}

int kzp_framework_run_two(kzp_framework* f, kzp_task a, kzp_task b) {
  return guarded([&] {
    BasicParallelizer* p = framework_of("kzp_framework_run_two()", f);
    CallbackTask x(a), y(b);
    p->run_two(x, y);
  });
}
int kzp_framework_run_range(kzp_framework* f, kzp_range_task t, uint64_t lo, uint64_t hi) {
  return guarded([&] {
    BasicParallelizer* p = framework_of("kzp_framework_run_range()", f);
    RangeCallbackTask x(t);
    p->run_range(x, lo, hi);
  });
}

// ---- Per word size -----------------------------------------------------------

#define KZP_DEFINE(W, S)                                                                                               \
  /* BasicInt */                                                                                                       \
  int kzp_BasicInt_print_##S(const kzp_BasicInt_##S* x) {                                                              \
    return guarded([&] { BasicIntO<W>(in(x)).print_hash(); });                                                         \
  }                                                                                                                    \
  int kzp_BasicInt_add_ip_##S(kzp_BasicInt_##S* Z, const kzp_BasicInt_##S* B) {                                        \
    return guarded([&] { in(Z) += in(B); });                                                                           \
  }                                                                                                                    \
  int kzp_BasicInt_sub_ip_##S(kzp_BasicInt_##S* Z, const kzp_BasicInt_##S* B) {                                        \
    return guarded([&] { in(Z) -= in(B); });                                                                           \
  }                                                                                                                    \
  int kzp_BasicInt_set_add_##S(kzp_BasicInt_##S* Z, const kzp_BasicInt_##S* A, const kzp_BasicInt_##S* B) {            \
    return guarded([&] { in(Z).set_add(in(A), in(B)); });                                                              \
  }                                                                                                                    \
  int kzp_BasicInt_set_sub_##S(kzp_BasicInt_##S* Z, const kzp_BasicInt_##S* A, const kzp_BasicInt_##S* B) {            \
    return guarded([&] { in(Z).set_sub(in(A), in(B)); });                                                              \
  }                                                                                                                    \
  int kzp_BasicInt_set_sqrB_##S(kzp_BasicInt_##S* Z, const kzp_BasicInt_##S* A) {                                      \
    return guarded([&] { in(Z).set_sqrB(in(A)); });                                                                    \
  }                                                                                                                    \
  int kzp_BasicInt_set_mulB_##S(kzp_BasicInt_##S* Z, const kzp_BasicInt_##S* A, const kzp_BasicInt_##S* B) {           \
    return guarded([&] { in(Z).set_mulB(in(A), in(B)); });                                                             \
  }                                                                                                                    \
  int kzp_BasicInt_to_string_##S(kzp_text* t, const kzp_BasicInt_##S* x) {                                             \
    return guarded([&] {                                                                                               \
      const std::string text = BasicIntO<W>(in(x)).to_string();                                                        \
      char* chars = static_cast<char*>(std::malloc(text.size() + 1));                                                  \
      if (!chars) fatal_error("Memory Allocation Failure.");                                                           \
      std::memcpy(chars, text.c_str(), text.size() + 1);                                                               \
      if (t->chars && t->release) t->release(t->chars);                                                                \
      t->chars = chars;                                                                                                \
      t->length = text.size();                                                                                         \
      t->release = release_chars;                                                                                      \
    });                                                                                                                \
  }                                                                                                                    \
  /* ExactFloat */                                                                                                     \
  int kzp_ExactFloat_print_##S(const kzp_ExactFloat_##S* x) {                                                          \
    return guarded([&] { in(x).print_hash(); });                                                                       \
  }                                                                                                                    \
  int kzp_ExactFloat_strip_##S(kzp_ExactFloat_##S* x) {                                                                \
    return guarded([&] { in(x).strip_low_zero_words(); });                                                             \
  }                                                                                                                    \
  int kzp_ExactFloat_shl_##S(kzp_ExactFloat_##S* Z, int64_t k) {                                                       \
    return guarded([&] { in(Z) <<= k; });                                                                              \
  }                                                                                                                    \
  int kzp_ExactFloat_add_ip_##S(kzp_ExactFloat_##S* Z, const kzp_ExactFloat_##S* B) {                                  \
    return guarded([&] { in(Z) += in(B); });                                                                           \
  }                                                                                                                    \
  int kzp_ExactFloat_sub_ip_##S(kzp_ExactFloat_##S* Z, const kzp_ExactFloat_##S* B) {                                  \
    return guarded([&] { in(Z) -= in(B); });                                                                           \
  }                                                                                                                    \
  int kzp_ExactFloat_set_add_##S(kzp_ExactFloat_##S* Z, const kzp_ExactFloat_##S* A, const kzp_ExactFloat_##S* B) {    \
    return guarded([&] { in(Z).set_add(in(A), in(B)); });                                                              \
  }                                                                                                                    \
  int kzp_ExactFloat_set_sub_##S(kzp_ExactFloat_##S* Z, const kzp_ExactFloat_##S* A, const kzp_ExactFloat_##S* B) {    \
    return guarded([&] { in(Z).set_sub(in(A), in(B)); });                                                              \
  }                                                                                                                    \
  int kzp_ExactFloat_set_mul_pair_##S(const kzp_MulContext* ctx, kzp_ExactFloat_##S* X, kzp_ExactFloat_##S* Y,         \
                                      const kzp_ExactFloat_##S* A, const kzp_ExactFloat_##S* B,                        \
                                      const kzp_ExactFloat_##S* C) {                                                   \
    return guarded([&] { ExactFloat<W>::set_mul_pair(in(ctx), in(X), in(Y), in(A), in(B), in(C)); });                  \
  }                                                                                                                    \
  int kzp_ExactFloat_set_mul_pair_exp_##S(const kzp_MulContext* ctx, kzp_ExactFloat_##S* X, kzp_ExactFloat_##S* Y,     \
                                          const kzp_ExactFloat_##S* A, const kzp_ExactFloat_##S* B,                    \
                                          const kzp_ExactFloat_##S* C, int64_t e) {                                    \
    return guarded([&] { ExactFloat<W>::set_mul_pair_exp(in(ctx), in(X), in(Y), in(A), in(B), in(C), e); });           \
  }                                                                                                                    \
  /* BigInt */                                                                                                         \
  int kzp_BigInt_set_u64_##S(kzp_BigInt_##S* Z, uint64_t v) {                                                          \
    return guarded([&] { in(Z).set_u64(v); });                                                                         \
  }                                                                                                                    \
  int kzp_BigInt_set_words_##S(kzp_BigInt_##S* Z, const W* words, size_t n) {                                          \
    return guarded([&] { in(Z).set_BasicInt(words, n); });                                                             \
  }                                                                                                                    \
  int kzp_BigInt_set_BasicInt_##S(kzp_BigInt_##S* Z, const kzp_BasicInt_##S* x) {                                      \
    return guarded([&] { in(Z).set_BasicInt(in(x)); });                                                                \
  }                                                                                                                    \
  int kzp_BigInt_set_BigInt_##S(kzp_BigInt_##S* Z, const kzp_BigInt_##S* x) {                                          \
    return guarded([&] { in(Z).set_BigInt(in(x)); });                                                                  \
  }                                                                                                                    \
  int kzp_BigInt_set_BigFloat_##S(kzp_BigInt_##S* Z, const kzp_BigFloat_##S* x) {                                      \
    return guarded([&] { in(Z).set_BigFloat(in(x)); });                                                                \
  }                                                                                                                    \
  int kzp_BigInt_print_##S(const kzp_BigInt_##S* x) {                                                                  \
    return guarded([&] { in(x).print(); });                                                                            \
  }                                                                                                                    \
  int kzp_BigInt_get_words_##S(const kzp_BigInt_##S* x, W* dst, size_t first, size_t count) {                          \
    return guarded([&] { in(x).get_words(dst, first, count); });                                                       \
  }                                                                                                                    \
  int kzp_BigInt_compare_##S(const kzp_BigInt_##S* x, const kzp_BigInt_##S* y) { return in(x).compare(in(y)); }        \
  int kzp_BigInt_shl_##S(kzp_BigInt_##S* Z, uint64_t k) {                                                              \
    return guarded([&] { in(Z) <<= k; });                                                                              \
  }                                                                                                                    \
  int kzp_BigInt_shr_##S(kzp_BigInt_##S* Z, uint64_t k) {                                                              \
    return guarded([&] { in(Z) >>= k; });                                                                              \
  }                                                                                                                    \
  int kzp_BigInt_mul_uW_##S(kzp_BigInt_##S* Z, W w) {                                                                  \
    return guarded([&] { in(Z).mul_uW(w); });                                                                          \
  }                                                                                                                    \
  int kzp_BigInt_set_mul_uW_##S(kzp_BigInt_##S* Z, const kzp_BigInt_##S* A, W w) {                                     \
    return guarded([&] { in(Z).set_mul_uW(in(A), w); });                                                               \
  }                                                                                                                    \
  int kzp_BigInt_set_add_##S(kzp_BigInt_##S* Z, const kzp_BigInt_##S* A, const kzp_BigInt_##S* B) {                    \
    return guarded([&] { in(Z).set_add(in(A), in(B)); });                                                              \
  }                                                                                                                    \
  int kzp_BigInt_set_sub_##S(kzp_BigInt_##S* Z, const kzp_BigInt_##S* A, const kzp_BigInt_##S* B) {                    \
    return guarded([&] { in(Z).set_sub(in(A), in(B)); });                                                              \
  }                                                                                                                    \
  int kzp_BigInt_set_sqr_##S(kzp_BigInt_##S* Z, const kzp_MulContext* ctx, const kzp_BigInt_##S* A) {                  \
    return guarded([&] { in(Z).set_sqr(in(ctx), in(A)); });                                                            \
  }                                                                                                                    \
  int kzp_BigInt_set_mul_##S(kzp_BigInt_##S* Z, const kzp_MulContext* ctx, const kzp_BigInt_##S* A,                    \
                             const kzp_BigInt_##S* B) {                                                                \
    return guarded([&] { in(Z).set_mul(in(ctx), in(A), in(B)); });                                                     \
  }                                                                                                                    \
  int kzp_BigInt_mul_scratch_##S(uint64_t* out, size_t na, size_t nb, size_t tasks) {                                  \
    return guarded([&] {                                                                                               \
      const char* where = "kzp_BigInt_mul_scratch()";                                                                  \
      set_if(out, transform_bytes<W>(where, add(where, na, nb), tasks));                                               \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_BigInt_hex_size_##S(uint64_t* out, size_t L) {                                                               \
    return guarded([&] {                                                                                               \
      const char* where = "kzp_BigInt_hex_size()";                                                                     \
      set_if(out, bytes_fit(where, add(where, mul(where, 2 * sizeof(W), L), 26)));                                     \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_BigInt_to_hex_##S(char** out, char* buffer, const kzp_BigInt_##S* x) {                                       \
    return guarded([&] { *out = BigInt<W>::format_hex(buffer, in(x)); });                                              \
  }                                                                                                                    \
  int kzp_BigInt_dec_size_##S(uint64_t* out, uint64_t* mem, size_t L, size_t tasks) {                                  \
    return guarded([&] {                                                                                               \
      const char* where = "kzp_BigInt_dec_size()";                                                                     \
      const double r = (double)L * RADIX_PER_WORD<W> + 2;                                                              \
      if (!(r < 18446744073709551616.0)) size_too_large(where);                                                        \
      set_if(out, decimal_text_size<W>(where, mem, (double)L + INT_DEC_GUARD_WORDS, (u64_t)r, tasks));                 \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_BigInt_to_dec_##S(const kzp_MulContext* ctx, char** out, char* buffer, const kzp_BigInt_##S* x) {            \
    return guarded([&] { *out = format_dec<W>(in(ctx), buffer, in(x)); });                                             \
  }                                                                                                                    \
  /* BigFloat */                                                                                                       \
  int kzp_BigFloat_set_u64_##S(kzp_BigFloat_##S* Z, uint64_t v) {                                                      \
    return guarded([&] { in(Z).set_u64(v); });                                                                         \
  }                                                                                                                    \
  int kzp_BigFloat_set_BasicInt_##S(kzp_BigFloat_##S* Z, const kzp_BasicInt_##S* x) {                                  \
    return guarded([&] { in(Z).set_BasicInt(in(x)); });                                                                \
  }                                                                                                                    \
  int kzp_BigFloat_set_ExactFloat_##S(kzp_BigFloat_##S* Z, const kzp_ExactFloat_##S* x) {                              \
    return guarded([&] { in(Z).set_ExactFloat(in(x)); });                                                              \
  }                                                                                                                    \
  int kzp_BigFloat_set_BigInt_##S(kzp_BigFloat_##S* Z, const kzp_BigInt_##S* x) {                                      \
    return guarded([&] { in(Z).set_BigInt(in(x)); });                                                                  \
  }                                                                                                                    \
  int kzp_BigFloat_set_BigFloat_##S(kzp_BigFloat_##S* Z, const kzp_BigFloat_##S* x, size_t p) {                        \
    return guarded([&] { in(Z).set_BigFloat(in(x), p); });                                                             \
  }                                                                                                                    \
  int kzp_BigFloat_print_##S(const kzp_BigFloat_##S* x) {                                                              \
    return guarded([&] { in(x).print(); });                                                                            \
  }                                                                                                                    \
  double kzp_BigFloat_to_double_##S(const kzp_BigFloat_##S* x, int64_t* e_out) {                                       \
    s64_t e = 0;                                                                                                       \
    const double d = in(x).to_double(e);                                                                               \
    if (e_out) *e_out = e;                                                                                             \
    return d;                                                                                                          \
  }                                                                                                                    \
  int kzp_BigFloat_set_double_##S(kzp_BigFloat_##S* Z, double d, int64_t e) {                                          \
    return guarded([&] { in(Z).set_double(d, e); });                                                                   \
  }                                                                                                                    \
  int kzp_BigFloat_get_words_##S(const kzp_BigFloat_##S* x, W* dst, int64_t first, size_t count) {                     \
    return guarded([&] { in(x).get_words(dst, first, count); });                                                       \
  }                                                                                                                    \
  int kzp_BigFloat_strip_##S(kzp_BigFloat_##S* x) {                                                                    \
    return guarded([&] { in(x).strip_low_zero_words(); });                                                             \
  }                                                                                                                    \
  int kzp_BigFloat_compare_##S(const kzp_BigFloat_##S* x, const kzp_BigFloat_##S* y) { return in(x).compare(in(y)); }  \
  int kzp_BigFloat_shl_##S(kzp_BigFloat_##S* Z, int64_t k) {                                                           \
    return guarded([&] { in(Z) <<= k; });                                                                              \
  }                                                                                                                    \
  int kzp_BigFloat_mul_uW_##S(kzp_BigFloat_##S* Z, W w) {                                                              \
    return guarded([&] { in(Z) *= w; });                                                                               \
  }                                                                                                                    \
  int kzp_BigFloat_set_mul_uW_##S(kzp_BigFloat_##S* Z, const kzp_BigFloat_##S* A, W w) {                               \
    return guarded([&] { in(Z).set_mul_uW(in(A), w); });                                                               \
  }                                                                                                                    \
  int kzp_BigFloat_set_add_##S(kzp_BigFloat_##S* Z, const kzp_BigFloat_##S* A, const kzp_BigFloat_##S* B, size_t p) {  \
    return guarded([&] { in(Z).set_add(in(A), in(B), p); });                                                           \
  }                                                                                                                    \
  int kzp_BigFloat_set_sub_##S(kzp_BigFloat_##S* Z, const kzp_BigFloat_##S* A, const kzp_BigFloat_##S* B, size_t p) {  \
    return guarded([&] { in(Z).set_sub(in(A), in(B), p); });                                                           \
  }                                                                                                                    \
  int kzp_BigFloat_mul_scratch_##S(uint64_t* out, size_t na, size_t nb, size_t p, size_t tasks) {                      \
    return guarded([&] {                                                                                               \
      const char* where = "kzp_BigFloat_mul_scratch()";                                                                \
      const upL_t total = as_count(where, add(where, na, nb));                                                         \
      const u64_t window = (u64_t)p + 2;                                                                               \
      const upL_t keep = total < window ? total : (upL_t)window;                                                       \
      set_if(out, range_transform_bytes<W>(where, total - keep, total, na, nb, tasks));                                \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_BigFloat_set_sqr_##S(kzp_BigFloat_##S* Z, const kzp_MulContext* ctx, const kzp_BigFloat_##S* A, size_t p) {  \
    return guarded([&] { in(Z).set_sqr(in(ctx), in(A), p); });                                                         \
  }                                                                                                                    \
  int kzp_BigFloat_set_mul_##S(kzp_BigFloat_##S* Z, const kzp_MulContext* ctx, const kzp_BigFloat_##S* A,              \
                               const kzp_BigFloat_##S* B, size_t p) {                                                  \
    return guarded([&] { in(Z).set_mul(in(ctx), in(A), in(B), p); });                                                  \
  }                                                                                                                    \
  int kzp_BigFloat_set_fsqr_##S(kzp_BigFloat_##S* Z, const kzp_MulContext* ctx, const kzp_BigFloat_##S* A, size_t p) { \
    return guarded([&] { in(Z).set_fsqr(in(ctx), in(A), p); });                                                        \
  }                                                                                                                    \
  int kzp_BigFloat_set_fmul_##S(kzp_BigFloat_##S* Z, const kzp_MulContext* ctx, const kzp_BigFloat_##S* A,             \
                                const kzp_BigFloat_##S* B, size_t p) {                                                 \
    return guarded([&] { in(Z).set_fmul(in(ctx), in(A), in(B), p); });                                                 \
  }                                                                                                                    \
  int kzp_BigFloat_set_mul_pair_##S(const kzp_MulContext* ctx, kzp_BigFloat_##S* X, size_t pX, kzp_BigFloat_##S* Y,    \
                                    size_t pY, const kzp_BigFloat_##S* A, const kzp_BigFloat_##S* B,                   \
                                    const kzp_BigFloat_##S* C) {                                                       \
    return guarded([&] { in(X).set_mul_pair(in(ctx), pX, in(Y), pY, in(A), in(B), in(C)); });                          \
  }                                                                                                                    \
  int kzp_BigFloat_hex_size_##S(uint64_t* out, size_t d) {                                                             \
    return guarded([&] {                                                                                               \
      const char* where = "kzp_BigFloat_hex_size()";                                                                   \
      const u64_t step = 2 * sizeof(W);                                                                                \
      set_if(out, bytes_fit(where, add(where, (d / step) * step, 6 + (sizeof(W) == 8 ? 58 : 42))));                    \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_BigFloat_to_hex_##S(char** out, char* buffer, const kzp_BigFloat_##S* x, size_t d) {                         \
    return guarded([&] { *out = BigFloat<W>::format_hex(buffer, in(x), d); });                                         \
  }                                                                                                                    \
  int kzp_BigFloat_dec_size_##S(uint64_t* out, uint64_t* mem, size_t d, size_t tasks) {                                \
    return guarded([&] {                                                                                               \
      const char* where = "kzp_BigFloat_dec_size()";                                                                   \
      const double p = (double)d * WORDS_PER_DIGIT<W> + 2;                                                             \
      const u64_t r = (u64_t)d / DIGITS_PER_RADIX<W> + 2;                                                              \
      set_if(out, bytes_fit(where, add(where, decimal_text_size<W>(where, mem, p, r, tasks), 6)));                     \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_BigFloat_to_dec_##S(const kzp_MulContext* ctx, char** out, char* buffer, const kzp_BigFloat_##S* x,          \
                              size_t d) {                                                                              \
    return guarded([&] { *out = format_dec<W>(in(ctx), buffer, in(x), d); });                                          \
  }                                                                                                                    \
  /* Newton functions and powers */                                                                                    \
  int kzp_rcp_##S(const kzp_MulContext* ctx, kzp_BigFloat_##S* Z, const kzp_BigFloat_##S* A, size_t p, W* scratch,     \
                  size_t scratch_words, kzp_status* status) {                                                          \
    return guarded([&] { BigFloatR_rcp_P<W>(in(ctx), in(Z), in(A), p, scratch, scratch_words, in(status)); });         \
  }                                                                                                                    \
  int kzp_rcp_size_##S(uint64_t* z_words, uint64_t* scratch_words, uint64_t* mem, size_t p, size_t tasks) {            \
    return guarded([&] {                                                                                               \
      const char* where = "kzp_rcp_size()";                                                                            \
      const u64_t z = words_fit<W>(where, add(where, p, 3)), sw = words_fit<W>(where, add(where, p, 6));               \
      const u64_t m = registry_memory<W>(where, add(where, p, 9), tasks);                                              \
      set_if(z_words, z);                                                                                              \
      set_if(scratch_words, sw);                                                                                       \
      set_if(mem, m);                                                                                                  \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_div_##S(const kzp_MulContext* ctx, kzp_BigFloat_##S* Z, const kzp_BigFloat_##S* A,                           \
                  const kzp_BigFloat_##S* B, size_t p, W* scratch, size_t scratch_words, kzp_status* status) {         \
    return guarded([&] { BigFloatR_div_P<W>(in(ctx), in(Z), in(A), in(B), p, scratch, scratch_words, in(status)); });  \
  }                                                                                                                    \
  int kzp_div_size_##S(uint64_t* z_words, uint64_t* scratch_words, uint64_t* mem, size_t p, size_t tasks) {            \
    return guarded([&] {                                                                                               \
      const char* where = "kzp_div_size()";                                                                            \
      const u64_t z = words_fit<W>(where, add(where, p, 2));                                                           \
      as_count(where, add(where, mul(where, 2, p), 12)); /* the scratch, about 2p + 10 words, counts in upL_t */       \
      const u64_t sw = words_fit<W>(where, BigFloatR_div_P_psize(p));                                                  \
      const u64_t m = registry_memory<W>(where, add(where, p, 9), tasks);                                              \
      set_if(z_words, z);                                                                                              \
      set_if(scratch_words, sw);                                                                                       \
      set_if(mem, m);                                                                                                  \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_invsqrt_##S(const kzp_MulContext* ctx, kzp_BigFloat_##S* Z, W w, size_t p, W* scratch, size_t scratch_words, \
                      kzp_status* status) {                                                                            \
    return guarded([&] { BigFloatR_invsqrt_uW_P<W>(in(ctx), in(Z), w, p, scratch, scratch_words, in(status)); });      \
  }                                                                                                                    \
  int kzp_invsqrt_size_##S(uint64_t* z_words, uint64_t* scratch_words, uint64_t* mem, size_t p, size_t tasks) {        \
    return guarded([&] {                                                                                               \
      const char* where = "kzp_invsqrt_size()";                                                                        \
      const u64_t z = words_fit<W>(where, add(where, p, 4)), sw = words_fit<W>(where, add(where, p, 7));               \
      const u64_t m = registry_memory<W>(where, add(where, p, 8), tasks);                                              \
      set_if(z_words, z);                                                                                              \
      set_if(scratch_words, sw);                                                                                       \
      set_if(mem, m);                                                                                                  \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_pow_uL_##S(const kzp_MulContext* ctx, kzp_BigFloat_##S* Z, W w, uint64_t e, size_t p, kzp_status* status) {  \
    return guarded([&] { BigFloatR_pow_uW_uL_P<W>(in(ctx), in(Z), w, e, p, in(status)); });                            \
  }                                                                                                                    \
  int kzp_pow_uL_size_##S(uint64_t* z_words, uint64_t* mem, size_t p, size_t tasks) {                                  \
    return guarded([&] {                                                                                               \
      const char* where = "kzp_pow_uL_size()";                                                                         \
      /* The capacity for the largest exponent: with 32-bit words an exponent                                  */      \
      /* above one word needs one word more.                                                                   */      \
      as_count(where, add(where, p, 8)); /* the capacity, about p + 4 words, counts in upL_t */                        \
      const u64_t z = words_fit<W>(where, BigFloatR_pow_uW_uL_tsize<W>(~(u64_t)0, p));                                 \
      const u64_t m = registry_memory<W>(where, add(where, mul(where, 2, p), 6), tasks);                               \
      set_if(z_words, z);                                                                                              \
      set_if(mem, m);                                                                                                  \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_pow_sL_##S(const kzp_MulContext* ctx, kzp_BigFloat_##S* Z, W w, int64_t e, size_t p, W* scratch,             \
                     size_t scratch_words, kzp_status* status) {                                                       \
    return guarded([&] { BigFloatR_pow_uW_sL_P<W>(in(ctx), in(Z), w, e, p, scratch, scratch_words, in(status)); });    \
  }                                                                                                                    \
  int kzp_pow_sL_size_##S(uint64_t* z_words, uint64_t* scratch_words, uint64_t* mem, size_t p, size_t tasks) {         \
    return guarded([&] {                                                                                               \
      const char* where = "kzp_pow_sL_size()";                                                                         \
      as_count(where, add(where, p, 8)); /* the capacity, about p + 4 words, counts in upL_t */                        \
      const u64_t z = words_fit<W>(where, BigFloatR_pow_uW_uL_tsize<W>(~(u64_t)0, p));                                 \
      const u64_t sw = words_fit<W>(where, add(where, mul(where, 2, p), sizeof(W) == 4 ? 10 : 9));                     \
      const u64_t a = registry_memory<W>(where, add(where, mul(where, 2, p), 6), tasks);                               \
      const u64_t b = registry_memory<W>(where, add(where, p, 9), tasks);                                              \
      set_if(z_words, z);                                                                                              \
      set_if(scratch_words, sw);                                                                                       \
      set_if(mem, a > b ? a : b);                                                                                      \
    });                                                                                                                \
  }                                                                                                                    \
  /* Word arrays */                                                                                                    \
  int kzp_carry_ripple_##S(W* p, uint8_t c) {                                                                          \
    return guarded([&] { kzp::kzp_carry_ripple(p, c); });                                                              \
  }                                                                                                                    \
  /* Over no words a carry leaves at once; an empty operand is 0, times w it is                                        \
     0, so the carry in is the carry out. */                                                                           \
  uint8_t kzp_carry_ripple_n_##S(W* p, size_t n, uint8_t c) { return n == 0 ? c : kzp::kzp_carry_ripple_n(p, n, c); }  \
  int kzp_add_ip_ripple_##S(W* dst, const W* src, size_t n, uint8_t c) {                                               \
    return guarded([&] { kzp::kzp_add_ip_ripple(dst, src, n, c); });                                                   \
  }                                                                                                                    \
  int kzp_sub_ip_ripple_##S(W* dst, const W* src, size_t n, uint8_t c) {                                               \
    return guarded([&] { kzp::kzp_sub_ip_ripple(dst, src, n, c); });                                                   \
  }                                                                                                                    \
  uint8_t kzp_add_ip_##S(W* dst, const W* src, size_t n, uint8_t c) { return kzp::kzp_add_ip(dst, src, n, c); }        \
  uint8_t kzp_sub_ip_##S(W* dst, const W* src, size_t n, uint8_t c) { return kzp::kzp_sub_ip(dst, src, n, c); }        \
  uint8_t kzp_add_##S(W* dst, const W* a, const W* b, size_t n, uint8_t c) { return kzp::kzp_add(dst, a, b, n, c); }   \
  uint8_t kzp_sub_##S(W* dst, const W* a, const W* b, size_t n, uint8_t c) { return kzp::kzp_sub(dst, a, b, n, c); }   \
  W kzp_mul_uW_ip_##S(W* p, size_t n, W w, W c) { return n == 0 ? c : kzp::kzp_mul_uW_ip(p, n, w, c); }                \
  W kzp_mul_uW_##S(W* dst, const W* src, size_t n, W w, W c) {                                                         \
    return n == 0 ? c : kzp::kzp_mul_uW(dst, src, n, w, c);                                                            \
  }                                                                                                                    \
  int kzp_sqrB_##S(W* out, const W* a, size_t n) {                                                                     \
    return guarded([&] {                                                                                               \
      check_no_overlap<W>("kzp_sqrB()", out, n, n, a, a);                                                              \
      if (!empty_product(out, 0, 2 * (u64_t)n, n, n)) kzp::kzp_sqrB(out, a, n);                                        \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_mulB_##S(W* out, const W* a, size_t na, const W* b, size_t nb) {                                             \
    return guarded([&] {                                                                                               \
      check_no_overlap<W>("kzp_mulB()", out, na, nb, a, b);                                                            \
      if (!empty_product(out, 0, (u64_t)na + nb, na, nb)) kzp::kzp_mulB(out, a, na, b, nb);                            \
    });                                                                                                                \
  }                                                                                                                    \
  uint64_t kzp_kscratch_sqr_##S(size_t n) {                                                                            \
    return guarded_size([&] {                                                                                          \
      karatsuba_words_fit("kzp_kscratch_sqr()", n);                                                                    \
      return (u64_t)kzp_kscratch_sum(n, kzp_threshold_sqr<W>());                                                       \
    });                                                                                                                \
  }                                                                                                                    \
  uint64_t kzp_kscratch_mul_##S(size_t n) {                                                                            \
    return guarded_size([&] {                                                                                          \
      karatsuba_words_fit("kzp_kscratch_mul()", n);                                                                    \
      return (u64_t)kzp_kscratch_sum(n, kzp_threshold_mul<W>());                                                       \
    });                                                                                                                \
  }                                                                                                                    \
  uint64_t kzp_mul_bytes_##S(size_t n) {                                                                               \
    return guarded_size([&] {                                                                                          \
      karatsuba_words_fit("kzp_mul_bytes()", n);                                                                       \
      return (u64_t)kzp::kzp_mul_bytes<W>(n);                                                                          \
    });                                                                                                                \
  }                                                                                                                    \
  uint64_t kzp_sqr_range_bytes_##S(size_t s, size_t e, size_t n) {                                                     \
    return guarded_size([&] {                                                                                          \
      check_window("kzp_sqr_range_bytes()", s, e, n, n);                                                               \
      karatsuba_words_fit("kzp_sqr_range_bytes()", (u64_t)n < e ? n : e);                                              \
      return (u64_t)kzp::kzp_sqr_range_bytes<W>(s, e, n);                                                              \
    });                                                                                                                \
  }                                                                                                                    \
  uint64_t kzp_mul_range_bytes_##S(size_t s, size_t e, size_t na, size_t nb) {                                         \
    return guarded_size([&] {                                                                                          \
      const char* where = "kzp_mul_range_bytes()";                                                                     \
      check_window(where, s, e, na, nb);                                                                               \
      karatsuba_words_fit(where, add(where, na < e ? na : e, nb < e ? nb : e));                                        \
      return (u64_t)kzp_mul_range_unbalanced_bytes<W>(s, e, na, nb);                                                   \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_sqr_range_##S(W* o, size_t s, size_t e, const W* a, size_t n, W* scratch) {                                  \
    return guarded([&] {                                                                                               \
      check_window("kzp_sqr_range()", s, e, n, n);                                                                     \
      if (!empty_product(o, s, e, n, n)) kzp::kzp_sqr_range<W>(o, s, e, a, n, scratch);                                \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_mul_range_##S(W* o, size_t s, size_t e, const W* a, size_t na, const W* b, size_t nb, W* scratch) {          \
    return guarded([&] {                                                                                               \
      check_window("kzp_mul_range()", s, e, na, nb);                                                                   \
      if (!empty_product(o, s, e, na, nb)) kzp_mul_range_unbalanced<W>(o, s, e, a, na, b, nb, scratch);                \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_RamMul_bytes_##S(uint64_t* out, size_t n, size_t tasks) {                                                    \
    return guarded([&] { set_if(out, transform_bytes<W>("kzp_RamMul_bytes()", n, tasks)); });                          \
  }                                                                                                                    \
  int kzp_RamMul_range_bytes_##S(uint64_t* out, size_t s, size_t e, size_t na, size_t nb, size_t tasks) {              \
    return guarded([&] {                                                                                               \
      const char* where = "kzp_RamMul_range_bytes()";                                                                  \
      check_window(where, s, e, na, nb);                                                                               \
      set_if(out, range_transform_bytes<W>(where, s, e, na, nb, tasks));                                               \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_RamMul_memory_##S(uint64_t* out, size_t n, size_t tasks) {                                                   \
    return guarded([&] { set_if(out, registry_memory<W>("kzp_RamMul_memory()", n, tasks)); });                         \
  }                                                                                                                    \
  /* Karatsuba helpers */                                                                                              \
  int kzp_karatsuba_cmp_halves_##S(const W* lo, size_t nl, const W* hi, size_t nh) {                                   \
    int answer = -1;                                                                                                   \
    guarded([&] {                                                                                                      \
      check_halves("kzp_karatsuba_cmp_halves()", nl, nh);                                                              \
      answer = kzp::kzp_karatsuba_cmp_halves(lo, nl, hi, nh);                                                          \
    });                                                                                                                \
    return answer;                                                                                                     \
  }                                                                                                                    \
  int kzp_karatsuba_sub_halves_##S(const W* x, int lo_first, size_t nl, size_t nh, W* dst) {                           \
    return guarded([&] {                                                                                               \
      const char* where = "kzp_karatsuba_sub_halves()";                                                                \
      check_halves(where, nl, nh);                                                                                     \
      /* equal halves subtract either way */                                                                           \
      const bool lo_larger = kzp::kzp_karatsuba_cmp_halves(x, nl, x + nl, nh) == 1;                                    \
      const bool equal = nl == nh && std::equal(x, x + nh, x + nl);                                                    \
      if (!equal && (lo_first != 0) != lo_larger) refuse(where, "The difference of the halves would be negative.");    \
      kzp::kzp_karatsuba_sub_halves(x, lo_first, nl, nh, dst);                                                         \
    });                                                                                                                \
  }

KZP_DEFINE(u32_t, u32)
KZP_DEFINE(u64_t, u64)
#undef KZP_DEFINE

// The registry products, one dispatcher per word size.
#define KZP_REGISTRY(W, S, R)                                                                                          \
  int kzp_RamMul_sqr_##S(const kzp_MulContext* ctx, W* o, const W* a, size_t n) {                                      \
    return guarded([&] {                                                                                               \
      if (!empty_product(o, 0, 2 * (u64_t)n, n, n)) R##_dispatch_sqr(in(ctx), o, a, n);                                \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_RamMul_mul_##S(const kzp_MulContext* ctx, W* o, const W* a, size_t na, const W* b, size_t nb) {              \
    return guarded([&] {                                                                                               \
      if (!empty_product(o, 0, (u64_t)na + nb, na, nb)) R##_dispatch_mul(in(ctx), o, a, na, b, nb);                    \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_RamMul_sqr_range_##S(const kzp_MulContext* ctx, W* o, size_t s, size_t e, const W* a, size_t n) {            \
    return guarded([&] {                                                                                               \
      check_window("kzp_RamMul_sqr_range()", s, e, n, n);                                                              \
      if (!empty_product(o, s, e, n, n)) R##_dispatch_sqr_range(in(ctx), o, s, e, a, n);                               \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_RamMul_mul_range_##S(const kzp_MulContext* ctx, W* o, size_t s, size_t e, const W* a, size_t na, const W* b, \
                               size_t nb) {                                                                            \
    return guarded([&] {                                                                                               \
      check_window("kzp_RamMul_mul_range()", s, e, na, nb);                                                            \
      if (!empty_product(o, s, e, na, nb)) R##_dispatch_mul_range(in(ctx), o, s, e, a, na, b, nb);                     \
    });                                                                                                                \
  }
KZP_REGISTRY(u32_t, u32, RamMul32)
KZP_REGISTRY(u64_t, u64, RamMul64)
#undef KZP_REGISTRY

uint32_t kzp_mul_uW_store_u32(const uint32_t* src, size_t n, uint32_t w, uint32_t* dst) {
  // An empty operand is 0: its product is the carry word 0.
  if (n == 0) return dst[0] = 0;
  return kzp::kzp_mul_uW_store(src, n, w, dst);
}

int kzp_ExactFloat_set_sqr_u32(kzp_ExactFloat_u32* Z, const kzp_MulContext* ctx, const kzp_ExactFloat_u32* A) {
  return guarded([&] { in(Z).set_sqr(in(ctx), in(A)); });
}
int kzp_ExactFloat_set_mul_u32(kzp_ExactFloat_u32* Z, const kzp_MulContext* ctx, const kzp_ExactFloat_u32* A,
                               const kzp_ExactFloat_u32* B) {
  return guarded([&] { in(Z).set_mul(in(ctx), in(A), in(B)); });
}
int kzp_ExactFloat_set_mul_ext_u32(kzp_ExactFloat_u32* Z, const kzp_MulContext* ctx, const kzp_ExactFloat_u32* A,
                                   const kzp_ExactFloat_u32* B, int64_t e) {
  return guarded([&] { in(Z).set_mul(in(ctx), in(A), in(B), e); });
}

}  // extern "C"
