// Viewer sessions on scripted answers: the screens and prompts, viewing,
// writing text files, compressing and recompressing, and the refusals that
// keep source files and half-written output from being mistaken for whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include "digits/digit_errors.h"
#include "digits/kqd_reader.h"
#include "digits/kqd_writer.h"
#include "platform/exceptions.h"
#include "tests/digits/viewer/viewer_test_util.h"

namespace {

using namespace viewer_test;

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const kz_exception& e) {
    return e.what();
  }
  return "";
}

TEST(DigitViewer, ViewPrintsRowsOfFiftyAlignedToTheirPositions) {
  TempFolder dir;
  const std::string path = dir / "pi.txt";
  write_bytes(
      path,
      "3."
      "14159265358979323846264338327950288419716939937510582097494459230781640628620899862803482534211706798214808651");
  struct Case {
    const char* answers;
    const char* shown;
  };
  const Case cases[] = {
      {"1\n20\n", "1415926535 8979323846 \n\n"},
      {"41\n20\n", "                                        6939937510  :  50\n5820974944 \n"},
      {"1\n100\n",
       "1415926535 8979323846 2643383279 5028841971 6939937510  :  50\n"
       "5820974944 5923078164 0628620899 8628034825 3421170679  :  100\n\n"},
  };
  for (const Case& c : cases) {
    const std::string out = session(path, c.answers, [](DigitReader& r) { viewer_view_digits(r); });
    EXPECT_TRUE(contains(out, c.shown)) << out;
  }
  // Counts past the end are asked again (the answer 20 here).
  const std::string out = session(path, "110\n20\n1\n", [](DigitReader& r) { viewer_view_digits(r); });
  EXPECT_TRUE(contains(out, "Digits to View: Digits to View: ")) << out;
  EXPECT_TRUE(contains(out, "\n         " + std::string(1, read_bytes(path)[111]) + " \n")) << out;
}

TEST(DigitViewer, TextPathsGetTheirExtension) {
  struct Case {
    const char* typed;
    const char* path;
  };
  const Case cases[] = {{"digits", "digits.txt"},
                        {"digits.txt", "digits.txt"},
                        {"digits.TXT", "digits.TXT.txt"},
                        {"runs.old/digits", "runs.old/digits.txt"},
                        {"a.txt.bak", "a.txt.bak.txt"}};
  for (const Case& c : cases) EXPECT_EQ(viewer_text_path(c.typed), c.path);
}

TEST(DigitViewer, DecompressWritesTheRangeWithTheLeadingTextOnlyFromDigitOne) {
  TempFolder dir;
  const std::string path = dir / "pi.txt";
  write_bytes(path, "3.1415926535897932384626433832795028841971693993751");
  session(path, "1\n10\n" + dir / "a" + "\n", [](DigitReader& r) { viewer_decompress(r); });
  EXPECT_EQ(read_bytes(dir / "a.txt"), "3.1415926535");
  session(path, "2\n5\n" + dir / "b.txt" + "\n", [](DigitReader& r) { viewer_decompress(r); });
  EXPECT_EQ(read_bytes(dir / "b.txt"), "41592");
  EXPECT_FALSE(exists(dir / "b.txt.partial"));
}

// A text file of 2,500,000 digits compressed three ways and read back;
// the compressed set's total, layout and digits.
TEST(DigitViewer, CompressRoundTripsAndLaysOutItsFiles) {
  TempFolder dir;
  const std::string text = dir / "src.txt";
  const std::vector<u8_t> v = write_text_file(text, 2500000, 10, 11);
  struct Case {
    const char* per_file;
    std::vector<const char*> files;  // relative to the destination
  };
  const Case cases[] = {
      {"0", {"one - 0.kqd"}},
      {"1,000,000", {"one/one - 0.kqd", "one/one - 1.kqd", "one/one - 2.kqd"}},
      {"1M", {"one/one - 0.kqd", "one/one - 1.kqd", "one/one - 2.kqd"}},
  };
  for (const Case& c : cases) {
    TempFolder out;
    const std::string answers = "2500000\n999999\n" + std::string(c.per_file) + "\none\n" + out.path + "\n";
    const std::string shown = session(text, answers, [](DigitReader& r) { viewer_compress(r); });
    EXPECT_TRUE(contains(shown, "Must be at least 1,000,000.")) << shown;
    EXPECT_TRUE(contains(shown, "Streaming:  2,500,000  digits written"));
    for (const char* f : c.files) EXPECT_TRUE(exists(out / f)) << f;
    KQDReader back(out / c.files[0], true, 0);
    std::vector<u8_t> got(v.size());
    back.read(0, got.data(), got.size());
    EXPECT_EQ(got, v);
    // and back to text, byte for byte
    session(out / c.files[0], "1\n2500000\n" + out / "back" + "\n", [](DigitReader& r) { viewer_decompress(r); });
    EXPECT_EQ(read_bytes(out / "back.txt"), read_bytes(text));
  }
  // A file with fewer digits than the smallest count says so instead of
  // asking for ever.
  write_text_file(dir / "short.txt", 999, 10, 1);
  const std::string shown = session(dir / "short.txt", "", [](DigitReader& r) { viewer_compress(r); });
  EXPECT_TRUE(contains(shown, "fewer than 1,000,000 digits")) << shown;
}

