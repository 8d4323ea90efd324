// The Euler-Mascheroni constant by the Brent-McMillan method, n = 2^b:
//   B = sum_{k>=0} (n^k / k!)^2,   A = sum_{k>=0} (n^k / k!)^2 H_k,
//   gamma = A/B - ln n              (error about e^(-4n))
// and, refined, gamma = A/B - C/B^2 - ln n with
//   C = 1/(4n) sum_{k=0..2n} ((2k)!)^3 / ((k!)^4 (16n)^(2k)),
// which reaches twice the precision with the same n. ln n = b ln 2 is summed
// as 18 ArcCoth(26) - 2 ArcCoth(4801) + 8 ArcCoth(8749), times b.
//
// A term range (a, c] of the A/B sums is four exact numbers:
//   Q = (a+1)(a+2)...c,           P / Q   = H_c - H_a,
//   R / Q^2 = sum_k n^(2k) / ((a+1)...k)^2,
//   T / Q^3 = sum_k n^(2k) (H_k - H_a) / ((a+1)...k)^2,
// each n^(2k) a single word with a word exponent. Over (0, N]: R / Q^2 = B - 1
// and T / Q^3 = A, so A/B = T / (Q (Q^2 + R)).
#pragma once
#include "constants/formula.h"
#include "numbers/swap_float.h"
#include "numbers/swap_run_context.h"
#include "series/p2b3.h"
#include "series/plan.h"

namespace tarnex {

template <typename W>
class Series_EulerGamma_BM_AB : public BinarySplittingSeries<W> {
 public:
  explicit Series_EulerGamma_BM_AB(u32_t b) : BinarySplittingSeries<W>(false, 22, 0), b(b) {}

  void MemoryRequirements(u64_t& scratch_bytes, u64_t& result_words, u64_t& temp_words, const PSRPlan& plan,
                          upL_t first_block, upL_t tasks) const override;
  u64_t TermsForPrecision(u64_t words) const override;
  double SizeAtIndex(double x) const override;
  double CostAtIndex(double x) const override { return SizeAtIndex(x); }
  double PrecisionOfRange(u64_t a, u64_t c) const override;

  // ln of the k-th term of B: 2 (k b ln 2 - ln k!).
  double lam(double k) const;
  // The split of [a, c) where the sizes of the halves are equal, rounded down
  // to an even index (midpoints below 101 terms).
  u64_t split(u64_t a, u64_t c, bool sequential) const;

  // One exact block [a, c) into P, Q, R, T with the work arrays W1..W3 and a
  // budget of s words per number; `levels` top splits run one half after the
  // other, each with all tasks.
  void B_BSR(const MulContext& ctx, ExactFloat<W>& P, ExactFloat<W>& Q, ExactFloat<W>& R, ExactFloat<W>& T,
             ExactFloat<W>& W1, ExactFloat<W>& W2, ExactFloat<W>& W3, u64_t a, u64_t c, upL_t s, int levels,
             StatusLine* status) const;
  // The sums of blocks i0 .. last into the running Q, R, T, each merge kept to
  // the precision its block still needs; X, Y, Z work buffers (2 temp_words).
  void B_PSR(const MulContext& ctx, StatusLine* status, LogFile* log, const PSRPlan& plan, upL_t i0, BigFloat<W>& Q,
             BigFloat<W>& R, BigFloat<W>& T, BigFloat<W>& X, BigFloat<W>& Y, BigFloat<W>& Z) const;

