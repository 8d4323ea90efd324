// Plain scalar conversion of every width, one field at a time in stream order.
#include <algorithm>
#include "multiply/fft/convert.h"
#include "platform/errors.h"

namespace kzp {

namespace {

// The slot of field f: the low stream fills the first four slots of each vector
// of eight, the high stream (from field h on) the last four.
inline u64_t slot_of(u64_t f, u64_t h) {
  if (f < h) return 8 * (f / 4) + f % 4;
  f -= h;
  return 8 * (f / 4) + 4 + f % 4;
}

void check_width(int b) {
  if (b < H32V2_MIN_BITS || b > H32V2_MAX_BITS) assertion_failure("Invalid Function Parameters:   ", "", "");
}

}  // namespace

void h32v2_unpack_portable(int b, u32_t* points, u64_t N, const u32_t* words, u64_t L) {
  check_width(b);
  h32v2_check(b, N, L);
  const u64_t h = N / 2;
  const u32_t mask = (u32_t(1) << b) - 1;
  for (u64_t f = 0; f < N; f++) {
    // A field starts at most 31 bits into a word and is at most 21 bits wide,
    // so it lies within two consecutive words.
    const u64_t bit = f * static_cast<u64_t>(b);
    const u64_t q = bit / 32;
    u64_t window = 0;
    if (q < L) window = words[q];
    if (q + 1 < L) window |= u64_t(words[q + 1]) << 32;
    points[slot_of(f, h)] = static_cast<u32_t>(window >> (bit % 32)) & mask;
  }
}

void h32v2_pack_portable(int b, const u32_t* points, u64_t N, u32_t* words, u64_t L) {
  check_width(b);
  h32v2_check(b, N, L);
  const u64_t h = N / 2;
  const u32_t mask = (u32_t(1) << b) - 1;
  // Fields are appended to a bit accumulator in stream order and whole words
  // leave it; the loop ends as soon as the L-th word is out, so no slot past the
  // last needed field is read and no word past L is written.
  u64_t acc = 0;
  int held = 0;
  u64_t out = 0;
  for (u64_t f = 0; out < L && f < N; f++) {
    acc |= u64_t(points[slot_of(f, h)] & mask) << held;
    held += b;
    while (held >= 32 && out < L) {
      words[out++] = static_cast<u32_t>(acc);
      acc >>= 32;
      held -= 32;
    }
  }
}

namespace {

// The scalar forms as kernels of one width each.
template <int B>
void unpack_width(u32_t* points, u64_t N, const u32_t* words, u64_t L) {
  h32v2_unpack_portable(B, points, N, words, L);
}
template <int B>
void pack_width(const u32_t* points, u64_t N, u32_t* words, u64_t L) {
  h32v2_pack_portable(B, points, N, words, L);
}

constexpr H32v2_Unpack UNPACK[H32V2_WIDTHS] = {unpack_width<9>,  unpack_width<10>, unpack_width<11>, unpack_width<12>,
                                               unpack_width<13>, unpack_width<14>, unpack_width<15>, unpack_width<16>,
                                               unpack_width<17>, unpack_width<18>, unpack_width<19>, unpack_width<20>,
                                               unpack_width<21>};
constexpr H32v2_Pack PACK[H32V2_WIDTHS] = {
    pack_width<9>,  pack_width<10>, pack_width<11>, pack_width<12>, pack_width<13>, pack_width<14>, pack_width<15>,
    pack_width<16>, pack_width<17>, pack_width<18>, pack_width<19>, pack_width<20>, pack_width<21>};

}  // namespace

const H32v2_Kernels& h32v2_kernels_portable() {
  static constexpr H32v2_Kernels table = {"portable", UNPACK, PACK};
  return table;
}

}  // namespace kzp
