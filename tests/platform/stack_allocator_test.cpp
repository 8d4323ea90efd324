#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>
#include "platform/factor_tally.h"
#include "platform/memory/guarded_block.h"
#include "platform/memory/stack_allocator.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using kzp_test::prepare_fatal_child;

namespace {

// An 8-aligned buffer for a root allocator.
struct Arena {
  std::vector<u64_t> words;
  explicit Arena(size_t bytes) : words(bytes / 8) {}
  void* data() { return words.data(); }
  size_t bytes() const { return words.size() * 8; }
};

u64_t* header(void* data) { return (u64_t*)data - 3; }
char* raw_of(void* data) { return (char*)(uintptr_t)header(data)[0]; }

// The table entries of an allocator as {address, size} pairs, checked for order
// and for the owner word of every block.
std::vector<std::pair<u64_t, u64_t>> entries(const StackAllocator& s) {
  std::vector<std::pair<u64_t, u64_t>> out;
  for (upL_t i = 0; i < s.count; i++) {
    out.push_back({s.entry(i).address, s.entry(i).size});
    EXPECT_EQ(*(u64_t*)(uintptr_t)s.entry(i).address, (u64_t)(uintptr_t)&s) << "owner word of entry " << i;
    if (i > 0) {
      EXPECT_GE(out[i].first, out[i - 1].first + out[i - 1].second) << "entries overlap or unsorted";
    }
  }
  EXPECT_EQ(s.table_bottom, s.end - 16 * s.count);
  return out;
}

}  // namespace

TEST(GuardedBlock, LayoutForEachAlignment) {
  Arena arena(1 << 16);
  StackAllocator s(arena.data(), arena.bytes());
  for (upL_t align : {(upL_t)1, (upL_t)8, (upL_t)16, (upL_t)64, (upL_t)256}) {
    for (StackAllocator* owner : {(StackAllocator*)nullptr, &s}) {
      SCOPED_TRACE(testing::Message() << "alignment " << align << (owner ? " stack" : " heap"));
      upL_t a = align < 8 ? 8 : align;
      char* d = (char*)aligned_malloc(owner, 13, align);
      EXPECT_EQ((uintptr_t)d % a, 0u);
      char* raw = raw_of(d);
      EXPECT_EQ(*(u64_t*)raw, (u64_t)(uintptr_t)owner);
      EXPECT_EQ((uintptr_t)d, ((uintptr_t)raw + 32) / a * a + a);
      EXPECT_EQ(header(d)[1], 16u);  // 13 rounded up to 8
      EXPECT_EQ(header(d)[2], GUARD_WORD);
      u64_t trailing;
      std::memcpy(&trailing, d + 16, 8);
      EXPECT_EQ(trailing, GUARD_WORD);
      std::memset(d, 0xFF, 16);  // the whole block is usable
      if (owner) {
        // The raw block holds b + A + 40 bytes, all of it inside the arena.
        EXPECT_EQ(s.entry(s.count - 1).size, 16 + a + 40);
        EXPECT_LE(d + 24, raw + 16 + a + 40);
        // Arena bytes taken beyond the 13 asked for, table entry included.
        EXPECT_LE(s.entry(s.count - 1).size + 16 - 13, guarded_block_overhead(align));
      }
      aligned_free(d);
    }
  }
  EXPECT_EQ(s.count, 0u);
  EXPECT_EQ(aligned_malloc(&s, 0, 64), EMPTY_BLOCK);
  EXPECT_EQ(aligned_malloc(nullptr, 0, 64), EMPTY_BLOCK);
  EXPECT_EQ(s.count, 0u);
  aligned_free(EMPTY_BLOCK);
  aligned_free(nullptr);
}

