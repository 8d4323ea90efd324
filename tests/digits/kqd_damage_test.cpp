// Compressed digit files that are incomplete or damaged: an abandoned writer's
// set, truncated files, flipped header bits, decimal words of 10^19 or more and
// files of another set. Each is refused with an error, never read as if whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <functional>
#include "digits/digit_errors.h"
#include "digits/kqd_reader.h"
#include "digits/kqd_writer.h"
#include "platform/exceptions.h"
#include "tests/digits/digit_files_util.h"

using namespace digits_test;

namespace {

std::string error_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const kz_exception& e) {
    return e.what();
  }
  return "";
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Overwrites one byte in place (rewriting a whole file on ext4 forces its data
// to disk on every close, which would make the flip sweep slow).
void put_byte(const std::string& path, size_t at, char byte) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp((std::streamoff)at);
  f.put(byte);
}

// All digits of a set through a reader opened from its first file.
std::vector<u8_t> read_all(const std::string& first_file, u64_t n) {
  KQDReader r(first_file, true, 0);
  std::vector<u8_t> got(n);
  r.read(0, got.data(), n);
  return got;
}

// A writer destroyed in the middle of a stream: at every place it can stop
// (inside a block, on a block boundary, before the first digit, in a stream of
// one file), what it leaves is refused where it ends, and the digits before
// that read back as written.
TEST(KqdDamage, AbandonedStreamIsNeverTakenForComplete) {
  struct Case {
    const char* what;
    u64_t blocksize, written;
    u64_t readable;  // digits that still read back
  } cases[] = {
      {"inside a block", 100, 250, 200},
      {"on a block boundary", 100, 200, 200},
      {"inside the first word", 100, 5, 0},
      {"one file", KQD_ONE_FILE, 250, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    std::vector<u8_t> v = random_values(c.written, 10, 7);
    {
      KQDWriter w(dir.path, "s", "3.", c.blocksize, 0, 10, 4096);
      write_in_pieces(w, v, {64});
    }
    const std::string folder = c.blocksize == KQD_ONE_FILE ? dir.path : dir / "s";
    const std::string first = folder + "/s - 0.kqd";
    u64_t stop = c.readable / 100;  // the block that must be refused
    std::string at_stop = folder + "/s - " + std::to_string(stop) + ".kqd";
    ASSERT_TRUE(exists(at_stop));
    EXPECT_TRUE(contains(error_text([&] { KQDFile f(at_stop); }), "The file is truncated")) << at_stop;
    if (c.readable != 0) {
      std::vector<u8_t> head(v.begin(), v.begin() + c.readable);
      EXPECT_EQ(read_all(first, c.readable), head);
      KQDReader r(first, true, 0);
      EXPECT_EQ(r.get_digits(), 0u);  // no file claims a total
      testing::internal::CaptureStdout();
      EXPECT_FALSE(r.check_range(0, c.readable + 1));
      testing::internal::GetCapturedStdout();
      EXPECT_TRUE(contains(error_text([&] { read_all(first, c.readable + 1); }), "The file is truncated"));
    }
  }

  // remove_files leaves nothing of the stream, finished or not
  for (bool finish : {false, true}) {
    TempFolder dir;
    KQDWriter w(dir.path, "s", "3.", 100, 0, 16, 4096);
    write_in_pieces(w, random_values(300, 16, 1), {300});
    if (finish) w.finish();
    w.remove_files();
    EXPECT_EQ(list(dir / "s"), std::vector<std::string>{});
  }
}

// A file cut off at any length is refused when it is opened.
TEST(KqdDamage, TruncatedFilesAreRefused) {
  TempFolder dir;
  std::vector<u8_t> v = random_values(250, 16, 5);
  {
    KQDWriter w(dir.path, "s", "3.243f", 100, 0, 16, 4096);
    write_in_pieces(w, v, {250});
    w.finish();
  }
  for (const char* block : {"/s/s - 1.kqd", "/s/s - 2.kqd"}) {
    const std::string path = dir.path + block, whole = read_bytes(path);
    for (size_t len = whole.size(); len-- > 0;) {
      ASSERT_EQ(::truncate(path.c_str(), (off_t)len), 0);
      EXPECT_NE(error_text([&] { KQDFile f(path); }), "") << block << " cut to " << len;
    }
    write_bytes(path, whole);
  }
  EXPECT_EQ(read_all(dir / "s/s - 0.kqd", 250), v);
}

// Every single-bit flip in the headers of a three-file set is refused, or
// leaves every digit that is still read where it was: no flip makes a reader
// return a wrong digit. (Values that keep the file's layout, such as a total
// raised within its last word or the first-digits text, cannot be told from
// the real ones: the format carries no checksum.)
TEST(KqdDamage, FlippedHeaderBitsNeverGiveWrongDigits) {
  TempFolder dir;
  std::vector<u8_t> v = random_values(250, 10, 6);
  {
    KQDWriter w(dir.path, "s", "3.", 100, 0, 10, 4096);
    write_in_pieces(w, v, {250});
    w.finish();
  }
  int refused = 0, kept = 0;
  for (int block = 0; block < 3; block++) {
    const std::string path = dir / ("s/s - " + std::to_string(block) + ".kqd");
    const std::string whole = read_bytes(path);
    const size_t header = whole.find('\0') + 1;
    for (size_t byte = 0; byte < header; byte++) {
      for (int bit = 0; bit < 8; bit++) {
        put_byte(path, byte, (char)(whole[byte] ^ (1 << bit)));
        try {
          KQDReader r(dir / "s/s - 0.kqd", true, 0);
          std::vector<u8_t> got(250);
          r.read(0, got.data(), 250);
          ASSERT_EQ(got, v) << "block " << block << " byte " << byte << " bit " << bit;
          kept++;
        } catch (const kz_exception&) {
          refused++;
        }
      }
      put_byte(path, byte, whole[byte]);
    }
  }
  EXPECT_GT(refused, kept);
}

// A decimal word of 10^19 or more is damage, not 19 digits.
TEST(KqdDamage, DecimalWordsAboveTheRadixAreRefused) {
  TempFolder dir;
  std::vector<u8_t> v = random_values(100, 10, 8);
  {
    KQDWriter w(dir.path, "s", "3.", KQD_ONE_FILE, 0, 10, 4096);
    write_in_pieces(w, v, {100});
    w.finish();
  }
  const std::string path = dir / "s - 0.kqd";
  std::string bytes = read_bytes(path);
  const size_t word3 = bytes.find('\0') + 1 + 8 * 3;
  const u64_t bad = MAX_DEC_WORD + 1;
  bytes.replace(word3, 8, (const char*)&bad, 8);
  write_bytes(path, bytes);
  KQDReader r(path, true, 0);
  std::vector<u8_t> got(100);
  r.read(0, got.data(), 57);  // words 0 to 2
  std::string text = error_text([&] { r.read(60, got.data(), 1); });
  EXPECT_TRUE(contains(text, "10^19 or more")) << text;
  EXPECT_TRUE(contains(text, "Word: 3")) << text;
}

// A file that does not belong to the set is refused when the reader reaches it.
TEST(KqdDamage, FilesOfAnotherSetAreRefused) {
  struct Other {
    const char* what;
    int radix;
    u64_t blocksize, total;
    const char* file;  // which file of the other set replaces block 1
    const char* error;
  } others[] = {
      {"radix", 16, 100, 300, "1", "Radix does not match."},
      {"block size", 10, 200, 400, "0", "Digits per file does not match."},
      {"total", 10, 100, 120, "1", "Total digit does not match."},
      {"block number", 10, 100, 300, "2", "Block ID does not match the file name."},
  };
  for (const Other& o : others) {
    TempFolder dir;
    {
      KQDWriter w(dir.path, "s", "3.", 100, 0, 10, 4096);
      write_in_pieces(w, random_values(250, 10, 9), {250});
      w.finish();
      ::mkdir((dir / "o").c_str(), 0777);
      KQDWriter x(dir / "o", "s", "3.", o.blocksize, 0, o.radix, 4096);
      write_in_pieces(x, random_values(o.total, o.radix, 9), {1000});
      x.finish();
    }
    ASSERT_EQ(::rename((dir / "o/s/s - ").append(o.file).append(".kqd").c_str(), (dir / "s/s - 1.kqd").c_str()), 0);
    KQDReader r(dir / "s/s - 2.kqd", true, 0);  // knows the total
    std::vector<u8_t> got(250);
    std::string text = error_text([&] { r.read(0, got.data(), 250); });
    EXPECT_EQ(text, o.error) << o.what;
  }
}

// The file a set is opened through must hold the block its name gives, as
// every later block must: a file named x - 0.kqd that says BlockID 1 would
// show digits 1 to 100 at positions 101 to 200.
TEST(KqdDamage, TheFileOpenedMustHoldTheBlockOfItsName) {
  const std::string pi100 =
      "1415926535897932384626433832795028841971693993751058209749445923078164062862089986280348253421170679";
  std::vector<u8_t> stream(100, 0);
  for (char c : pi100) stream.push_back((u8_t)(c - '0'));
  const std::string block1 = model_block_file(stream, 100, 1, 10, "3.");
  ASSERT_EQ(block1.size(), 208u);
  struct Case {
    const char* name;
    bool opens;
  } cases[] = {
      {"x - 0.kqd", false},
      {"x - 2.kqd", false},
      {"x - 18446744073709551617.kqd", false},  // no block number of 64 bits
      {"x - 1.kqd", true},
      {"x - 001.kqd", true},
      {"x.kqd", true},  // no number in the name: nothing to hold it to
  };
  for (const Case& c : cases) {
    TempFolder dir;
    write_bytes(dir / c.name, block1);
    std::string text = error_text([&] {
      KQDReader r(dir / c.name, false, 0);
      std::string got(10, '-');
      r.read(100, (u8_t*)&got[0], 10);
      EXPECT_EQ(got, pi100.substr(0, 10));
    });
    if (c.opens)
      EXPECT_EQ(text, "") << c.name;
    else
      EXPECT_EQ(text, "Block ID does not match the file name.\n" + dir / c.name) << c.name;
  }
}

// The places of a file's last word past its digits are zero: a total or a
// Blocksize lowered within the last word (which keeps the file's length) is
// refused instead of dropping the digits it cuts off.
TEST(KqdDamage, AHeaderEndingTheFileWithinItsLastWordIsRefused) {
  struct Case {
    const char* what;
    int radix;
    u64_t blocksize;
    const char* file;
    const char* from;
    const char* to;
  } cases[] = {
      {"total 250 to 248", 10, 100, "s/s - 2.kqd", "TotalDigits:\t00000000000000000250",
       "TotalDigits:\t00000000000000000248"},
      {"total 250 to 249, hexadecimal", 16, 100, "s/s - 2.kqd", "TotalDigits:\t00000000000000000250",
       "TotalDigits:\t00000000000000000249"},
      {"one file, total 250 to 249", 10, KQD_ONE_FILE, "s - 0.kqd", "TotalDigits:\t00000000000000000250",
       "TotalDigits:\t00000000000000000249"},
      {"Blocksize 120 to 115 in a full file", 10, 120, "s/s - 0.kqd", "Blocksize:\t120\r", "Blocksize:\t115\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    std::vector<u8_t> v = random_values(250, c.radix, 11);
    for (u64_t i : {115, 116, 117, 118, 119, 248, 249}) v[i] = 1;  // digits that would be cut off
    {
      KQDWriter w(dir.path, "s", "3.", c.blocksize, 0, c.radix, 4096);
      write_in_pieces(w, v, {250});
      w.finish();
    }
    const std::string path = dir / c.file;
    std::string bytes = read_bytes(path);
    EXPECT_NO_THROW(KQDFile f(path));
    const size_t at = bytes.find(c.from);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, std::string(c.to).size(), c.to);
    write_bytes(path, bytes);
    const std::string text = error_text([&] { KQDFile f(path); });
    EXPECT_TRUE(
        contains(text, "The last word holds digits past the file's end: its TotalDigits or Blocksize is wrong."))
        << text;
  }
}

}  // namespace
