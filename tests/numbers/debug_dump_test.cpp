// Debug dumps of the number records, read from the captured console (both programs).
#include <gtest/gtest.h>
#include "number_test_util.h"
#include "platform/hashes/hash61.h"
#include "numbers/records.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using namespace numtest;

namespace {

std::string field(const std::string& label, const std::string& value) {
  return label + std::string(16 - label.size(), ' ') + value + "\n";
}

std::string word_list(upL_t first, upL_t last) {
  std::string s = "{";
  for (upL_t i = first; i <= last; i++) s += (i > first ? "," : "") + std::to_string(i);
  return s + "}\n\n";
}

template <typename T>
class DebugDump : public ::testing::Test {};
TYPED_TEST_SUITE(DebugDump, WordTypes);

TYPED_TEST(DebugDump, FieldsHashChecksAndWordLists) {
  using W = TypeParam;
  // The words are stored low word first, so this record is 5 + 1*W; the dump lists them in that
  // same order as {5,1}.
  std::vector<W> v = {5, 1};
  BasicInt<W> b = basic_over(v, 2);
  BasicIntO<W> o(b);
  {
    kzp_test::ScopedCapture cap;
    o.print_hash();
    // The hash is 5 + W modulo 2^61 - 1. For 64-bit words, 2^64 reduces to 8, so the hash is 13.
    // For 32-bit words, 2^32 is already below the modulus, so the hash stays 2^32 + 5.
    std::string hash = std::to_string(sizeof(W) == 8 ? 13 : ((u64_t)1 << 32) + 5);
    EXPECT_EQ(cap.sink.text, field("L", "2") + "hash            " + hash + "  (ok)\n{5,1}\n\n");
    EXPECT_EQ(cap.sink.attribute_calls, 0);  // the current colour stays
  }
  {
    // A stored hash that no longer matches the words flips the marker to (fail); only that line of
    // the dump is checked.
    o.hash = 12;
    kzp_test::ScopedCapture cap;
    o.print_hash();
    EXPECT_NE(cap.sink.text.find("hash            12  (fail)\n"), std::string::npos);
  }

  // word lists: all words below the cut-off length, else only the top ones
  std::vector<W> seq(200);
  // Each word equals its index, so a printed list reads directly as a range of positions.
  for (size_t i = 0; i < seq.size(); i++) seq[i] = (W)i;
  ExactFloat<W> e;
  e.T = seq.data();
  e.exp = -3;
  // An ExactFloat of 199 words prints every word. At 200 words only the top ten, 190 to 199,
  // appear, so the cut-off lies between the two.
  for (upL_t L : {199, 200}) {
    e.L = L;
    // The hash is recomputed for each length so the dump reports (ok).
    e.hash = e.compute_hash();
    kzp_test::ScopedCapture cap;
    e.print_hash();
    std::string head =
        field("exp", "-3") + field("L", std::to_string(L)) + "hash            " + std::to_string(e.hash) + "  (ok)\n";
    EXPECT_EQ(cap.sink.text, head + (L == 199 ? word_list(0, 198) : word_list(190, 199)));
  }

  BigInt<W> I;
  I.T = seq.data();
  I.sign = 0;
  I.AL = 40;
  // A BigInt with 19 words prints all of them, 20 words prints only the top five (15 to 19), and
  // zero words prints empty braces; AL shows up as buffer_size.
  for (upL_t L : {0, 19, 20}) {
    I.L = L;
    kzp_test::ScopedCapture cap;
    I.print();
    std::string words = L == 0 ? "{}\n\n" : L == 19 ? word_list(0, 18) : word_list(15, 19);
    EXPECT_EQ(cap.sink.text, field("sign", "0") + field("L", std::to_string(L)) + field("buffer_size", "40") + words);
  }

  // sign and mag are not assigned here, yet the dump must show 1 and 2 for them; L 5 is below the
  // cut-off, so all five words print.
  BigFloat<W> F;
  F.T = seq.data();
  F.L = 5;
  F.exp = -3;
  F.AL = 9;
  kzp_test::ScopedCapture cap;
  F.print();
  EXPECT_EQ(cap.sink.text, field("sign", "1") + field("mag", "2") + field("exp", "-3") + field("L", "5") +
                               field("buffer_size", "9") + word_list(0, 4));
}

}  // namespace
