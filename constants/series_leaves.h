// The leaves of the constants' series: the exact numbers of a short term range,
// computed with word arithmetic on caller buffers, each number with its value
// modulo 2^61 - 1. The binary-splitting engines call them for ranges below a
// series' leaf size and merge the results.
//
// P2B3 leaves (P sum numerator, Q denominator product, R ratio-numerator
// product) take the three result records, two scratch records and the range
// [first, end), whose terms are first + 1 .. end. Every record states its
// capacity; a record too small raises the buffer-too-small error with the
// leaf's name before anything is written.
#pragma once
#include "numbers/records.h"
#include "platform/types.h"

namespace tarnex {

using kzp::BasicInt;
using kzp::ExactFloat;

// ---- Pi -------------------------------------------------------------------
// Chudnovsky: r(k) = (2k-1)(6k-5)(6k-1), p(k) = r(k)(13591409 + 545140134 k),
// q(k) = 10939058860032000 k^3, alternating. Ramanujan: r(k) = (2k-1)(4k-3)(4k-1),
// p(k) = r(k)(1103 + 26390 k), q(k) = 3073907232 k^3.
template <typename W>
void Pi_Chudnovsky_BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>& S2,
                           kzp::u64_t first, kzp::u64_t end);
template <typename W>
void Pi_Ramanujan_BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>& S2,
                          kzp::u64_t first, kzp::u64_t end);

// ---- Zeta(3) --------------------------------------------------------------
// The single terms k of the short (AZ1) and long (AZ2) series, and the range
// leaf of both (alternating).
template <typename W>
void Zeta3_AZ1_BSR_End1(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, kzp::u64_t k);
template <typename W>
void Zeta3_AZ2_BSR_End_P1(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, kzp::u64_t k);
template <typename W>
void Zeta3_AZ_BSR_small(bool long_series, BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1,
                        BasicInt<W>& S2, kzp::u64_t first, kzp::u64_t end);

// ---- Lemniscate -----------------------------------------------------------
// ArcSinlemn(n/d): P = R = n^4 (2k-1)(4k-3), Q = d^4 (2k)(4k+1).
template <typename W>
void ArcSinlemn_BSR_End1(kzp::u64_t n4, kzp::u64_t d4, BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1,
                         BasicInt<W>& S2, kzp::u64_t first, kzp::u64_t end);

// ---- Catalan's constant ---------------------------------------------------
// Lupas: R = 32 k^3 (2k-1), Q = (4k+1)^2 (4k+3)^2, P = R (40k^2 + 56k + 19),
// alternating.
template <typename W>
void Catalan_Lupas_BSR_End1(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>& S2,
                            kzp::u64_t first, kzp::u64_t end);
// The same range with the common factors of every merge's left R and right Q
// divided out: P, Q and R of End1 divided by one integer G, so P / Q and R / Q
// are unchanged and the numbers shorter. At most LUPAS_REDUCED_TERMS terms.
constexpr kzp::u64_t LUPAS_REDUCED_TERMS = 128;
template <typename W>
void Catalan_Lupas_BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>& S2,
                           kzp::u64_t first, kzp::u64_t end);
// Before the merge of [a, m) and [m, b) of Lupas' series above the leaf (both
// halves from Catalan_Lupas_BSR_End or merges through this): divides the left
// half's R1 and the right half's Q2 by their common factor from the primes
// below 4 (b - a) + 5, hashes kept, so the merged P, Q and R come out divided by
// it. Merges of many terms are left as they are.
template <typename W>
void Catalan_Lupas_reduce_halves(BasicInt<W>& R1, BasicInt<W>& Q2, kzp::u64_t a, kzp::u64_t m, kzp::u64_t b);
// Huvent: the term a = end of the base-64 series as one fraction P / Q, P
// scaled by 2^(-6a) (a word exponent and shifted words), Q unscaled.
template <typename W>
void Catalan_Huvent_BSR_End(ExactFloat<W>& P, ExactFloat<W>& Q, kzp::u64_t a);

