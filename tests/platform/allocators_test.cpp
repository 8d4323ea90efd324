/*
 * Exercises the platform allocators and the large heap buffer built on them against the operating
 * system. Each listed allocator must return aligned, writable blocks, release its mapping on free,
 * refuse sizes that would wrap, and report large-page use in its AllocationInfo. The pre-touch
 * tests rebuild, byte by byte, what every chunk should hold and compare that with what
 * PreTouchTask and pre_touch wrote, counting the forks the framework saw. LargeHeapBuffer is
 * checked for freeing exactly once, for its size report and for its fatal exit on refusal, using
 * two helper classes that count calls.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>
#include "platform/text.h"
#include "platform/memory/allocators.h"
#include "platform/system/privileges.h"
#include "platform/memory/large_heap.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using kzp_test::prepare_fatal_child;

namespace {

// Runs the two tasks of a fork on two threads and counts the forks.
class TwoThreadFramework : public BasicParallelizer {
 public:
  // Atomic because a task that forks again can call run_two from the spawned thread as well as
  // from the caller.
  std::atomic<int> forks{0};
  void run_two(BasicAction& a, BasicAction& b) override {
    forks++;
    // b runs on a new thread while a runs on the caller; the join before returning keeps the
    // captured reference to b valid and means both tasks are finished when run_two returns.
    std::thread t([&] { b.run(); });
    a.run();
    t.join();
  }
  std::string key() const override { return "two"; }
  std::string name() const override { return "Two Threads"; }
};

// Counts allocations and releases; refuses when told to.
class CountingAllocator : public BasicAllocator {
 public:
  int allocations = 0;
  int frees = 0;
  bool refuse = false;
  CountingAllocator() : BasicAllocator("counting") {}
  using BasicAllocator::allocate;
  // info is reset before the refusal check, so a refused call leaves default info, and refused
  // calls are not counted as allocations.
  void* allocate(upL_t bytes, upL_t alignment, AllocationInfo& info) override {
    info = AllocationInfo();
    if (refuse) return nullptr;
    allocations++;
    return inner.allocate(bytes, alignment, info);
  }
  void free(void* block) override {
    frees++;
    inner.free(block);
  }
  MallocAllocator inner;
};

// On 32-bit builds the tests below use smaller sizes and alignments so that the mappings fit the
// address space.
constexpr bool small_address_space = sizeof(void*) == 4;

// What a chunk [a, e) of a buffer holds after its pre-touch, computed byte by byte.
void expected_chunk(std::vector<unsigned char>& out, const unsigned char* base, size_t a, size_t e) {
  // q is the first 4-byte boundary at or after the chunk start: a chunk starting at 0x1001 gives
  // 0x1004, one starting at 0x1004 keeps it.
  uintptr_t q = ((uintptr_t)(base + a) + 3) / 4 * 4;
  // The markers are written before the words, so when a chunk starts on a boundary its first word
  // overwrites the 123, as the d[0] == 0x1B check below expects.
  out[a] = 123;
  out[e - 1] = 64;
  u64_t i = 0;
  // Only whole words that end inside the chunk are written; the word index i restarts at 0 in each
  // chunk.
  for (uintptr_t w = q; w + 4 <= (uintptr_t)(base + e); w += 4, i++) {
    // The value is a quadratic in i truncated to 32 bits: word 0 holds the constant term and word
    // 1 the sum of both constants, which the PreTouch test reads back.
    u64_t v = (i * i * 0xC82B9175ull + 0xC857661Bull) & 0xFFFFFFFFull;
    for (int k = 0; k < 4; k++) out[w - (uintptr_t)base + k] = (unsigned char)(v >> (8 * k));  // little endian
  }
}

}  // namespace

TEST(Allocators, ListOrderNamesAndDefault) {
  const char* names[] = {"malloc()", "mmap()", "mmap(): Large Pages (forced)", "mmap(): Large Pages with Fallback"};
  // The table order is fixed: the tests below use index 2 as the forced large-page allocator and
  // index 3 as the one with fallback.
  for (int i = 0; i < 4; i++) EXPECT_STREQ(allocators[i]->name, names[i]) << i;
  EXPECT_EQ(default_allocator, allocators[3]);
  EXPECT_TRUE(allocators[0]->prepare());
  EXPECT_TRUE(allocators[1]->prepare());
}

TEST(Allocators, EachAllocatesAlignedWritableBlocksAndFrees) {
  const upL_t bytes = small_address_space ? (upL_t)300000 : (upL_t)3000000;
  for (int i = 0; i < 4; i++) {
    for (upL_t align : {(upL_t)64, (upL_t)4096}) {
      SCOPED_TRACE(testing::Message() << allocators[i]->name << " alignment " << align);
      // The info starts with non-default values so that the test sees each allocator overwrite
      // them.
      AllocationInfo info{true, true, 99};
      char* p = (char*)allocators[i]->allocate(bytes, align, info);
      // Without the lock-memory privilege, the forced large-page allocator must return null and
      // report no locking, no large pages and a zero page size.
      if (i == 2 && !Environment::has_lock_memory_privilege()) {
        // Forced huge pages on a system without them: a clean refusal.
        EXPECT_EQ(p, nullptr);
        EXPECT_FALSE(info.locked);
        EXPECT_FALSE(info.large_pages);
        EXPECT_EQ(info.page_size, 0u);
        continue;
      }
      ASSERT_NE(p, nullptr);
      EXPECT_EQ((uintptr_t)p % align, 0u);
      EXPECT_EQ(info.large_pages, info.locked);
      std::memset(p, 0x5A, bytes);
      EXPECT_EQ(p[bytes - 1], 0x5A);
      // mapped_bytes is checked only for the mmap-based allocators; after free it must report 0
      // for the same address.
      if (i != 0) {
        EXPECT_GE(mapped_bytes(p), bytes);
      }
      allocators[i]->free(p);
      if (i != 0) {
        EXPECT_EQ(mapped_bytes(p), 0u);
      }
    }
  }
}

TEST(Allocators, MallocKeepsRawBlockBelowData) {
  MallocAllocator m;
  for (upL_t align : {(upL_t)1, (upL_t)8, (upL_t)64, (upL_t)4096}) {
    // The effective alignment is at least 8, so a request for alignment 1 is checked against 8.
    upL_t a = align < 8 ? 8 : align;
    char* p = (char*)m.allocate(100, align);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((uintptr_t)p % a, 0u) << align;
    // The pointer that the underlying malloc returned is stored in the word just below the data.
    char* raw = ((char**)p)[-1];
    // data = ((raw + 8) rounded down to a) + a, inside the raw block of 100 + a + 8.
    EXPECT_EQ((uintptr_t)p, ((uintptr_t)raw + 8) / a * a + a) << align;
    m.free(p);
  }
  m.free(nullptr);
}

TEST(Allocators, SizesThatWouldWrapAreRefused) {
  for (int i = 0; i < 4; i++) {
    AllocationInfo info;
    // Adding the alignment and the header to SIZE_MAX - 10 would wrap, so every allocator must
    // return null instead.
    EXPECT_EQ(allocators[i]->allocate(SIZE_MAX - 10, 64, info), nullptr) << allocators[i]->name;
  }
}

TEST(Allocators, FallbackTakesNormalPagesOfTheRequestedSize) {
  if (Environment::has_lock_memory_privilege()) GTEST_SKIP() << "huge pages are available here";
  AllocationInfo info{true, true, 1};
  char* p = (char*)allocators[3]->allocate(10000, 64, info);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(info.locked);
  EXPECT_FALSE(info.large_pages);
  EXPECT_EQ(info.page_size, 0u);
  long page = sysconf(_SC_PAGESIZE);
  // The mapping is the request rounded up to whole pages: 10000 bytes with 4096-byte pages gives
  // 12288.
  EXPECT_EQ(mapped_bytes(p), (10000 + (upL_t)page - 1) / (upL_t)page * (upL_t)page);
  allocators[3]->free(p);
}

TEST(Allocators, MappingsHonourAlignmentsAbovePageSize) {
  // These alignments lie above the page size, so the mmap allocators must align the mapping
  // themselves.
  const upL_t align = small_address_space ? (upL_t)1 << 16 : (upL_t)1 << 21;
  for (int i : {1, 3}) {
    char* p = (char*)allocators[i]->allocate(5000, align);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((uintptr_t)p % align, 0u);
    p[0] = 1;
    p[4999] = 2;
    allocators[i]->free(p);
  }
}

TEST(PreTouch, ChunksAreFilledIndependently) {
  // The buffer starts 1 byte past a multiple of 4 and the chunks are 4k + 2 bytes
  // long, so no chunk starts or ends on a word boundary.
  const size_t size = 1000, chunk = 250;
  std::vector<unsigned char> storage(size + 8, 0xEE);
  // base is one byte past a multiple of 4, and 250 = 4 * 62 + 2, so chunk starts fall at offsets 1
  // and 3 modulo 4 and never on a boundary.
  unsigned char* base = storage.data() + (4 - (uintptr_t)storage.data() % 4) % 4 + 1;
  // Bytes between a chunk's marker and its first or last whole word keep their value.
  std::vector<unsigned char> expected(size, 0xEE);
  PreTouchTask task(base, size, chunk);
  // Chunk 4 starts at 1000, which equals size, so run(4) must write nothing.
  for (u64_t k = 0; k < 5; k++) {  // chunk 4 lies past the end: nothing happens
    task.run(k);
    size_t a = (size_t)k * chunk;
    if (a < size) expected_chunk(expected, base, a, std::min(size, a + chunk));
  }
  EXPECT_EQ(std::memcmp(base, expected.data(), size), 0);
  EXPECT_EQ(base[size], 0xEE);  // nothing written past the buffer
  EXPECT_EQ(base[0], 123);
  EXPECT_EQ(base[250], 123);
  // Byte 499 ends chunk 1; its address is a multiple of 4, so no whole word reaches it and the
  // marker 64 survives.
  EXPECT_EQ(base[499], 64);
  EXPECT_EQ(base[999], 64);
  // The numbering starts again in every chunk.
  for (size_t a : {(size_t)0, (size_t)250, (size_t)750}) {
    uintptr_t q = ((uintptr_t)(base + a) + 3) / 4 * 4;
    u32_t w0, w1;
    std::memcpy(&w0, (void*)q, 4);
    std::memcpy(&w1, (void*)(q + 4), 4);
    EXPECT_EQ(w0, 0xC857661Bu);
    EXPECT_EQ(w1, (u32_t)(0xC82B9175u + 0xC857661Bu));
  }
}

TEST(PreTouch, UsesTheFrameworkFromEightTasks) {
  const size_t size = 4099;
  struct Case {
    upL_t tasks;
    bool framework;
    int forks;
  } cases[] = {{7, true, 0}, {8, true, 1}, {16, true, 3}, {64, false, 0}};
  for (const Case& c : cases) {
    TwoThreadFramework fw;
    std::vector<unsigned char> buf(size, 0), expected(size, 0);
    pre_touch(c.framework ? &fw : nullptr, c.tasks, buf.data(), size);
    EXPECT_EQ(fw.forks.load(), c.forks) << c.tasks;
    upL_t n = c.framework && c.tasks / 4 >= 2 ? c.tasks / 4 : 1;
    // Chunk size rounds up: 4099 bytes in 4 chunks gives 1025, so the last chunk holds 1024.
    upL_t chunk = (size + n - 1) / n;
    for (upL_t a = 0; a < size; a += chunk) expected_chunk(expected, buf.data(), a, std::min(size, a + chunk));
    EXPECT_EQ(buf, expected) << c.tasks;
  }
}

TEST(LargeHeapBuffer, ReleaseThenDestroyFreesOnce) {
  CountingAllocator counting;
  {
    LargeHeapBuffer buf(&counting);
    buf.allocate_plain(1000, 64);
    ASSERT_NE(buf.data, nullptr);
    EXPECT_EQ((uintptr_t)buf.data % 64, 0u);
    buf.release();
    // A second release must not free again: the count stays at 1.
    buf.release();
    EXPECT_EQ(counting.frees, 1);
  }
  EXPECT_EQ(counting.frees, 1);
  {
    LargeHeapBuffer buf(&counting);  // destroyed while holding its buffer
    buf.allocate_plain(1000, 64);
  }
  EXPECT_EQ(counting.frees, 2);
  {
    LargeHeapBuffer buf(&counting);  // a second allocation returns the first buffer
    buf.allocate_plain(1000, 64);
    // Allocating again frees the first buffer before taking the new one.
    buf.allocate_plain(2000, 64);
    EXPECT_EQ(counting.frees, 3);
  }
  // Four successful allocations in three scopes, each matched by exactly one free.
  EXPECT_EQ(counting.allocations, 4);
  EXPECT_EQ(counting.frees, 4);
}

TEST(LargeHeapBuffer, AllocateReportsSizeAndTouchesPages) {
  LargeHeapBuffer def;
  EXPECT_EQ(def.allocator, default_allocator);
  const upL_t bytes = small_address_space ? (upL_t)1 << 20 : (upL_t)3 << 20;
  for (BasicAllocator* a : {allocators[0], allocators[1], allocators[3]}) {
    LargeHeapBuffer buf(a);
    TwoThreadFramework fw;
    testing::internal::CaptureStdout();
    std::string text = buf.allocate(&fw, 8, "Reserving Working Memory...         ", bytes, 64);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(buf.data, nullptr);
    EXPECT_EQ((uintptr_t)buf.data % 64, 0u);
    std::string size = small_address_space ? "1.00 MiB" : "3.00 MiB";
    // The text carries the locking and page-size note only when large pages were used.
    if (buf.info.large_pages)
      EXPECT_EQ(text, size + "  (locked, " + to_string_bytes(buf.info.page_size) + " pages)");
    else
      EXPECT_EQ(text, size) << a->name;
    EXPECT_NE(out.find("Reserving Working Memory...         "), std::string::npos);
    EXPECT_NE(out.find(size), std::string::npos);
    EXPECT_EQ(fw.forks.load(), 1);  // 8 tasks: two chunks
    const unsigned char* d = (const unsigned char*)buf.data;
    EXPECT_EQ(d[0], 0x1B);  // the first word of a chunk, little endian
    // With 8 tasks the buffer is cut into two chunks, so the second starts at bytes / 2 on a
    // 64-byte boundary and begins with a whole word.
    EXPECT_EQ(d[bytes / 2], 0x1B);
  }
}

TEST(LargeHeapBufferDeathTest, RefusedAllocationEndsTheProgram) {
  CountingAllocator refusing;
  refusing.refuse = true;
  LargeHeapBuffer buf(&refusing);
  // The child runs the allocation with a refusing allocator; the report must give the size with
  // digit grouping and in MiB.
  EXPECT_EXIT(
      {
        prepare_fatal_child();
        buf.allocate(nullptr, 1, "Reserving: ", 1048576, 64);
      },
      testing::ExitedWithCode(1),
      "Large heap allocation failed\\.(.|\n)*Failed Allocation: 1,048,576 \\(1\\.00 MiB\\)");
}

TEST(LargeHeapBufferDeathTest, ForcedHugePagesFailCleanlyWithoutThem) {
  if (Environment::has_lock_memory_privilege()) GTEST_SKIP() << "huge pages are available here";
  LargeHeapBuffer buf(allocators[2]);
  EXPECT_EXIT(
      {
        prepare_fatal_child();
        buf.allocate_plain(5000, 64);
      },
      testing::ExitedWithCode(1), "Large heap allocation failed\\.(.|\n)*Failed Allocation: 5,000 \\(4\\.88 KiB\\)");
}

TEST(Allocators, LargePageDescriptionsStandUnderTheName) {
  for (int i : {2, 3}) {
    testing::internal::CaptureStdout();
    // With an indent of 8, the name stands on its own line and each description line below it
    // starts with eight spaces.
    allocators[i]->print_name(8);
    std::string out = testing::internal::GetCapturedStdout();
    std::string name = allocators[i]->name;
    EXPECT_EQ(out.compare(0, name.size() + 1, name + "\n"), 0) << out;
    const char* second = i == 2 ? "        Fail if unable to allocate with large pages.\n"
                                : "        Fall back to normal pages if unable to use large pages.\n";
    EXPECT_NE(out.find("\n        Use mmap() with unpagable large pages (MAP_HUGETLB).\n"), std::string::npos) << out;
    EXPECT_NE(out.find(second), std::string::npos) << out;
    // The Unavailable line appears exactly when the lock-memory privilege is missing.
    EXPECT_EQ(out.find("\n        Unavailable: ") != std::string::npos, !Environment::has_lock_memory_privilege())
        << out;
  }
  testing::internal::CaptureStdout();
  bool ready = allocators[2]->prepare();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ready, Environment::has_lock_memory_privilege());
  // prepare of the forced allocator succeeds only with the privilege and prints something only
  // when it fails.
  EXPECT_EQ(out.empty(), ready);
}
