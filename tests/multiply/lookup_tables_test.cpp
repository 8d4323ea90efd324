// Table sets, building them into one block, and the growing cache of built
// tables, also under concurrent requests.
#include "multiply/lookup_tables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>
#include "platform/memory/stack_allocator.h"

using namespace kzp;

namespace {

// Writes its id over its whole header and data so the layout can be checked.
template <u8_t ID>
struct PatternTable final : LookupTable {
  static constexpr u8_t id = ID;
  void configure(u64_t bits) override {
    configured = bits;
    header_bytes = 64 * id;
    data_bytes = bits / 8;
  }
  void build(void* header, void* data) const override {
    std::memset(header, id, header_bytes);
    std::memset(data, 0x80 | id, data_bytes);
  }
  std::unique_ptr<LookupTable> clone() const override { return std::make_unique<PatternTable<ID>>(*this); }
};

TEST(LookupTables, EmptySetBuildsNoBlockAndNullTables) {
  LookupTableSet set;
  EXPECT_EQ(set.size, ~u64_t(0));
  EXPECT_EQ(set.get_memory(), 0u);
  set.get_or_add<PatternTable<3>>(TABLE_N64);  // present but not configured
  LookupTableEntry entry;
  for (auto& p : entry.tables.tables) p = &entry;  // stale pointers must be cleared
  set.size = 4096;
  char* end = LookupTableBuffer::allocate_and_build(entry, set);
  EXPECT_EQ(entry.buffer.get(), nullptr);
  EXPECT_EQ(end, nullptr);
  EXPECT_EQ(entry.tables.size, 4096u);
  for (void* p : entry.tables.tables) EXPECT_EQ(p, nullptr);
}

TEST(LookupTables, ConfiguredTablesLieBackToBackInSlotOrder) {
  LookupTableSet set;
  set.size = 1 << 12;
  // Configured out of slot order; the N32 slot stays empty.
  set.get_or_add<PatternTable<5>>(TABLE_C17);
  set.get_or_add<PatternTable<1>>(TABLE_FFT);
  set.get_or_add<PatternTable<3>>(TABLE_N64);
  set.table(TABLE_C17)->configure(512);
  set.table(TABLE_FFT)->configure(1024);
  set.table(TABLE_N64)->configure(8);
  EXPECT_EQ(set.get_memory(), (64 + 128) + (192 + 1) + (320 + 64));

  LookupTableEntry entry;
  char* end = LookupTableBuffer::allocate_and_build(entry, set);
  char* base = static_cast<char*>(entry.buffer.get());
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 64, 0u);
  EXPECT_EQ(entry.tables.tables[TABLE_FFT], base);
  EXPECT_EQ(entry.tables.tables[TABLE_N32], nullptr);
  EXPECT_EQ(entry.tables.tables[TABLE_N64], base + 192);
  EXPECT_EQ(entry.tables.tables[TABLE_VST], nullptr);
  EXPECT_EQ(entry.tables.tables[TABLE_C17], base + 192 + 193);
  EXPECT_EQ(end, base + 192 + 193 + 384);
  // Each header then its data, nothing overlapping.
  EXPECT_EQ((u8_t)base[0], 1);
  EXPECT_EQ((u8_t)base[64], 0x81);
  EXPECT_EQ((u8_t)base[192 + 191], 3);
  EXPECT_EQ((u8_t)base[192 + 192], 0x83);
  EXPECT_EQ((u8_t)base[192 + 193 + 320], 0x85);
  EXPECT_EQ((u8_t)end[-1], 0x85);

  // A copied set is independent of the original.
  LookupTableSet copy = set;
  copy.table(TABLE_FFT)->configure(2048);
  EXPECT_EQ(set.table(TABLE_FFT)->configured, 1024u);
  EXPECT_EQ(copy.size, set.size);
  EXPECT_EQ(copy.table(TABLE_N32), nullptr);
}

TEST(LookupTables, RequestSizeSaturates) {
  EXPECT_EQ(table_request_size(0), 1024u);
  EXPECT_EQ(table_request_size(1000), 2024u);
  EXPECT_EQ(table_request_size(~u64_t(0) - 1026), ~u64_t(0) - 2);
  EXPECT_EQ(table_request_size(~u64_t(0) - 1025), ~u64_t(0) - 1);
  EXPECT_EQ(table_request_size(~u64_t(0)), ~u64_t(0) - 1);
}