TEST(GuardedBlockDeathTest, DamagedGuardsAreCaughtOnRelease) {
  struct Case {
    const char* what;
    bool before, after;
    const char* message;
  } cases[] = {
      {"under-run", true, false, "An array under-run has been detected\\."},
      {"over-run", false, true, "An array over-run has been detected\\."},
      {"both sides", true, true, "An array under-run has been detected\\."},
  };
  Arena arena(4096);
  StackAllocator s(arena.data(), arena.bytes());
  for (const Case& c : cases) {
    for (StackAllocator* owner : {(StackAllocator*)nullptr, &s}) {
      SCOPED_TRACE(testing::Message() << c.what << (owner ? " stack" : " heap"));
      char* d = (char*)aligned_malloc(owner, 40, 64);
      if (c.before) d[-1] = 0x11;  // top byte of the leading guard word
      if (c.after) d[40] = 0x22;   // low byte of the trailing guard word
      u64_t damaged =
          c.before ? (GUARD_WORD & 0x00FFFFFFFFFFFFFFull) | 0x1100000000000000ull : (GUARD_WORD & ~0xFFull) | 0x22;
      std::string pattern = "\n\n" + std::to_string(damaged) + "(.|\n)*Array Bounds Checking: (.|\n)*" + c.message;
      EXPECT_EXIT(
          {
            prepare_fatal_child();
            aligned_free(d);
          },
          testing::ExitedWithCode(1), pattern);
      EXPECT_EXIT(
          {
            prepare_fatal_child();
            check_bounds(d);
          },
          testing::ExitedWithCode(1), pattern);
      // Mend the damage so the block can go.
      header(d)[2] = GUARD_WORD;
      std::memcpy(d + 40, &GUARD_WORD, 8);
      aligned_free(d);
    }
  }
}

TEST(GuardedBlockDeathTest, ReleasingABlockTheTableDoesNotHoldIsCaught) {
  Arena arena(4096);
  StackAllocator s(arena.data(), arena.bytes());
  void* a = aligned_malloc(&s, 64, 8);
  void* b = aligned_malloc(&s, 64, 8);
  aligned_free(b);
  // b's guards are still intact, but its entry is gone: a second release must not
  // remove a's entry instead.
  EXPECT_EXIT(
      {
        prepare_fatal_child();
        aligned_free(b);
      },
      testing::ExitedWithCode(1), "Array Bounds Checking: ");
  aligned_free(a);
  // Released from an empty table.
  EXPECT_EXIT(
      {
        prepare_fatal_child();
        aligned_free(a);
      },
      testing::ExitedWithCode(1), "Array Bounds Checking: ");
  EXPECT_EQ(s.count, 0u);
}

TEST(GuardedBlockDeathTest, RefusalsAndBadArguments) {
  Arena arena(1024);
  StackAllocator s(arena.data(), arena.bytes());
  EXPECT_EXIT(
      {
        prepare_fatal_child();
        aligned_malloc(&s, 2000, 8);
      },
      testing::ExitedWithCode(1), "Memory Allocation Failure\\.");
  EXPECT_EXIT(
      {
        prepare_fatal_child();
        aligned_malloc(nullptr, SIZE_MAX - 20, 64);
      },
      testing::ExitedWithCode(1), "Memory Allocation Failure\\.");
  EXPECT_EXIT(
      {
        prepare_fatal_child();
        StackAllocator bad((char*)arena.data() + 4, 512);
      },
      testing::ExitedWithCode(1), "Alignment Error");
  EXPECT_EXIT(
      {
        prepare_fatal_child();
        plain_aligned_malloc(100, 256);
      },
      testing::ExitedWithCode(1), "Invalid Function Parameters:");
}

TEST(GuardedBlock, PlainAlignedBlocks) {
  for (upL_t align : {(upL_t)1, (upL_t)8, (upL_t)64, (upL_t)128}) {
    upL_t a = align < 8 ? 8 : align;
    char* p = (char*)plain_aligned_malloc(100, align);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((uintptr_t)p % a, 0u);
    char* raw = ((char**)p)[-1];
    EXPECT_EQ((uintptr_t)p, ((uintptr_t)raw + 8) / a * a + a);
    std::memset(p, 1, 100);
    plain_aligned_free(p);
  }
  plain_aligned_free(nullptr);
  EXPECT_EQ(plain_aligned_malloc(SIZE_MAX - 4, 64), nullptr);
}

