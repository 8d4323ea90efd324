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
#include <initializer_list>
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
// Expands, for one word type W and its suffix S, into compile-time checks that each of the four C
// records has the same size as its library record and that each listed field sits at the same
// offset. The casts in in() below read one record as the other, so a field added, dropped or moved
// on either side stops the build, with a message naming the record and the field. Only sizes and
// places are compared, not field types.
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
// The checks run once per word size, for the 32-bit and the 64-bit records. A layout that holds
// for one size is not taken to hold for the other.
KZP_CHECK_LAYOUT(u32_t, u32)
KZP_CHECK_LAYOUT(u64_t, u64)
static_assert(sizeof(kzp_MulContext) == sizeof(MulContext));
// The context is read from both sides. kzp_split_context returns first->scratch_bytes,
// scratch_apart reads ctx->scratch and ctx->scratch_bytes, and kzp_BigInt_to_dec reads ctx->tasks
// through the C record, while the operations see a MulContext at the same address.
KZP_SAME_FIELD(kzp_MulContext, MulContext, tables);
// The framework field is compared like the others, because the whole context is handed to the
// operations through in(ctx).
KZP_SAME_FIELD(kzp_MulContext, MulContext, framework);
// tasks is read on the C side as the task count for the decimal size query in kzp_BigInt_to_dec.
KZP_SAME_FIELD(kzp_MulContext, MulContext, tasks);
// scratch and scratch_bytes together give the byte range that scratch_apart keeps apart from every
// result and operand.
KZP_SAME_FIELD(kzp_MulContext, MulContext, scratch);
KZP_SAME_FIELD(kzp_MulContext, MulContext, scratch_bytes);
// The entry points take uint64_t and size_t and hand them straight to code typed u64_t and upL_t
// (set_if, as_count, the kernels). With the types equal, no value is converted or narrowed on the
// way, and the bound that as_count checks is SIZE_MAX.
static_assert(std::is_same_v<uint64_t, u64_t> && std::is_same_v<size_t, upL_t>);

namespace {

// The record behind each outside record.
// clang-format off
template <typename C> struct Inner;
// Maps each C record of word size S to its library record. in() can then be written once as a
// template that picks the library type from its argument.
#define KZP_INNER(W, S)                                               \
  template <> struct Inner<kzp_BasicInt_##S> { using type = BasicInt<W>; };     \
  template <> struct Inner<kzp_BigInt_##S> { using type = BigInt<W>; };         \
  template <> struct Inner<kzp_ExactFloat_##S> { using type = ExactFloat<W>; }; \
  template <> struct Inner<kzp_BigFloat_##S> { using type = BigFloat<W>; };
// One set of mappings per word size. The framework, status and action handles are not records and
// are cast by the plain overloads further down.
KZP_INNER(u32_t, u32)
KZP_INNER(u64_t, u64)
// clang-format on
template <>
struct Inner<kzp_MulContext> {
  using type = MulContext;
};

// Views a caller's record as the library's record at the same address; the layout assertions above
// are what make the two views agree. The reference writes through to the caller's memory, so an
// operation on in(Z) changes the caller's record in place.
template <typename C>
typename Inner<C>::type& in(C* x) {
  // The pointer must name a record; nothing here tests it.
  return *reinterpret_cast<typename Inner<C>::type*>(x);
}
// The read-only view, used for operands and for records that are only printed, compared or
// converted.
template <typename C>
const typename Inner<C>::type& in(const C* x) {
  return *reinterpret_cast<const typename Inner<C>::type*>(x);
}
// Frameworks cross the boundary as opaque pointers. No field is checked; the pointer is only cast
// back to the parallelizer it was made from.
BasicParallelizer* in(kzp_framework* f) { return reinterpret_cast<BasicParallelizer*>(f); }
// The inverse of in() for frameworks, used when a parallelizer goes out to the caller, as in
// kzp_get_framework and kzp_make_framework.
kzp_framework* out(BasicParallelizer* f) { return reinterpret_cast<kzp_framework*>(f); }
// The status handle is passed through the same way, untouched, to the Newton functions and powers.
StatusLine* in(kzp_status* s) { return reinterpret_cast<StatusLine*>(s); }

// A task of the outside caller as a framework action.
class CallbackTask : public BasicAction {
 public:
  // Keeps its own copy of the caller's task (the function and its user pointer), so the caller's
  // kzp_task value does not have to outlive the entry point that built the wrapper.
  explicit CallbackTask(kzp_task t) : t_(t) {}
  // Both run overloads call the caller's function with its user pointer. The indexed form drops
  // the index, so the task behaves the same whichever way the framework invokes it.
  void run() override { t_.fn(t_.user); }
  void run(u64_t) override { t_.fn(t_.user); }

 private:
  // Only fn and user are read from it.
  kzp_task t_;
};

// Wraps a kzp_range_task, whose function receives each index that the framework hands to
// run(u64_t).
class RangeCallbackTask : public BasicAction {
 public:
  explicit RangeCallbackTask(kzp_range_task t) : t_(t) {}
  // The index goes to the caller unchanged, together with the user pointer. The range lo .. hi is
  // whatever the entry point passed to run_range.
  void run(u64_t index) override { t_.fn(t_.user, index); }

