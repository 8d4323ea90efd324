// The 128-bit and 256-bit 48-bit limb kernels against the portable forms, for
// every f, block lengths around each vector step, and guard zones around every
// buffer.
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include "limb48_test_util.h"

using namespace kzp;
using namespace limb48_test;

namespace {

using UnpackFn = void (*)(u64_t, s64_t*, const u64_t*);
using PackFn = void (*)(u64_t, const s64_t*, u64_t*);
using CarryFn = void (*)(u64_t, s64_t*, s64_t*);

// Each kernel table holds one entry per f from 4 to 9, indexed by f - 4.
struct Form {
  const char* name;
  UnpackFn unpack[6];
  PackFn pack[6];
  CarryFn carry[6];
};

const Form FORMS[] = {
    {"128-bit",
     {limb48_unpack_f4, limb48_unpack_f5, limb48_unpack_f6, limb48_unpack_f7, limb48_unpack_f8, limb48_unpack_f9},
     {limb48_pack_f4, limb48_pack_f5, limb48_pack_f6, limb48_pack_f7, limb48_pack_f8, limb48_pack_f9},
     {limb48_carry_f4, limb48_carry_f5, limb48_carry_f6, limb48_carry_f7, limb48_carry_f8, limb48_carry_f9}},
    {"256-bit",
     {limb48_unpack_f4_avx2, limb48_unpack_f5_avx2, limb48_unpack_f6_avx2, limb48_unpack_f7_avx2, limb48_unpack_f8_avx2,
      limb48_unpack_f9_avx2},
     {limb48_pack_f4_avx2, limb48_pack_f5_avx2, limb48_pack_f6_avx2, limb48_pack_f7_avx2, limb48_pack_f8_avx2,
      limb48_pack_f9_avx2},
     {limb48_carry_f4_avx2, limb48_carry_f5_avx2, limb48_carry_f6_avx2, limb48_carry_f7_avx2, limb48_carry_f8_avx2,
      limb48_carry_f9_avx2}},
};

// No points, one to eight steps, and the block lengths of the transforms.
std::vector<u64_t> block_sizes(int f) {
  // Zero points checks that an empty block touches nothing. The transform lengths 128 to 224 are
  // added only when they are a whole number of steps.
  std::vector<u64_t> sizes = {0};
  const u64_t s = limb48_step(f);
  for (u64_t k = 1; k <= 8; k++) sizes.push_back(k * s);
  for (u64_t P : {128, 160, 192, 224}) {
    if (P % s == 0) sizes.push_back(P);
  }
  return sizes;
}

std::vector<u64_t> carry_sizes() {
  std::vector<u64_t> sizes = {0};
  // Carry lengths are 0 or multiples of 4, the same rule the fenced test applies before it calls a
  // carry kernel.
  for (u64_t P = 4; P <= 40; P += 4) sizes.push_back(P);
  for (u64_t P : {64, 128, 160, 192, 224}) sizes.push_back(P);
  return sizes;
}

// The low half of each word comes first. On a little-endian machine the 32-bit view then holds the
// same bytes as the 64-bit stream.
std::vector<u32_t> to_u32(const std::vector<u64_t>& w) {
  std::vector<u32_t> out;
  for (u64_t x : w) {
    out.push_back(static_cast<u32_t>(x));
    out.push_back(static_cast<u32_t>(x >> 32));
  }
  return out;
}

std::string where(const Form& form, int f, u64_t P) {
  return std::string(form.name) + " f=" + std::to_string(f) + " P=" + std::to_string(P);
}

TEST(Limb48Vector, UnpackAndPackEqualPortable) {
  std::mt19937_64 rng(0x48);
  for (const Form& form : FORMS) {
    for (int f = LIMB48_MIN_F; f <= LIMB48_MAX_F; f++) {
      for (u64_t P : block_sizes(f)) {
        SCOPED_TRACE(where(form, f, P));
        const u64_t n = limb48_stream_words(f, P);
        const u64_t nl = limbs_of(f) * P;
        std::vector<u64_t> input(n);
        for (auto& w : input) w = rng();
        // The stream as 32-bit words, 4 bytes off an 8-byte boundary (the
        // transforms hand the kernels 32-bit operand words).
        const std::vector<u32_t> input32 = to_u32(input);
        Guarded<u32_t> stream(2 * n, 1);
        // The guard zone is 16 words plus an offset of 1, which is 68 bytes. With 8-byte-aligned
        // vector storage, the data lands 4 bytes past an 8-byte boundary, so the kernel must read
        // 64-bit words off alignment.
        ASSERT_EQ(reinterpret_cast<uintptr_t>(stream.data()) % 8, 4u);
        stream.assign(input32);
        Guarded<s64_t> limbs(nl, 1);
        // The prefill is a value no unpack produces, so any limb the kernel skips would fail the
        // comparison.
        limbs.assign(std::vector<s64_t>(nl, -12345));
        std::vector<s64_t> expect(nl);
        // The portable unpack, read from the aligned 64-bit input, is the reference.
        limb48_unpack_portable(f, P, expect.data(), input.data());
        form.unpack[f - 4](P, limbs.data(), reinterpret_cast<const u64_t*>(stream.data()));
        ASSERT_EQ(limbs.contents(), expect);
        ASSERT_TRUE(limbs.guards_intact());
        ASSERT_TRUE(stream.guards_intact());
        ASSERT_EQ(stream.contents(), input32);
        // Pack limbs with junk above their bits: only the limb bits count.
        std::vector<s64_t> dirty(nl);
        for (auto& l : dirty) l = static_cast<s64_t>(rng());
        std::vector<u64_t> packed(n);
        // Random 64-bit limbs carry junk above their limb bits. The portable pack gives the
        // expected stream, so the vector pack must also drop those bits.
        limb48_pack_portable(f, P, dirty.data(), packed.data());
        Guarded<u32_t> out(2 * n, 3);
        // The output starts as all ones, so a word the kernel leaves unwritten or only ORs into
        // shows up.
        out.assign(std::vector<u32_t>(2 * n, ~u32_t(0)));
        form.pack[f - 4](P, dirty.data(), reinterpret_cast<u64_t*>(out.data()));
        ASSERT_EQ(out.contents(), to_u32(packed));
        ASSERT_TRUE(out.guards_intact());
      }
    }
  }
}

TEST(Limb48Vector, CarryEqualsPortable) {
  struct Case {
    Fill coefs, record;
    bool single_borrow;  // only coefficient limb 0 of point 0 is -1
    const char* name;
  };
  const Case cases[] = {
      {Fill::RandomWide, Fill::RandomWide, false, "random signed limbs and record"},
      {Fill::Random48, Fill::Zero, false, "random 48-bit limbs"},
      {Fill::AllOnes, Fill::AllOnes, false, "all-ones limbs and record"},
      {Fill::MinusOne, Fill::MinusOne, false, "limbs and record of -1"},
      {Fill::Zero, Fill::Zero, true, "one borrow through the whole block"},
      {Fill::Zero, Fill::AllOnes, false, "record of all-ones into zeros"},
  };
  std::mt19937_64 rng(0x4848);
  for (const Form& form : FORMS) {
    for (int f = LIMB48_MIN_F; f <= LIMB48_MAX_F; f++) {
      for (u64_t P : carry_sizes()) {
        for (const Case& c : cases) {
          SCOPED_TRACE(where(form, f, P) + ": " + c.name);
          std::vector<s64_t> coefs(f * P), record(slots_of(f));
          for (auto& x : coefs) x = fill_value(c.coefs, rng);
          for (auto& x : record) x = fill_value(c.record, rng);
          // With P = 0 the coefficient array is empty, so the single borrow is set only when there
          // is a point.
          if (c.single_borrow && P > 0) coefs[0] = -1;
          // The portable carry works on copies, which leaves coefs and record as the vector
          // kernel's input.
          std::vector<s64_t> expect = coefs, expect_record = record;
          limb48_carry_portable(f, P, expect.data(), expect_record.data());
          // The coefficients sit one word past their guard zone, so an off-by-one store below the
          // array reaches the guard.
          Guarded<s64_t> got(f * P, 1), got_record(record.size());
          got.assign(coefs);
          got_record.assign(record);
          form.carry[f - 4](P, got.data(), got_record.data());
          ASSERT_EQ(got.contents(), expect);
          ASSERT_EQ(got_record.contents(), expect_record);
          ASSERT_TRUE(got.guards_intact());
          ASSERT_TRUE(got_record.guards_intact());
        }
      }
    }
  }
}

}  // namespace