TEST(StackAllocator, FirstFitReuseTopAndPeaks) {
  Arena arena(1 << 14);
  StackAllocator s(arena.data(), arena.bytes());
  char* a = (char*)s.alloc(256);
  char* b = (char*)s.alloc(512);
  char* c = (char*)s.alloc(128);
  EXPECT_EQ(a, s.start);
  EXPECT_EQ(b, a + 256);
  EXPECT_EQ(c, b + 512);
  EXPECT_EQ(s.top, c + 128);
  StackAllocator::free_block(b);
  EXPECT_EQ(s.top, c + 128);
  char* d = (char*)s.alloc(512);  // fits B's gap exactly
  EXPECT_EQ(d, b);
  StackAllocator::free_block(d);
  char* e = (char*)s.alloc(256);  // smaller: still the first gap
  EXPECT_EQ(e, b);
  char* f = (char*)s.alloc(264);  // the rest of the gap is 256: goes after C
  EXPECT_EQ(f, c + 128);
  EXPECT_EQ(s.peak_count, 4u);
  char* peak = s.top;
  StackAllocator::free_block(f);
  EXPECT_EQ(s.top, c + 128);  // the end of the next highest block
  StackAllocator::free_block(c);
  EXPECT_EQ(s.top, e + 256);
  StackAllocator::free_block(a);
  StackAllocator::free_block(e);
  EXPECT_EQ(s.count, 0u);
  EXPECT_EQ(s.top, s.start);
  EXPECT_EQ(s.peak_top, peak);
  EXPECT_EQ(s.peak_count, 4u);
  EXPECT_EQ(s.available(), arena.bytes());
}

TEST(StackAllocator, FullTableRefusesEvenAGap) {
  Arena arena(512);
  StackAllocator s(arena.data(), arena.bytes());
  char* a = (char*)s.alloc(64);
  char* b = (char*)s.alloc(64);
  // The rest up to the table, leaving exactly room for no further entry.
  upL_t rest = (upL_t)(s.table_bottom - s.top) - 16 - 8;
  char* c = (char*)s.alloc(rest);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ((upL_t)(s.table_bottom - s.top), 8u);
  StackAllocator::free_block(a);  // the table shrinks by one entry: 24 bytes of room
  EXPECT_EQ(s.alloc(64), a);      // the gap fits and the table has room again
  EXPECT_EQ((upL_t)(s.table_bottom - s.top), 8u);
  StackAllocator::free_block(b);
  StackAllocator::free_block(a);
  EXPECT_EQ((upL_t)(s.table_bottom - s.top), 40u);
  EXPECT_NE(s.alloc(8), nullptr);
  EXPECT_NE(s.alloc(8), nullptr);
  EXPECT_EQ((upL_t)(s.table_bottom - s.top), 8u);
  EXPECT_EQ(s.count, 3u);
  EXPECT_EQ(s.alloc(8), nullptr);  // a 112-byte gap is free below, but no table room
  entries(s);
}

TEST(StackAllocator, ChildHandsLiveBlocksToItsParent) {
  Arena arena(1 << 14);
  StackAllocator parent(arena.data(), arena.bytes());
  void* low = aligned_malloc(&parent, 100, 8);
  void* high;
  void *x, *y;
  {
    StackAllocator child(&parent, 4000);
    high = aligned_malloc(&parent, 100, 8);
    x = aligned_malloc(&child, 200, 64);
    void* gone = aligned_malloc(&child, 50, 8);
    y = aligned_malloc(&child, 300, 8);
    aligned_free(gone);
    EXPECT_EQ(parent.count, 3u);
    std::memset(x, 7, 200);
  }
  // The child's arena entry is replaced by its two live blocks, in place.
  EXPECT_EQ(parent.count, 4u);
  auto e = entries(parent);
  EXPECT_EQ(e[0].first, (u64_t)(uintptr_t)raw_of(low));
  EXPECT_EQ(e[1].first, (u64_t)(uintptr_t)raw_of(x));
  EXPECT_EQ(e[2].first, (u64_t)(uintptr_t)raw_of(y));
  EXPECT_EQ(e[3].first, (u64_t)(uintptr_t)raw_of(high));
  EXPECT_EQ(((unsigned char*)x)[199], 7);
  for (void* p : {x, low, y, high}) aligned_free(p);
  EXPECT_EQ(parent.count, 0u);
  EXPECT_EQ(parent.top, parent.start);
}