 private:
  // Held by value, like the task of CallbackTask.
  kzp_range_task t_;
};

// The framework used by kzp_run_two, kzp_run_range and the two action entry points. It starts as
// the static pool and changes only through kzp_set_framework. It is one global shared by every
// thread, not per thread like the last error. Setting a new one does not delete the one it
// replaces.
BasicParallelizer* default_framework = &static_winpool_parallelizer;

// The release function stored in a kzp_text filled by to_string. The text was allocated with
// std::malloc, so the caller frees it through t->release and not through an allocator of its own.
void release_chars(char* p) { std::free(p); }
// The deleter that kzp_make_framework stores in a handle. The parallelizer came out of a
// std::unique_ptr, so plain delete is its matching release.
void delete_framework(kzp_framework* f) { delete in(f); }

// Words of a decimal text: radix words of 10^9 or 10^19 per binary word, and
// binary words per decimal digit.
template <typename W>
constexpr double RADIX_PER_WORD = sizeof(W) == 8 ? 1.0139957748681472 : 1.0703288734719332;
// With 64-bit words, d = 1000 digits give 1000 · 0.0519 ≈ 51.9 words. kzp_BigFloat_dec_size adds
// 2, for about 53.9 words of the value to convert.
template <typename W>
constexpr double WORDS_PER_DIGIT = sizeof(W) == 8 ? 0.051905126482615034 : 0.10381025296523007;
// The number of decimal digits held by one radix word: 19 for 64-bit words, since 10^19 lies below
// 2^64, and 9 for 32-bit words, since 10^9 lies below 2^32. decimal_text_size multiplies radix
// words by it to count characters, and kzp_BigFloat_to_dec rounds d down to a multiple of it.
template <typename W>
constexpr upL_t DIGITS_PER_RADIX = sizeof(W) == 8 ? 19 : 9;

// Every figure a size query returns goes out through an optional pointer. A null pointer means the
// caller does not want that figure.
void set_if(uint64_t* p, u64_t v) {
  // The value is written only when the pointer is set.
  if (p) *p = v;
}

// The last error of the calling thread.
thread_local int last_code = 0;
// One code and one message per thread, so an error on one thread never overwrites another's. The
// pointer that kzp_error_message returns points into this string and stays valid until a later
// failure on the same thread assigns it again. A successful call clears neither; only failed()
// writes them.
thread_local std::string last_message;

// Keeps an error and answers the entry point's result: the error's code, or
// KZP_ERROR for an error whose code is 0.
int failed(int code, std::string message) {
  // The code is kept as given, even when it is 0.
  last_code = code;
  // The message is moved in, since each caller hands over a temporary string.
  last_message = std::move(message);
  // The result is never 0 for a failure, so a caller testing for a nonzero result always sees it.
  // For example, a kz_error whose cause.code is 0 keeps code 0, yet the entry point answers
  // KZP_ERROR; kzp_error_code then reads 0.
  return code != 0 ? code : KZP_ERROR;
}

// The text of a library error: its title when it has one of its own, where it
// arose, then its message.
std::string describe(const kz_exception& e) {
  // The text is built in three parts: title, location and message. With the title "Generic
  // Exception", the location "f()" and the message "Bad size.", it comes out as "f()\nBad size.".
  // With the title "Overflow" and the message "Overflow", it comes out as "Overflow f()", the
  // message being left out.
  std::string text;
  // A title counts only when it is present and is not the generic one, which would say nothing
  // about the error.
  const bool own_title = e.title != nullptr && std::strcmp(e.title, "Generic Exception") != 0;
  if (own_title) text = e.title;
  // The location is joined with a space only when a title stands before it; a null or empty
  // location adds nothing.
  if (e.location != nullptr && e.location[0] != '\0') text += (text.empty() ? "" : " ") + std::string(e.location);
  const char* what = e.what();
  // The message is dropped when it only repeats the error's own title.
  if (what != nullptr && !(own_title && std::strcmp(what, e.title) == 0)) {
    // A newline parts the message from the heading, but only when there is a heading.
    if (!text.empty()) text += "\n";
    text += what;
  }
  // An error with no title, no location and no message gives an empty text.
  return text;
}

// Runs an entry point's body; a library error, a failed allocation or any other
// error of the C++ library becomes the result.
template <typename F>
int guarded(F&& body) noexcept {
  // The function is noexcept and ends with catch(...), so no exception of any kind leaves through
  // an entry point to the C caller.
  try {
    body();
    // 0 means success; the thread's last error is left as it was.
    return 0;
  } catch (const kz_exception& e) {
    // The library's own error types are caught first, each keeping the code it carries.
    return failed(e.code, describe(e));
  } catch (const kz_error& e) {
    // A kz_error carries its code in its cause and its text in what().
    return failed(e.cause.code, e.what());
  } catch (const std::bad_alloc&) {
    // std::bad_alloc stands before std::exception because it is one; it gets a message of its own
    // under KZP_ERROR.
    return failed(KZP_ERROR, "Memory Allocation Failure.");
  } catch (const std::exception& e) {
    // Any other standard exception keeps its what() text under KZP_ERROR.
    return failed(KZP_ERROR, e.what());
  } catch (...) {
    // Anything else thrown, a value of any type, gets a fixed text.
    return failed(KZP_ERROR, "Unknown error.");
  }
}

// A refusal of the caller's arguments: reported as the program reports it,
// then thrown to the entry point's guard.
[[noreturn]] void refuse(const char* location, const char* reason) {
  // The exception is built with the entry point's name as its location, so describe() puts that
  // name into the kept text.
  UnsupportedValueException x(location, reason);
  // With this action, fire() prints the report and throws the exception. The guard of the entry
  // point then catches it and turns it into the result.
  x.action = ACTION_PRINT_THROW;
  x.fire();
  // Ends the function in a throw the compiler can see, so [[noreturn]] holds whatever fire() is
  // declared as.
  throw x;  // not reached: the action throws
}

// A window of the product of an na- and an nb-word operand: s <= e <= na + nb
// (worked out without a sum that could wrap), refused before anything is
// written (beyond the product there are no words to give).
void check_window(const char* location, u64_t s, u64_t e, u64_t na, u64_t nb) {
  // e - na is compared with nb only after e > na, so na + nb is never formed. Take na = 3 and nb =
  // 2, a 5-word product. s = 1, e = 5 passes, since 5 - 3 = 2. e = 6 is refused, since 3 > 2. s =
  // 4, e = 3 is refused. s = e passes as an empty window.
  if (s > e || (e > na && e - na > nb)) refuse(location, "The window does not lie within the product.");
}

// Sizes are worked out in 64 bits with every step checked. A figure whose
// bytes do not fit in size_t is refused: no buffer of that size can exist in
// this build, and a figure that wrapped round would be a small, wrong one.
[[noreturn]] void size_too_large(const char* location) {
  // Every checked step below ends here on overflow, so each size refusal carries the same text and
  // the name of the entry point that asked.
  refuse(location, "The size does not fit in the address space of this build.");
}
// A sum that wraps past 64 bits is refused instead of being returned wrapped. add(w, 2^64 - 1, 1)
// refuses rather than give 0.
u64_t add(const char* where, u64_t a, u64_t b) {
  u64_t r;
  // __builtin_add_overflow is the GCC and Clang builtin that stores the wrapped sum and reports
  // whether it wrapped.
  if (__builtin_add_overflow(a, b, &r)) size_too_large(where);
  return r;
}
// The same for products: mul(w, 2^61, 8) would wrap to 0 and is refused.
u64_t mul(const char* where, u64_t a, u64_t b) {
  u64_t r;
  if (__builtin_mul_overflow(a, b, &r)) size_too_large(where);
  return r;
}
// With a 64-bit size_t no u64_t exceeds SIZE_MAX, so every figure passes. With a 32-bit size_t,
// anything above 2^32 - 1 bytes is refused.
u64_t bytes_fit(const char* where, u64_t bytes) {
  if (bytes > (u64_t)SIZE_MAX) size_too_large(where);
  return bytes;
}
// The word count is checked against SIZE_MAX / sizeof(W) rather than multiplied, so the test
// itself cannot wrap. With a 64-bit size_t and 8-byte words the limit is 2^61 - 1 words; 2^61
// words would need 2^64 bytes and are refused.
template <typename W>
u64_t words_fit(const char* where, u64_t words) {
  if (words > (u64_t)SIZE_MAX / sizeof(W)) size_too_large(where);
  return words;
}
// A count handed to an operation that counts in upL_t.
upL_t as_count(const char* where, u64_t n) {
  // upL_t is size_t (asserted above), so the bound is SIZE_MAX again. The check stands before
  // every narrowing cast to upL_t in the size queries.
  if (n > (u64_t) ~(upL_t)0) size_too_large(where);
  return (upL_t)n;
}

// M(n): what the RAM registry of W needs for every product up to n words. An
// engine whose need does not fit the address space answers the largest upL_t.
template <typename W>
u64_t registry_memory(const char* where, u64_t n, upL_t tasks) {
  // The registry is chosen by the width of W, and the count is narrowed only after as_count has
  // passed it.
  const u64_t bytes = sizeof(W) == 8 ? kzp_mul_memory_B(ram64_registry(), as_count(where, n), tasks, false)
                                     : kzp_mul_memory_B(ram32_registry(), as_count(where, n), tasks, false);
  // The registry answers the largest upL_t when an engine's need does not fit, so equality is
  // refused too.
  if (bytes >= (u64_t) ~(upL_t)0) size_too_large(where);
  // A figure just below that sentinel still meets bytes_fit.
  return bytes_fit(where, bytes);
}

// The scratch bytes of the transform that the registry of W builds for an
// n-word product with the task count: two buffers and its own scratch. The
// registry's memory for n words covers them, so when it fits, so do they.
template <typename W>
u64_t transform_bytes(const char* where, u64_t n, upL_t tasks) {
  // Called for its checks only, its figure dropped. An n the registry cannot serve is refused
  // here, before a transform is built for it. By the comment above, once this passes the
  // transform's own figures fit as well.
  registry_memory<W>(where, n, tasks);
  // The transform is built in place in this stack buffer, 64-byte aligned, rather than on the
  // heap. TRANSFORM_STORAGE_BYTES is the room the make functions build in.
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  // The cast to upL_t loses nothing, since registry_memory has already passed n through as_count.
  BasicTransform* t = sizeof(W) == 8 ? RamMul64_dispatch_make(storage, (upL_t)n, tasks)
                                     : RamMul32_dispatch_make(storage, (upL_t)n, tasks);
  // The factor 2 is applied in 64 bits to the widened buffer size. For example, buffer_bytes 4096
  // and scratch_bytes 512 give 2 · 4096 + 512 = 8704 bytes.
  const u64_t bytes = 2 * (u64_t)t->buffer_bytes + t->scratch_bytes;
  // The object was made in place, so its destructor is called by hand and no delete follows. Its
  // figures have been read before it ends.
  t->~BasicTransform();
  // bytes_fit refuses a figure that a size_t cannot hold before it goes back to the caller.
  return bytes_fit(where, bytes);
}

// The same for the range s .. e of an na- by nb-word product, after the words
// that cannot reach the range are dropped and cut.
template <typename W>
u64_t range_transform_bytes(const char* where, upL_t s, upL_t e, upL_t na, upL_t nb, upL_t tasks) {
  // trim_mul_window moves pointers and counts through references. Only the trimmed counts are
  // wanted here, so the pointers start null and are dropped afterwards.
  const W* a = nullptr;
  const W* b = nullptr;
  // Afterwards na and nb count only the words that can reach the window s .. e, so the figure is
  // that of the smaller product actually formed.
  trim_mul_window<W>(s, e, a, na, b, nb);
  return transform_bytes<W>(where, add(where, na, nb), tasks);  // the sum can pass 64 bits
}

// The characters of the decimal text of r radix words (and a sign, a point
// and an exponent), and the MulContext bytes of the conversion of p words.
template <typename W>
u64_t decimal_text_size(const char* where, uint64_t* mem, double p_words, u64_t r, upL_t tasks) {
  // With 64-bit words, r = 10 radix words give 19 · 10 + 26 = 216 characters, the 26 covering the
  // sign, the point and the exponent.
  const u64_t chars = bytes_fit(where, add(where, mul(where, DIGITS_PER_RADIX<W>, r), 26));
  // 18446744073709551616.0 is 2^64. A double at or above it would not convert to u64_t, and the
  // negated test also refuses NaN.
  if (!(p_words < 18446744073709551616.0)) size_too_large(where);
  upL_t bytes = 0;
  // The conversion's memory estimate comes back through bytes. The cast cuts p_words to a whole
  // number of words.
  to_string_dec_memory<W>(bytes, as_count(where, (u64_t)p_words), as_count(where, r), tasks);
  // The conversion's estimate is the largest upL_t when it does not fit, or
  // when no conversion plan covers the size.
  if (bytes == ~(upL_t)0) size_too_large(where);
  // The MulContext bytes go out only when the caller asked for them.
  set_if(mem, bytes);
  // The character count is the return value in either case.
  return chars;
}

// A size query answered as its value: the figure, or when it cannot be given
// the largest value (which no buffer has), the error kept as for any failure.
template <typename F>
uint64_t guarded_size(F&& body) noexcept {
  // The figure starts at the largest u64_t and is assigned only when body returns. A refusal
  // inside body leaves that value, so the caller tells a failure by comparing with UINT64_MAX and
  // then reads the kept error.
  u64_t figure = ~(u64_t)0;
  // guarded's result code is dropped, since the figure alone answers.
  guarded([&] { figure = body(); });
  return figure;
}

// The Karatsuba scratch of n words (below 2n + 128 words) and the scratch
// bytes of the products built on it (below 80 bytes a word and 4096) are
// counted in upL_t: n is refused when that bound does not fit.
void karatsuba_words_fit(const char* where, u64_t n) { bytes_fit(where, add(where, mul(where, n, 80), 4096)); }

// The halves of one split operand: nl = nh or nh + 1.
void check_halves(const char* where, u64_t nl, u64_t nh) {
  // nl = 5, nh = 4 and nl = nh = 4 pass. nl = 4, nh = 5 and nl = 6, nh = 4 are refused.
  if (nl != nh && nl != nh + 1) refuse(where, "The halves do not split one operand (nl = nh or nh + 1).");
}

// An operand of no words is 0, and so is every word of its product. The
// kernels need a word at least (a basecase or Karatsuba product of none
// recurses without end), so such a product is answered here: words s .. e - 1
// of it, all zero, go to out. False when both operands have words.
template <typename W>
bool empty_product(W* out, u64_t s, u64_t e, u64_t na, u64_t nb) {
  // Callers check the window first, so s <= e and e - s words are written. out points at the
  // window, not at word 0 of the product: product words s .. e - 1 go to out[0] .. out[e - s - 1].
  if (na != 0 && nb != 0) return false;
  // For example, na = 0, nb = 4, s = 1, e = 3 writes two zero words, and the caller then skips the
  // kernel.
  std::fill(out, out + (e - s), W(0));
  return true;
}

// ---- Destinations over a source's words ---------------------------------------
//
// Byte ranges [lo, hi) of words in memory, compared as plain numbers: the
// destination's whole buffer (base .. base + AL, a BasicInt's T .. T + AL), a
// source's words (T .. T + L), an output's or a scratch's words. A range that
// would pass the top of the address space stops there. Every check below is a
// few comparisons, made before anything is written.
struct Bytes {
  // A half-open byte range. The default {0, 0} is empty and meets nothing, which is how kept_apart
  // and registry_apart stand for "no scratch" and "no second operand".
  uintptr_t lo = 0, hi = 0;
};
template <typename T>
Bytes bytes_of(const T* p, u64_t n) {
  // The address is taken as a plain number, so ranges of unrelated objects can be compared.
  const uintptr_t lo = (uintptr_t)p;
  // The number of whole T that fit between lo and the top of the address space; n is clamped to
  // it.
  const u64_t room = (u64_t)(UINTPTR_MAX - lo) / sizeof(T);
  // Take lo = UINTPTR_MAX - 15, an 8-byte T and n = 10. room is 1 and hi = lo + 8, so the range
  // stops at the top instead of wrapping to a small address. A null pointer with n = 0 gives the
  // empty {0, 0}.
  return {lo, lo + (uintptr_t)((n < room ? n : room) * sizeof(T))};
}
// Empty ranges share nothing.
bool meet(Bytes a, Bytes b) { return a.lo < a.hi && b.lo < b.hi && a.lo < b.hi && b.lo < a.hi; }
// For records with a base, the range is the whole allocation of AL words from base. The operations
// may write anywhere in it, not only in the L words now in use.
template <typename R>
Bytes buffer_of(const R& Z) {
  // AL counts words of the record's word type, so bytes_of scales it by that size.
  return bytes_of(Z.base, Z.AL);
}
// BasicInt has no base field (its checked layout has T, L, hash and AL), so its buffer is taken
// from T.
template <typename W>
Bytes buffer_of(const BasicInt<W>& Z) {
  return bytes_of(Z.T, Z.AL);
}
// Only the L words the value occupies from T, which is what an operation reads of a source.
template <typename R>
Bytes words_of(const R& X) {
  return bytes_of(X.T, X.L);
}

// The refusal texts are shared constants, so each kind of overlap reads the same whichever entry
// point refuses it. SHARED is for record results, SHARED_OUTPUT for raw word outputs,
// SHARED_SCRATCH for any scratch and SHARED_RESULTS for two destinations.
constexpr const char* SHARED = "The destination overlaps an operand.";
constexpr const char* SHARED_OUTPUT = "The output overlaps an operand.";
constexpr const char* SHARED_SCRATCH = "The scratch overlaps a result or an operand.";
constexpr const char* SHARED_RESULTS = "The destinations overlap.";

// An empty range on either side passes, so a zero-word output or an absent scratch is never
// refused.
void apart(const char* where, Bytes destination, Bytes source, const char* why = SHARED) {
  // The message defaults to SHARED; callers pass another one to name a scratch, an output or a
  // pair of results.
  if (meet(destination, source)) refuse(where, why);
}

// The context's scratch holds the transforms and the conversions' work: it
// shares no byte with a result or an operand.
void scratch_apart(const char* where, const kzp_MulContext* ctx, std::initializer_list<Bytes> ranges) {
  // The scratch is counted in bytes over a char view, since scratch_bytes is a byte count. A
  // context whose scratch_bytes is 0 gives an empty range and refuses nothing. ctx must point to a
  // context.
  const Bytes s = bytes_of(static_cast<const char*>(ctx->scratch), ctx->scratch_bytes);
  // Each range is tested against the scratch alone; the ranges are not tested against each other
  // here.
  for (Bytes r : ranges) apart(where, s, r, SHARED_SCRATCH);
}

// Sums, differences and products by a word run once from the bottom up and
// read the source words of each position before they write the result word of
// that position. A source word that stands at or above the result word of its
// position is read before anything overwrites it; below it, a lower result
// word would overwrite it first. src is a source's T with its exponent, dst
// the address of the result word at position dst_exp.
template <typename W>
bool at_or_above(const W* src, s64_t src_exp, const W* dst, s64_t dst_exp) {
  // need is the byte offset, src minus dst, at or above which the source word of each position is
  // read before the result word of that position is written. With 8-byte words, dst_exp = 0 and
  // src_exp = 2 give need = 16. A src 16 bytes above dst passes, since position 2 is read and
  // written at one address; a src 8 bytes above dst does not. When the exponent difference or its
  // byte count overflows s64_t, the sign of the difference decides.
  s64_t k, need;
  // Exponents too far apart for the bytes of their distance: the source's
  // words stand above the result's only when its exponent is the lower.
  if (__builtin_sub_overflow(src_exp, dst_exp, &k) || __builtin_mul_overflow(k, (s64_t)sizeof(W), &need))
    return src_exp < dst_exp;
  // Both addresses are taken as signed 64-bit numbers, so a source below dst gives a negative
  // difference that is compared like any other.
  return (s64_t)(uintptr_t)src - (s64_t)(uintptr_t)dst >= need;
}

// A source of such a pass: outside the destination's buffer, or at or above.
template <typename W>
void streams(const char* where, Bytes buffer, const W* T, upL_t L, s64_t exp, const W* dst, s64_t dst_exp) {
  // A source whose words lie outside Z's whole buffer passes without the order test. One inside it
  // must pass at_or_above against the result word at dst_exp.
  if (meet(buffer, bytes_of(T, L)) && !at_or_above(T, exp, dst, dst_exp)) refuse(where, SHARED);
}

// Z += B and Z -= B where Z stands: the word above Z's top is set first, then
// B is added into Z's words from the word of B's position up. B may lie in
// Z's buffer only within Z's words and at or above the word it joins.
template <typename W>
void joins(const char* where, Bytes buffer, const W* T, upL_t L, s64_t exp, const W* bT, upL_t bL, s64_t b_exp) {
  // B's words are compared with Z's whole buffer, and their upper end with Z's L words alone.
  const Bytes b = bytes_of(bT, bL);
  // A b.hi above the top of Z's words means B runs into the word above Z's top. That word is
  // written first, so such a B is refused even when it stands at or above the word it joins.
  if (meet(buffer, b) && (!at_or_above(bT, b_exp, T, exp) || b.hi > bytes_of(T, L).hi)) refuse(where, SHARED);
}

// A word-array pass from the bottom up: true when the source (n words) starts
// below dst and reaches it, so that the pass would overwrite source words it
// has still to read. A source at or above dst, or apart from it, is read in
// time.
template <typename W>
bool reaches_up(const W* src, upL_t n, const W* dst) {
  // src == dst passes, so an in-place pass over the same words is allowed.
  const uintptr_t s = (uintptr_t)src, d = (uintptr_t)dst;
  // With 8-byte words, src at 1000, dst at 1016 and n = 3: 16 / 8 = 2 < 3. Writing dst[0] would
  // overwrite src[2] before it is read, so the call is refused. With n = 2 the source ends at 1016
  // and passes.
  return s < d && (d - s) / sizeof(W) < n;
}

// A word-array call that answers a carry instead of a result code is refused
// with a value that marks it, the error kept and reported as any other.
template <typename R>
R refused_value(const char* where, R value) {
  // The guard runs a body that only refuses, so the refusal is printed and kept as the thread's
  // error, as for an entry point with a result code. The guard's own result is dropped.
  guarded([&] { refuse(where, SHARED_OUTPUT); });
  // The marker the caller chose goes back in place of a carry.
  return value;
}

// The basecase products write their output while they still read their
// operands, so an output that shares a word with an operand gives a wrong
// product. A product of two one-word operands is formed whole before it is
// stored and may overlap them. Both operands may be the same words. A product
// with an empty operand reads nothing but zeroes its output, which overlaps
// no operand either.
template <typename W>
void check_no_overlap(const char* where, const W* out, u64_t na, u64_t nb, const W* a, const W* b) {
  // The one-word product is formed whole before it is stored, so any overlap is allowed and
  // nothing is tested.
  if (na == 1 && nb == 1) return;
  // The output spans na + nb words, the whole product.
  const Bytes o = bytes_of(out, na + nb);
  // Each operand is tested on its own and never against the other, so a and b may be the same
  // words, as in a square.
  if (meet(o, bytes_of(a, na)) || meet(o, bytes_of(b, nb))) refuse(where, SHARED_OUTPUT);
}

// A result written while its operands are still read (the products through
// the context, the Newton functions and powers, the decimal texts): it shares
// no word with an operand; a scratch array of the caller's (or none) shares
// nothing with either, and the context's scratch no byte with any of them.
void kept_apart(const char* where, const kzp_MulContext* ctx, Bytes result, std::initializer_list<Bytes> operands,
                Bytes scratch = {}, const char* why = SHARED) {
  // Every operand is tested against the result, with the caller's message.
  for (Bytes o : operands) apart(where, result, o, why);
  // A scratch of the caller, empty by default, is tested against the result and then against every
  // operand. An empty scratch passes all of these tests.
  apart(where, scratch, result, SHARED_SCRATCH);
  for (Bytes o : operands) apart(where, scratch, o, SHARED_SCRATCH);
  // The context's scratch is tested against the result and the caller's scratch, then against the
  // operands.
  scratch_apart(where, ctx, {result, scratch});
  // Operands are never tested against one another, so A and B may be the same record.
  scratch_apart(where, ctx, operands);
}

// The registry's products may write their output while they still read their
// operands, at every size: the output shares no word with them.
void registry_apart(const char* where, const kzp_MulContext* ctx, Bytes out, Bytes a, Bytes b) {
  // b is Bytes{} for squares, which meets nothing. There is no caller scratch, so only the
  // context's scratch is tested besides the output.
  kept_apart(where, ctx, out, {a, b}, Bytes{}, SHARED_OUTPUT);
}

// The products of pairs: X = A B, then Y = C B. X is written after A and B are
// read but before C is (and, with two transforms, before B is read again); Y
// is written last. So X may share A's words, Y any operand's, but X neither
// B's nor C's, and the two results no buffer; the context's scratch nothing.
template <typename R>
void pair_apart(const char* where, const kzp_MulContext* ctx, const R& X, const R& Y, const R& A, const R& B,
                const R& C) {
  // X is tested against the words of B and of C, which are still read after X is written. A is not
  // tested, so X may sit on A's words.
  apart(where, buffer_of(X), words_of(B));
  apart(where, buffer_of(X), words_of(C));
  // The two results are compared by their whole buffers, since either may be written anywhere
  // within its own.
  apart(where, buffer_of(X), buffer_of(Y), SHARED_RESULTS);
  // The context's scratch is tested against both buffers and against all three operands' words. Y
  // is not tested against any operand, since it is written last.
  scratch_apart(where, ctx, {buffer_of(X), buffer_of(Y), words_of(A), words_of(B), words_of(C)});
}

// The position of the lowest word that BigFloat::set_add and set_sub write
// (at base): the bottom of their window, or of the copy of the one operand
// that is not zero.
template <typename W>
s64_t sum_bottom(const BigFloat<W>& A, const BigFloat<W>& B, upL_t p) {
  // When either operand is zero, the sum is a copy of the other, cut to at most p + 2 top words.
  if (A.L == 0 || B.L == 0) {
    const BigFloat<W>& X = A.L == 0 ? B : A;
    // Take X.L = 10 and p = 5: 5 < 10 and 7 < 10, so n = 7 and the bottom lies at X.exp + 3. With
    // p = 9, p + 2 = 11 is not below 10, so all 10 words are kept and the bottom is X.exp. The
    // test p < X.L keeps a wrapped p + 2 from counting when p is near the largest upL_t.
    const upL_t n = p < X.L && p + 2 < X.L ? p + 2 : X.L;
    return X.exp + (s64_t)(X.L - n);
  }
  // ta and tb are the positions just above each operand's top word.
  const s64_t ta = A.exp + (s64_t)A.L, tb = B.exp + (s64_t)B.L;
  const s64_t top = ta > tb ? ta : tb, low = A.exp < B.exp ? A.exp : B.exp;
  // The width is taken in u64_t, since top - low as s64_t could overflow for exponents far apart.
  // Both operands have words here, so the width is at least 1.
  const u64_t width = (u64_t)top - (u64_t)low;
  // The window is p + 1 words below the top. When p reaches width - 1 it covers both operands, and
  // the bottom is the lower exponent. Take A.exp = 0, A.L = 3, B.exp = 5, B.L = 2: top 7, low 0,
  // width 7. p = 4 gives 7 - 4 - 1 = 2, and p = 6 or more gives 0.
  return (u64_t)p >= width - 1 ? low : (s64_t)((u64_t)top - (u64_t)p - 1);
}

// Every entry point that takes a framework passes it through here, so a null one is refused, with
// the entry point's name, before it is used.
BasicParallelizer* framework_of(const char* where, kzp_framework* f) {
  if (f == nullptr) refuse(where, "No framework was given.");
  return in(f);
}

}  // namespace

