// Swap floats: their records and checkpoint text, the in-place operations,
// word streams, sums and differences, and the product by a word, on the
// values the operations are known to give.
#include "numbers/swap_float.h"
#include <gtest/gtest.h>
#include <functional>
#include "platform/exceptions.h"
#include "platform/word_mul.h"
#include "storage/checkpoint/checkpoint_file.h"
#include "storage/raid/raid_descriptor.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/memory_swap.h"
#include "tests/storage/raid/raid_test_util.h"

using namespace kzp;
using storage_test::MemoryDescriptor;
using storage_test::MemorySwapFile;
using Words = std::vector<u64_t>;

namespace {

// The largest word, 2^64 - 1, so that sums, products, negations and borrows below carry across
// word boundaries.
constexpr u64_t ONES = ~u64_t(0);

// A context over a memory descriptor and a buffer of the given bytes.
struct Swap {
  MemoryDescriptor d;
  std::vector<u64_t> buffer;
  SwapMulContext ctx;
  // The buffer holds bytes / 8 + 1 words, so even a byte count that is not a multiple of 8 fits:
  // 12 bytes gives 2 words, 16 bytes.
  explicit Swap(upL_t bytes = 1 << 22) : buffer(bytes / 8 + 1) {
    ctx.scratch = buffer.data();
    ctx.scratch_bytes = bytes;
    ctx.descriptor = &d;
  }
  // A float of these words (lowest first) with room for `extra` more.
  SwapFloatO make(const Words& w, s64_t exp = 0, u8_t sign = 1, upL_t extra = SWAPFLOAT_MALLOC_EXTRA) {
    // The file is sized for the words plus `extra` spare words; passing extra 0 gives a float with
    // no room to grow, which the tests of full files rely on.
    std::unique_ptr<SwapFile> f = d.make_swapfile_u64(w.size() + extra);
    if (!w.empty()) f->write(0, 8 * w.size(), w.data());
    // The second argument is the allocated word count AL and the third the used count L, so AL - L
    // words are free above the top.
    SwapFloatO x(f, w.size() + extra, w.size(), exp);
    x.sign = sign;
    return x;
  }
};

Words words_of(const SwapFloat& x) {
  Words w(x.L);
  // An empty float skips the read, so it compares equal to an empty Words.
  if (x.L != 0) x.T.file->read(x.T.offset, 8 * x.L, w.data());
  return w;
}

// Valid only for floats whose file came from a memory descriptor; the count rises with each read
// and write, so tests compare it before and after a call.
int transfers(const SwapFloat& x) { return static_cast<MemorySwapFile*>(x.T.file)->transfers; }

// Returns everything the call printed to the console, so warnings and messages can be compared as
// text.
std::string printed(const std::function<void()>& call) {
  kzp_test::ScopedCapture capture;
  call();
  return capture.sink.text;
}

}  // namespace

TEST(SwapFloat, WordsAndWindows) {
  Swap s;
  SwapFloatO x = s.make({11, 22}, 0);
  const int before = transfers(x);
  // Positions below the lowest word or above the top read as 0 without touching the file.
  EXPECT_EQ(x.get_word(-1), 0u);
  EXPECT_EQ(x.get_word(2), 0u);
  EXPECT_EQ(transfers(x), before);  // nothing read outside the words
  EXPECT_EQ(x.get_word(1), 22u);
  Words out(6, 99);
  // Fills positions -2 to 3 relative to the lowest word: the two below and the two above the float
  // become 0, overwriting every 99.
  x.read_padded(out.data(), -2, 6);
  EXPECT_EQ(out, Words({0, 0, 11, 22, 0, 0}));

  BigFloat<u64_t> z(out.data(), 6);
  SwapFloatO y = s.make({1, 2, 3, 4, 5}, -3, 0);
  // Precision 1 keeps p + 2 = 3 top words {3, 4, 5}; the two dropped words raise the exponent from
  // -3 to -1.
  set_SwapFloat(z, y, 1);  // the top p + 2 words
  EXPECT_EQ(z.L, 3u);
  EXPECT_EQ(z.exp, -1);
  EXPECT_EQ(z.sign, 0);
  EXPECT_EQ(Words(z.T, z.T + 3), Words({3, 4, 5}));
  // Room for only 2 words where 3 are needed, so the copy throws; the capture hides the message it
  // prints.
  BigFloat<u64_t> small(out.data(), 2);
  kzp_test::ScopedCapture quiet;
  EXPECT_THROW(set_SwapFloat(small, y, 1), BufferTooSmallException);
}