class Recompress : public ::testing::Test {
 protected:
  TempFolder dir;
  std::vector<u8_t> v;
  std::string source;  // the first file of a set of 2,500,000 digits, 1,000,000 a file
  void SetUp() override {
    v = random_values(2500000, 10, 5);
    KQDWriter w(dir.path, "pi", "3.", 1000000, 0, 10, 1 << 20);
    write_in_pieces(w, v, {1 << 20});
    w.finish();
    source = dir / "pi/pi - 2.kqd";  // the last file: the set's total is known
  }
  std::string run(const std::string& answers, std::string* shown = nullptr) {
    return session(
        source, answers, [](DigitReader& r) { viewer_recompress(static_cast<KQDReader&>(r)); }, shown);
  }
};

TEST_F(Recompress, WritesTheFilesOfTheIdsWithinTheSet) {
  TempFolder out;
  const std::string shown = run("50\n1000000\n2\n5\n" + out.path + "\n");
  EXPECT_TRUE(contains(shown, "Must be at least 100.")) << shown;
  EXPECT_EQ(list(out / "pi"), std::vector<std::string>{"pi - 2.kqd"});
  KQDReader back(out / "pi/pi - 2.kqd", true, 0);
  EXPECT_EQ(back.get_digits(), 2500000u);
  std::vector<u8_t> got(500000);
  back.read(2000000, got.data(), got.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), v.begin() + 2000000));
}

TEST_F(Recompress, RangesPastTheSetOrPastTwoToThe64AreRefusedOrClamped) {
  struct Case {
    const char* answers;  // d, start, end
    bool none;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"1000000\n3\n5\n", true, {}},
      {"1000000\n18446744073709551615\n18446744073709551615\n", true, {}},
      {"2000000\n9223372036854775808\n9223372036854775809\n", true, {}},  // d*a wraps to 0
      {"700000\n3\n18446744073709551615\n", false, {"pi - 3.kqd"}},       // (b+1)*d wraps
  };
  for (const Case& c : cases) {
    TempFolder out;
    const std::string shown = run(std::string(c.answers) + out.path + "\n");
    EXPECT_EQ(contains(shown, "\n\nNo Digits to Recompress."), c.none) << c.answers << shown;
    EXPECT_EQ(list(out / "pi"), c.files) << c.answers;
  }
  TempFolder out;
  run("700000\n3\n18446744073709551615\n" + out.path + "\n");
  KQDReader back(out / "pi/pi - 3.kqd", true, 0);
  std::vector<u8_t> got(400000);
  back.read(2100000, got.data(), got.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), v.begin() + 2100000));
}

// The set's total is the set's, whichever file it was opened through: the
// last file, which tells it, is read before the range is checked.
TEST_F(Recompress, ASetOpenedThroughAnyOfItsFilesGivesTheSameFiles) {
  std::vector<std::string> written;
  for (const char* file : {"pi - 0.kqd", "pi - 1.kqd", "pi - 2.kqd"}) {
    SCOPED_TRACE(file);
    source = dir / "pi/" + file;
    TempFolder out;
    bool done = false;
    const std::string shown = session(source, "1000000\n2\n5\n" + out.path + "\n",
                                      [&](DigitReader& r) { done = viewer_recompress(static_cast<KQDReader&>(r)); });
    EXPECT_TRUE(done) << shown;
    EXPECT_EQ(list(out / "pi"), std::vector<std::string>{"pi - 2.kqd"});
    written.push_back(read_bytes(out / "pi/pi - 2.kqd"));
  }
  EXPECT_EQ(written[0], written[2]);
  EXPECT_EQ(written[1], written[2]);
}

