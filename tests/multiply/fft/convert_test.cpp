// Conversion between words and point slots, through the dispatchers (the
// program's own kernels) and the portable forms, against a bit-by-bit model.
#include "multiply/fft/convert.h"
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "convert_test_util.h"

using namespace kzp;
using namespace convert_test;

namespace {

constexpr bool SMALL = sizeof(void*) == 4;  // the 32-bit program runs under an emulator
constexpr u32_t POISON = 0xA5A5A5A5u;       // above 2^21: never a field value

using UnpackFn = void (*)(int, u32_t*, u64_t, const u32_t*, u64_t);
using PackFn = void (*)(int, const u32_t*, u64_t, u32_t*, u64_t);
struct Converter {
  const char* name;
  UnpackFn unpack;
  PackFn pack;
};
const Converter CONVERTERS[] = {
    {"dispatcher", h32v2_unpack, h32v2_pack},
    {"portable", h32v2_unpack_portable, h32v2_pack_portable},
};

// Slot counts worth trying for width b: multiples of 128 (of 32 for b = 16),
// including lengths of the shapes 3*2^k and 5*2^k.
std::vector<u64_t> slot_counts(int b) {
  std::vector<u64_t> Ns = SMALL ? std::vector<u64_t>{128, 384} : std::vector<u64_t>{128, 384, 640};
  if (b == 16) Ns.insert(Ns.end(), {32, 96, 160});
  return Ns;
}

u64_t max_words(int b, u64_t N) { return N * b / 32; }

// Unpacks L random words and checks every slot, the guard zones and that the
// words are left as they were. Returns a description of the first fault.
std::string check_unpack(UnpackFn unpack, int b, u64_t N, u64_t L, std::mt19937_64& rng) {
  Guarded words(L, L % 5, 0);
  fill_random(words.data(), L, rng);
  const std::vector<u32_t> input = words.contents();
  Guarded points(N, (L + 3) % 7, POISON);
  unpack(b, points.data(), N, words.data(), L);
  const std::vector<u32_t> expect = model_unpack(b, N, input.data(), L);
  for (u64_t s = 0; s < N; s++) {
    if (points.data()[s] != expect[s]) return "slot " + std::to_string(s) + " differs";
  }
  if (!points.guards_intact()) return "write outside the slots";
  if (!words.guards_intact() || words.contents() != input) return "the words changed";
  return "";
}

// Packs random slots (with random bits above b) into L words and checks them,
// the guard zones and that the slots are left as they were.
std::string check_pack(PackFn pack, int b, u64_t N, u64_t L, std::mt19937_64& rng) {
  Guarded points(N, (L + 1) % 7, 0);
  fill_random(points.data(), N, rng);
  const std::vector<u32_t> input = points.contents();
  Guarded words(L, L % 3, POISON);
  pack(b, points.data(), N, words.data(), L);
  const std::vector<u32_t> expect = model_pack(b, N, input.data(), L);
  for (u64_t i = 0; i < L; i++) {
    if (words.data()[i] != expect[i]) return "word " + std::to_string(i) + " differs";
  }
  if (!words.guards_intact()) return "write outside the words";
  if (!points.guards_intact() || points.contents() != input) return "the slots changed";
  return "";
}

}  // namespace

// Every width, every word count from none to all that the slots hold (both
// cases, every tail length), against the model.
TEST(Convert, MatchesBitStreamModel) {
  std::mt19937_64 rng(12345);
  for (const Converter& c : CONVERTERS) {
    for (int b = H32V2_MIN_BITS; b <= H32V2_MAX_BITS; b++) {
      for (u64_t N : slot_counts(b)) {
        for (u64_t L = 0; L <= max_words(b, N); L++) {
          std::string fault = check_unpack(c.unpack, b, N, L, rng);
          if (fault.empty()) fault = check_pack(c.pack, b, N, L, rng);
          if (!fault.empty()) {
            ADD_FAILURE() << c.name << " b=" << b << " N=" << N << " L=" << L << ": " << fault;
            return;
          }
        }
      }
    }
  }
}

