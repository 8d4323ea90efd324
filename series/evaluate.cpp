// The generic in-memory evaluation of a three-integer series and the final
// division.
//
// Blocks of one evaluation, all guarded and taken from the run's allocator:
//   T1       2 x temp_words   temporary of the engine, later a Q
//   P        result_words     running P, then P + a Q
//   Q        result_words     running Q, then b Q
//   T2       2 x temp_words   temporary of the engine, later P + a Q untruncated
//   scratch  scratch_bytes    product scratch
// then the quotient (p + 3 words) and the division's two scratch blocks.
#include "series/evaluate.h"

#include <algorithm>

#include "multiply/registry.h"
#include "numbers/newton.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/memory/guarded_block.h"
#include "platform/console/log_file.h"
#include "platform/console/status_line.h"
#include "series/p2b3.h"
#include "series/views.h"

namespace tarnex {

namespace {

// Turns the factor into one word. With 32-bit words, a value above 2^32 − 1 stops with an
// assertion; with 64-bit words the check is compiled out and the value passes as is.
template <typename W>
W word_argument(u64_t x) {
  if constexpr (sizeof(W) < sizeof(u64_t))
    if (x > (u64_t)(W) ~(W)0)
      assertion_failure("Invalid Function Parameters:   ", "BSS_P2B3_Type0::B_Evaluate()",
                        "The factor does not fit one word.");
  return (W)x;
}

// Zero is represented with length 0, exponent 0 and sign 1.
template <typename W>
void make_zero_float(BigFloat<W>& x) {
  x.T = x.base;
  x.L = 0;
  x.exp = 0;
  x.sign = 1;
}

// Takes words × sizeof(W) bytes, 64-byte aligned, from the run's allocator.
template <typename W>
void* words_block(const RunContext& rc, u64_t words) {
  return aligned_malloc(rc.allocator, (upL_t)(words * sizeof(W)), 64);
}

}  // namespace

template <typename W>
u64_t divide_series_scratch_bytes(u64_t p, upL_t tasks) {
  // Product scratch for p + 9 words, rounded up to a multiple of 8 bytes (for example, 1001
  // becomes 1008), plus the Newton division's words.
  const u64_t mul = (series_mul_memory<W>(p + 9, tasks) + 7) & ~(u64_t)7;
  return mul + sizeof(W) * BigFloatR_div_P_psize((upL_t)p);
}

template <typename W>
void divide_series_into_B(const RunContext& rc, BigFloat<W>& out, const BigFloat<W>& A, const BigFloat<W>& B, u64_t p) {
  Console::println("Division...");
  LogFile::log(rc.log, "Division");
  StatusScope scope(rc.status);
  scope.restart();
  scope.push("Iterating: ", 'w', 1);
  // Uses the same size formula as divide_series_scratch_bytes, so a caller's estimate matches what
  // is taken here.
  const u64_t mul_bytes = (series_mul_memory<W>(p + 9, rc.tasks) + 7) & ~(u64_t)7;
  const upL_t newton_words = BigFloatR_div_P_psize((upL_t)p);
  OwnedBuffer scratch(aligned_malloc(rc.allocator, (upL_t)mul_bytes, 64));
  OwnedBuffer newton(words_block<W>(rc, newton_words));
  BigFloatR_div_P(rc.mul_context(scratch.get(), (upL_t)mul_bytes), out, A, B, (upL_t)p, static_cast<W*>(newton.get()),
                  newton_words, rc.status);
  // Released in reverse order of allocation, before the timing is printed.
  newton.reset();
  scratch.reset();
  scope.print_time('T');
}

template <typename W>
BigFloat<W>& divide_series_B(BigFloat<W>& out, const RunContext& rc, const BigFloat<W>& A, const BigFloat<W>& B,
                             u64_t p) {
  // The quotient gets p + 3 words. The block is not freed here and remains the storage of out.
  void* block = words_block<W>(rc, p + 3);
  out = BigFloat<W>(static_cast<W*>(block), (upL_t)(p + 3));
  divide_series_into_B(rc, out, A, B, p);
  return out;
}

template <typename W>
BigFloat<W>& BSS_P2B3_Type0<W>::B_Evaluate(BigFloat<W>& out, const RunContext& rc, u64_t p, u64_t a, u64_t b,
                                           s64_t c) const {
  Console::print("Summing Series...  ");
  PSRPlan plan;
  // P's and Q's owners live outside the summing scope so their words survive until the division
  // has read them. The temporaries and scratch are released at the end of the scope.
  OwnedBuffer pb, qb;
  BigFloat<W> P, Q;
  {
    StatusScope scope(rc.status);
    scope.restart();
    scope.push("Summing: ", 'w', 1);
    plan = make_PSR_plan(*this, p, 1.0);
    Console::print_commas(plan.terms);
    Console::println(" terms");

    u64_t scratch_bytes = 0, result_words = 0, temp_words = 0;
    this->MemoryRequirements(scratch_bytes, result_words, temp_words, plan, 0, rc.tasks);
    // With no temporaries the blocks are empty records: the engine then reports
    // the shortage instead of writing through a missing buffer.
    OwnedBuffer t1(words_block<W>(rc, 2 * temp_words));
    pb.reset(words_block<W>(rc, result_words));
    qb.reset(words_block<W>(rc, result_words));
    OwnedBuffer t2(words_block<W>(rc, 2 * temp_words));
    OwnedBuffer scratch(aligned_malloc(rc.allocator, (upL_t)scratch_bytes, 64));
    BigFloat<W> T1(static_cast<W*>(t1.get()), (upL_t)(2 * temp_words));
    P = BigFloat<W>(static_cast<W*>(pb.get()), (upL_t)result_words);
    Q = BigFloat<W>(static_cast<W*>(qb.get()), (upL_t)result_words);
    BigFloat<W> T2(static_cast<W*>(t2.get()), (upL_t)(2 * temp_words));

    B_PSR(rc.mul_context(scratch.get(), (upL_t)scratch_bytes), rc.status, rc.log, plan, 0, P, Q, T1, T2);

    // Alternating series flip P's sign here, while a zero P keeps its sign.
    if (this->alternating && P.L != 0) P.sign ^= 1;
    // Passes over all the words: on the run's tasks.
    const MulContext passes = rc.mul_context(nullptr, 0);
    // P becomes P + a·Q to p words. With a = 1, Q itself is added; with a > 1, a·Q is first formed
    // in T1, so a = 3 gives T2 = P + 3Q.
    if (a != 0) {
      const BigFloat<W>* addend = &Q;
      if (a > 1) {
        T1 = whole_buffer(T1);
        T1.set_mul_uW(Q, word_argument<W>(a), &passes);
        addend = &T1;
      }
      T2 = whole_buffer(T2);
      T2.set_add(P, *addend, (upL_t)p, &passes);
      P = whole_buffer(P);
      // A zero sum makes P zero instead of copying an empty T2.
      if (T2.L != 0)
        P.set_BigFloat(T2, (upL_t)p, &passes);
      else
        make_zero_float(P);
    }
    // Q becomes b·Q. A zero Q and b = 1 are left alone, and b = 0 makes Q zero.
    if (Q.L != 0 && b != 1) {
      if (b == 0)
        make_zero_float(Q);
      else
        Q.mul_uW_ip(word_argument<W>(b), &passes);
    }
    // Temporaries are released in reverse order of allocation before the division allocates its
    // own blocks.
    scratch.reset();
    t2.reset();
    t1.reset();
    scope.print_time('T');
  }
  // out = P/Q to p words; the P and Q blocks are released only afterwards.
  divide_series_B(out, rc, P, Q, p);
  qb.reset();
  pb.reset();

  if (out.L == 0) return out;
  // Scales out by c. A negative c flips the sign and uses |c|, c = 0 gives zero, and c = 1 leaves
  // out as is; for example, c = −2 negates and then doubles.
  if (c < 0) {
    out.sign ^= 1;
    c = -c;
  }
  if (c != 1) {
    if (c == 0) {
      make_zero_float(out);
    } else {
      const MulContext passes = rc.mul_context(nullptr, 0);
      out.mul_uW_ip(word_argument<W>((u64_t)c), &passes);
    }
  }
  return out;
}

template <typename W>
u64_t BSS_P2B3_Type0<W>::B_Evaluate_memory(u64_t p, upL_t tasks) const {
  const PSRPlan plan = make_PSR_plan(*this, p, 1.0);
  u64_t scratch_bytes = 0, result_words = 0, temp_words = 0;
  this->MemoryRequirements(scratch_bytes, result_words, temp_words, plan, 0, tasks);
  constexpr u64_t w = sizeof(W);
  // Summing phase: P and Q, the scratch, and T1 and T2 at 2·temp_words each. With 64-bit words,
  // result 10, temp 5 and scratch 100, this is 160 + 100 + 160 = 420 bytes.
  const u64_t series = 2 * w * result_words + scratch_bytes + 4 * w * temp_words;
  // The division phase is estimated with 100 words of margin over p, and also counts
  // 2·(result_words + temp_words) words alongside the product and Newton memory.
  const u64_t pd = p + 100;
  const u64_t division =
      series_mul_memory<W>(pd + 9, tasks) + 2 * w * (result_words + temp_words) + w * BigFloatR_div_P_psize((upL_t)pd);
  // The requirement is the peak of the two phases.
  return std::max(series, division);
}

#define TARNEX_EVALUATE(W)                                                                                             \
  template u64_t divide_series_scratch_bytes<W>(u64_t, upL_t);                                                         \
  template void divide_series_into_B<W>(const RunContext&, BigFloat<W>&, const BigFloat<W>&, const BigFloat<W>&,       \
                                        u64_t);                                                                        \
  template BigFloat<W>& divide_series_B<W>(BigFloat<W>&, const RunContext&, const BigFloat<W>&, const BigFloat<W>&,    \
                                           u64_t);                                                                     \
  template BigFloat<W>& BSS_P2B3_Type0<W>::B_Evaluate(BigFloat<W>&, const RunContext&, u64_t, u64_t, u64_t, s64_t)     \
      const;                                                                                                           \
  template u64_t BSS_P2B3_Type0<W>::B_Evaluate_memory(u64_t, upL_t) const;
TARNEX_EVALUATE(u32_t)
TARNEX_EVALUATE(u64_t)

}  // namespace tarnex
