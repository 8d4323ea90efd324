// The portable 48-bit limb kernels against a bit-by-bit model of the stream and
// a big-number model of the carry, for every f.
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include "limb48_test_util.h"

using namespace kzp;
using namespace limb48_test;

namespace {

std::vector<u64_t> block_sizes(int f) {
  const u64_t s = limb48_step(f);
  if (SMALL) return {s, 3 * s};
  return {s, 2 * s, 3 * s, 5 * s};
}

std::vector<u64_t> carry_sizes() {
  if (SMALL) return {1, 4, 7, 12};
  return {1, 2, 3, 4, 7, 8, 12, 36, 64};
}

TEST(Limb48Portable, ShapeOfEveryPoint) {
  for (int f = LIMB48_MIN_F; f <= LIMB48_MAX_F; f++) {
    EXPECT_EQ(limb48_limbs(f), limbs_of(f)) << "f=" << f;
    EXPECT_EQ(limb48_seam_slots(f), slots_of(f)) << "f=" << f;
    // A block of limb48_step(f) points must fill whole 64-bit stream words: for f = 4 a point has
    // 72 bits, so any step that is a multiple of 8 gives a whole number of words (8 · 72 = 576 = 9
    // · 64).
    EXPECT_EQ(limb48_step(f) * point_bits(f) % 64, 0) << "f=" << f;
  }
}

// Unpack reads each limb's bits of the stream and nothing else; packing the
// limbs again gives the stream back, overwriting every word of the output.
TEST(Limb48Portable, UnpackAndPackFollowTheStream) {
  std::mt19937_64 rng(48);
  for (int f = LIMB48_MIN_F; f <= LIMB48_MAX_F; f++) {
    for (u64_t P : block_sizes(f)) {
      for (int ones = 0; ones < 2; ones++) {
        SCOPED_TRACE("f=" + std::to_string(f) + " P=" + std::to_string(P) + (ones ? " all ones" : " random"));
        const u64_t n = limb48_stream_words(f, P);
        const int U = limbs_of(f);
        std::vector<u64_t> input(n);
        for (auto& w : input) w = ones ? ~u64_t(0) : rng();
        // The stream sits one word past its guard zone. The check after the unpack proves the
        // kernel only read it, since the contents must still equal the input.
        Guarded<u64_t> stream(n, 1);
        stream.assign(input);
        Guarded<s64_t> limbs(U * P);
        limb48_unpack_portable(f, P, limbs.data(), stream.data());
        ASSERT_TRUE(limbs.guards_intact());
        ASSERT_TRUE(stream.guards_intact());
        ASSERT_EQ(stream.contents(), input);
        for (u64_t i = 0; i < P; i++) {
          for (int u = 0; u < U; u++)
            ASSERT_EQ(limbs[u * P + i], model_limb(input, f, i, u)) << "point " << i << " limb " << u;
        }
        // The output is offset by three words and prefilled with a fixed junk word. The pack must
        // overwrite every word, because any word it skipped would keep the junk and fail the
        // comparison with the input.
        Guarded<u64_t> out(n, 3);
        for (u64_t k = 0; k < n; k++) out[k] = 0xDEADBEEFDEADBEEFull;
        limb48_pack_portable(f, P, limbs.data(), out.data());
        ASSERT_TRUE(out.guards_intact());
        ASSERT_EQ(out.contents(), input);
      }
    }
  }
}

// Pack places each limb's low 48 (24) bits; bits above them do not leak into
// the neighbouring limbs.
TEST(Limb48Portable, PackTakesOnlyTheLimbBits) {
  std::mt19937_64 rng(96);
  for (int f = LIMB48_MIN_F; f <= LIMB48_MAX_F; f++) {
    for (u64_t P : block_sizes(f)) {
      SCOPED_TRACE("f=" + std::to_string(f) + " P=" + std::to_string(P));
      std::vector<s64_t> limbs(limbs_of(f) * P);
      for (auto& l : limbs) l = static_cast<s64_t>(rng());
      Guarded<u64_t> out(limb48_stream_words(f, P));
      limb48_pack_portable(f, P, limbs.data(), out.data());
      ASSERT_TRUE(out.guards_intact());
      // model_pack is built from zeros and ORs in only limb_bits(f, u) bits of each limb. So the
      // random high bits in these limbs must not reach the stream.
      ASSERT_EQ(out.contents(), model_pack(limbs, f, P));
    }
  }
}

// Checks one carry call: arrays U to f-1 untouched, limbs normalised, and the
// limbs plus the record above the block equal to the record put in plus every
// coefficient at its place.
std::string check_carry(int f, u64_t P, const std::vector<s64_t>& coefs, const std::vector<s64_t>& rec_in,
                        const std::vector<s64_t>& result, const std::vector<s64_t>& rec_out) {
  // Each point holds w = 24(f-1) bits. The model gets 256 spare bits above the block and the
  // outgoing record so that no sum it forms reaches its top digit.
  const int U = limbs_of(f), R = slots_of(f), w = point_bits(f);
  // Only limbs 0 to U-1 of each point may change. Coefficient arrays U to f-1 are read as input
  // but must come back as they were.
  for (u64_t k = U * P; k < f * P; k++) {
    if (result[k] != coefs[k]) return "coefficient array above the limbs changed";
  }
  BigModel expect(w * P + 48 * R + 256), got(w * P + 48 * R + 256);
  // The incoming record enters at the bottom of the block: slot t weighs 2^(48t).
  for (int t = 0; t < R; t++) expect.add(rec_in[t], 48 * t);
  for (u64_t i = 0; i < P; i++) {
    // Coefficient j of point i weighs 2^(w·i + 48j). For f = 4 (w = 72), coefficient 3 of point 0
    // lands at bit 144, inside point 2, so a carry reaches past the next point.
    for (int j = 0; j < f; j++) expect.add(coefs[j * P + i], w * i + 48 * j);
    for (int u = 0; u < U; u++) {
      const s64_t limb = result[u * P + i];
      // Normalised means 0 ≤ limb < 2^limb_bits. For f = 4 that is 48 bits for limb 0 and 24 bits
      // for limb 1.
      if (limb < 0 || limb >= (s64_t(1) << limb_bits(f, u)))
        return "limb " + std::to_string(u) + " of point " + std::to_string(i) + " not normalised";
      got.add(limb, w * i + 48 * u);
    }
  }
  // The outgoing record sits just above the block, at bit w·P.
  for (int t = 0; t < R; t++) got.add(rec_out[t], w * P + 48 * t);
  if (!(got == expect)) return "value changed";
  // An empty string means the call passed. A failing call returns the reason, which EXPECT_EQ
  // prints.
  return "";
}

struct CarryRun {
  std::vector<s64_t> coefs, record;
};

// Runs the carry on guarded copies, so the caller's vectors stay as they were for check_carry. It
// returns the limbs and record as they are after the call.
CarryRun carry(int f, u64_t P, std::vector<s64_t> coefs, std::vector<s64_t> record) {
  Guarded<s64_t> c(coefs.size()), r(record.size());
  c.assign(coefs);
  r.assign(record);
  limb48_carry_portable(f, P, c.data(), r.data());
  EXPECT_TRUE(c.guards_intact());
  EXPECT_TRUE(r.guards_intact());
  return {c.contents(), r.contents()};
}

TEST(Limb48Portable, CarryKeepsTheValueAndNormalises) {
  struct Case {
    Fill coefs, record;
    const char* name;
  };
  const Case cases[] = {
      {Fill::AllOnes, Fill::Zero, "all-ones limbs: carries through every point"},
      {Fill::MinusOne, Fill::Zero, "limbs of -1: borrows through every point"},
      {Fill::AllOnes, Fill::AllOnes, "all-ones limbs and record"},
      {Fill::Random48, Fill::Random48, "random 48-bit limbs and record"},
      {Fill::RandomWide, Fill::RandomWide, "random signed limbs and record below 2^53"},
      {Fill::RandomWide, Fill::MinusOne, "random signed limbs, record of -1"},
  };
  std::mt19937_64 rng(4848);
  for (int f = LIMB48_MIN_F; f <= LIMB48_MAX_F; f++) {
    for (u64_t P : carry_sizes()) {
      for (const Case& c : cases) {
        SCOPED_TRACE("f=" + std::to_string(f) + " P=" + std::to_string(P) + ": " + c.name);
        std::vector<s64_t> coefs(f * P), record(slots_of(f));
        for (auto& x : coefs) x = fill_value(c.coefs, rng);
        for (auto& x : record) x = fill_value(c.record, rng);
        const CarryRun out = carry(f, P, coefs, record);
        EXPECT_EQ(check_carry(f, P, coefs, record, out.coefs, out.record), "");
      }
    }
  }
}

// Zeros stay zeros; a single -1 at point 0 borrows through the whole block,
// leaving all-ones limbs and -1 in slot 0 of the record.
TEST(Limb48Portable, CarryOfZeroAndOfMinusOne) {
  for (int f = LIMB48_MIN_F; f <= LIMB48_MAX_F; f++) {
    // With a zero record, a -1 at point 0 equals (2^(16w) - 1) - 2^(16w). That gives all-ones
    // limbs for every point and -1 in record slot 0, with the other slots 0.
    const u64_t P = 16;
    const int U = limbs_of(f), R = slots_of(f);
    SCOPED_TRACE("f=" + std::to_string(f));
    std::vector<s64_t> zero(f * P, 0), zero_record(R, 0);
    CarryRun out = carry(f, P, zero, zero_record);
    // Only the U limb arrays are compared. The arrays above them are the untouched input zeros.
    EXPECT_EQ(std::vector<s64_t>(out.coefs.begin(), out.coefs.begin() + U * P), std::vector<s64_t>(U * P, 0));
    EXPECT_EQ(out.record, zero_record);

    std::vector<s64_t> coefs = zero;
    coefs[0] = -1;
    out = carry(f, P, coefs, zero_record);
    for (u64_t i = 0; i < P; i++) {
      for (int u = 0; u < U; u++) ASSERT_EQ(out.coefs[u * P + i], (s64_t(1) << limb_bits(f, u)) - 1) << i << "," << u;
    }
    std::vector<s64_t> minus_one(R, 0);
    minus_one[0] = -1;
    EXPECT_EQ(out.record, minus_one);
  }
}

// Two blocks with the record handed from the first to the second give what one
// block of both gives: the same limbs and the same record slots.
TEST(Limb48Portable, TwoBlocksAsOne) {
  std::mt19937_64 rng(9);
  for (int f = LIMB48_MIN_F; f <= LIMB48_MAX_F; f++) {
    for (u64_t P : {u64_t(1), u64_t(4), u64_t(12)}) {
      SCOPED_TRACE("f=" + std::to_string(f) + " P=" + std::to_string(P));
      const int U = limbs_of(f), R = slots_of(f);
      // The limbs are planar: coefficient j of point i sits at j·P + i. So block a takes the first
      // P entries of each of the f arrays of both, and block b takes the last P.
      std::vector<s64_t> both(f * 2 * P), a(f * P), b(f * P), record(R);
      for (auto& x : both) x = fill_value(Fill::RandomWide, rng);
      for (auto& x : record) x = fill_value(Fill::RandomWide, rng);
      for (int j = 0; j < f; j++) {
        for (u64_t i = 0; i < P; i++) {
          a[j * P + i] = both[j * 2 * P + i];
          b[j * P + i] = both[j * 2 * P + P + i];
        }
      }
      const CarryRun whole = carry(f, 2 * P, both, record);
      const CarryRun first = carry(f, P, a, record);
      // The second block takes the first block's outgoing record as its carry-in. Both blocks
      // start from the same incoming record as the whole run.
      const CarryRun second = carry(f, P, b, first.record);
      EXPECT_EQ(second.record, whole.record);
      for (int u = 0; u < U; u++) {
        for (u64_t i = 0; i < P; i++) {
          ASSERT_EQ(first.coefs[u * P + i], whole.coefs[u * 2 * P + i]);
          ASSERT_EQ(second.coefs[u * P + i], whole.coefs[u * 2 * P + P + i]);
        }
      }
    }
  }
}

// Every buffer flush against an inaccessible page, above and below.
TEST(Limb48Portable, NoAccessOutsideTheBuffers) {
  std::mt19937_64 rng(5);
  for (int f = LIMB48_MIN_F; f <= LIMB48_MAX_F; f++) {
    const u64_t P = limb48_step(f);
    for (bool at_end : {false, true}) {
      SCOPED_TRACE("f=" + std::to_string(f) + (at_end ? " at the end" : " at the start"));
      const u64_t n = limb48_stream_words(f, P);
      // Each size is in bytes: 8 per 64-bit word or limb. Any access outside a buffer hits
      // PROT_NONE and crashes the test.
      Fenced stream(8 * n, at_end), limbs(8 * f * P, at_end), record(8 * slots_of(f), at_end);
      ASSERT_TRUE(stream.ok() && limbs.ok() && record.ok());
      for (u64_t k = 0; k < n; k++) stream.as<u64_t>()[k] = rng();
      limb48_unpack_portable(f, P, limbs.as<s64_t>(), stream.as<u64_t>());
      // The pack writes back into the stream it was unpacked from, so its writes are fenced as
      // well.
      limb48_pack_portable(f, P, limbs.as<s64_t>(), stream.as<u64_t>());
      for (u64_t k = 0; k < f * P; k++) limbs.as<s64_t>()[k] = fill_value(Fill::RandomWide, rng);
      // A record of -1 in every slot makes the carry borrow through the block while the random
      // limbs carry both ways.
      for (int t = 0; t < slots_of(f); t++) record.as<s64_t>()[t] = -1;
      limb48_carry_portable(f, P, limbs.as<s64_t>(), record.as<s64_t>());
    }
  }
}

TEST(Limb48PortableDeathTest, UnknownPrimeCount) {
  s64_t limbs[8] = {};
  u64_t words[4] = {};
  // For f = 10 the unpack must end the process with exit code 1. Any output is accepted.
  EXPECT_EXIT(limb48_unpack_portable(10, 1, limbs, words), ::testing::ExitedWithCode(1), "");
}

}  // namespace