TEST(SwapFloat, CheckpointTextRoundTrip) {
  Swap s;
  SwapFloatO x = s.make({1, 2, 3, 4, 5, 6, 7}, -5);
  x.AL = 11;
  x.name = "N";
  std::string text = x.describe();
  // The hash: the words as an integer modulo 2^61 - 1, where 2^64 is 8.
  EXPECT_EQ(text,
            "Object:\tN\r\n    T   :\t0\r\n    exp :\t-5\r\n    L   :\t7\r\n    AL  :\t11\r\n    sign:\t1\r\n"
            "    hash:\t2054353\r\n");
  x.T.offset = 16;
  x.sign = 0;
  text = x.describe();
  // An offset of 16 bytes moves the view up two words.
  EXPECT_NE(text.find("    hash:\t32099\r\n"), std::string::npos);  // 3 4 5 6 7 0 0
  // Reopened in memory the file holds zeros: the text is read as one that
  // an earlier version wrote, without the hash.
  text.erase(text.find("    hash:"));
  SwapFloatO back;
  const char* cursor = text.c_str();
  // A frame whose every hook does nothing and returns null; the load takes a frame, and the checks
  // below only look at the fields read back from the text.
  struct NoFrame : StackFrame {
    void start_step(u64_t) override {}
    void commit() override {}
    u64_t get_step() const override { return 0; }
    void process_integer(const char*, s64_t&) override {}
    Checkpointing::Checkpointable* process_checkpointable(SwapDescriptor&, u64_t,
                                                          std::unique_ptr<Checkpointing::Checkpointable>) override {
      return nullptr;
    }
    Checkpointing::Checkpointable* process_checkpointable(SwapDescriptor&, u64_t,
                                                          Checkpointing::Checkpointable*) override {
      return nullptr;
    }
    Checkpointing::Checkpointable* process_GFP(SwapDescriptor&, const char*, u64_t,
                                               Checkpointing::Checkpointable&) override {
      return nullptr;
    }
  } frame;
  x.swap_file.reset();  // the name is free for the reopened file
  cursor = back.load(cursor, s.d, frame);
  // The load returns the position after the text it consumed; ending on the terminator shows every
  // line was read.
  EXPECT_EQ(*cursor, '\0');
  EXPECT_EQ(back.name, "N");
  EXPECT_EQ(back.T.offset, 16u);
  EXPECT_EQ(back.exp, -5);
  EXPECT_EQ(back.L, 7u);
  EXPECT_EQ(back.AL, 11u);
  EXPECT_EQ(back.sign, 0);
  ASSERT_NE(back.swap_file, nullptr);
  EXPECT_EQ(back.swap_file->name, "N");
  // 88 bytes is 11 words at 8 bytes each: the reopened file is sized by AL, not by L's 7 words.
  EXPECT_EQ(back.swap_file->size, 88u);
}