namespace {

// Every buffer flush against an inaccessible page, above and below: no kernel
// touches a byte outside its stream, limb arrays or record.
TEST(Limb48Vector, NoAccessOutsideTheBuffers) {
  std::mt19937_64 rng(7);
  for (const Form& form : FORMS) {
    for (int f = LIMB48_MIN_F; f <= LIMB48_MAX_F; f++) {
      // One step and twelve steps, so both a lone vector pass and a long run end flush against a
      // fence.
      for (u64_t P : {u64_t(limb48_step(f)), u64_t(12 * limb48_step(f))}) {
        for (bool at_end : {false, true}) {
          SCOPED_TRACE(where(form, f, P) + (at_end ? " at the end" : " at the start"));
          const u64_t n = limb48_stream_words(f, P);
          Fenced stream(8 * n, at_end), limbs(8 * f * P, at_end), record(8 * slots_of(f), at_end);
          ASSERT_TRUE(stream.ok() && limbs.ok() && record.ok());
          for (u64_t k = 0; k < n; k++) stream.as<u64_t>()[k] = rng();
          form.unpack[f - 4](P, limbs.as<s64_t>(), stream.as<u64_t>());
          form.pack[f - 4](P, limbs.as<s64_t>(), stream.as<u64_t>());
          // Carry kernels are called only for block lengths that are multiples of 4, the same
          // lengths the carry comparison uses.
          if (P % 4 == 0) {
            for (u64_t k = 0; k < f * P; k++) limbs.as<s64_t>()[k] = fill_value(Fill::RandomWide, rng);
            for (int t = 0; t < slots_of(f); t++) record.as<s64_t>()[t] = -1;
            form.carry[f - 4](P, limbs.as<s64_t>(), record.as<s64_t>());
          }
        }
      }
    }
  }
}

}  // namespace
