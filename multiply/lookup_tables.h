// Lookup tables of the transform algorithms: each algorithm's table object, the
// set of them configured for a product size, the tables built from a set into one
// guarded block, and the process-wide cache of built tables.
#pragma once
#include <atomic>
#include <memory>
#include "multiply/lookup_storage.h"
#include "platform/types.h"

namespace kzp {

// One algorithm's table: configured for a product size, then built into memory
// as a header part followed by a data part.
class LookupTable {
 public:
  // The product size in bits it was configured for; 0: not configured.
  u64_t configured = 0;
  // The fixed part of the built table and the variable part, from configure.
  u64_t header_bytes = 0;
  u64_t data_bytes = 0;

  virtual ~LookupTable() = default;
  // Sets configured to bits and recomputes the algorithm's sizes.
  virtual void configure(u64_t bits) = 0;
  // Writes the header and the data parts.
  virtual void build(void* header, void* data) const = 0;
  // A copy of the whole table object.
  virtual std::unique_ptr<LookupTable> clone() const = 0;

  u64_t get_memory() const { return configured != 0 ? header_bytes + data_bytes : 0; }
  // Builds the table at address when configured; answers the address after it.
  char* build_at(char* address) const;
};

// An engine's member of a lookup-table set over its lookup table Table, which
// has configure(bits), storage_bytes (the entry storage, the header), table_bytes
// (the tables, the data) and build(header, data). An engine whose fresh slot
// describes its tuning rows before any size (fresh_rows) configures it for 0.
template <class Table, bool fresh_rows = false>
class TableSlot final : public LookupTable {
 public:
  Table table;

  TableSlot() {
    if constexpr (fresh_rows) table.configure(0);
    header_bytes = table.storage_bytes;
  }
  void configure(u64_t bits) override {
    configured = bits;
    table.configure(bits);
    header_bytes = table.storage_bytes;
    data_bytes = table.table_bytes;
  }
  void build(void* header, void* data) const override { table.build((char*)header, (char*)data); }
  std::unique_ptr<LookupTable> clone() const override { return std::make_unique<TableSlot>(*this); }
};

// The set of the tables. An algorithm's table object is created in its slot
// the first time the algorithm reserves it; an empty slot is an unconfigured
// table (no memory, not built).
class LookupTableSet {
 public:
  // The product size in bits the set was configured for; all ones until then.
  u64_t size = ~u64_t(0);

  LookupTableSet() = default;
  LookupTableSet(const LookupTableSet& other) { *this = other; }
  LookupTableSet& operator=(const LookupTableSet& other);

  LookupTable* table(LookupTableSlot slot) const { return tables_[slot].get(); }
  template <typename Table>
  LookupTable& get_or_add(LookupTableSlot slot) {
    if (!tables_[slot]) tables_[slot] = std::make_unique<Table>();
    return *tables_[slot];
  }
  // Bytes of the built tables: the sum of the tables' memory.
  u64_t get_memory() const;

 private:
  std::unique_ptr<LookupTable> tables_[TABLE_SLOTS];
};

// Builds a set's tables into one block. The result is a LookupTableEntry: the
// built set (size and the table addresses, null for unconfigured tables)
// and the block that holds them.
struct LookupTableBuffer {
  // Lays the tables out back to back from address; answers the address after the
  // last one.
  static char* build(LookupTableEntry& out, void* address, const LookupTableSet& set);
  // Allocates one 64-byte aligned guarded heap block for the tables (none when
  // they need no memory) and builds into it; answers the end address.
  static char* allocate_and_build(LookupTableEntry& out, const LookupTableSet& set);
};

// The capacity a request for tables of bits bits needs: bits + 1024, saturating
// at 2^64 - 2.
constexpr u64_t table_request_size(u64_t bits) { return (bits < ~u64_t(0) - 1025 ? bits : ~u64_t(0) - 1025) + 1024; }

// A cache of built tables that only grows: each growth builds tables for at least
// 16 times the previous size into a new entry of the storage; entries are never
// released while the storage lives, so an entry handed out stays valid.
class LookupTableCache {
 public:
  explicit LookupTableCache(LookupTableStorage& storage) : storage_(storage) {}
  LookupTableCache(const LookupTableCache&) = delete;
  LookupTableCache& operator=(const LookupTableCache&) = delete;

  // The entry whose tables serve products of bits bits.
  const LookupTableEntry* get(u64_t bits);
  // The size the current entry serves: 0 before the first build, all ones once
  // the largest tables are built.
  u64_t capacity() const { return capacity_.load(std::memory_order_acquire); }

 private:
  LookupTableStorage& storage_;
  // Published with release after the entry is fully built, so a reader that sees
  // a capacity also sees the entry built for it.
  std::atomic<u64_t> capacity_{0};
  std::atomic<const LookupTableEntry*> current_{nullptr};
};

// The process-wide cache over the process's lookup-table storage: the tables for
// products of bits bits, built on the first request that needs them.
const LookupTableEntry* lookup_tables_for_size(u64_t bits);
// The size the process-wide cache currently serves.
u64_t lookup_table_capacity();

}  // namespace kzp