TEST(SwapFloat, OwnershipOfTheFile) {
  storage_test::TempFolder dir;
  auto d = storage_test::make_raid(dir.path, {{RAID_0, 1}}, 1 << 20);
  const std::string path = join_path(d->config.groups[0].paths[0].path, "kqr_X.sf");
  {
    // A float made under a name on the descriptor owns that file.
    SwapFloatO a(*d, "kqr_X.sf");
    // The move passes ownership of the file to b, while a's word view still points at the same
    // file.
    SwapFloatO b(std::move(a));
    EXPECT_EQ(a.swap_file, nullptr);  // a keeps its view, owns nothing
    EXPECT_EQ(a.T.file, b.swap_file.get());
    // Cloning moves the file into the new checkpointable, leaving b owning nothing.
    std::unique_ptr<Checkpointing::Checkpointable> c = b.clone();
    EXPECT_EQ(b.swap_file, nullptr);
    c->delete_on_destruction = false;  // a checkpoint's data: it stays
  }
  // The clone was dropped with deletion turned off: the file stays on disk, yet the descriptor no
  // longer lists it as live.
  EXPECT_TRUE(storage_test::exists(path));
  EXPECT_TRUE(d->live_files.empty());
  { SwapFloatO again(*d, "kqr_X.sf"); }
  EXPECT_FALSE(storage_test::exists(path));
}

TEST(SwapFloat, ProductByAWordInPlace) {
  Swap s;
  SwapFloatO zero = s.make({});
  // Zero times any word stays empty.
  zero.mul_uW(s.ctx, 5);
  EXPECT_EQ(zero.L, 0u);
  SwapFloatO x = s.make({u64_t(1) << 63});
  x.mul_uW(s.ctx, 1);
  EXPECT_EQ(words_of(x), Words({u64_t(1) << 63}));
  // 2^63 times 2 is 2^64: the low word becomes 0 and the carry 1 takes a new top word from the
  // spare room.
  x.mul_uW(s.ctx, 2);
  EXPECT_EQ(words_of(x), Words({0, 1}));
  // With no spare word the run stops even though 3 times {3, 3} is {9, 9} with no carry: the room
  // is checked before the product, not after it.
  SwapFloatO full = s.make({3, 3}, 0, 1, 0);
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        full.mul_uW(s.ctx, 3);
      },
      testing::ExitedWithCode(1), "2  2\n\nFATAL ERROR: Assertion Failure\n\nInvalid Function Parameters:   ");
}

TEST(SwapFloat, StreamsOfEveryLengthAndBuffer) {
  // Against the product word by word; 15 words run on one thread (a read and
  // a write per block), 16 on the worker (two blocks of 8 with a 1024-word
  // buffer: two reads, two writes).
  for (upL_t n : {1, 2, 15, 16, 17, 31, 100}) {
    // Buffer sizes in words, from one word up to far more than the float.
    for (upL_t d : {1, 2, 3, 7, 1024}) {
      Swap s;
      Words w(n);
      for (upL_t i = 0; i < n; i++) w[i] = ONES - 3 * i;
      SwapFloatO x = s.make(w);
      const int before = transfers(x);
      // Multiplies the n words by ONES - 1, starting with a carry of 5, and returns the carry out
      // of the top word.
      u64_t carry = swap_mul_uW_stream(x.T, n, ONES - 1, 5, s.buffer.data(), d, nullptr);
      const int moved = transfers(x) - before;
      u64_t c = 5;
      for (upL_t i = 0; i < n; i++) {
        // Reference step: the low half plus the incoming carry is stored; the high half plus 1
        // when that addition wrapped (lo < c) is the next carry. It cannot overflow, because the
        // high half of a product of two words is at most 2^64 - 2.
        u64_t hi, lo = mul_wide(w[i], ONES - 1, hi);
        lo += c;
        c = hi + (lo < c);
        w[i] = lo;
      }
      EXPECT_EQ(carry, c) << n << " " << d;
      EXPECT_EQ(words_of(x), w) << n << " " << d;
      if (d == 1024 && n == 15) {
        EXPECT_EQ(moved, 2);
      }
      if (d == 1024 && n == 16) {
        EXPECT_EQ(moved, 4);
      }
    }
  }
}

