// The compressed digit file header: the text the writer makes, what a reader
// derives from it, and a table of damaged headers that must each be refused
// with a clear error (never a crash, an overflow or a wrong range).
#include <gtest/gtest.h>
#include <string>
#include "digits/digit_errors.h"
#include "digits/kqd_format.h"
#include "platform/exceptions.h"

using namespace kzp;

namespace {

// A header and the file size that fits it: data_words words after the NUL.
struct Image {
  std::string head;
  u64_t size;
};
Image image(const std::string& head, u64_t data_words) { return {head, head.size() + 8 * data_words}; }

TEST(KqdFormat, HeaderTextByteForByte) {
  u64_t total_offset = 0;
  std::string h = kqd_header_text("3.", 1000000, 2, 10, total_offset);
  EXPECT_EQ(h, std::string("#Compressed Digit File\r\n\r\nFileVersion:\t1.1.0\r\n\r\nBase:\t10\r\n\r\n"
                           "FirstDigits:\t3.\r\n\r\nTotalDigits:\t00000000000000000000\r\n\r\n"
                           "Blocksize:\t1000000\r\nBlockID:\t2\r\n\r\nEndHeader\r\n\r\n") +
                   std::string(1, '\0'));
  EXPECT_EQ(h.substr(total_offset, 20), std::string(20, '0'));
  EXPECT_EQ(kqd_block_name("out/pi/", "pi", 12), "out/pi/pi - 12.kqd");
}

TEST(KqdFormat, DerivedRanges) {
  struct Case {
    u64_t blocksize, id, total;
    int radix;
    u64_t start, end, words;
  } cases[] = {
      {1000000, 0, 0, 10, 0, 1000000, 52632},  // a full decimal block: the last word holds 11 digits
      {100, 2, 250, 10, 200, 250, 3},          // the short block that ends a stream
      {100, 1, 250, 16, 100, 200, 7},          // a block before the end that knows the total
      {KQD_ONE_FILE, 0, 5, 16, 0, 5, 1},       // a one-file stream of 5 digits
      {KQD_ONE_FILE, 0, 19, 10, 0, 19, 1},     // ... ending on a word boundary
      {100, 0, 100, 10, 0, 100, 6},            // the total equals the Blocksize
      {1u << 20, (u64_t)1 << 43, 0, 16, (u64_t)1 << 63, ((u64_t)1 << 63) + (1u << 20), 1u << 16},  // far out
  };
  for (const Case& c : cases) {
    u64_t off;
    std::string head = kqd_header_text("3.", c.blocksize, c.id, c.radix, off);
    if (c.total) head.replace(off, 20, std::to_string(c.total).insert(0, 20 - std::to_string(c.total).size(), '0'));
    Image im = image(head, c.words);
    KQDHeader h = parse_kqd_header(im.head, im.size, "f.kqd");
    EXPECT_EQ(h.start, c.start) << c.blocksize << " " << c.id;
    EXPECT_EQ(h.end, c.end) << c.blocksize << " " << c.id;
    EXPECT_EQ(h.words_in_this_file, c.words) << c.blocksize << " " << c.id;
    EXPECT_EQ(h.data_offset, head.size());
    EXPECT_EQ(h.first_digits, "3.");
    EXPECT_EQ(h.radix, c.radix);
  }
}

// Version 1.0.0 reads as 1.1.0; unknown keys and blank lines are skipped; a
// header may sit at the very end of a file that holds no data words.
TEST(KqdFormat, AcceptedVariants) {
  std::string head =
      "#anything\n\nFileVersion:\t1.0.0\nUnknown:\tx\n\n\nBase:\t16\nFirstDigits:\t3.243f\nTotalDigits:\t7\n"
      "Blocksize:\t100\nBlockID:\t0\nEndHeader\n";
  head.push_back('\0');
  KQDHeader h = parse_kqd_header(head + "12345678", head.size() + 8, "f.kqd");
  EXPECT_EQ(h.file_version, "1.0.0");
  EXPECT_EQ(h.total_digits, 7u);
  EXPECT_EQ(h.first_digits, "3.243f");
  EXPECT_EQ(h.digits_per_file, 7u);  // lowered to the total
}

// Damaged headers: each is refused with its code and a text that says why.
TEST(KqdFormat, DamagedHeadersAreRefused) {
  u64_t off;
  const std::string good = kqd_header_text("3.", 1000, 1, 10, off);  // a full middle block: 53 words
  auto with = [&](const std::string& from, const std::string& to) {
    std::string h = good;
    size_t at = h.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return h.replace(at, from.size(), to);
  };
  const u64_t FITS = 0, HEAD = 1;
  struct Case {
    const char* what;
    std::string head;
    u64_t size;  // FITS: the size that fits 53 data words; HEAD: the header alone
    s32_t code;
    const char* text;
  } cases[] = {
      {"empty file", "", HEAD, DIGIT_BAD_HEADER, "Invalid File Format\nf.kqd"},
      {"no line end", "#Compressed Digit File", HEAD, DIGIT_BAD_HEADER, "Invalid File Format\nf.kqd"},
      {"no EndHeader", good.substr(0, good.find("EndHeader")), HEAD, DIGIT_BAD_HEADER, "Unexpected End of File\nf.kqd"},
      {"no NUL", good.substr(0, good.size() - 1), HEAD, DIGIT_BAD_HEADER, "Unexpected End of File\nf.kqd"},
      {"text after EndHeader", with("EndHeader\r\n\r\n", "EndHeader\r\nx\r\n"), FITS, DIGIT_BAD_HEADER,
       "does not end in a NUL"},
      {"no version", with("FileVersion:\t1.1.0", "Version:\t1.1.0"), FITS, DIGIT_BAD_HEADER,
       "No version # found.\nf.kqd"},
      {"empty version", with("FileVersion:\t1.1.0", "FileVersion:"), FITS, DIGIT_BAD_HEADER, "No version # found."},
      {"later version", with("1.1.0", "1.2.0"), FITS, DIGIT_BAD_HEADER, "This .kqd file is of a later format version."},
      {"radix 8", with("Base:\t10", "Base:\t8"), FITS, DIGIT_BAD_RADIX, "Unsupported Radix"},
      {"radix not a number", with("Base:\t10", "Base:\t1O"), FITS, DIGIT_BAD_HEADER, "Base: is not a number"},
      {"radix wraps to 10", with("Base:\t10", "Base:\t18446744073709551626"), FITS, DIGIT_BAD_HEADER,
       "Base: is not a number"},
      {"no radix", with("Base:\t10\r\n", ""), FITS, DIGIT_BAD_HEADER, "has no Base: line"},
      {"Blocksize 99", with("Blocksize:\t1000", "Blocksize:\t99"), FITS, DIGIT_BAD_HEADER, "Invalid Digits per File"},
      {"Blocksize with a sign", with("Blocksize:\t1000", "Blocksize:\t-1000"), FITS, DIGIT_BAD_HEADER, "not a number"},
      {"Blocksize empty", with("Blocksize:\t1000", "Blocksize:\t"), FITS, DIGIT_BAD_HEADER, "not a number"},
      {"Blocksize 21 digits", with("Blocksize:\t1000", "Blocksize:\t000000000000000001000"), FITS, DIGIT_BAD_HEADER,
       "not a number"},
      {"BlockID twice", with("BlockID:\t1", "BlockID:\t1\r\nBlockID:\t0"), FITS, DIGIT_BAD_HEADER, "BlockID: twice"},
      {"BlockID past 2^64", with("BlockID:\t1\r", "BlockID:\t18446744073709552\r"), FITS, DIGIT_BAD_HEADER,
       "past 2^64 digits"},
      {"one file, BlockID 1", with("Blocksize:\t1000", "Blocksize:\t18446744073709551615"), FITS, DIGIT_BAD_HEADER,
       "past 2^64 digits"},
      {"end past 2^64", with("BlockID:\t1\r", "BlockID:\t18446744073709551\r"), FITS, DIGIT_BAD_HEADER,
       "past 2^64 digits"},
      {"block after the total", with("00000000000000000000", "00000000000000001000"), FITS, DIGIT_OUT_OF_RANGE,
       "This file is out of range.\nStart:        1000\nEnd:          2000\nTotal Digits: 1000\n"},
      {"control byte in the digits", with("3.", std::string("3\x01", 2)), FITS, DIGIT_BAD_HEADER, "not text"},
      {"NUL in the header", with("3.", std::string("3\0", 2)), FITS, DIGIT_BAD_HEADER, "not text"},
      {"byte above 0x7E", with("3.", "3\xE9"), FITS, DIGIT_BAD_HEADER, "not text"},
      {"truncated data", good, good.size() + 8 * 52, DIGIT_BAD_HEADER, "The file is truncated"},
      {"header only", good, HEAD, DIGIT_BAD_HEADER, "The file is truncated"},
      {"data past the end", good, good.size() + 8 * 54, DIGIT_BAD_HEADER, "longer than its header says"},
      {"total lowered", with("00000000000000000000", "00000000000000001500"), FITS, DIGIT_BAD_HEADER,
       "longer than its header says"},
      {"Blocksize raised", with("Blocksize:\t1000", "Blocksize:\t1100"), FITS, DIGIT_BAD_HEADER, "truncated"},
      {"header too long", "#" + std::string(KQD_MAX_HEADER, 'x'), KQD_MAX_HEADER * 2, DIGIT_BAD_HEADER,
       "The header is too long."},
  };
  for (const Case& c : cases) {
    u64_t size = c.size == FITS ? c.head.size() + 8 * 53 : c.size == HEAD ? c.head.size() : c.size;
    try {
      parse_kqd_header(c.head, size, "f.kqd");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const kz_exception& e) {
      EXPECT_EQ(e.code, c.code) << c.what;
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

}  // namespace