  u32_t b;
};

// The exact numbers of (a, c] with work arrays W1..W3 and s words per number;
// forks while tasks and at least 1000 terms allow.
template <typename W>
void EulerGamma_BM_AB_BSR(const Series_EulerGamma_BM_AB<W>& series, const MulContext& ctx, ExactFloat<W>& P,
                          ExactFloat<W>& Q, ExactFloat<W>& R, ExactFloat<W>& T, ExactFloat<W>& W1, ExactFloat<W>& W2,
                          ExactFloat<W>& W3, u64_t a, u64_t c, upL_t s, upL_t merge_tasks);
// Merges the upper range (Pr, Qr, Rr, Tr) into the lower one, whose records
// receive the results in their own buffers:
//   P = Pl Qr + Pr Ql, Q = Ql Qr, R = Rl Qr^2 + Rr, T = Tl Qr^3 + Pl Qr Rr + Ql Tr.
template <typename W>
void EulerGamma_BM_AB_BSR_merge(const MulContext& ctx, ExactFloat<W>& Pl, ExactFloat<W>& Ql, ExactFloat<W>& Rl,
                                ExactFloat<W>& Tl, const ExactFloat<W>& Pr, const ExactFloat<W>& Qr,
                                const ExactFloat<W>& Rr, ExactFloat<W>& Tr, ExactFloat<W>& W1, ExactFloat<W>& W2,
                                ExactFloat<W>& W3);

// The refinement series C: P(k) = R(k) = (2k-1)^3, Q(k) = k 2^(2b+5), so that
// P/Q over 1..N sums the terms of C beyond the first: C = (P + Q) / (4n Q).
template <typename W>
class Series_EulerGamma_BMR_C : public BSS_P2B3_Type0<W> {
 public:
  explicit Series_EulerGamma_BMR_C(u32_t b);
  u64_t TermsForPrecision(u64_t words) const override;
  u64_t PrecisionAtIndex(u64_t index, u64_t precision) const override;
  double SizeAtIndex(double x) const override;
  double CostAtIndex(double x) const override { return SizeAtIndex(x); }
  double PrecisionOfRange(u64_t a, u64_t c) const override;
  void BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>& S2, u64_t a,
               u64_t c) const override;
  // ln of the k-th term.
  double lt(u64_t k) const;
  u32_t b;
};

// Words of precision the correction needs beyond the reach 4n nats of A/B:
// min(reach, p - reach), 0 when A/B alone reaches p.
u64_t euler_correction_words(u32_t b, u64_t p);
// The same for p words of V (swap floats hold 64-bit words in both programs).
template <typename V>
u64_t euler_correction_words_of(u32_t b, u64_t p);

// acc = A/B - C/B^2 to p words, with B = (R + S) / S and S = Q^2 of the A/B
// sums. The words of AB, X (a spare number), S and RS go back to the allocator
// through their holders as soon as they are consumed; acc's words are reused.
void EulerGamma_BMR_series_C_B(u32_t b, const RunContext& ctx, u64_t p, BigFloat<wtype>& acc, BigFloat<wtype>& AB,
                               BigFloat<wtype>& X, BigFloat<wtype>& S, BigFloat<wtype>& RS, kzp::OwnedBuffer& ab_words,
                               kzp::OwnedBuffer& x_words, kzp::OwnedBuffer& s_words, kzp::OwnedBuffer& rs_words);

// r = C/B^2 to pc > 0 words ("Summing: " and "Division..."), from acc = S and
// X = R + S (their top pc + 2 words at least, capacity pc + 16 words); acc and
// X are overwritten. r's words (pc + 3) come from the run's allocator and
// belong to the caller.
template <typename V>
void EulerGamma_BMR_correction_B(u32_t b, const RunContext& ctx, u64_t pc, BigFloat<V>& acc, BigFloat<V>& X,
                                 BigFloat<V>& r);

class EulerGamma_BM_B : public ConstantFormula_B {
 public:
  // exponent: b of n = 2^b (the refined formula is given the descriptor's b - 1).
  EulerGamma_BM_B(bool refined, u32_t exponent, const DigitCounts& counts, u64_t tasks);
  std::string get_name() const override { return refined ? "Brent-McMillan (refined)" : "Brent-McMillan"; }
  std::string get_long_name() const override;
  BigFloat<wtype>& compute_value(BigFloat<wtype>& out, const RunContext& ctx) override;
  bool refined;
  u32_t b;
};

// The A/B sums over swap files (euler_ab_swap.cpp): the engine of three-integer
// series carried over to the four numbers of a range. Frames:
//   "Series_EulerGamma_BM_AB::S_PSR()"  1: "PSR:" k, running sums "Q1" "R1" "T1"
//                                       2: "PSR:" k, block k "P0" "Q0" "R0" "T0",
//                                          then Q1, R1, T1
//   "Series_EulerGamma_BM_AB::S_BSR()"  1: lower half "P0" "Q0" "R0" "T0"
//                                       2: lower half again, higher half "P1".."T1"
using SwapABSeries = Series_EulerGamma_BM_AB<u64_t>;

