// The AVX2 conversion kernels against the portable forms: every width, every
// word count around the block, step and case boundaries, unaligned buffers with
// guard zones, and buffers of exactly the needed size (for a sanitizer build).
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <string>
#include <vector>
#include "convert_test_util.h"
#include "multiply/fft/convert.h"

using namespace kzp;
using namespace convert_test;

namespace {

constexpr u32_t POISON = 0xA5A5A5A5u;

// The AVX2 table against the portable forms.
const H32v2_Unpack* const UNPACK = h32v2_kernels_avx2().unpack;
const H32v2_Pack* const PACK = h32v2_kernels_avx2().pack;

u64_t max_words(int b, u64_t N) { return N * b / 32; }

// Kernel against the portable form for one (b, N, L) in both directions, the
// buffers `shift` words off their natural place. Returns the first fault.
std::string compare(int b, u64_t N, u64_t L, size_t shift, std::mt19937_64& rng) {
  {
    Guarded words(L, shift, 0);
    fill_random(words.data(), L, rng);
    const std::vector<u32_t> input = words.contents();
    Guarded points(N, (shift * 3) % 8, POISON);
    std::vector<u32_t> expect(N);
    h32v2_unpack_portable(b, expect.data(), N, input.data(), L);
    UNPACK[b - H32V2_MIN_BITS](points.data(), N, words.data(), L);
    const std::vector<u32_t> got = points.contents();
    if (got != expect) {
      const size_t s = std::mismatch(got.begin(), got.end(), expect.begin()).first - got.begin();
      return "unpack: slot " + std::to_string(s) + " differs";
    }
    if (!points.guards_intact()) return "unpack: write outside the slots";
    if (!words.guards_intact() || words.contents() != input) return "unpack: the words changed";
  }
  {
    Guarded points(N, shift, 0);
    fill_random(points.data(), N, rng);  // with bits above b, which must be dropped
    const std::vector<u32_t> input = points.contents();
    Guarded words(L, (shift * 5) % 8, POISON);
    std::vector<u32_t> expect(L);
    h32v2_pack_portable(b, input.data(), N, expect.data(), L);
    PACK[b - H32V2_MIN_BITS](points.data(), N, words.data(), L);
    const std::vector<u32_t> got = words.contents();
    if (got != expect) {
      const size_t i = std::mismatch(got.begin(), got.end(), expect.begin()).first - got.begin();
      return "pack: word " + std::to_string(i) + " differs";
    }
    if (!words.guards_intact()) return "pack: write outside the words";
    if (!points.guards_intact() || points.contents() != input) return "pack: the slots changed";
  }
  return "";
}

}  // namespace

// Every word count from none to full for slot counts that give the low and
// the high stream from one step up to several blocks, so every combination of
// block loop, step loop, tail and low-only continuation occurs in both cases.
TEST(ConvertAvx2, EveryWordCountMatchesPortable) {
  std::mt19937_64 rng(31337);
  for (int b = H32V2_MIN_BITS; b <= H32V2_MAX_BITS; b++) {
    std::vector<u64_t> Ns = {128, 256, 384, 640, 1024, 1536};
    if (b == 16) Ns.insert(Ns.end(), {32, 64, 96, 160, 224});
    for (u64_t N : Ns) {
      for (u64_t L = 0; L <= max_words(b, N); L++) {
        const std::string fault = compare(b, N, L, L % 8, rng);
        if (!fault.empty()) {
          ADD_FAILURE() << "b=" << b << " N=" << N << " L=" << L << ": " << fault;
          return;
        }
      }
    }
  }
}

// Long transforms: word counts around the case split, the ends and the block
// and step multiples of both streams, plus a random sample.
TEST(ConvertAvx2, LongTransformsMatchPortable) {
  std::mt19937_64 rng(4242);
  for (int b = H32V2_MIN_BITS; b <= H32V2_MAX_BITS; b++) {
    for (u64_t N : {u64_t(5) << 10, u64_t(3) << 12, u64_t(1) << 13}) {
      const u64_t half = max_words(b, N) / 2, full = max_words(b, N);
      const u64_t step = 2 * b, block = b % 2 == 1 ? 8 * b : 8 * b / (b & -b);  // in 32-bit words
      std::vector<u64_t> Ls = {0, 1, 2, half - 1, half, half + 1, half + 2, full - 1, full};
      for (u64_t m = 1; m <= 3; m++) {
        for (u64_t base : {u64_t(0), half}) {
          for (u64_t unit : {step, block}) {
            for (s64_t d : {-1, 0, 1}) Ls.push_back(base + m * unit + d);
          }
        }
      }
      for (int i = 0; i < 20; i++) Ls.push_back(rng() % (full + 1));
      for (u64_t L : Ls) {
        if (L > full) continue;
        const std::string fault = compare(b, N, L, L % 8, rng);
        if (!fault.empty()) {
          ADD_FAILURE() << "b=" << b << " N=" << N << " L=" << L << ": " << fault;
          return;
        }
      }
    }
  }
}

// Buffers of exactly N slots and L words on the heap, one word off the
// allocator's alignment: a sanitizer build reports any read or write past
// their ends, which the guard zones above cannot see for reads.
TEST(ConvertAvx2, ExactBuffers) {
  std::mt19937_64 rng(5);
  for (int b = H32V2_MIN_BITS; b <= H32V2_MAX_BITS; b++) {
    for (u64_t N : {u64_t(128), u64_t(512), u64_t(640)}) {
      const u64_t full = max_words(b, N);
      for (u64_t L : {u64_t(0), u64_t(1), full / 2 - 1, full / 2, full / 2 + 1, full / 2 + 7, full - 1, full}) {
        std::vector<u32_t> words(L + 1), points(N + 1), expect_points(N), expect_words(L);
        fill_random(words.data() + 1, L, rng);
        UNPACK[b - H32V2_MIN_BITS](points.data() + 1, N, words.data() + 1, L);
        h32v2_unpack_portable(b, expect_points.data(), N, words.data() + 1, L);
        ASSERT_TRUE(std::equal(expect_points.begin(), expect_points.end(), points.begin() + 1))
            << "unpack b=" << b << " N=" << N << " L=" << L;
        fill_random(points.data() + 1, N, rng);
        PACK[b - H32V2_MIN_BITS](points.data() + 1, N, words.data() + 1, L);
        h32v2_pack_portable(b, points.data() + 1, N, expect_words.data(), L);
        ASSERT_TRUE(std::equal(expect_words.begin(), expect_words.end(), words.begin() + 1))
            << "pack b=" << b << " N=" << N << " L=" << L;
      }
    }
  }
}