TEST(SwapFloat, StripNegateAndCarries) {
  Swap s(64);  // 8 words of buffer: the scans and blocks cross it
  Words w(30, 0);
  w[2] = 9;
  SwapFloatO c = s.make(w);
  // Only word 2 is non-zero among 30, so L drops to 3 after a scan that crosses the 8-word buffer
  // several times.
  c.strip_top_zeros(s.buffer.data(), 64);
  EXPECT_EQ(c.L, 3u);

  SwapFloatO n = s.make({0, 0, 5, 7});
  n.negate(s.buffer.data(), 16, nullptr);  // two words a block
  // Two's complement: the low zeros stay 0, the first non-zero word 5 becomes 2^64 - 5 (ONES - 4),
  // and each word above is complemented, so 7 becomes ONES - 7.
  EXPECT_EQ(words_of(n), Words({0, 0, ONES - 4, ONES - 7}));

  SwapFloatO p = s.make({0, 0, 7});
  // A borrow of -1 turns each 0 into ONES until it reaches 7, which becomes 6; no borrow leaves
  // the top, so 0 is returned.
  EXPECT_EQ(add_carry_S(p.T, 3, s.buffer.data(), 8, -1), 0);
  EXPECT_EQ(words_of(p), Words({ONES, ONES, 6}));
  SwapFloatO q = s.make({ONES, ONES});
  // A carry of 1 turns both ONES words into 0 and passes out of the top as the return value 1.
  EXPECT_EQ(add_carry_S(q.T, 2, s.buffer.data(), 8, 1), 1);
  EXPECT_EQ(words_of(q), Words({0, 0}));
  const int moved = transfers(q);
  EXPECT_EQ(add_carry_S(q.T, 2, s.buffer.data(), 8, 0), 0);  // a zero carry moves nothing
  EXPECT_EQ(transfers(q), moved);
}

