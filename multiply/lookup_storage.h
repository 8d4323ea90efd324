// Process-wide storage of the multiplication lookup tables: every set of tables
// built during the run, each with the guarded heap block that holds its tables.
// Entries never move and stay until the process ends, so a set handed out once
// stays valid while newer, larger sets are added.
#pragma once
#include <mutex>
#include "platform/memory/guarded_block.h"
#include "platform/types.h"

namespace kzp {

// The place of each algorithm's table in a set, which is also the order in which
// they are built.
enum LookupTableSlot : int { TABLE_FFT = 0, TABLE_N32, TABLE_N64, TABLE_VST, TABLE_C17, TABLE_SLOTS };

// One set of per-algorithm lookup tables: the longest transform length in bits it
// serves (all bits set until sized) and its tables, one per slot.
struct LookupTables {
  u64_t size = ~u64_t(0);
  void* tables[TABLE_SLOTS] = {};
};

struct LookupTableEntry {
  LookupTables tables;
  OwnedBuffer buffer;
};

class LookupTableStorage {
 public:
  static constexpr upL_t ROOM = 16;

  // Guards the entries: held by whoever adds one.
  std::mutex mutex;
  upL_t count = 0;
  upL_t capacity = ROOM;

  LookupTableStorage() = default;
  LookupTableStorage(const LookupTableStorage&) = delete;
  LookupTableStorage& operator=(const LookupTableStorage&) = delete;
  // Destroys the entries from the last to the first, each releasing its block.
  ~LookupTableStorage();

  // Appends a fresh entry (the caller holds the mutex) and answers it. Room for
  // 16 entries: more than the growth of the tables ever needs; a full storage
  // ends the program.
  LookupTableEntry& add();
  LookupTableEntry& operator[](upL_t i) { return ((LookupTableEntry*)room_)[i]; }

 private:
  alignas(LookupTableEntry) unsigned char room_[ROOM * sizeof(LookupTableEntry)];
};

// The storage of this process, set up before the program's entry runs.
extern LookupTableStorage lookup_table_storage;

}  // namespace kzp
