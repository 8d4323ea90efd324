/*
 * Builds entries in place inside the fixed room and destroys them last-first when the storage is
 * destroyed.
 */
#include "multiply/lookup_storage.h"
#include <new>

namespace kzp {

LookupTableStorage lookup_table_storage;

LookupTableStorage::~LookupTableStorage() {
  while (count > 0) {
    count--;
    (*this)[count].~LookupTableEntry();
  }
}

LookupTableEntry& LookupTableStorage::add() {
  if (count >= capacity) memory_allocation_failure();
  // Placement construction into raw bytes; count rises only after construction returns.
  LookupTableEntry* e = new (&(*this)[count]) LookupTableEntry();
  count++;
  return *e;
}

}  // namespace kzp