// Zero digits a file is asked again, as 1 to 99 are: files of no digits would
// leave nothing but an empty folder.
TEST_F(Recompress, ZeroDigitsAFileIsAskedAgain) {
  TempFolder out;
  bool done = false;
  const std::string shown = session(source, "0\n1000000\n2\n5\n" + out.path + "\n",
                                    [&](DigitReader& r) { done = viewer_recompress(static_cast<KQDReader&>(r)); });
  EXPECT_TRUE(done) << shown;
  EXPECT_TRUE(contains(shown, "Must be at least 100.")) << shown;
  EXPECT_EQ(list(out / "pi"), std::vector<std::string>{"pi - 2.kqd"});
}

// A destination that is not a folder is refused before anything is made;
// one in which the files cannot be made says that nothing was written.
TEST_F(Recompress, ADestinationThatCannotTakeTheFilesWritesNothing) {
  TempFolder out;
  bool done = true;
  std::string shown = session(source, "1000000\n0\n5\n" + out / "not/there" + "\n",
                              [&](DigitReader& r) { done = viewer_recompress(static_cast<KQDReader&>(r)); });
  EXPECT_FALSE(done);
  EXPECT_TRUE(contains(shown, "This destination folder does not exist: \"" + out / "not/there" + "\"")) << shown;
  EXPECT_EQ(list(out.path), std::vector<std::string>{});

  write_bytes(out / "pi", "");  // a file where the folder of the new files would go
  EXPECT_FALSE(error_of([&] { run("1000000\n0\n5\n" + out.path + "\n", &shown); }).empty());
  EXPECT_TRUE(contains(shown, "The action did not complete. No file was written in " + out.path + "/pi/.")) << shown;
  EXPECT_FALSE(contains(shown, "unfinished")) << shown;
  EXPECT_EQ(list(out.path), std::vector<std::string>{"pi"});
}

// Every refusal answers false, so that the run ends with exit code 1; a done
// action answers true.
TEST(DigitViewer, RefusedActionsAnswerFalse) {
  TempFolder dir;
  write_text_file(dir / "pi.txt", 300, 10, 4);
  write_bytes(dir / "h.txt", "3.243f6a8885a308d3");
  {
    KQDWriter w(dir.path, "s", "3.", 100, 0, 10, 4096);
    write_in_pieces(w, random_values(300, 10, 4), {300});
    w.finish();
  }
  ::unlink((dir / "s/s - 1.kqd").c_str());
  using Action = bool (*)(DigitReader&);
  const Action view = viewer_view_digits, count = viewer_count_digits, hash = viewer_hash_digits,
               decompress = viewer_decompress, compress = viewer_compress;
  const Action recompress = [](DigitReader& r) { return viewer_recompress(static_cast<KQDReader&>(r)); };
  const Action text_menu = viewer_text_menu;
  struct Case {
    const char* file;
    const char* answers;
    Action action;
    bool done;
  } cases[] = {
      {"pi.txt", "1\n20\n", view, true},
      {"s/s - 0.kqd", "101\n20\n", view, false},  // block 1 is missing
      {"s/s - 0.kqd", "1\n300\n", count, false},
      {"s/s - 0.kqd", "150\n", hash, false},
      {"s/s - 2.kqd", "1\n250\n", decompress, false},
      {"pi.txt", "", compress, false},                    // too few digits
      {"s/s - 2.kqd", "100\n3\n4\n", recompress, false},  // past the set
      {"s/s - 2.kqd", "100\n0\n2\n", recompress, false},  // block 1 is missing
      {"h.txt", "2\n3\n", text_menu, false},              // too few digits (the hash is asked again)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.answers);
    bool done = !c.done;
    session(dir / c.file, c.answers, [&](DigitReader& r) { done = c.action(r); });
    EXPECT_EQ(done, c.done);
  }
}

// Recompressing into the folder the set is read from would give the new files
// the names of the old ones: refused before anything is created.
// A set whose files are all full never learns its total: a range typed up to
// 2^64 - 1 is checked file by file only until the check is decided.
TEST(DigitViewer, RangeChecksOfASetOfUnknownTotalEnd) {
  TempFolder dir;
  {
    KQDWriter w(dir.path, "full", "3.", 100, 0, 10, 4096);
    write_in_pieces(w, random_values(200, 10, 2), {200});
    w.finish();
  }
  const std::string shown = session(dir / "full/full - 0.kqd", "100\n0\n18446744073709551615\n",
                                    [](DigitReader& r) { viewer_recompress(static_cast<KQDReader&>(r)); });
  EXPECT_TRUE(contains(shown, "full - 2.kqd\nfull - 3.kqd\n")) << shown;
  EXPECT_TRUE(contains(shown, "full - 21.kqd\n...\nThis range of digits is not accessible.")) << shown;
}