TEST(SwapFloat, SumsAndDifferences) {
  Swap s;
  // 3/4 of 2^64, so twice it is 1.5 times 2^64 and needs two words.
  const u64_t three_quarters = (u64_t(1) << 63) + (u64_t(1) << 62);
  SwapFloatO a = s.make({three_quarters}, -1);
  // a + a = {2^63, 1}; the exponent stays -1 and the new file has AL 5 words, 40 bytes.
  SwapFloatO sum = SwapFloatO::add(s.ctx, "kqr_S.sf", a, a, 0);
  EXPECT_EQ(words_of(sum), Words({u64_t(1) << 63, 1}));
  EXPECT_EQ(sum.exp, -1);
  EXPECT_EQ(sum.AL, 5u);
  EXPECT_EQ(sum.swap_file->size, 40u);
  EXPECT_EQ(sum.swap_file->name, "kqr_S.sf");

  // Precision 3 over two ten-word operands at one exponent: the 6 lowest go.
  Words ten(10, 1), nines(10, ONES);
  SwapFloatO x = s.make(ten, 0), y = s.make(nines, 0);
  // The kept words are summed alone: at position 6, 1 + ONES gives 0 with a carry, so the lowest
  // kept word is 0 though the full sum has 1 there, because no carry comes in from the six dropped
  // words.
  SwapFloatO w = SwapFloatO::uadd(s.ctx, "", x, y, 3);
  EXPECT_EQ(w.exp, 6);
  EXPECT_EQ(words_of(w), Words({0, 1, 1, 1, 1}));  // 4 words and the carry

  SwapFloatO one = s.make({1}), two = s.make({2}), minus_two = s.make({2}, 0, 0);
  std::string out = printed([&] {
    // An exact cancellation yields the empty, positive float and prints nothing.
    SwapFloatO z = SwapFloatO::sub(s.ctx, "", two, two, 0);
    EXPECT_EQ(z.L, 0u);
    EXPECT_EQ(z.exp, 0);
    EXPECT_EQ(z.sign, 1);
  });
  EXPECT_EQ(out, "");
  out = printed([&] {
    // The first try treats the first operand as the larger; on seeing it is not, the operation is
    // redone with a message, giving 1 with sign 0, negative.
    SwapFloatO r = SwapFloatO::sub(s.ctx, "", one, two, 0);
    EXPECT_EQ(words_of(r), Words({1}));
    EXPECT_EQ(r.sign, 0);
  });
  EXPECT_EQ(out, "\nSwapFloatO::sub(): Mispredicted subtraction. Redoing operation...\n");
  out = printed([&] {
    // Opposite signs turn the add into a subtraction, which takes the same redo path.
    SwapFloatO r = SwapFloatO::add(s.ctx, "", one, minus_two, 0);
    EXPECT_EQ(words_of(r), Words({1}));
    EXPECT_EQ(r.sign, 0);
  });
  EXPECT_EQ(out, "\nSwapFloatO::add(): Mispredicted subtraction. Redoing operation...\n");

  SwapFloatO zero = s.make({});
  // Zero plus zero gives an empty result in a file of 0 bytes.
  SwapFloatO zz = SwapFloatO::add(s.ctx, "kqr_Z.sf", zero, zero, 0);
  EXPECT_EQ(zz.L, 0u);
  EXPECT_EQ(zz.swap_file->size, 0u);
  // A zero beside a non-zero operand throws after printing this message.
  out = printed([&] { EXPECT_THROW(SwapFloatO::add(s.ctx, "", zero, one, 0), kz_exception); });
  EXPECT_NE(out.find("SwapFloatO::add(): Zero Encountered"), std::string::npos);

  // Top words that cancel: a shorter result in a file of the window's size,
  // its low zero words kept.
  SwapFloatO big = s.make({0, 5, 7}), near = s.make({0, 4, 7});
  SwapFloatO diff;
  EXPECT_FALSE(SwapFloatO::usub(s.ctx, diff, "", big, near, 0));
  // {0, 5, 7} - {0, 4, 7} is {0, 1, 0}; the top zero is stripped and the low zero kept.
  EXPECT_EQ(words_of(diff), Words({0, 1}));
  EXPECT_EQ(diff.exp, 0);
  // The file keeps its 7 words, 56 bytes, though only 2 are used.
  EXPECT_EQ(diff.swap_file->size, 8u * 7);

  SwapFloatO r = SwapFloatO::rsub(s.ctx, "", big, near, 3, 1, 0);  // positions 1 and 2
  // At positions 1 and 2, 5 - 4 = 1 and 7 - 7 = 0; the top zero goes, leaving {1} at exponent 1.
  EXPECT_EQ(words_of(r), Words({1}));
  EXPECT_EQ(r.exp, 1);
  EXPECT_EQ(r.sign, 0);
  EXPECT_EQ(r.AL, 6u);
}

TEST(SwapFloat, AddInPlace) {
  Swap s;
  SwapFloatO a = s.make({5, 6}, 3);
  // The words sit at positions 3 and 4, so position 5 appends 9 as the new top word.
  a.add_ip(s.ctx, 9, 5);  // one above the top: a new top word
  EXPECT_EQ(words_of(a), Words({5, 6, 9}));
  SwapFloatO b = s.make({ONES, ONES}, 0);
  // 1 at position 0 ripples through both ONES words and leaves a new top word 1.
  b.add_ip(s.ctx, 1, 0);
  EXPECT_EQ(words_of(b), Words({0, 0, 1}));
  // Position -1 lies below the lowest word at exponent 0, so it is rejected.
  EXPECT_THROW(b.add_ip(s.ctx, 1, -1), kz_error);
  SwapFloatO tight = s.make({ONES}, 0, 1, 0);
  kzp_test::ScopedCapture quiet;
  // 1 + ONES must carry into a second word, and a float with no spare room throws; the capture
  // hides the message.
  EXPECT_THROW(tight.add_ip(s.ctx, 1, 0), BufferTooSmallException);
}

