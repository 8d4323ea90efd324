// Swap descriptor and swap files: names, registration and counters, range
// checks, and the windows of a view.
#include "storage/swap_file.h"
#include <gtest/gtest.h>
#include <functional>
#include <random>
#include "platform/console/checked_input.h"
#include "platform/exceptions.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/memory_swap.h"

using namespace kzp;
using storage_test::MemoryDescriptor;
using storage_test::MemorySwapFile;

namespace {

std::string thrown_text(const std::function<void()>& call) {
  kzp_test::ScopedCapture quiet;
  try {
    call();
  } catch (const kz_exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(SwapDescriptor, NamesAreUniqueAmongLiveFiles) {
  MemoryDescriptor d;
  auto a = d.make_swapfile(8), b = d.make_swapfile_u64(1);
  EXPECT_EQ(a->name.size(), 23u);
  EXPECT_EQ(a->name.substr(0, 4), "kqr_");
  EXPECT_EQ(a->name.substr(20), ".sf");
  EXPECT_NE(a->name, b->name);
  EXPECT_EQ(SwapFile::default_name(0x1234abcdULL), "kqr_000000001234abcd.sf");

  auto t = d.make_swapfile(8, "kqr_Ta.sf");
  // A second live file of one name would share its disk files.
  EXPECT_EQ(thrown_text([&] { d.make_swapfile(8, "kqr_Ta.sf"); }), "A swap file of this name is already in use.");
  EXPECT_EQ(thrown_text([&] { a->rename("kqr_Ta.sf", true); }), "A swap file of this name is already in use.");
  EXPECT_EQ(d.find_live("kqr_Ta.sf"), t.get());
  t->rename("kqr_Tb.sf", true);
  EXPECT_EQ(d.find_live("kqr_Ta.sf"), nullptr);
  auto again = d.make_swapfile(8, "kqr_Ta.sf");  // the name is free again
  t.reset();
  EXPECT_EQ(d.find_live("kqr_Tb.sf"), nullptr);
  EXPECT_EQ(d.live_files.size(), 3u);
}

TEST(SwapDescriptor, CountersFollowTheLiveFiles) {
  MemoryDescriptor d;
  {
    auto a = d.make_swapfile(10), b = d.make_swapfile(20);
    EXPECT_EQ(d.bytes_current, 30u);
    a.reset();
    EXPECT_EQ(d.bytes_current, 20u);
    EXPECT_EQ(d.bytes_peak, 30u);
    auto c = d.make_swapfile_u32(2);
    EXPECT_EQ(c->size, 8u);
    char buffer[16];
    c->read_strided(0, 4, 2, 3, buffer);  // counts count x block, however spread
    c->write(0, 8, buffer);
    EXPECT_EQ(d.bytes_read, 6u);
    EXPECT_EQ(d.bytes_written, 8u);
  }
  EXPECT_EQ(d.bytes_current, 0u);

  const char* text = "peak:\t123\r\nread:\t-1\r\nwritten:\t7\r\nnext";
  d.load_counters(text);
  EXPECT_EQ(d.bytes_peak, 123u);
  EXPECT_EQ(d.bytes_read, ~u64_t(0));
  EXPECT_EQ(d.bytes_written, 7u);
  EXPECT_STREQ(text, "next");
}

TEST(SwapFile, TransfersBeyondTheEndAreRefusedBeforeCounting) {
  MemoryDescriptor d;
  auto f = d.make_swapfile(100);
  char buffer[128];
  f->read(90, 10, buffer);  // ending exactly at the size
  const u64_t read_before = d.bytes_read;
  struct Case {
    std::function<void()> call;
    const char* text;
  } cases[] = {
      {[&] { f->read(91, 10, buffer); }, "Attempted to read beyond end of swapfile."},
      {[&] { f->write(0, 101, buffer); }, "Attempted to write beyond end of swapfile."},
      {[&] { f->read(~u64_t(0), 2, buffer); }, "Attempted to read beyond end of swapfile."},  // offset + bytes wraps
      {[&] { f->read_strided(0, 30, 4, 11, buffer); }, "Attempted to read beyond end of swapfile."},
      {[&] { f->write_strided(0, ~u64_t(0) / 2, 3, 1, buffer); }, "Attempted to write beyond end of swapfile."},
  };
  for (const Case& c : cases) EXPECT_EQ(thrown_text(c.call), c.text);
  EXPECT_EQ(d.bytes_read, read_before);
  f->read_strided(1000, 7, 0, 5, buffer);  // nothing to move: nothing checked
  f->read_strided(0, 30, 4, 10, buffer);   // the last element ends at 100
}

TEST(SwapFileView, WindowsMatchAZeroPaddedModel) {
  MemoryDescriptor d;
  auto f = d.make_swapfile(64);
  auto* mem = static_cast<MemorySwapFile*>(f.get());
  for (int i = 0; i < 64; i++) mem->bytes[i] = (unsigned char)(i + 1);
  SwapFileView view(f.get(), 8);
  // Logical positions [lo, hi) = [20, 40) stored from the base (byte 8).
  const u64_t lo = 20, hi = 40;
  auto model = [&](u64_t p) -> unsigned char { return p >= lo && p < hi ? mem->bytes[8 + (p - lo)] : 0; };
  for (u64_t pos = 0; pos < 50; pos += 3) {
    for (u64_t n : {0, 1, 5, 20, 30}) {
      unsigned char out[64];
      std::memset(out, 0xEE, sizeof(out));
      mem->transfers = 0;
      view.read_window(lo, hi, pos, n, out);
      for (u64_t j = 0; j < n; j++) ASSERT_EQ(out[j], model(pos + j)) << pos << " " << n << " " << j;
      ASSERT_EQ(out[n], 0xEE);
      ASSERT_EQ(mem->transfers, (pos < hi && pos + n > lo) ? 1 : 0);  // no read outside the window
    }
  }
  // Writing stores only the part inside the window.
  unsigned char in[30];
  for (int i = 0; i < 30; i++) in[i] = (unsigned char)(200 + i);
  std::vector<unsigned char> before = mem->bytes;
  view.write_window(lo, hi, 15, 30, in);
  for (int i = 0; i < 64; i++) {
    bool inside = i >= 8 && i < 28;
    EXPECT_EQ(mem->bytes[i], inside ? (unsigned char)(200 + (i - 8 + 5)) : before[i]) << i;
  }
}

TEST(SwapFileView, StridedWindowCutsTheLastElement) {
  MemoryDescriptor d;
  auto f = d.make_swapfile(200);
  auto* mem = static_cast<MemorySwapFile*>(f.get());
  for (int i = 0; i < 200; i++) mem->bytes[i] = (unsigned char)(i + 1);
  SwapFileView view(f.get(), 10);
  std::mt19937 rng(7);
  for (int trial = 0; trial < 300; trial++) {
    u64_t block = rng() % 6, stride = block + rng() % 5, count = rng() % 6, length = rng() % 60, pos = rng() % 70;
    if (stride == 0) stride = 1;
    std::vector<unsigned char> out(count * block + 1, 0xEE);
    view.read_strided_window(length, pos, stride, count, block, out.data());
    for (u64_t k = 0; k < count; k++) {
      for (u64_t b = 0; b < block; b++) {
        u64_t p = pos + k * stride + b;
        unsigned char want = p < length ? mem->bytes[10 + p] : 0;
        ASSERT_EQ(out[k * block + b], want) << trial;
      }
    }
    ASSERT_EQ(out[count * block], 0xEE);
  }
}

TEST(SwapDescriptor, DestroyedWithLiveFilesWarnsAndGoesOn) {
  auto d = std::make_unique<MemoryDescriptor>();
  auto f = d->make_swapfile(8, "kqr_Ta.sf");
  kzp_test::ScopedCapture capture;
  d.reset();
  EXPECT_EQ(capture.sink.text,
            "\nAttempting to destroy a SwapDescriptor with active allocations.\n"
            "List of Active Allocations:\n    kqr_Ta.sf\n");
  f.release();  // its descriptor is gone; the object is left alone
}

// Every setting of the minimum I/O size (the command line's -minIO and the
// settings screens) takes a request by one rule: at least 4096 bytes, and a
// size of 2^63 bytes or more refused in the command line's words, unchanged.
// A computation over swap files also refuses one beyond 1 TiB, which its
// resume would refuse.
TEST(SwapDescriptor, MinimumIoRequestsAreNormalisedOrRefused) {
  struct Case {
    u64_t request, taken;
    const char* refusal;
    const char* swap_refusal;
  };
  const Case cases[] = {
      {0, 4096, "", ""},
      {1, 4096, "", ""},
      {7, 4096, "", ""},
      {4096, 4096, "", ""},
      {SWAP_MIN_IO_LIMIT, SWAP_MIN_IO_LIMIT, "", ""},
      {SWAP_MIN_IO_LIMIT + 1, SWAP_MIN_IO_LIMIT + 1, "", "Invalid minimum I/O size: 1099511627777"},
      {u64_t(4) << 60, u64_t(4) << 60, "", "Invalid minimum I/O size: 4611686018427387904"},
      {BYTE_SIZE_LIMIT, BYTE_SIZE_LIMIT, "", "Invalid minimum I/O size: 9223372036854775807"},
      {u64_t(1) << 63, u64_t(1) << 63, "Invalid minimum I/O size: 9223372036854775808",
       "Invalid minimum I/O size: 9223372036854775808"},
      {~u64_t(0), ~u64_t(0), "Invalid minimum I/O size: 18446744073709551615",
       "Invalid minimum I/O size: 18446744073709551615"},
  };
  for (const Case& c : cases) {
    u64_t bytes = c.request;
    EXPECT_EQ(normalise_min_io(bytes), c.refusal) << c.request;
    EXPECT_EQ(bytes, c.taken) << c.request;
    u64_t swap_bytes = c.request;
    EXPECT_EQ(normalise_swap_min_io(swap_bytes), c.swap_refusal) << c.request;
    EXPECT_EQ(swap_bytes, c.taken) << c.request;
  }
}