TEST_F(Recompress, IntoTheSourceFolderIsRefusedAndTheSourceStaysAsItWas) {
  const std::string before = read_bytes(source);
  const std::vector<std::string> listing = list(dir / "pi");
  for (const std::string& destination : {dir.path, dir.path + "/", dir.path + "/../" + dir.path.substr(5)}) {
    const std::string shown = run("200000\n0\n3\n" + destination + "\n");
    EXPECT_TRUE(contains(shown, "The destination holds the files being recompressed")) << shown;
  }
  EXPECT_EQ(read_bytes(source), before);
  EXPECT_EQ(list(dir / "pi"), listing);
  // The working folder as the destination (a reply starting with a space).
  storage_test::InFolder here(dir.path);
  source = "pi/pi - 2.kqd";
  EXPECT_TRUE(contains(run("200000\n0\n3\n \n"), "The destination holds the files being recompressed"));
  EXPECT_EQ(read_bytes("pi/pi - 2.kqd"), before);
}

// A source that fails in the middle of a stream: whatever was written is
// deleted, the folder made for it too.
TEST_F(Recompress, AFailureMidStreamLeavesNoOutput) {
  // Block 1 gets a decimal word of 10^19 or more past its header.
  const std::string block1 = dir / "pi/pi - 1.kqd";
  std::string bytes = read_bytes(block1);
  const u64_t bad = ~(u64_t)0;
  bytes.replace(bytes.size() - 8 * 1000, 8, (const char*)&bad, 8);
  write_bytes(block1, bytes);

  TempFolder out;
  std::string shown;
  EXPECT_TRUE(contains(error_of([&] { run("1000000\n0\n2\n" + out.path + "\n", &shown); }), "10^19"));
  EXPECT_TRUE(contains(shown, "The action did not complete.")) << shown;
  EXPECT_EQ(list(out.path), std::vector<std::string>{});
  // A folder that was there stays, with what else it held.
  ::mkdir((out / "pi").c_str(), 0777);
  write_bytes(out / "pi/pi - 7.kqd", "kept");
  EXPECT_FALSE(error_of([&] { run("1000000\n0\n2\n" + out.path + "\n"); }).empty());
  EXPECT_EQ(list(out / "pi"), std::vector<std::string>{"pi - 7.kqd"});

  const std::string text_out = out / "t";
  EXPECT_FALSE(error_of([&] {
                 session(source, "1\n2500000\n" + text_out + "\n", [](DigitReader& r) { viewer_decompress(r); });
               }).empty());
  EXPECT_FALSE(exists(text_out + ".txt"));
  EXPECT_FALSE(exists(text_out + ".txt.partial"));
}

TEST(DigitViewer, CountsAndHashesOfAKnownNumber) {
  TempFolder dir;
  const std::string path = dir / "pi.txt";
  write_bytes(path, "3.14159265358979323846");
  std::string out = session(path, "1\n1\n", [](DigitReader& r) { viewer_count_digits(r); });
  EXPECT_TRUE(contains(out, "1 - 1 :\t{0,1,0,0,0,0,0,0,0,0}\n")) << out;
  out = session(path, "2\n20\n", [](DigitReader& r) { viewer_count_digits(r); });
  EXPECT_TRUE(contains(out, "2 - 20 :\t{0,1,2,3,2,3,2,1,2,3}\n")) << out;
  EXPECT_TRUE(contains(session(path, "1\n", [](DigitReader& r) { viewer_hash_digits(r); }), "1 :\t31\n"));
  EXPECT_TRUE(contains(session(path, "2\n", [](DigitReader& r) { viewer_hash_digits(r); }), "2 :\t314\n"));
  // 0.2305843009213693951 = (2^61 - 1) / 10^19 hashes to 0 at digit 19.
  write_bytes(dir / "m.txt", "0.2305843009213693951");
  EXPECT_TRUE(contains(session(dir / "m.txt", "19\n", [](DigitReader& r) { viewer_hash_digits(r); }), "19 :\t0\n"));
  // hexadecimal: sixteen counters
  write_bytes(dir / "h.txt", "3.243f6a8885a308d3");
  out = session(dir / "h.txt", "1\n16\n", [](DigitReader& r) { viewer_count_digits(r); });
  EXPECT_TRUE(contains(out, "1 - 16 :\t{1,0,1,3,1,1,1,0,4,0,2,0,0,1,0,1}\n")) << out;
}