TEST(SwapFloat, SmallBuffersWarnAndStillWork) {
  Swap s(1 << 20);
  SwapFloatO one = s.make({1}, 0), two = s.make({ONES}, 0);
  std::string out = printed([&] {
    // A 1 MiB buffer still gives the right sum, 1 + ONES = {0, 1}, after a warning that begins
    // with the buffer's byte count.
    SwapFloatO r = SwapFloatO::uadd(s.ctx, "", one, two, 0);
    EXPECT_EQ(words_of(r), Words({0, 1}));
  });
  EXPECT_EQ(out,
            "1048576  0\nSwapFloatO::uadd(): Buffer size is very small.\nExpect possible performance degradation.\n");
  // With an 8-byte buffer the assertion stops the run; the first number printed is those 8 bytes.
  Swap tiny(8);
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        SwapFloatO::uadd(tiny.ctx, "", one, two, 4);
      },
      testing::ExitedWithCode(1), "8  5\n\nFATAL ERROR: Assertion Failure");
}

TEST(SwapFloat, ProductByAWordIntoANewFloat) {
  Swap s;
  SwapFloatO zero = s.make({}), result;
  // The result of a zero source is empty, yet it gets a file under the given name, with 0 bytes.
  SwapFloatO_mul_uW_S(result, s.ctx, "kqr_Qn.sf", zero, 7);
  EXPECT_EQ(result.L, 0u);
  EXPECT_EQ(result.swap_file->name, "kqr_Qn.sf");
  EXPECT_EQ(result.swap_file->size, 0u);

  SwapFloatO x = s.make({u64_t(1) << 63}, -2, 0);
  // 2^63 times 2 gives {0, 1}; the exponent and sign come from the source, and the result gets a
  // new file of 5 words, 40 bytes.
  SwapFloatO_mul_uW_S(result, s.ctx, "kqr_Qd.sf", x, 2);
  EXPECT_EQ(words_of(result), Words({0, 1}));
  EXPECT_EQ(result.exp, -2);
  EXPECT_EQ(result.sign, 0);
  EXPECT_EQ(result.AL, 5u);
  EXPECT_EQ(result.swap_file->size, 40u);
  EXPECT_EQ(words_of(x), Words({u64_t(1) << 63}));  // the source is unchanged
}

TEST(SwapFloat, SavedInACheckpointAndLoadedAfterARestart) {
  storage_test::TempFolder dir;
  // RAID 3 over three paths, so the saved words pass through the striped layout.
  auto d = storage_test::make_raid(dir.path, {{RAID_3, 3}}, 1 << 20);
  std::vector<u64_t> buffer(1024);
  SwapMulContext ctx;
  ctx.scratch = buffer.data();
  ctx.scratch_bytes = 8 * buffer.size();
  ctx.descriptor = d.get();
  {
    CheckpointFile c("v", false, dir.path);
    auto f = c.push_frame("f()");
    std::unique_ptr<SwapFile> file = d->make_swapfile_u64(6);
    const Words w = {1, 2, ONES};
    file->write(0, 24, w.data());
    SwapFloatO x(file, 6, 3, -7);
    x.sign = 0;
    f->start_step(1);
    // Saving moves ownership of the file to the saved object, which renames it after the
    // checkpoint, the step and the name "P".
    auto* saved = static_cast<SwapFloatO*>(f->process_GFP(*d, "P", 0, x));
    f->commit();
    EXPECT_EQ(saved->swap_file->name, "kqr_checkpoint0_0_P.ksf");
    EXPECT_EQ(x.swap_file, nullptr);
    // The frame is released before the checkpoint file goes out of scope; the capture hides what
    // the close prints.
    f.reset();
    kzp_test::ScopedCapture quiet;
  }
  // Reopened as a restart, it finds step 1 already committed.
  CheckpointFile c("v", true, dir.path);
  auto f = c.push_frame("f()");
  ASSERT_EQ(f->get_step(), 1u);
  SwapFloatO fresh;
  f->start_step(1);
  // The same name at the same step loads the saved float into `fresh`.
  auto* loaded = static_cast<SwapFloatO*>(f->process_GFP(*d, "P", 0, fresh));
  f->commit();
  EXPECT_EQ(words_of(*loaded), Words({1, 2, ONES}));
  EXPECT_EQ(loaded->exp, -7);
  EXPECT_EQ(loaded->sign, 0);
  EXPECT_EQ(loaded->AL, 6u);
  // A loaded float is read only; a result made from it is a new file.
  SwapFloatO twice;
  SwapFloatO_mul_uW_S(twice, ctx, "", *loaded, 2);
  // {1, 2, ONES} times 2: ONES * 2 leaves ONES - 1 and carries 1 into a fourth word.
  EXPECT_EQ(words_of(twice), Words({2, 4, ONES - 1, 1}));
  f.reset();
  c.complete();
  EXPECT_TRUE(storage_test::list(d->config.groups[0].paths[0].path).size() == 1);  // only the result's file
}