// One word into the high stream: its bits fill high fields 0, 1, 2 and the low
// bits of field 3; every other high slot is zero.
TEST(Convert, FirstWordOfTheHighStream) {
  std::mt19937_64 rng(7);
  struct Case {
    int b;
    u64_t N, L;
  };
  for (const Case& k : {Case{10, 128, 21}, Case{9, 128, 19}, Case{16, 32, 9}}) {
    std::vector<u32_t> words(k.L);
    fill_random(words.data(), k.L, rng);
    std::vector<u32_t> points(k.N, POISON);
    h32v2_unpack(k.b, points.data(), k.N, words.data(), k.L);
    const u32_t top = words[k.L - 1], mask = (1u << k.b) - 1;
    for (u64_t f = 0; f < k.N / 2; f++) {
      const u64_t slot = 8 * (f / 4) + 4 + f % 4;
      const u32_t expect = f * k.b < 32 ? (top >> (f * k.b)) & mask : 0;
      EXPECT_EQ(points[slot], expect) << "b=" << k.b << " high field " << f;
    }
  }
}

// Fields that cross a 64-bit boundary of the words, and one that crosses a
// 32-bit boundary, against their bits written out by hand.
TEST(Convert, StraddlingFields) {
  std::vector<u32_t> words(64);
  std::mt19937_64 rng(99);
  fill_random(words.data(), words.size(), rng);
  std::vector<u32_t> points(128);
  // b = 20, field 3: bits 60..79.
  h32v2_unpack(20, points.data(), 128, words.data(), 40);
  EXPECT_EQ(points[3], (words[1] >> 28) | ((words[2] & 0xffff) << 4));
  // b = 9, field 7: bits 63..71.
  h32v2_unpack(9, points.data(), 128, words.data(), 18);
  EXPECT_EQ(points[8 + 3], (words[1] >> 31) | ((words[2] & 0xff) << 1));
  // b = 21, field 1: bits 21..41.
  h32v2_unpack(21, points.data(), 128, words.data(), 42);
  EXPECT_EQ(points[1], (words[0] >> 21) | ((words[1] & 0x3ff) << 11));

  // Pack of one word: field 0 and the low 11 bits of field 1 (b = 21).
  std::vector<u32_t> slots(128);
  fill_random(slots.data(), slots.size(), rng);
  u32_t one = 0;
  h32v2_pack(21, slots.data(), 128, &one, 1);
  EXPECT_EQ(one, (slots[0] & 0x1fffff) | ((slots[1] & 0x7ff) << 21));
}

// Slots with every bit set give words with every bit set: the bits above b are
// dropped, never carried into the next field. Both cases, every width.
TEST(Convert, AllOnesSlots) {
  for (int b = H32V2_MIN_BITS; b <= H32V2_MAX_BITS; b++) {
    const u64_t N = 256;
    std::vector<u32_t> points(N, 0xffffffffu);
    for (u64_t L : {max_words(b, N) / 2, max_words(b, N) / 2 + 3, max_words(b, N)}) {
      std::vector<u32_t> words(L, 0);
      h32v2_pack(b, points.data(), N, words.data(), L);
      for (u64_t i = 0; i < L; i++) ASSERT_EQ(words[i], 0xffffffffu) << "b=" << b << " L=" << L << " word " << i;
    }
  }
}

// No words: unpack reads nothing (the words may be absent) and zeroes every
// slot; pack writes nothing and reads no slot.
TEST(Convert, NoWordsAtAll) {
  for (int b = H32V2_MIN_BITS; b <= H32V2_MAX_BITS; b++) {
    for (const Converter& c : CONVERTERS) {
      std::vector<u32_t> points(384, POISON);
      c.unpack(b, points.data(), points.size(), nullptr, 0);
      for (u32_t s : points) ASSERT_EQ(s, 0u) << c.name << " b=" << b;
      c.pack(b, nullptr, 384, nullptr, 0);
    }
  }
}