// ---- Euler-Mascheroni -----------------------------------------------------
// Refinement series C: P = R = (2k-1)^3, Q = k 2^(2b + 5).
template <typename W>
void EulerGamma_BMR_seriesC_BSR_End1(kzp::u32_t b, BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1,
                                     BasicInt<W>& S2, kzp::u64_t first, kzp::u64_t end);
// Brent-McMillan A/B with n = 2^e: the one-term range (k-1, k] and the
// two-term range (k-2, k] as D (harmonic part), Q, B and A.
template <typename W>
void EulerGamma_BM_AB_leaf_init(kzp::u32_t e, ExactFloat<W>& D, ExactFloat<W>& Q, ExactFloat<W>& B, ExactFloat<W>& A,
                                kzp::u64_t k);
template <typename W>
void EulerGamma_BM_AB_leaf_terms(kzp::u32_t e, ExactFloat<W>& D, ExactFloat<W>& Q, ExactFloat<W>& B, ExactFloat<W>& A,
                                 kzp::u64_t k);
// Refuses a Brent-McMillan exponent b whose reach 4 * 2^b nats falls short of
// the precision: prints the warning with the target and the limit in decimal
// digits and ends the program. Returns when the parameter suffices.
void check_euler_parameter(kzp::u32_t b, kzp::u64_t words);
// The same test without printing: true when 2^b is large enough.
bool euler_parameter_suffices(kzp::u32_t b, kzp::u64_t words);

// ---- e --------------------------------------------------------------------
// P / Q = sum over j = a+1 .. n of s_j / ((a+1) ... j), Q = (a+1) ... n, with
// s_j = 1 (exp(1), N) or alternating from +1 (exp(-1), A). The splitting forms
// halve ranges of 8 terms or more; the end forms need n - a >= 2.
template <typename W>
void E_TaylorN_BSR(BasicInt<W>& P, BasicInt<W>& Q, kzp::u64_t a, kzp::u64_t n);
template <typename W>
void E_TaylorA_BSR(BasicInt<W>& P, BasicInt<W>& Q, kzp::u64_t a, kzp::u64_t n);
template <typename W>
void E_TaylorN_BSR_End_PQ1(BasicInt<W>& P, BasicInt<W>& Q, kzp::u64_t a, kzp::u64_t n);
template <typename W>
void E_TaylorA_BSR_End_PQ1(BasicInt<W>& P, BasicInt<W>& Q, kzp::u64_t a, kzp::u64_t n);

// ---- ArcCoth --------------------------------------------------------------
// Terms k = first+1 .. end (end >= first + 2) of ArcCoth(x) with x2 = x^2:
// P / Q = sum 1 / ((2k+1) x2^(k - first)), Q = prod (2k+1) x2, R = prod (2k+1).
// ArcCoth_BSR_End picks the member by the size of the per-term factors.
template <typename W>
void ArcCoth_BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, kzp::u64_t x2, kzp::u64_t first, kzp::u64_t end);
// Factors (2k+1) x2 of one word each.
template <typename W>
void ArcCoth_BSR_End_small(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, kzp::u64_t x2, kzp::u64_t first,
                           kzp::u64_t end);
// (2k+1) of one word, x2 of one or (32-bit words) two words, applied apart.
template <typename W>
void ArcCoth_BSR_End_large(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, kzp::u64_t x2, kzp::u64_t first,
                           kzp::u64_t end);
// 32-bit words, range ends above 2^31 - 1: (2k+1) of two words.
void ArcCoth_BSR_End_PQR2(BasicInt<kzp::u32_t>& P, BasicInt<kzp::u32_t>& Q, BasicInt<kzp::u32_t>& R, kzp::u64_t x2,
                          kzp::u64_t first, kzp::u64_t end);

}  // namespace tarnex