TEST(LookupTableCache, GrowsBySixteenAndReusesEntries) {
  auto storage = std::make_unique<LookupTableStorage>();
  LookupTableCache cache(*storage);
  EXPECT_EQ(cache.capacity(), 0u);

  const LookupTableEntry* first = cache.get(0);  // fresh: 2^17 * 16
  EXPECT_EQ(cache.capacity(), u64_t(1) << 21);
  EXPECT_EQ(first->tables.size, u64_t(1) << 21);
  EXPECT_EQ(cache.get((1 << 21) - 1024), first);  // still served
  EXPECT_EQ(storage->count, 1u);

  const LookupTableEntry* second = cache.get(1 << 21);  // needs 2^21 + 1024
  EXPECT_NE(second, first);
  EXPECT_EQ(cache.capacity(), u64_t(1) << 25);
  EXPECT_EQ(first->tables.size, u64_t(1) << 21);  // older entries stay valid

  // A jump multiplies by 16 as often as needed: 2^25 -> 2^33.
  cache.get((u64_t(1) << 32) + 5);
  EXPECT_EQ(cache.capacity(), u64_t(1) << 33);
  EXPECT_EQ(storage->count, 3u);

  // Past 2^61 the capacity saturates; the tables are built for 2^64 - 2 bits and
  // serve every later request without growing.
  const LookupTableEntry* last = cache.get(u64_t(1) << 62);
  EXPECT_EQ(cache.capacity(), ~u64_t(0));
  EXPECT_EQ(last->tables.size, ~u64_t(0) - 1);
  EXPECT_EQ(cache.get(~u64_t(0)), last);
  EXPECT_EQ(storage->count, 4u);
}

TEST(LookupTableCache, ConcurrentGrowingRequests) {
  // Every thread asks for ever larger tables; each answer must serve its request
  // and be fully published (its size set), and the cache must never build more
  // entries than the growth steps between 2^21 and all ones.
  constexpr int THREADS = 8;
  const int ROUNDS = sizeof(void*) == 4 ? 200 : 2000;
  auto storage = std::make_unique<LookupTableStorage>();
  LookupTableCache cache(*storage);
  std::atomic<int> bad{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; t++) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      u64_t last_capacity = 0;
      for (int i = 0; i < ROUNDS; i++) {
        // Sizes from 0 up to 2^63, different per thread.
        u64_t bits = (u64_t(1) << (((i * 64) / ROUNDS + t) % 64)) + (u64_t)i * 977;
        const LookupTableEntry* e = cache.get(bits);
        u64_t cap = cache.capacity();
        if (e == nullptr) {
          bad++;
          continue;
        }
        u64_t served = e->tables.size == ~u64_t(0) - 1 ? ~u64_t(0) : e->tables.size;
        if (served < table_request_size(bits)) bad++;
        if (cap < last_capacity) bad++;
        last_capacity = cap;
      }
    });
  }
  go = true;
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(cache.capacity(), ~u64_t(0));
  EXPECT_LE(storage->count, 12u);
  // The entries hold strictly growing sizes: no size built twice.
  for (upL_t i = 1; i < storage->count; i++) EXPECT_GT((*storage)[i].tables.size, (*storage)[i - 1].tables.size);
}

TEST(LookupTableCache, ProcessCacheServesProducts) {
  const LookupTableEntry* e = lookup_tables_for_size(5000);
  ASSERT_NE(e, nullptr);
  EXPECT_GE(e->tables.size, 6024u);
  EXPECT_GE(lookup_table_capacity(), 6024u);
  EXPECT_EQ(lookup_tables_for_size(10), e);
}

}  // namespace

TEST(LookupTableStorage, EntriesStayPutAndGoWithTheStorage) {
  EXPECT_EQ(lookup_table_storage.capacity, 16u);
  std::vector<u64_t> arena((1 << 14) / 8);
  StackAllocator s(arena.data(), arena.size() * 8);
  {
    LookupTableStorage storage;
    std::lock_guard<std::mutex> lock(storage.mutex);
    LookupTableEntry& first = storage.add();
    EXPECT_EQ(first.tables.size, ~u64_t(0));
    for (int i = 0; i < 15; i++) storage.add().buffer.reset(aligned_malloc(&s, 100, 64));
    EXPECT_EQ(&storage[0], &first);
    EXPECT_EQ(storage.count, 16u);
    EXPECT_EQ(s.count, 15u);
  }
  EXPECT_EQ(s.count, 0u);
}