// Sums blocks first_block .. N - 1 into the running Q, R, T.
void S_PSR(const SwapABSeries& series, const kzp::SwapRunContext& ctx, const PSRPlan& plan, upL_t first_block,
           kzp::SwapFloatO& Q, kzp::SwapFloatO& R, kzp::SwapFloatO& T);
// The trailing blocks (not before first_block) that the working memory holds,
// summed in memory into "kqf_Qstart.sf", "kqf_Rstart.sf", "kqf_Tstart.sf";
// returns the first block summed.
upL_t S_PSR_Start(const SwapABSeries& series, const kzp::SwapRunContext& ctx, const PSRPlan& plan, upL_t first_block,
                  kzp::SwapFloatO& Q, kzp::SwapFloatO& R, kzp::SwapFloatO& T);
// The exact numbers of [a, b): in memory when the range fits, else split in
// two halves whose results are checkpointed.
void S_BSR(const SwapABSeries& series, const kzp::SwapRunContext& ctx, kzp::SwapFloatO& P, kzp::SwapFloatO& Q,
           kzp::SwapFloatO& R, kzp::SwapFloatO& T, int depth, u64_t a, u64_t b);
// [a, b) in memory when it fits (checked by its residues); false when it does
// not fit and can still be split. A single term, or a range of fewer than 10
// words, that does not fit ends the run.
bool S_BSR_End(const SwapABSeries& series, const kzp::SwapRunContext& ctx, kzp::SwapFloatO& P, kzp::SwapFloatO& Q,
               kzp::SwapFloatO& R, kzp::SwapFloatO& T, u64_t a, u64_t b);
// The exact join of [a, m) (P0..T0) and [m, b) (P1..T1).
void S_BSR_merge(const kzp::SwapRunContext& ctx, kzp::SwapFloatO& P, kzp::SwapFloatO& Q, kzp::SwapFloatO& R,
                 kzp::SwapFloatO& T, const kzp::SwapFloat& P0, const kzp::SwapFloat& Q0, const kzp::SwapFloat& R0,
                 const kzp::SwapFloat& T0, const kzp::SwapFloat& P1, const kzp::SwapFloat& Q1, const kzp::SwapFloat& R1,
                 const kzp::SwapFloat& T1);
// Block (P0..T0) in front of the running sums (Q1, R1, T1), kept to h words.
void S_PSR_merge(const kzp::SwapRunContext& ctx, kzp::SwapFloatO& Q, kzp::SwapFloatO& R, kzp::SwapFloatO& T,
                 const kzp::SwapFloat& P0, const kzp::SwapFloat& Q0, const kzp::SwapFloat& R0, const kzp::SwapFloat& T0,
                 const kzp::SwapFloat& Q1, const kzp::SwapFloat& R1, const kzp::SwapFloat& T1, u64_t h);
// The working memory of the in-memory start from block i.
u64_t S_PSR_block_need(const SwapABSeries& series, const PSRPlan& plan, upL_t i, upL_t tasks);

// Brent-McMillan without refinement over swap files: the A/B sums, the
// quotient and ln n, all over swap.
class EulerGamma_BM_S : public ConstantFormula_S {
 public:
  EulerGamma_BM_S(u32_t exponent, const DigitCounts& counts, u64_t tasks, u64_t budget, u64_t min_io);
  std::string get_name() const override { return "Brent-McMillan"; }
  std::string get_long_name() const override;
  kzp::SwapFloatO compute(const kzp::SwapRunContext& ctx) override;
  u32_t b;
};

// Brent-McMillan with refinement over swap files: the A/B sums and the
// correction C/B^2 summed over swap like the plain form's sums.
class EulerGamma_BMR_S : public ConstantFormula_S {
 public:
  // exponent: the runnable's b - 1, as for the in-memory refined formula.
  EulerGamma_BMR_S(u32_t exponent, const DigitCounts& counts, u64_t tasks, u64_t budget, u64_t min_io);
  std::string get_name() const override { return "Brent-McMillan (refined)"; }
  std::string get_long_name() const override;
  kzp::SwapFloatO compute(const kzp::SwapRunContext& ctx) override;
  u32_t b;
};

// " ( n = 2^e )".
std::string EulerGamma_parameter_text(u32_t e);

}  // namespace tarnex
