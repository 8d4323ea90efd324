/*
 * Checks the spot-check table parser on each line form it meets, and the loader on a missing file
 * and on a UTF-16 little-endian file marked by its byte-order mark.
 */
#include <gtest/gtest.h>
#include <string>
#include "digits/spot_check_table.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/temp_folder.h"

using namespace kzp;

TEST(SpotCheckTable, LineForms) {
  kzp_test::ScopedCapture capture;
  const SpotCheckTable t = parse_spot_check_table(
      "Pi - spot checks\r\n"
      "  1,000 |\t5,820,974,944 trailing words\r\n"  // commas dropped, rest ignored
      "9 | 1\n0 | 2\n10 | 3\n"                       // below 10: not entries
      "20 4\n"                                       // no separator
      "50 | 7\n50 | 8\n"                             // the first of a repeat
      "60|");                                        // last line without LF; no digits: 0
  EXPECT_EQ(t, (SpotCheckTable{{10, 3}, {50, 7}, {60, 0}, {1000, 5820974944ull}}));
  // The repeated 50 is reported on the captured console, and parsing still goes on to the lines
  // after it.
  EXPECT_EQ(capture.sink.text, "\nError parsing digit file: Duplicate entries.\n");

  storage_test::TempFolder f;
  // A missing file gives a null table, not an exception.
  EXPECT_EQ(load_spot_check_table(f / "none.txt"), nullptr);
  // After the byte-order mark each character takes two bytes with a zero high byte, spelling "10 |
  // 9".
  storage_test::write_bytes(f / "t.txt", "\xFF\xFE" + std::string("1\0000\000 \000|\000 \0009\000", 16));
  auto loaded = load_spot_check_table(f / "t.txt");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(*loaded, (SpotCheckTable{{10, 9}}));
}