TEST(StackAllocator, SplitAndJoinAtAFork) {
  const upL_t total = sizeof(void*) == 4 ? 100000 : 1000000;
  Arena arena(total);
  StackAllocator p(arena.data(), arena.bytes());
  StackAllocator* pair = p.split2(0);
  ASSERT_EQ(pair, p.children);
  // The control block: a guarded block of the two records, 8-aligned.
  const upL_t control = STACK_PAIR_BYTES + 48;
  EXPECT_EQ(p.saved_top, p.start + control);
  // Reserving the children's arenas is not usage.
  EXPECT_EQ(p.peak_top, p.saved_top);
  upL_t free_bytes = total - control - 16;
  upL_t c = ((free_bytes - 32) / 2) & ~(upL_t)7;
  EXPECT_EQ((upL_t)(pair[0].end - pair[0].start), c - 8);
  EXPECT_EQ((upL_t)(pair[1].end - pair[1].start), c - 8);
  EXPECT_EQ(pair[0].parent, &p);
  EXPECT_EQ(p.count, 3u);

  // Each side of the fork works on its own child, on its own thread. Side 1 keeps a
  // result block, which the join hands to the parent.
  void* result = nullptr;
  auto side = [&](StackAllocator* s, upL_t size, bool keep) {
    std::vector<void*> blocks;
    for (int i = 0; i < 20; i++) blocks.push_back(aligned_malloc(s, size * (i % 3 + 1), 64));
    for (void* b : blocks) std::memset(b, 3, size);
    for (int i = 19; i >= 0; i--)
      if (!(keep && i == 5)) aligned_free(blocks[i]);
    if (keep) result = blocks[5];
  };
  std::thread t([&] { side(&pair[1], 500, false); });
  side(&pair[0], 300, true);
  t.join();
  upL_t u1 = (upL_t)(pair[0].peak_top - pair[0].start);
  upL_t u2 = (upL_t)(pair[1].peak_top - pair[1].start);
  EXPECT_GT(u2, u1);
  char* saved = p.saved_top;
  p.join2();
  EXPECT_EQ(p.children, nullptr);
  EXPECT_EQ(p.peak_top, saved + 2 * u2);
  EXPECT_EQ(p.count, 1u);
  EXPECT_EQ(*(u64_t*)raw_of(result), (u64_t)(uintptr_t)&p);
  check_bounds(result);
  aligned_free(result);
  EXPECT_EQ(p.count, 0u);

  // A reserve keeps 32 bytes per unit out of the children. A block the second
  // child keeps really ends high in the parent: the peak covers it.
  StackAllocator* pair2 = p.split2(100);
  upL_t c2 = ((free_bytes - 3200 - 32) / 2) & ~(upL_t)7;
  EXPECT_EQ((upL_t)(pair2[1].end - pair2[1].start), c2 - 8);
  char* kept = (char*)aligned_malloc(&pair2[1], 64, 8);
  char* kept_end = raw_of(kept) + 64 + 48;
  p.join2();
  EXPECT_EQ(p.count, 1u);
  EXPECT_EQ(p.top, kept_end);
  EXPECT_GE(p.peak_top, kept_end);
  aligned_free(kept);
  EXPECT_EQ(p.count, 0u);
}

TEST(StackAllocatorDeathTest, ForkWithoutRoomIsFatal) {
  Arena arena(512);
  StackAllocator p(arena.data(), arena.bytes());
  EXPECT_EXIT(
      {
        prepare_fatal_child();
        p.split2(16);  // 32 * 16 + 32 bytes are more than the arena holds
      },
      testing::ExitedWithCode(1), "Memory Allocation Failure\\.");
}

TEST(StackAllocator, ShiftDownMovesABlockIntoTheGapBelow) {
  Arena arena(1 << 14);
  StackAllocator s(arena.data(), arena.bytes());
  void* a = aligned_malloc(&s, 200, 8);
  void* b = aligned_malloc(&s, 64, 8);
  char* c = (char*)aligned_malloc(&s, 100, 64);
  for (int i = 0; i < 100; i++) c[i] = (char)i;
  aligned_free(a);
  aligned_free(b);
  char* old_raw = raw_of(c);
  char* moved = (char*)StackAllocator::shift_down(c, 64);
  upL_t d = (upL_t)(c - moved);
  EXPECT_EQ(d % 64, 0u);
  EXPECT_GT(d, 0u);
  EXPECT_LE((upL_t)(old_raw - s.start) - d, 63u);  // as far down as the alignment allows
  EXPECT_EQ((uintptr_t)moved % 64, 0u);
  EXPECT_EQ(raw_of(moved), old_raw - d);
  EXPECT_EQ(s.entry(0).address, (u64_t)(uintptr_t)(old_raw - d));
  EXPECT_EQ(s.top, old_raw - d + s.entry(0).size);
  for (int i = 0; i < 100; i++) ASSERT_EQ(moved[i], (char)i);
  EXPECT_EQ(StackAllocator::shift_down(moved, 64), moved);  // no gap left
  // A heap block stays where it is.
  void* h = aligned_malloc(nullptr, 10, 8);
  EXPECT_EQ(StackAllocator::shift_down(h, 8), h);
  aligned_free(h);
  aligned_free(moved);
  EXPECT_EQ(s.count, 0u);
}