// A data file whose words are not those the checkpoint saved (one byte
// flipped, or another number's words of the same size) stops the load with
// the system's error and exit code 1; its words are only read.
TEST(SwapFloat, ADamagedDataFileStopsTheLoad) {
  struct Case {
    const char* what;
    // Changes the bytes of P's data file, given Q's bytes of the same size.
    std::function<void(std::string& p, const std::string& q)> damage;
  };
  const Case cases[] = {
      {"one byte", [](std::string& p, const std::string&) { p[1000] ^= 0x10; }},
      {"the top word", [](std::string& p, const std::string&) { p[8 * 299 + 7] ^= 1; }},
      {"another number's words", [](std::string& p, const std::string& q) { p = q; }},
      {"none", [](std::string&, const std::string&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storage_test::TempFolder dir;
    auto d = storage_test::make_raid(dir.path, {{RAID_0, 1}}, 1 << 20);
    const std::string folder = d->config.groups[0].paths[0].path;
    {
      CheckpointFile cp("v", false, dir.path);
      auto f = cp.push_frame("f()");
      f->start_step(1);
      for (const char* name : {"P", "Q"}) {
        Words w(300);
        // The words also depend on the name's first letter, so P's and Q's files differ yet have
        // the same size.
        for (size_t i = 0; i < w.size(); i++) w[i] = i * 0x9E3779B97F4A7C15ull + name[0];
        std::unique_ptr<SwapFile> file = d->make_swapfile_u64(w.size());
        file->write(0, 8 * w.size(), w.data());
        SwapFloatO x(file, w.size(), w.size(), -3);
        f->process_GFP(*d, name, 0, x);
      }
      f->commit();
      f.reset();
      kzp_test::ScopedCapture quiet;
    }
    const std::string p_path = join_path(folder, "kqr_checkpoint0_0_P.ksf");
    std::string p = storage_test::read_bytes(p_path);
    c.damage(p, storage_test::read_bytes(join_path(folder, "kqr_checkpoint0_0_Q.ksf")));
    storage_test::write_bytes(p_path, p);
    auto load = [&] {
      CheckpointFile cp("v", true, dir.path);
      auto f = cp.push_frame("f()");
      f->start_step(1);
      SwapFloatO fresh_p, fresh_q;
      f->process_GFP(*d, "P", 0, fresh_p);
      f->process_GFP(*d, "Q", 0, fresh_q);
      f->commit();
      f.reset();
      cp.complete();
    };
    // An untouched file loads without stopping.
    if (std::string(c.what) == "none") {
      load();
      continue;
    }
    // std::exit(0) turns a load that does not stop into a failure, since exit code 1 is expected.
    EXPECT_EXIT(
        {
          kzp_test::prepare_fatal_child();
          load();
          std::exit(0);
        },
        testing::ExitedWithCode(1),
        "Cannot resume computation\\. The data file kqr_checkpoint0_0_P\\.ksf is damaged: its words do not match the "
        "checkpoint\\.\nThe checkpoint and its data files have been left untouched\\.");
    // The file still holds the damaged bytes, so the failed load wrote nothing to it.
    EXPECT_EQ(storage_test::read_bytes(p_path), p);
  }
}