extern "C" {

// ---- Errors ------------------------------------------------------------------

const char* kzp_error_message(void) { return last_message.c_str(); }
// Returns 0 until the first failure on this thread, then the last kept code, which later successes
// do not reset.
int kzp_error_code(void) { return last_code; }

// ---- Queries and library state ---------------------------------------------

int kzp_interface_version(void) { return 1; }
int kzp_layout_version(void) { return 1; }
int kzp_data_alignment(void) { return 64; }
uint64_t kzp_get_table_capacity(void) { return lookup_table_capacity(); }
// Answers null when the lookup fails, since tables is assigned only after lookup_tables_for_size
// returns. The error is then kept as for any entry point.
const kzp_tables* kzp_get_tables(uint64_t bits) {
  const kzp_tables* tables = nullptr;
  // The address of the tables member goes out cast to the opaque C type.
  guarded([&] { tables = reinterpret_cast<const kzp_tables*>(&lookup_tables_for_size(bits)->tables); });
  return tables;
}

// Returns the scratch bytes of the first half, or SIZE_MAX when the halves are refused.
size_t kzp_split_context(const kzp_MulContext* ctx, kzp_MulContext* first, kzp_MulContext* second) {
  // Either half may be ctx itself: the whole is read from a copy. The two
  // halves must be two records.
  if (meet(bytes_of(first, 1), bytes_of(second, 1))) {
    // The refusal runs in a guard only so that it is printed and kept. SIZE_MAX then marks the
    // failure, because the function answers a byte count, not a result code.
    guarded([&] { refuse("kzp_split_context()", SHARED_RESULTS); });
    return SIZE_MAX;
  }
  // The whole is copied before split writes either half, so first or second may be ctx itself and
  // still receive halves of the original.
  const MulContext whole = in(ctx);
  // split writes both halves through the library view of the caller's records.
  whole.split(in(first), in(second));
  // Read through the C record after the split; the layout check keeps scratch_bytes at
  // MulContext's place.
  return first->scratch_bytes;
}

// Answers the current default: the static pool at start, or whatever kzp_set_framework last set.
kzp_framework* kzp_get_framework(void) { return out(default_framework); }
int kzp_set_framework(kzp_framework* f) {
  // framework_of refuses null, so a failed call leaves the default as it was, and the default
  // never becomes null through this entry point.
  return guarded([&] { default_framework = framework_of("kzp_set_framework()", f); });
}

// Failures are kept for kzp_error_message and kzp_error_code only; the function returns nothing.
void kzp_run_two(kzp_task a, kzp_task b) {
  guarded([&] {
    // The wrappers live on this frame and hold copies of the tasks for the length of run_two.
    CallbackTask x(a), y(b);
    // Uses the default framework as it stands at the moment of the call.
    default_framework->run_two(x, y);
  });
}
// As kzp_run_two: a failure is only kept, never returned.
void kzp_run_range(kzp_range_task t, uint64_t lo, uint64_t hi) {
  guarded([&] {
    RangeCallbackTask x(t);
    // lo and hi go to the framework unchanged. RangeCallbackTask passes each index it receives to
    // the caller's function.
    default_framework->run_range(x, lo, hi);
  });
}
// The caller's actions must be library BasicAction objects, since the pointers are cast rather
// than wrapped.
void kzp_run_two_actions(kzp_action* a, kzp_action* b) {
  guarded([&] { default_framework->run_two(*reinterpret_cast<BasicAction*>(a), *reinterpret_cast<BasicAction*>(b)); });
}
// The same cast as in kzp_run_two_actions, for one action over the index range lo .. hi.
void kzp_run_range_action(kzp_action* action, uint64_t lo, uint64_t hi) {
  guarded([&] { default_framework->run_range(*reinterpret_cast<BasicAction*>(action), lo, hi); });
}

// A null handle or a null key is refused before anything changes.
int kzp_make_framework(kzp_framework_handle* h, const char* key) {
  return guarded([&] {
    if (h == nullptr) refuse("kzp_make_framework()", "No framework handle was given.");
    if (key == nullptr) refuse("kzp_make_framework()", "No framework key was given.");
    // An unknown key leaves the handle as it was: its framework may be in use.
    std::unique_ptr<BasicParallelizer> made = make_parallelizer(key);
    // make_parallelizer answers an empty pointer for a key it does not know. The check comes
    // before the old framework is touched.
    if (!made) refuse("kzp_make_framework()", "Unknown framework.");
    // The old framework is released with the deleter stored beside it, and only when both are set.
    if (h->object && h->deleter) h->deleter(h->object);
    // Ownership moves from the unique_ptr to the handle.
    h->object = out(made.release());
    // From here delete_framework is the release the handle carries for this framework.
    h->deleter = delete_framework;
  });
}

// Answers null when f is null, with the error kept.
const char* kzp_framework_name(const kzp_framework* f) {
  // The text stays valid until the next call on the same thread.
  thread_local std::string name;
  // Stays null unless the name has been read.
  const char* text = nullptr;
  guarded([&] {
    // framework_of takes a non-const pointer, so the const is cast away to reuse its null check.
    name = framework_of("kzp_framework_name()", const_cast<kzp_framework*>(f))->name();
    // Points into the thread's own string, which the next call on this thread overwrites.
    text = name.c_str();
  });
  return text;
}

// tasks is passed on to print_summary, and the console gets a newline after the summary.
int kzp_framework_print(const kzp_framework* f, uint64_t tasks) {
  return guarded([&] {
    framework_of("kzp_framework_print()", const_cast<kzp_framework*>(f))->print_summary(tasks);
    Console::println();
  });
}

// Like kzp_run_two, but on a given framework and answering a result code instead of nothing.
int kzp_framework_run_two(kzp_framework* f, kzp_task a, kzp_task b) {
  return guarded([&] {
    // A null framework is refused before the wrappers are built.
    BasicParallelizer* p = framework_of("kzp_framework_run_two()", f);
    CallbackTask x(a), y(b);
    p->run_two(x, y);
  });
}
// Like kzp_run_range on a given framework, answering a result code.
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
    return guarded([&] {                                                                                               \
      const BasicInt<W> b = in(B);                                                                                     \
      joins("kzp_BasicInt_add_ip()", buffer_of(in(Z)), Z->T, Z->L, 0, b.T, b.L, 0);                                    \
      in(Z) += b;                                                                                                      \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_BasicInt_sub_ip_##S(kzp_BasicInt_##S* Z, const kzp_BasicInt_##S* B) {                                        \
    return guarded([&] {                                                                                               \
      const BasicInt<W> b = in(B);                                                                                     \
      joins("kzp_BasicInt_sub_ip()", buffer_of(in(Z)), Z->T, Z->L, 0, b.T, b.L, 0);                                    \
      in(Z) -= b;                                                                                                      \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_BasicInt_set_add_##S(kzp_BasicInt_##S* Z, const kzp_BasicInt_##S* A, const kzp_BasicInt_##S* B) {            \
    return guarded([&] {                                                                                               \
      const BasicInt<W> a = in(A), b = in(B);                                                                          \
      const char* where = "kzp_BasicInt_set_add()";                                                                    \
      streams(where, buffer_of(in(Z)), a.T, a.L, 0, Z->T, 0);                                                          \
      streams(where, buffer_of(in(Z)), b.T, b.L, 0, Z->T, 0);                                                          \
      in(Z).set_add(a, b);                                                                                             \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_BasicInt_set_sub_##S(kzp_BasicInt_##S* Z, const kzp_BasicInt_##S* A, const kzp_BasicInt_##S* B) {            \
    return guarded([&] {                                                                                               \
      const BasicInt<W> a = in(A), b = in(B);                                                                          \
      const char* where = "kzp_BasicInt_set_sub()";                                                                    \
      streams(where, buffer_of(in(Z)), a.T, a.L, 0, Z->T, 0);                                                          \
      streams(where, buffer_of(in(Z)), b.T, b.L, 0, Z->T, 0);                                                          \
      in(Z).set_sub(a, b);                                                                                             \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_BasicInt_set_sqrB_##S(kzp_BasicInt_##S* Z, const kzp_BasicInt_##S* A) {                                      \
    return guarded([&] {                                                                                               \
      const BasicInt<W> a = in(A);                                                                                     \
      apart("kzp_BasicInt_set_sqrB()", buffer_of(in(Z)), words_of(a));                                                 \
      in(Z).set_sqrB(a);                                                                                               \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_BasicInt_set_mulB_##S(kzp_BasicInt_##S* Z, const kzp_BasicInt_##S* A, const kzp_BasicInt_##S* B) {           \
    return guarded([&] {                                                                                               \
      const BasicInt<W> a = in(A), b = in(B);                                                                          \
      apart("kzp_BasicInt_set_mulB()", buffer_of(in(Z)), words_of(a));                                                 \
      apart("kzp_BasicInt_set_mulB()", buffer_of(in(Z)), words_of(b));                                                 \
      in(Z).set_mulB(a, b);                                                                                            \
    });                                                                                                                \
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
    return guarded([&] {                                                                                               \
      const ExactFloat<W> b = in(B);                                                                                   \
      joins("kzp_ExactFloat_add_ip()", buffer_of(in(Z)), Z->T, Z->L, Z->exp, b.T, b.L, b.exp);                         \
      in(Z) += b;                                                                                                      \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_ExactFloat_sub_ip_##S(kzp_ExactFloat_##S* Z, const kzp_ExactFloat_##S* B) {                                  \
    return guarded([&] {                                                                                               \
      const ExactFloat<W> b = in(B);                                                                                   \
      joins("kzp_ExactFloat_sub_ip()", buffer_of(in(Z)), Z->T, Z->L, Z->exp, b.T, b.L, b.exp);                         \
      in(Z) -= b;                                                                                                      \
    });                                                                                                                \
  }                                                                                                                    \
  /* The sum is written from base at the lower exponent. */                                                            \
  int kzp_ExactFloat_set_add_##S(kzp_ExactFloat_##S* Z, const kzp_ExactFloat_##S* A, const kzp_ExactFloat_##S* B) {    \
    return guarded([&] {                                                                                               \
      const ExactFloat<W> a = in(A), b = in(B);                                                                        \
      const char* where = "kzp_ExactFloat_set_add()";                                                                  \
      const s64_t e = a.exp < b.exp ? a.exp : b.exp;                                                                   \
      streams(where, buffer_of(in(Z)), a.T, a.L, a.exp, Z->base, e);                                                   \
      streams(where, buffer_of(in(Z)), b.T, b.L, b.exp, Z->base, e);                                                   \
      in(Z).set_add(a, b);                                                                                             \
    });                                                                                                                \
  }                                                                                                                    \
  /* A B that reaches below A is read after A is copied above its low words. */                                        \
  int kzp_ExactFloat_set_sub_##S(kzp_ExactFloat_##S* Z, const kzp_ExactFloat_##S* A, const kzp_ExactFloat_##S* B) {    \
    return guarded([&] {                                                                                               \
      const ExactFloat<W> a = in(A), b = in(B);                                                                        \
      const char* where = "kzp_ExactFloat_set_sub()";                                                                  \
      const s64_t e = a.exp < b.exp ? a.exp : b.exp;                                                                   \
      streams(where, buffer_of(in(Z)), a.T, a.L, a.exp, Z->base, e);                                                   \
      if (b.exp < a.exp)                                                                                               \
        apart(where, buffer_of(in(Z)), words_of(b));                                                                   \
      else                                                                                                             \
        streams(where, buffer_of(in(Z)), b.T, b.L, b.exp, Z->base, e);                                                 \
      in(Z).set_sub(a, b);                                                                                             \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_ExactFloat_set_mul_pair_##S(const kzp_MulContext* ctx, kzp_ExactFloat_##S* X, kzp_ExactFloat_##S* Y,         \
                                      const kzp_ExactFloat_##S* A, const kzp_ExactFloat_##S* B,                        \
                                      const kzp_ExactFloat_##S* C) {                                                   \
    return guarded([&] {                                                                                               \
      const ExactFloat<W> a = in(A), b = in(B), c = in(C);                                                             \
      pair_apart("kzp_ExactFloat_set_mul_pair()", ctx, in(X), in(Y), a, b, c);                                         \
      ExactFloat<W>::set_mul_pair(in(ctx), in(X), in(Y), a, b, c);                                                     \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_ExactFloat_set_mul_pair_exp_##S(const kzp_MulContext* ctx, kzp_ExactFloat_##S* X, kzp_ExactFloat_##S* Y,     \
                                          const kzp_ExactFloat_##S* A, const kzp_ExactFloat_##S* B,                    \
                                          const kzp_ExactFloat_##S* C, int64_t e) {                                    \
    return guarded([&] {                                                                                               \
      const ExactFloat<W> a = in(A), b = in(B), c = in(C);                                                             \
      pair_apart("kzp_ExactFloat_set_mul_pair_exp()", ctx, in(X), in(Y), a, b, c);                                     \
      ExactFloat<W>::set_mul_pair_exp(in(ctx), in(X), in(Y), a, b, c, e);                                              \
    });                                                                                                                \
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
    return guarded([&] {                                                                                               \
      apart("kzp_BigInt_get_words()", bytes_of(dst, count), words_of(in(x)));                                          \
      in(x).get_words(dst, first, count);                                                                              \
    });                                                                                                                \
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
    return guarded([&] {                                                                                               \
      const BigInt<W> a = in(A);                                                                                       \
      streams("kzp_BigInt_set_mul_uW()", buffer_of(in(Z)), a.T, a.L, 0, Z->base, 0);                                   \
      in(Z).set_mul_uW(a, w);                                                                                          \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_BigInt_set_add_##S(kzp_BigInt_##S* Z, const kzp_BigInt_##S* A, const kzp_BigInt_##S* B) {                    \
    return guarded([&] {                                                                                               \
      const BigInt<W> a = in(A), b = in(B);                                                                            \
      streams("kzp_BigInt_set_add()", buffer_of(in(Z)), a.T, a.L, 0, Z->base, 0);                                      \
      streams("kzp_BigInt_set_add()", buffer_of(in(Z)), b.T, b.L, 0, Z->base, 0);                                      \
      in(Z).set_add(a, b);                                                                                             \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_BigInt_set_sub_##S(kzp_BigInt_##S* Z, const kzp_BigInt_##S* A, const kzp_BigInt_##S* B) {                    \
    return guarded([&] {                                                                                               \
      const BigInt<W> a = in(A), b = in(B);                                                                            \
      streams("kzp_BigInt_set_sub()", buffer_of(in(Z)), a.T, a.L, 0, Z->base, 0);                                      \
      streams("kzp_BigInt_set_sub()", buffer_of(in(Z)), b.T, b.L, 0, Z->base, 0);                                      \
      in(Z).set_sub(a, b);                                                                                             \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_BigInt_set_sqr_##S(kzp_BigInt_##S* Z, const kzp_MulContext* ctx, const kzp_BigInt_##S* A) {                  \
    return guarded([&] {                                                                                               \
      const char* where = "kzp_BigInt_set_sqr()";                                                                      \
      kept_apart(where, ctx, buffer_of(in(Z)), {words_of(in(A))});                                                     \
      in(Z).set_sqr(in(ctx), in(A));                                                                                   \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_BigInt_set_mul_##S(kzp_BigInt_##S* Z, const kzp_MulContext* ctx, const kzp_BigInt_##S* A,                    \
                             const kzp_BigInt_##S* B) {                                                                \
    return guarded([&] {                                                                                               \
      const char* where = "kzp_BigInt_set_mul()";                                                                      \
      kept_apart(where, ctx, buffer_of(in(Z)), {words_of(in(A)), words_of(in(B))});                                    \
      in(Z).set_mul(in(ctx), in(A), in(B));                                                                            \
    });                                                                                                                \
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
    return guarded([&] {                                                                                               \
      /* the text takes at most the characters of its size query */                                                    \
      apart("kzp_BigInt_to_hex()", bytes_of(buffer, 2 * sizeof(W) * (u64_t)x->L + 26), words_of(in(x)));               \
      *out = BigInt<W>::format_hex(buffer, in(x));                                                                     \
    });                                                                                                                \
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
    /* the text takes at most the characters of its size query */                                                      \
    uint64_t chars = 0;                                                                                                \
    if (x->L != 0) {                                                                                                   \
      const int r = kzp_BigInt_dec_size_##S(&chars, nullptr, x->L, ctx->tasks);                                        \
      if (r != 0) return r;                                                                                            \
    }                                                                                                                  \
    return guarded([&] {                                                                                               \
      const char* where = "kzp_BigInt_to_dec()";                                                                       \
      kept_apart(where, ctx, bytes_of(buffer, chars), {words_of(in(x))});                                              \
      *out = format_dec<W>(in(ctx), buffer, in(x));                                                                    \
    });                                                                                                                \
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
    return guarded([&] {                                                                                               \
      apart("kzp_BigFloat_get_words()", bytes_of(dst, count), words_of(in(x)));                                        \
      in(x).get_words(dst, first, count);                                                                              \
    });                                                                                                                \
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
    return guarded([&] {                                                                                               \
      const BigFloat<W> a = in(A);                                                                                     \
      streams("kzp_BigFloat_set_mul_uW()", buffer_of(in(Z)), a.T, a.L, a.exp, Z->base, a.exp);                         \
      in(Z).set_mul_uW(a, w);                                                                                          \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_BigFloat_set_add_##S(kzp_BigFloat_##S* Z, const kzp_BigFloat_##S* A, const kzp_BigFloat_##S* B, size_t p) {  \
    return guarded([&] {                                                                                               \
      const BigFloat<W> a = in(A), b = in(B);                                                                          \
      const s64_t e = sum_bottom(a, b, p);                                                                             \
      streams("kzp_BigFloat_set_add()", buffer_of(in(Z)), a.T, a.L, a.exp, Z->base, e);                                \
      streams("kzp_BigFloat_set_add()", buffer_of(in(Z)), b.T, b.L, b.exp, Z->base, e);                                \
      in(Z).set_add(a, b, p);                                                                                          \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_BigFloat_set_sub_##S(kzp_BigFloat_##S* Z, const kzp_BigFloat_##S* A, const kzp_BigFloat_##S* B, size_t p) {  \
    return guarded([&] {                                                                                               \
      const BigFloat<W> a = in(A), b = in(B);                                                                          \
      const s64_t e = sum_bottom(a, b, p);                                                                             \
      streams("kzp_BigFloat_set_sub()", buffer_of(in(Z)), a.T, a.L, a.exp, Z->base, e);                                \
      streams("kzp_BigFloat_set_sub()", buffer_of(in(Z)), b.T, b.L, b.exp, Z->base, e);                                \
      in(Z).set_sub(a, b, p);                                                                                          \
    });                                                                                                                \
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
    return guarded([&] {                                                                                               \
      const char* where = "kzp_BigFloat_set_sqr()";                                                                    \
      kept_apart(where, ctx, buffer_of(in(Z)), {words_of(in(A))});                                                     \
      in(Z).set_sqr(in(ctx), in(A), p);                                                                                \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_BigFloat_set_mul_##S(kzp_BigFloat_##S* Z, const kzp_MulContext* ctx, const kzp_BigFloat_##S* A,              \
                               const kzp_BigFloat_##S* B, size_t p) {                                                  \
    return guarded([&] {                                                                                               \
      const char* where = "kzp_BigFloat_set_mul()";                                                                    \
      kept_apart(where, ctx, buffer_of(in(Z)), {words_of(in(A)), words_of(in(B))});                                    \
      in(Z).set_mul(in(ctx), in(A), in(B), p);                                                                         \
    });                                                                                                                \
  }                                                                                                                    \
  /* The operands are transformed before Z is written: Z may share their words. */                                     \
  int kzp_BigFloat_set_fsqr_##S(kzp_BigFloat_##S* Z, const kzp_MulContext* ctx, const kzp_BigFloat_##S* A, size_t p) { \
    return guarded([&] {                                                                                               \
      const BigFloat<W> a = in(A);                                                                                     \
      scratch_apart("kzp_BigFloat_set_fsqr()", ctx, {buffer_of(in(Z)), words_of(a)});                                  \
      in(Z).set_fsqr(in(ctx), a, p);                                                                                   \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_BigFloat_set_fmul_##S(kzp_BigFloat_##S* Z, const kzp_MulContext* ctx, const kzp_BigFloat_##S* A,             \
                                const kzp_BigFloat_##S* B, size_t p) {                                                 \
    return guarded([&] {                                                                                               \
      const BigFloat<W> a = in(A), b = in(B);                                                                          \
      scratch_apart("kzp_BigFloat_set_fmul()", ctx, {buffer_of(in(Z)), words_of(a), words_of(b)});                     \
      in(Z).set_fmul(in(ctx), a, b, p);                                                                                \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_BigFloat_set_mul_pair_##S(const kzp_MulContext* ctx, kzp_BigFloat_##S* X, size_t pX, kzp_BigFloat_##S* Y,    \
                                    size_t pY, const kzp_BigFloat_##S* A, const kzp_BigFloat_##S* B,                   \
                                    const kzp_BigFloat_##S* C) {                                                       \
    return guarded([&] {                                                                                               \
      const BigFloat<W> a = in(A), b = in(B), c = in(C);                                                               \
      pair_apart("kzp_BigFloat_set_mul_pair()", ctx, in(X), in(Y), a, b, c);                                           \
      in(X).set_mul_pair(in(ctx), pX, in(Y), pY, a, b, c);                                                             \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_BigFloat_hex_size_##S(uint64_t* out, size_t d) {                                                             \
    return guarded([&] {                                                                                               \
      const char* where = "kzp_BigFloat_hex_size()";                                                                   \
      const u64_t step = 2 * sizeof(W);                                                                                \
      set_if(out, bytes_fit(where, add(where, (d / step) * step, 6 + (sizeof(W) == 8 ? 58 : 42))));                    \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_BigFloat_to_hex_##S(char** out, char* buffer, const kzp_BigFloat_##S* x, size_t d) {                         \
    return guarded([&] {                                                                                               \
      /* the text of the top d / (2 sizeof(W)) + 2 words at most, and 31 characters */                                 \
      const u64_t k = std::min<u64_t>((u64_t)d / (2 * sizeof(W)) + 2, x->L);                                           \
      apart("kzp_BigFloat_to_hex()", bytes_of(buffer, 2 * sizeof(W) * k + 31), words_of(in(x)));                       \
      *out = BigFloat<W>::format_hex(buffer, in(x), d);                                                                \
    });                                                                                                                \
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
    return guarded([&] {                                                                                               \
      /* the characters of the size query, D (d / D + 2) + 32 for the radix 10^D; zero is "0." alone */                \
      if (x->L != 0) {                                                                                                 \
        const char* where = "kzp_BigFloat_to_dec()";                                                                   \
        const u64_t digits = (u64_t)d - (u64_t)d % DIGITS_PER_RADIX<W>, more = 2 * DIGITS_PER_RADIX<W> + 32;           \
        const Bytes text = bytes_of(buffer, digits <= UINT64_MAX - more ? digits + more : UINT64_MAX);                 \
        kept_apart(where, ctx, text, {words_of(in(x))});                                                               \
      }                                                                                                                \
      *out = format_dec<W>(in(ctx), buffer, in(x), d);                                                                 \
    });                                                                                                                \
  }                                                                                                                    \
  /* Newton functions and powers */                                                                                    \
  int kzp_rcp_##S(const kzp_MulContext* ctx, kzp_BigFloat_##S* Z, const kzp_BigFloat_##S* A, size_t p, W* scratch,     \
                  size_t scratch_words, kzp_status* status) {                                                          \
    return guarded([&] {                                                                                               \
      const char* where = "kzp_rcp()";                                                                                 \
      kept_apart(where, ctx, buffer_of(in(Z)), {words_of(in(A))}, bytes_of(scratch, scratch_words));                   \
      BigFloatR_rcp_P<W>(in(ctx), in(Z), in(A), p, scratch, scratch_words, in(status));                                \
    });                                                                                                                \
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
    return guarded([&] {                                                                                               \
      const char* where = "kzp_div()";                                                                                 \
      kept_apart(where, ctx, buffer_of(in(Z)), {words_of(in(A)), words_of(in(B))}, bytes_of(scratch, scratch_words));  \
      BigFloatR_div_P<W>(in(ctx), in(Z), in(A), in(B), p, scratch, scratch_words, in(status));                         \
    });                                                                                                                \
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
    return guarded([&] {                                                                                               \
      kept_apart("kzp_invsqrt()", ctx, buffer_of(in(Z)), {}, bytes_of(scratch, scratch_words));                        \
      BigFloatR_invsqrt_uW_P<W>(in(ctx), in(Z), w, p, scratch, scratch_words, in(status));                             \
    });                                                                                                                \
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
    return guarded([&] {                                                                                               \
      kept_apart("kzp_pow_uL()", ctx, buffer_of(in(Z)), {});                                                           \
      BigFloatR_pow_uW_uL_P<W>(in(ctx), in(Z), w, e, p, in(status));                                                   \
    });                                                                                                                \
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
    return guarded([&] {                                                                                               \
      kept_apart("kzp_pow_sL()", ctx, buffer_of(in(Z)), {}, bytes_of(scratch, scratch_words));                         \
      BigFloatR_pow_uW_sL_P<W>(in(ctx), in(Z), w, e, p, scratch, scratch_words, in(status));                           \
    });                                                                                                                \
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
  /* The passes run from the bottom up: a source that starts below dst and                                             \
     reaches it is refused, by the result code or by a value that is no carry. */                                      \
  int kzp_add_ip_ripple_##S(W* dst, const W* src, size_t n, uint8_t c) {                                               \
    return guarded([&] {                                                                                               \
      if (reaches_up(src, n, dst)) refuse("kzp_add_ip_ripple()", SHARED_OUTPUT);                                       \
      kzp::kzp_add_ip_ripple(dst, src, n, c);                                                                          \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_sub_ip_ripple_##S(W* dst, const W* src, size_t n, uint8_t c) {                                               \
    return guarded([&] {                                                                                               \
      if (reaches_up(src, n, dst)) refuse("kzp_sub_ip_ripple()", SHARED_OUTPUT);                                       \
      kzp::kzp_sub_ip_ripple(dst, src, n, c);                                                                          \
    });                                                                                                                \
  }                                                                                                                    \
  uint8_t kzp_add_ip_##S(W* dst, const W* src, size_t n, uint8_t c) {                                                  \
    if (reaches_up(src, n, dst)) return refused_value<uint8_t>("kzp_add_ip()", UINT8_MAX);                             \
    return kzp::kzp_add_ip(dst, src, n, c);                                                                            \
  }                                                                                                                    \
  uint8_t kzp_sub_ip_##S(W* dst, const W* src, size_t n, uint8_t c) {                                                  \
    if (reaches_up(src, n, dst)) return refused_value<uint8_t>("kzp_sub_ip()", UINT8_MAX);                             \
    return kzp::kzp_sub_ip(dst, src, n, c);                                                                            \
  }                                                                                                                    \
  uint8_t kzp_add_##S(W* dst, const W* a, const W* b, size_t n, uint8_t c) {                                           \
    if (reaches_up(a, n, dst) || reaches_up(b, n, dst)) return refused_value<uint8_t>("kzp_add()", UINT8_MAX);         \
    return kzp::kzp_add(dst, a, b, n, c);                                                                              \
  }                                                                                                                    \
  uint8_t kzp_sub_##S(W* dst, const W* a, const W* b, size_t n, uint8_t c) {                                           \
    if (reaches_up(a, n, dst) || reaches_up(b, n, dst)) return refused_value<uint8_t>("kzp_sub()", UINT8_MAX);         \
    return kzp::kzp_sub(dst, a, b, n, c);                                                                              \
  }                                                                                                                    \
  W kzp_mul_uW_ip_##S(W* p, size_t n, W w, W c) { return n == 0 ? c : kzp::kzp_mul_uW_ip(p, n, w, c); }                \
  W kzp_mul_uW_##S(W* dst, const W* src, size_t n, W w, W c) {                                                         \
    if (reaches_up(src, n, dst)) return refused_value<W>("kzp_mul_uW()", (W) ~(W)0);                                   \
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
      /* the product is formed in the scratch, then its window copied to o */                                          \
      const Bytes sc = bytes_of(scratch, kzp::kzp_sqr_range_bytes<W>(s, e, n) / sizeof(W));                            \
      apart("kzp_sqr_range()", sc, bytes_of(o, e - s), SHARED_SCRATCH);                                                \
      apart("kzp_sqr_range()", sc, bytes_of(a, n), SHARED_SCRATCH);                                                    \
      if (!empty_product(o, s, e, n, n)) kzp::kzp_sqr_range<W>(o, s, e, a, n, scratch);                                \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_mul_range_##S(W* o, size_t s, size_t e, const W* a, size_t na, const W* b, size_t nb, W* scratch) {          \
    return guarded([&] {                                                                                               \
      check_window("kzp_mul_range()", s, e, na, nb);                                                                   \
      const Bytes sc = bytes_of(scratch, kzp_mul_range_unbalanced_bytes<W>(s, e, na, nb) / sizeof(W));                 \
      apart("kzp_mul_range()", sc, bytes_of(o, e - s), SHARED_SCRATCH);                                                \
      apart("kzp_mul_range()", sc, bytes_of(a, na), SHARED_SCRATCH);                                                   \
      apart("kzp_mul_range()", sc, bytes_of(b, nb), SHARED_SCRATCH);                                                   \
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
      /* a pass from the bottom up, as the word arrays' */                                                             \
      if (reaches_up(x, (u64_t)nl + nh, dst)) refuse(where, SHARED_OUTPUT);                                            \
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
      registry_apart("kzp_RamMul_sqr()", ctx, bytes_of(o, 2 * (u64_t)n), bytes_of(a, n), Bytes{});                     \
      if (!empty_product(o, 0, 2 * (u64_t)n, n, n)) R##_dispatch_sqr(in(ctx), o, a, n);                                \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_RamMul_mul_##S(const kzp_MulContext* ctx, W* o, const W* a, size_t na, const W* b, size_t nb) {              \
    return guarded([&] {                                                                                               \
      registry_apart("kzp_RamMul_mul()", ctx, bytes_of(o, (u64_t)na + nb), bytes_of(a, na), bytes_of(b, nb));          \
      if (!empty_product(o, 0, (u64_t)na + nb, na, nb)) R##_dispatch_mul(in(ctx), o, a, na, b, nb);                    \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_RamMul_sqr_range_##S(const kzp_MulContext* ctx, W* o, size_t s, size_t e, const W* a, size_t n) {            \
    return guarded([&] {                                                                                               \
      check_window("kzp_RamMul_sqr_range()", s, e, n, n);                                                              \
      registry_apart("kzp_RamMul_sqr_range()", ctx, bytes_of(o, e - s), bytes_of(a, n), Bytes{});                      \
      if (!empty_product(o, s, e, n, n)) R##_dispatch_sqr_range(in(ctx), o, s, e, a, n);                               \
    });                                                                                                                \
  }                                                                                                                    \
  int kzp_RamMul_mul_range_##S(const kzp_MulContext* ctx, W* o, size_t s, size_t e, const W* a, size_t na, const W* b, \
                               size_t nb) {                                                                            \
    return guarded([&] {                                                                                               \
      check_window("kzp_RamMul_mul_range()", s, e, na, nb);                                                            \
      registry_apart("kzp_RamMul_mul_range()", ctx, bytes_of(o, e - s), bytes_of(a, na), bytes_of(b, nb));             \
      if (!empty_product(o, s, e, na, nb)) R##_dispatch_mul_range(in(ctx), o, s, e, a, na, b, nb);                     \
    });                                                                                                                \
  }
KZP_REGISTRY(u32_t, u32, RamMul32)
KZP_REGISTRY(u64_t, u64, RamMul64)
#undef KZP_REGISTRY

uint32_t kzp_mul_uW_store_u32(const uint32_t* src, size_t n, uint32_t w, uint32_t* dst) {
  // With no carry in, the carry out is at most W - 2: all ones marks a refusal.
  if (reaches_up(src, n, dst)) return refused_value<uint32_t>("kzp_mul_uW_store()", UINT32_MAX);
  // An empty operand is 0: its product is the carry word 0.
  if (n == 0) return dst[0] = 0;
  // Reached only when n is at least 1 and dst stands at or below src or apart from it.
  return kzp::kzp_mul_uW_store(src, n, w, dst);
}

// The ExactFloat square through a context for 32-bit words, written out after the per-size macro
// rather than inside it.
int kzp_ExactFloat_set_sqr_u32(kzp_ExactFloat_u32* Z, const kzp_MulContext* ctx, const kzp_ExactFloat_u32* A) {
  return guarded([&] {
    const char* where = "kzp_ExactFloat_set_sqr()";
    // Z's whole buffer may share no word with A's words, since the square is written while A is
    // still read. The context's scratch may share no byte with either.
    kept_apart(where, ctx, buffer_of(in(Z)), {words_of(in(A))});
    in(Z).set_sqr(in(ctx), in(A));
  });
}
// The two-operand form. A and B may be the same record, because kept_apart does not test operands
// against each other.
int kzp_ExactFloat_set_mul_u32(kzp_ExactFloat_u32* Z, const kzp_MulContext* ctx, const kzp_ExactFloat_u32* A,
                               const kzp_ExactFloat_u32* B) {
  return guarded([&] {
    const char* where = "kzp_ExactFloat_set_mul()";
    // Z's buffer is tested against the words of both operands, and the context's scratch against
    // all three.
    kept_apart(where, ctx, buffer_of(in(Z)), {words_of(in(A)), words_of(in(B))});
    in(Z).set_mul(in(ctx), in(A), in(B));
  });
}
// As kzp_ExactFloat_set_mul_u32, with e passed on to set_mul as its fourth argument.
int kzp_ExactFloat_set_mul_ext_u32(kzp_ExactFloat_u32* Z, const kzp_MulContext* ctx, const kzp_ExactFloat_u32* A,
                                   const kzp_ExactFloat_u32* B, int64_t e) {
  return guarded([&] {
    const char* where = "kzp_ExactFloat_set_mul_ext()";
    // The same overlap checks as kzp_ExactFloat_set_mul_u32. e does not enter them.
    kept_apart(where, ctx, buffer_of(in(Z)), {words_of(in(A)), words_of(in(B))});
    in(Z).set_mul(in(ctx), in(A), in(B), e);
  });
}

}  // extern "C"