TEST(StackAllocator, HeapRootZeroFillsAndReportsLeaks) {
  testing::internal::CaptureStdout();
  {
    StackAllocator root(nullptr, 1000);
    EXPECT_EQ((upL_t)(root.end - root.start), 1000u);
    for (char* q = root.start; q < root.end; q++) ASSERT_EQ(*q, 0);
    void* p = aligned_malloc(&root, 10, 8);
    aligned_free(p);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  testing::internal::CaptureStdout();
  {
    StackAllocator root(nullptr, 1000);
    aligned_malloc(&root, 10, 8);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Memory leak detected\n");
}

TEST(StackAllocator, PrintTable) {
  Arena arena(4096);
  StackAllocator s(arena.data(), arena.bytes());
  testing::internal::CaptureStdout();
  s.print_table();
  std::string empty = testing::internal::GetCapturedStdout();
  EXPECT_NE(empty.find("Heap Table Dump:\n"), std::string::npos);
  EXPECT_NE(empty.find("No Active Allocations\n\n"), std::string::npos);
  EXPECT_NE(empty.find("Total Size"), std::string::npos);
  EXPECT_NE(empty.find("4,096"), std::string::npos);
  void* a = s.alloc(1024);
  void* b = s.alloc(2048);
  StackAllocator::free_block(a);
  testing::internal::CaptureStdout();
  s.print_table();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Free Space: 1,024\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Base: " + std::to_string((uintptr_t)b) + "   Size: 2,048 (2.00 KiB)\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Fragmentation       : 1,024\n\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Table Limit         : " + std::to_string((uintptr_t)s.table_bottom) + "\n"), std::string::npos);
  StackAllocator::free_block(b);
}

TEST(OwnedBuffer, ReleasesOnResetAndDestruction) {
  Arena arena(4096);
  StackAllocator s(arena.data(), arena.bytes());
  {
    OwnedBuffer o(aligned_malloc(&s, 64, 64));
    EXPECT_EQ(s.count, 1u);
    o.reset(aligned_malloc(&s, 32, 8));
    EXPECT_EQ(s.count, 1u);
    o.reset(o.get());  // the same block again: still held
    EXPECT_EQ(s.count, 1u);
    check_bounds(o.get());
    OwnedBuffer moved(std::move(o));
    EXPECT_EQ(o.get(), nullptr);
    EXPECT_EQ(s.count, 1u);
    OwnedBuffer empty(EMPTY_BLOCK);
  }
  EXPECT_EQ(s.count, 0u);
}

TEST(FactorTally, SortedInsertAccumulateAndCapacity) {
  FactorTally t;
  EXPECT_EQ(t.add16(7, 1), 0);
  EXPECT_EQ(t.add16(2, 3), 0);
  EXPECT_EQ(t.add16(5, 1), 0);
  EXPECT_EQ(t.add16(7, 2), 0);
  ASSERT_EQ(t.n, 3u);
  u64_t keys[] = {2, 5, 7}, amounts[] = {3, 1, 3};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(t.pairs[i].key, keys[i]);
    EXPECT_EQ(t.pairs[i].amount, amounts[i]);
  }
  EXPECT_EQ(t.contains(5), 1);
  EXPECT_EQ(t.contains(6), 0);
  for (u64_t k = 100; t.n < 16; k++) EXPECT_EQ(t.add16(k, 1), 0);
  EXPECT_EQ(t.add16(3, 1), 1);  // full: a new key is refused, nothing changes
  EXPECT_EQ(t.n, 16u);
  EXPECT_EQ(t.contains(3), 0);
  EXPECT_EQ(t.add16(5, 4), 0);  // an existing key still accumulates
  EXPECT_EQ(t.pairs[1].amount, 5u);
  EXPECT_EQ(t.add32(3, 1), 0);  // room for 32
  EXPECT_EQ(t.pairs[1].key, 3u);
  EXPECT_EQ(t.add({4, 1}, 17), 1);
}
