// Digits written as compressed digit files and read back: every file equal
// byte for byte to the format's definition, whatever pieces the digits came
// in, and every range read back as written, at the edges of words, blocks and
// streams.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include "digits/digit_errors.h"
#include "digits/kqd_reader.h"
#include "digits/kqd_writer.h"
#include "platform/exceptions.h"
#include "platform/memory/stack_allocator.h"
#include "tests/digits/digit_files_util.h"

using namespace digits_test;

namespace {

struct Stream {
  const char* what;
  int radix;
  u64_t blocksize;
  u64_t total;
};
const Stream STREAMS[] = {
    {"blocks end inside a word, the last is short", 10, 1000, 2500},
    {"total a multiple of the block size", 10, 1000, 2000},
    {"blocks end on word boundaries", 10, 1900, 5700},
    {"one file of one part-filled word", 16, KQD_ONE_FILE, 5},
    {"one file longer than the word buffer", 10, KQD_ONE_FILE, 20000},
    {"blocks longer than the word buffer", 16, 12000, 30001},
    {"a single digit", 10, 100, 1},
};

const std::string STEM = "Pi - Dec - Test";

std::vector<std::string> block_names(const Stream& s) {
  std::vector<std::string> names;
  u64_t blocks = s.blocksize == KQD_ONE_FILE ? 1 : (s.total + s.blocksize - 1) / s.blocksize;
  for (u64_t id = 0; id < blocks; id++) names.push_back(STEM + " - " + std::to_string(id) + ".kqd");
  std::sort(names.begin(), names.end());
  return names;
}

// Each way of handing the digits over gives the same files, equal to the
// format's definition; only the last file carries the total, and only when it
// is short.
TEST(KqdRoundTrip, FilesAsTheFormatDefinesThem) {
  for (const Stream& s : STREAMS) {
    SCOPED_TRACE(s.what);
    std::vector<u8_t> v = random_values(s.total, s.radix, s.total);
    const std::vector<std::vector<size_t>> ways = {{(size_t)s.total}, {1, 2, 3, 17, 19, 20, 1000}, {7, 4096}};
    for (size_t way = 0; way < ways.size() + 1; way++) {
      TempFolder dir;
      {
        KQDWriter w(dir.path, STEM, "3.", s.blocksize, 0, s.radix, 4096);
        write_in_pieces(w, v, way < ways.size() ? ways[way] : std::vector<size_t>{5, 999}, way == ways.size());
        w.finish();
      }
      const std::string folder = s.blocksize == KQD_ONE_FILE ? dir.path : dir / STEM;
      std::vector<std::string> names = list(folder);
      ASSERT_EQ(names, block_names(s)) << "way " << way;
      for (u64_t id = 0; id < names.size(); id++)
        EXPECT_EQ(read_bytes(folder + "/" + STEM + " - " + std::to_string(id) + ".kqd"),
                  model_block_file(v, s.blocksize, id, s.radix, "3."))
            << "way " << way << " block " << id;
    }
  }
}

// The reader that finish returns gives back every range: whole, one digit
// inside a word, across word and block boundaries, in both modes, and
// sequentially in pieces that cross the ends of the buffer fills.
TEST(KqdRoundTrip, ReaderGivesBackEveryRange) {
  std::mt19937_64 rng(1);
  for (const Stream& s : STREAMS) {
    SCOPED_TRACE(s.what);
    std::vector<u8_t> v = random_values(s.total, s.radix, s.total + 1);
    const std::string chars = as_chars(v);
    TempFolder dir;
    KQDWriter w(dir.path, STEM, "3.", s.blocksize, 0, s.radix, 8192);
    write_in_pieces(w, v, {(size_t)s.total});
    std::unique_ptr<DigitReader> r = w.finish(0);
    EXPECT_STREQ(r->extension(), "kqd");
    EXPECT_EQ(r->get_radix(), s.radix);
    EXPECT_EQ(r->get_first_digits(64), "3.");
    // the total is known once the file that ends the stream has been opened
    bool short_end = s.total % s.blocksize != 0;
    std::string got(s.total, '?');
    r->read(0, (u8_t*)&got[0], s.total);
    EXPECT_EQ(got, chars);
    EXPECT_EQ(r->get_digits(), short_end ? s.total : 0);
    EXPECT_TRUE(r->check_range(0, s.total));

    for (int i = 0; i < 200; i++) {
      u64_t a = rng() % s.total, n = 1 + rng() % std::min<u64_t>(s.total - a, i % 2 ? 40 : 3000);
      std::string part(n, '?');
      r->read(a, (u8_t*)&part[0], n);
      ASSERT_EQ(part, chars.substr(a, n)) << a << " + " << n;
    }
    r->set_raw_mode(true);
    std::vector<u8_t> raw(s.total);
    r->set_position(0);
    for (u64_t done = 0; done < s.total;) {
      u64_t k = std::min<u64_t>(s.total - done, 1 + rng() % 777);
      r->read_next(raw.data() + done, k);
      done += k;
    }
    EXPECT_EQ(raw, v);
    EXPECT_EQ(r->position(), s.total);
  }
}

// The digits of a short stream: what is read past them is refused, and a set
// whose files are all full never learns its total (reading on needs a file
// that does not exist).
TEST(KqdRoundTrip, EndOfTheStream) {
  TempFolder dir;
  std::vector<u8_t> v = random_values(250, 10, 2);
  KQDWriter w(dir.path, "s", "3.", 100, 0, 10, 4096);
  write_in_pieces(w, v, {250});
  auto r = w.finish();
  u8_t d[8];
  EXPECT_THROW(r->read(245, d, 6), kz_exception);
  EXPECT_NO_THROW(r->read(245, d, 5));
  EXPECT_EQ(r->get_digits(), 250u);
  EXPECT_THROW(r->set_position(251), kz_exception);
  r->set_position(250);
  try {
    r->next();
    ADD_FAILURE() << "read past the end";
  } catch (const kz_exception& e) {
    EXPECT_EQ(e.code, DIGIT_NONE_LEFT);
    EXPECT_STREQ(e.what(), "No more digits left: 250");
  }
  EXPECT_FALSE(r->check_range(0, 251));

  TempFolder full;
  KQDWriter f(full.path, "s", "3.", 100, 0, 10, 4096);
  write_in_pieces(f, std::vector<u8_t>(v.begin(), v.begin() + 200), {64});
  auto rf = f.finish();
  EXPECT_EQ(rf->get_digits(), 0u);
  rf->set_position(150);
  std::vector<u8_t> rest(50);
  rf->read_next(rest.data(), 50);
  try {
    rf->next();
    ADD_FAILURE() << "read past the last file";
  } catch (const kz_exception& e) {
    EXPECT_EQ(e.code, DIGIT_BLOCK_NOT_FOUND);
    EXPECT_STREQ(e.what(), "Unable to open file #2");
  }
}

// A set opened from any of its files finds the others with or without leading
// zeros in their numbers, in every search path, and checks each against the
// set; a set finished without digits has no file to read.
TEST(KqdRoundTrip, FindingTheFilesOfASet) {
  TempFolder dir;
  std::vector<u8_t> v = random_values(1050, 16, 3);
  {
    KQDWriter w(dir.path, "x", "3.", 100, 0, 16, 4096);
    write_in_pieces(w, v, {1050});
    w.finish();
  }
  const std::string set = dir / "x";
  // block 3 moved to another folder under a zero-padded name, block 10 padded
  // in place: opened from it, the reader tries numbers up to 3 digits wide
  ::mkdir((dir / "more").c_str(), 0777);
  ASSERT_EQ(::rename((set + "/x - 3.kqd").c_str(), (dir / "more/x - 03.kqd").c_str()), 0);
  ASSERT_EQ(::rename((set + "/x - 10.kqd").c_str(), (set + "/x - 010.kqd").c_str()), 0);
  KQDReader r(set + "/x - 010.kqd", true, 0);
  EXPECT_EQ(r.name(), "x - ");
  EXPECT_EQ(r.max_id_length(), 3u);
  EXPECT_EQ(r.get_digits(), 1050u);  // block 10 ends the stream
  {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(r.check_range(0, 1050));  // block 3 is not in the search path
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("x - 3.kqd"), std::string::npos) << out;
  }
  r.add_search_path(dir / "more");
  EXPECT_TRUE(r.check_range(0, 1050));
  std::vector<u8_t> got(1050);
  r.read(0, got.data(), 1050);
  EXPECT_EQ(got, v);

