// Seams of the out-of-core output stages, added over a stream window: the
// product words [lo, hi) stored in a swap file from ref (word w at
// ref.offset + 4*(w - lo)). A seam slot is a signed number of W 32-bit words
// (two's complement) that belongs at product word p; the words of the region
// it enters run from p to end - 1.
//
// Regions that start below the window keep a summary, as in memory
// (seam_window.h): their first W words, then at summary[W / 2] the flags
// NOT_ALL_ONES (1) and NOT_ALL_ZERO (2) of their words from p + W up to the
// window's start, so that a carry from below reaches the window exactly.
#pragma once
#include "platform/types.h"
#include "storage/swap_file.h"

namespace kzp {

struct SeamStreamWindow {
  SwapRef ref;
  u64_t lo, hi;
};

// Adds the signed slot of `width` words (4, 6, 8 or 10) and the carry-in at
// product word p, runs the carry up to word end - 1 and returns what leaves
// word end - 1 (0 when end lies above the window). Words below the window come
// from the summary when one is given; without one a carry that would cross
// into the window from below is lost. n words of scratch.
s32_t NTT_add_seam_S(u32_t width, const SeamStreamWindow& w, u64_t p, u64_t end, const u32_t* slot, s32_t carry,
                     const u64_t* summary, u32_t* scratch, upL_t n);

// The same for the four widths by name.
s32_t NTT_add_seam4_S(const SeamStreamWindow& w, u64_t p, u64_t end, const u32_t* slot, s32_t carry,
                      const u64_t* summary, u32_t* scratch, upL_t n);
s32_t NTT_add_seam6_S(const SeamStreamWindow& w, u64_t p, u64_t end, const u32_t* slot, s32_t carry,
                      const u64_t* summary, u32_t* scratch, upL_t n);
s32_t NTT_add_seam8_S(const SeamStreamWindow& w, u64_t p, u64_t end, const u32_t* slot, s32_t carry,
                      const u64_t* summary, u32_t* scratch, upL_t n);
s32_t NTT_add_seam10_S(const SeamStreamWindow& w, u64_t p, u64_t end, const u32_t* slot, s32_t carry,
                       const u64_t* summary, u32_t* scratch, upL_t n);

}  // namespace kzp