TEST(DigitViewer, DamagedDigitsRaiseInvalidDigitWithTheirPosition) {
  TempFolder dir;
  // a character that is no digit past the first 64 bytes (which the radix is
  // detected from)
  write_bytes(dir / "bad.txt", "3." + std::string(80, '1') + "x" + std::string(20, '2'));
  EXPECT_TRUE(
      contains(error_of([&] { session(dir / "bad.txt", "1\n100\n", [](DigitReader& r) { viewer_count_digits(r); }); }),
               "Invalid Digit: "));
  EXPECT_TRUE(
      contains(error_of([&] { session(dir / "bad.txt", "100\n", [](DigitReader& r) { viewer_hash_digits(r); }); }),
               "Invalid Digit: "));
  // A view checks the digits it shows as count and hash check theirs.
  EXPECT_EQ(error_of([&] { session(dir / "bad.txt", "71\n20\n", [](DigitReader& r) { viewer_view_digits(r); }); }),
            "Invalid Digit: 70 - 90");
  EXPECT_TRUE(contains(session(dir / "bad.txt", "61\n20\n", [](DigitReader& r) { viewer_view_digits(r); }),
                       "1111111111 1111111111 "));
  write_bytes(dir / "nopoint.txt", std::string(70, '1'));
  EXPECT_TRUE(contains(error_of([&] { open_digit_reader(dir / "nopoint.txt", false, 0); }),
                       "A decimal place was not found within the first 63 bytes of the file."));
}

TEST(DigitViewer, MenusOfBothKindsOfFile) {
  TempFolder dir;
  write_bytes(dir / "h.txt", "3.243f6a8885a308d3");
  // The hash is not offered for hexadecimal digits: choosing it is asked
  // again, on either menu.
  storage_test::Scripted s("2\n0\n1\n16\n");
  std::unique_ptr<DigitReader> r = open_digit_reader(dir / "h.txt", false, 0);
  EXPECT_TRUE(viewer_text_menu(*r));
  EXPECT_TRUE(contains(s.text(), "\n\nText File\n\nTotal Digits after decimal place: 16\n\nFirst Digits:\n3.243f"));
  EXPECT_FALSE(contains(s.text(), "Compute hash"));
  EXPECT_FALSE(contains(s.text(), "Ending Digit"));
  EXPECT_TRUE(contains(s.text(), "Enter your choice:\noption: option: \n")) << s.text();
  EXPECT_TRUE(contains(s.text(), "243f6a8885 a308d3\n")) << s.text();
  {
    const std::vector<u8_t> h = random_values(250, 16, 6);
    KQDWriter w(dir.path, "hex", "3.", 100, 0, 16, 4096);
    write_in_pieces(w, h, {250});
    w.finish();
    storage_test::Scripted u("2\n0\n1\n10\n");
    KQDReader set(dir / "hex/hex - 2.kqd", false, 0);
    EXPECT_TRUE(viewer_compressed_menu(set));
    EXPECT_FALSE(contains(u.text(), "Compute hash"));
    EXPECT_TRUE(contains(u.text(), "Enter your choice:\noption: option: \n")) << u.text();
    EXPECT_TRUE(contains(u.text(), as_chars(std::vector<u8_t>(h.begin(), h.begin() + 10)) + " ")) << u.text();
  }

  // A set whose last file is elsewhere: the total is unknown until the
  // search path that holds it is added.
  std::vector<u8_t> v = random_values(250, 10, 3);
  {
    KQDWriter w(dir.path, "e", "2.", 100, 0, 10, 4096);
    write_in_pieces(w, v, {250});
    w.finish();
  }
  ::mkdir((dir / "elsewhere").c_str(), 0755);
  ::rename((dir / "e/e - 2.kqd").c_str(), (dir / "elsewhere/e - 2.kqd").c_str());
  storage_test::Scripted t("5\n" + dir / "elsewhere" + "\n0\n201\n50\n");
  KQDReader set(dir / "e/e - 0.kqd", false, 0);
  viewer_compressed_menu(set);
  EXPECT_TRUE(contains(t.text(), "Digits Found:\nUnknown - Extended File Format\n")) << t.text();
  EXPECT_TRUE(contains(t.text(), "Search paths:\n    " + dir.path + "/e/\n\n"));
  EXPECT_TRUE(contains(t.text(), "Search paths:\n    " + dir.path + "/e/\n    " + dir.path + "/elsewhere/\n"));
  EXPECT_TRUE(contains(t.text(), as_chars(std::vector<u8_t>(v.begin() + 200, v.begin() + 210)) + " "));
}

}  // namespace
