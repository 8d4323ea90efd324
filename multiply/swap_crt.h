// Products through half-length cyclic and negacyclic products over swap files:
// the swap form of CRT_mulp (crt.h). The residues, the transforms and the half
// products live in temporary swap files; only the caller's work buffer is in
// memory. Temporary files, each released as soon as it has been consumed:
//
//   "kqr_CRT_Ac.sf"  "kqr_CRT_An.sf"      A's residues (only when A > N words)
//   "kqr_CRT_T(Ac).sf" "kqr_CRT_T(Bc).sf"  the cyclic transforms
//   "kqr_CRT_Cc.sf"                       the product modulo W^N - 1
//   "kqr_CRT_T(An).sf" "kqr_CRT_T(Bn).sf"  the negacyclic transforms
//   "kqr_CRT_Cn.sf"                       the product modulo W^N + 1
//
// The split, the negation and the combination work on 32-bit digits and see
// the work buffer as two halves of g digits; the 64-bit forms pass every count
// and position doubled.
#pragma once
#include <memory>
#include <string>
#include "multiply/swap_multiplier.h"
#include "platform/types.h"

namespace kzp {

// A new file of result_words words of type W under name, holding the words
// [start, end) of A * B, handed to out. Needs na + nb <= 2N, N the transform's
// convolution length in words (the process ends otherwise). Every temporary
// file is released and every label popped before an exception leaves.
template <typename W>
void CRT_mulp(ftp_t& transform, std::unique_ptr<SwapFile>& out, SwapDescriptor& descriptor, const std::string& name,
              upL_t result_words, upL_t start, upL_t end, SwapRef A, upL_t na, SwapRef B, upL_t nb, void* buffer,
              u64_t buffer_bytes, StatusLine* status);

// N < na <= 2N digits at A: the cyclic residue (N digits) at cyc and the
// negacyclic one at neg. True when the negacyclic residue is W^N.
bool CRT_split_S(const SwapRef& A, upL_t na, const SwapRef& cyc, const SwapRef& neg, upL_t N, u32_t* buffer,
                 upL_t buffer_words, StatusLine* status);
// -B modulo W^N + 1 (nb <= N) as N digits at dst; true when it is W^N.
bool CRT_negate_S(const SwapRef& dst, upL_t N, const SwapRef& B, upL_t nb, u32_t* buffer, upL_t buffer_words);
// The digits [start, end) of the number X below W^(2N) - 1 with X = Cc modulo
// W^N - 1 and X = Cn + t W^N modulo W^N + 1, written from out. With N digits
// no more than half the buffer both residues are combined in memory and the
// end-around correction is always made; otherwise they stream through the
// halves and only the whole window [0, 2N) gets it.
void CRT_combine_S(const SwapRef& out, upL_t start, upL_t end, const SwapRef& Cc, const SwapRef& Cn, int t, upL_t N,
                   u32_t* buffer, upL_t buffer_words, StatusLine* status);

}  // namespace kzp
