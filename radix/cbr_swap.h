// The radix conversion of a fraction held in swap storage into words of the
// decimal radix R = 10^19 in a swap file, and the two residues modulo
// p = 2^61 - 1 that prove it.
//
// The conversion is the in-memory one's recursion with its upper levels on
// disk: a range of m digit words that does not fit the working memory is cut
// at e = the largest power of two below m; its bottom m - e digits are those
// of y = frac(z R^e), a swap product with a power R^(2^k) built once by
// squaring, its top e digits those of z itself. Ranges that fit the working
// memory are converted there whole. The digit after a top part is compared
// with the first digit of the part below it, which repairs a carry across the
// cut on disk and detects a broken product.
//
//   digit file:  | word 0 (last digits) | ... | word d - 1 (first digits) |
//   a range of m words at lo:  [lo, lo + m - e) bottom part, [lo + m - e, lo + m) top part
#pragma once
#include <vector>
#include "numbers/swap_float.h"
#include "numbers/swap_run_context.h"
#include "platform/types.h"

namespace kzp {

// Digit words of 10^19 that n decimal digits are converted to: two to three
// guard words beyond them.
inline u64_t swap_decimal_words(u64_t n) { return n / 19 + 3; }

// The working memory that converts a range of m digit words in memory, with
// its fraction and digit words.
u64_t cbr_swap_range_bytes(u64_t m, upL_t tasks);
// The largest range that `bytes` of working memory convert in memory (0 when
// not even the smallest one fits).
u64_t cbr_swap_range_words(u64_t bytes, upL_t tasks);

// The working memory that the conversion into d digit words needs at the
// least (ram), and the swap files it holds at most beside x and the digit
// words (disk) when it runs in `memory` bytes of working memory (or in ram,
// where that is more). Both bounds: every product of the conversion runs in
// any working memory of at least ram, each on a transform that fits it. A
// sizing beyond every product throws.
void kzd_CBRv2_memory_S(u64_t d, u64_t memory, upL_t min_io, upL_t tasks, u64_t& ram, u64_t& disk);
// The same for the binary side of its proof (CBRv2_power_table_S): the power
// R^d, its squares and products and its product with the fraction. Returns 0.
int kzd_CBRv2_scratch_S(u64_t d, u64_t memory, upL_t min_io, upL_t tasks, u64_t& ram, u64_t& disk);

// The lengths in words that the swap products of both size their transforms
// by, the conversion's (in `memory` bytes of working memory) and then the
// proof's: each the most words of one product, which may take fewer (a
// power's low zero words are not stored, a fraction may end early).
std::vector<u64_t> cbr_swap_product_bounds(u64_t d, u64_t memory, upL_t tasks);

// The fraction of x (its words below the point) into d words of 10^19 at the
// offsets 0 .. 8d of out, least significant first. The working memory of ctx
// serves the in-memory ranges and the swap products in turn. Returns 0,
// CBR_OVERLAP_MISMATCH or CBR_POWER_CHECK_FAILED.
int CBRv2_convert_swap(const SwapRunContext& ctx, SwapFile& out, u64_t d, const SwapFloat& x);

// The d words of out read as a number in radix 10^19, mod p.
u64_t hash_swap_words_radix(const SwapRunContext& ctx, SwapFile& out, u64_t d);

// floor(x_k 10^(19 d)) mod p into residue, x_k the top k = 19 d log2(10) / 64
// + 4 fraction words of x (the words the conversion reads). The power is
// checked against its own residue first: CBR_POWER_HASH_MISMATCH when it
// fails, else 0.
int CBRv2_power_table_S(const SwapRunContext& ctx, u64_t d, const SwapFloat& x, u64_t& residue);

// Test hooks: when set, called with the digit file after the conversion
// (converted), and with every product of a split (split); a nonzero
// max_range_words caps the ranges converted in memory, so that small numbers
// run through several levels on disk, and a nonzero memory_power_words the
// power of the proof squared in memory.
struct SwapConversionHooks {
  static inline u64_t max_range_words = 0;
  static inline u64_t memory_power_words = 0;
  static inline void (*converted)(SwapFile& out, u64_t d) = nullptr;
  static inline void (*split)(SwapFloatO& product) = nullptr;
};

}  // namespace kzp