// Words -> slots -> words gives the words back; slots (reduced to b bits) ->
// words -> slots gives the slots back when the words hold them all.
TEST(Convert, RoundTrips) {
  std::mt19937_64 rng(2024);
  for (int b = H32V2_MIN_BITS; b <= H32V2_MAX_BITS; b++) {
    const u64_t N = SMALL ? 256 : 1280;
    for (u64_t L : {u64_t(1), max_words(b, N) / 2 - 1, max_words(b, N) / 2 + 1, max_words(b, N) - 5, max_words(b, N)}) {
      std::vector<u32_t> words(L), back(L), points(N);
      fill_random(words.data(), L, rng);
      h32v2_unpack(b, points.data(), N, words.data(), L);
      h32v2_pack(b, points.data(), N, back.data(), L);
      ASSERT_EQ(back, words) << "b=" << b << " L=" << L;
    }
    std::vector<u32_t> slots(N), again(N), words(max_words(b, N));
    fill_random(slots.data(), N, rng);
    for (u32_t& s : slots) s &= (1u << b) - 1;
    h32v2_pack(b, slots.data(), N, words.data(), words.size());
    h32v2_unpack(b, again.data(), N, words.data(), words.size());
    ASSERT_EQ(again, slots) << "b=" << b;
  }
}

// A failed check is the assertion report, and it comes before anything is
// written: the buffers live in shared memory, so the parent sees what the
// dying child did to them.
TEST(ConvertDeathTest, RejectsBadParameters) {
  struct Case {
    int b;
    u64_t N, L;
  };
  const Case cases[] = {
      {8, 128, 0},    // width below the range
      {22, 128, 0},   // width above the range
      {20, 0, 0},     // no slots
      {16, 0, 0},     // no slots
      {20, 64, 0},    // not a multiple of 128
      {20, 96, 0},    // a multiple of 32 serves only b = 16
      {16, 48, 0},    // not a multiple of 32
      {10, 128, 41},  // one word more than the slots hold
      {21, 256, 169},
  };
  const size_t bytes = 4 * 4096;
  void* shared = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  u32_t* points = static_cast<u32_t*>(shared);
  u32_t* words = points + bytes / 4;
  const std::string report = "FATAL ERROR: Assertion Failure\n\nInvalid Function Parameters:   \n";
  for (const Case& k : cases) {
    for (int direction = 0; direction < 2; direction++) {
      std::fill(points, points + 2 * bytes / 4, POISON);
      if (direction == 0) {
        EXPECT_EXIT(
            {
              prepare_fatal_child();
              h32v2_unpack(k.b, points, k.N, words, k.L);
            },
            testing::ExitedWithCode(1), report)
            << "unpack b=" << k.b << " N=" << k.N << " L=" << k.L;
      } else {
        EXPECT_EXIT(
            {
              prepare_fatal_child();
              h32v2_pack(k.b, points, k.N, words, k.L);
            },
            testing::ExitedWithCode(1), report)
            << "pack b=" << k.b << " N=" << k.N << " L=" << k.L;
      }
      for (size_t i = 0; i < 2 * bytes / 4; i++) {
        ASSERT_EQ(points[i], POISON) << "b=" << k.b << " N=" << k.N << " L=" << k.L << ": touched before the check";
      }
    }
  }
  // The portable forms make the same checks.
  EXPECT_EXIT(
      {
        prepare_fatal_child();
        h32v2_unpack_portable(12, points, 64, words, 0);
      },
      testing::ExitedWithCode(1), report);
  EXPECT_EXIT(
      {
        prepare_fatal_child();
        h32v2_pack_portable(12, points, 128, words, 49);
      },
      testing::ExitedWithCode(1), report);
  munmap(shared, 2 * bytes);
}