  TempFolder empty;
  KQDWriter e(empty.path, "x", "3.", 100, 0, 10, 4096);
  EXPECT_THROW(e.finish(), FileIO::FileException);
}

// The digit output's writer: names, folders, the format chosen by the
// settings, and the word buffer taken from the run's allocator and given back.
TEST(KqdRoundTrip, DigitOutputWriters) {
  TempFolder dir;
  std::vector<u8_t> v = random_values(300, 10, 4);
  StackAllocator arena(nullptr, 1 << 20);
  const upL_t free_before = arena.available();
  struct Case {
    u64_t per_file;
    int radix;
    std::vector<std::string> files;
  } cases[] = {
      {0, 10, {"Pi - Dec - Chudnovsky.txt"}},
      {KQD_ONE_FILE, 16, {"Pi - Hex - Chudnovsky - 0.kqd"}},
      {100, 10, {"Pi - Dec - Chudnovsky"}},
  };
  for (const Case& c : cases) {
    TempFolder out;
    auto w = make_digit_writer("Pi", "Chudnovsky", &arena, {out.path, c.per_file}, c.radix, "3.");
    if (c.per_file != 0) {
      EXPECT_LT(arena.available(), 4096u);
    }
    std::vector<u8_t> copy = v;
    w->write(copy.data(), copy.size());
    auto r = w->finish();
    EXPECT_EQ(arena.available(), free_before);
    EXPECT_EQ(list(out.path), c.files);
    std::string got(300, '?');
    r->read(0, (u8_t*)&got[0], 300);
    EXPECT_EQ(got, as_chars(v));
  }
  StackAllocator tiny(nullptr, 4096);
  EXPECT_THROW(make_digit_writer("Pi", "", &tiny, {dir.path, 100}, 10, "3."), kz_exception);
  EXPECT_EQ(tiny.available(), 4096u);
  EXPECT_THROW(KQDWriter(dir.path, "x", "3.", 100, 0, 10, 4095), kz_exception);
  EXPECT_THROW(KQDWriter(dir.path, "x", "3.", 99, 0, 10, 4096), kz_exception);
  EXPECT_THROW(KQDWriter(dir.path, "x", "3.", 100, 0, 8, 4096), kz_exception);
  // first digits that would break the header lines
  KQDWriter tab(dir.path, "x", "3\t.", 100, 0, 10, 4096);
  u8_t d[1] = {1};
  EXPECT_THROW(tab.write(d, 1), kz_exception);
}

}  // namespace
