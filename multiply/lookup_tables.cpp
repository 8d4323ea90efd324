#include "multiply/lookup_tables.h"
#include <mutex>
#include "multiply/registry.h"
#include "platform/memory/guarded_block.h"

namespace kzp {

char* LookupTable::build_at(char* address) const {
  if (configured == 0) return address;
  build(address, address + header_bytes);
  return address + get_memory();
}

LookupTableSet& LookupTableSet::operator=(const LookupTableSet& other) {
  if (this == &other) return *this;
  size = other.size;
  for (int i = 0; i < TABLE_SLOTS; i++) tables_[i] = other.tables_[i] ? other.tables_[i]->clone() : nullptr;
  return *this;
}

u64_t LookupTableSet::get_memory() const {
  u64_t total = 0;
  for (const auto& t : tables_)
    if (t) total += t->get_memory();
  return total;
}

char* LookupTableBuffer::build(LookupTableEntry& out, void* address, const LookupTableSet& set) {
  char* at = static_cast<char*>(address);
  out.tables.size = set.size;
  for (int i = 0; i < TABLE_SLOTS; i++) {
    const LookupTable* t = set.table(LookupTableSlot(i));
    if (t == nullptr || t->configured == 0) {
      out.tables.tables[i] = nullptr;
    } else {
      out.tables.tables[i] = at;
      at = t->build_at(at);
    }
  }
  return at;
}

char* LookupTableBuffer::allocate_and_build(LookupTableEntry& out, const LookupTableSet& set) {
  u64_t total = (set.get_memory() + 7) & ~u64_t(7);
  if (total > ~upL_t(0)) memory_allocation_failure();
  // No tables, no block: every table pointer comes out null.
  void* block = total != 0 ? aligned_malloc(nullptr, (upL_t)total, 64) : nullptr;
  out.buffer.reset(block);
  return build(out, block, set);
}

const LookupTableEntry* LookupTableCache::get(u64_t bits) {
  constexpr u64_t ALL = ~u64_t(0);
  u64_t have = capacity_.load(std::memory_order_acquire);
  const u64_t need = table_request_size(bits);
  if (have == ALL || have >= need) return current_.load(std::memory_order_acquire);

  std::lock_guard<std::mutex> lock(storage_.mutex);
  have = capacity_.load(std::memory_order_acquire);
  if (have == ALL || have >= need) return current_.load(std::memory_order_acquire);

  // Grow by factors of 16 from the current size (from 2^17 on a fresh cache):
  // 2^21, 2^25, ..., 2^61, then all ones.
  u64_t size = have != 0 ? have : 0x20000;
  do {
    if (size > ALL / 16) {
      size = ALL;
      break;
    }
    size *= 16;
  } while (size < need);

  // The tables of every row a product of that size may reach, in memory and over
  // swap: the swap rows (N64) serve lengths the memory rows give to VST.
  LookupTableSet set;
  MultiplierRegistry<SwapMultiplier>::configure_tables(swap64_registry(), set, size == ALL ? ALL - 1 : size);
  MultiplierRegistry<Multiplier64>::configure_tables(ram64_registry(), set, size == ALL ? ALL - 1 : size);
  LookupTableEntry& entry = storage_.add();
  LookupTableBuffer::allocate_and_build(entry, set);

  current_.store(&entry, std::memory_order_release);
  capacity_.store(size, std::memory_order_release);
  return &entry;
}

namespace {
LookupTableCache& process_cache() {
  static LookupTableCache cache(lookup_table_storage);
  return cache;
}
}  // namespace

const LookupTableEntry* lookup_tables_for_size(u64_t bits) { return process_cache().get(bits); }
u64_t lookup_table_capacity() { return process_cache().capacity(); }

}  // namespace kzp
