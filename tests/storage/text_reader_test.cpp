// Whole-file text readers: the encoding chosen by the mark, the mark skipped
// or kept, and the three forms of the text.
#include "storage/text_reader.h"
#include <gtest/gtest.h>
#include "platform/exceptions.h"
#include "tests/storage/temp_folder.h"

using namespace kzp;
using storage_test::TempFolder;

TEST(TextReader, EncodingsAndMarks) {
  TempFolder dir;
  struct Case {
    std::string bytes;
    bool skip;
    const char* encoding;
    std::string utf8;
    std::u16string wide;
  } cases[] = {
      {"\xEF\xBB\xBFhi", true, "UTF-8", "hi", u"hi"},
      {"\xEF\xBB\xBFhi", false, "UTF-8", "\xEF\xBB\xBFhi", u"\uFEFFhi"},
      {"\xFF\xFE", true, "UTF-16 (Little Endian)", "", u""},
      {std::string("\xFE\xFF\0\x41", 4), true, "UTF-16 (Big Endian)", "A", u"A"},
      {std::string("\xFE\xFF\0\x41", 4), false, "UTF-16 (Big Endian)",
       "\xEF\xBB\xBF"
       "A",
       u"\uFEFFA"},
      {std::string("\xFF\xFE\x41\0\x42", 5), true, "UTF-16 (Little Endian)", "A", u"A"},  // odd byte lost
      {"x", true, "UTF-8", "x", u"x"},                                                    // too short for a mark
      {"", true, "UTF-8", "", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    storage_test::write_bytes(dir / "t.txt", c.bytes);
    TextReader r = open_text_file(dir / "t.txt", c.skip, false);
    EXPECT_STREQ(r.encoding_name(), c.encoding);
    EXPECT_EQ(r.read_all(), c.utf8);
    EXPECT_EQ(r.read_all_wide(), c.wide);
    EXPECT_EQ(r.read_all(), c.utf8);  // every read starts again from the top
  }
}

TEST(TextReader, LongTextsAndCodePoints) {
  TempFolder dir;
  // 256 bytes: two chunks, the second empty; and longer texts across chunks.
  for (size_t n : {255, 256, 257, 1000}) {
    std::string text(n, 'q');
    text[n - 1] = '!';
    storage_test::write_bytes(dir / "t.txt", text);
    EXPECT_EQ(open_text_file(dir / "t.txt", true, false).read_all(), text);
    std::string utf16 = "\xFF\xFE";
    for (char ch : text) utf16 += std::string{ch, '\0'};
    storage_test::write_bytes(dir / "w.txt", utf16);
    EXPECT_EQ(open_text_file(dir / "w.txt", true, false).read_all(), text);
  }

  // A pair, a lone low surrogate, a high one followed by a plain unit, a high
  // one at the very end.
  std::string units = "\xFF\xFE";
  for (char16_t u :
       {char16_t(0xD83D), char16_t(0xDE00), char16_t(0xDC00), char16_t(0xD800), char16_t('a'), char16_t(0xDBFF)}) {
    units += char(u & 0xFF);
    units += char(u >> 8);
  }
  storage_test::write_bytes(dir / "s.txt", units);
  TextReader r = open_text_file(dir / "s.txt", true, false);
  EXPECT_EQ(r.read_code_points(), std::u32string({0x1F600, 0xFFFD, 0xFFFD, U'a', 0xFFFD}));
  EXPECT_EQ(r.read_all(),
            "\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD"
            "a\xEF\xBF\xBD");

  storage_test::write_bytes(dir / "u.txt", "\xEF\xBB\xBF\xC3\xA9z");
  TextReader u = open_text_file(dir / "u.txt", true, false);
  EXPECT_EQ(u.read_code_points(), std::u32string({0xE9, U'z'}));
  EXPECT_EQ(u.read_all_path(), WideString(u"\u00E9z"));
}

TEST(TextReader, SeekCountsCharactersAfterTheMark) {
  TempFolder dir;
  storage_test::write_bytes(dir / "u.txt", "\xEF\xBB\xBFhello");
  TextReader u = open_text_file(dir / "u.txt", true, false);
  auto* utf8 = dynamic_cast<TextReaderUTF8*>(u.reader.get());
  ASSERT_NE(utf8, nullptr);
  EXPECT_TRUE(utf8->has_bom);
  EXPECT_EQ(utf8->data_offset, 3u);
  ASSERT_TRUE(u.seek(1));
  char c;
  EXPECT_EQ(utf8->file.read(&c, 1), 1u);
  EXPECT_EQ(c, 'e');

  storage_test::write_bytes(dir / "w.txt", std::string("\xFE\xFF\0a\0b", 6));
  TextReader w = open_text_file(dir / "w.txt", true, false);
  ASSERT_TRUE(w.seek(1));
  auto* utf16 = dynamic_cast<TextReaderUTF16*>(w.reader.get());
  char pair[2];
  EXPECT_EQ(utf16->file.read(pair, 2), 2u);
  EXPECT_EQ(pair[1], 'b');
  w.close();  // the file is closed with the owned reader
  EXPECT_EQ(w.reader, nullptr);
}

TEST(TextReader, MissingFileThrowsWithoutRetry) {
  TempFolder dir;
  try {
    open_text_file(dir / "none.txt", true, false);
    FAIL();
  } catch (const FileIO::FileException& e) {
    EXPECT_STREQ(e.title, "Unable to open file.");
  }
}
