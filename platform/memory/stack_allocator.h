// A nestable arena over one buffer, subdivided into guarded blocks without any
// call to the system. The block table sits at the arena's upper end and grows
// downward; blocks grow upward from the start, placed first-fit.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/types.h"

namespace kzp {

class StackAllocator {
 public:
  // One table entry: a raw block's address and size. 16 bytes in both programs.
  struct Entry {
    u64_t address;
    u64_t size;
  };
  static constexpr upL_t ENTRY_BYTES = sizeof(Entry);

  StackAllocator* parent;    // whose block this arena is; null for a root
  char* start;               // first byte of the arena (a multiple of 8)
  char* end;                 // one past the last byte
  char* top;                 // end of the highest block, start when there is none
  char* table_bottom;        // lowest byte of the table: end - 16 * count
  StackAllocator* children;  // the pair made by split2, or null
  char* saved_top;           // top when the pair was made
  upL_t count;               // blocks in the table
  upL_t peak_count;          // highest count reached
  char* peak_top;            // highest top reached

  // A root over a caller's buffer (address a multiple of 8). The buffer stays the
  // caller's: destroying the allocator releases nothing.
  StackAllocator(void* buffer, upL_t bytes);
  // A child whose arena is a block of parent, or, when parent is null, a root
  // whose zero-filled arena comes from the heap.
  StackAllocator(StackAllocator* parent, upL_t bytes);
  StackAllocator(std::nullptr_t, upL_t bytes) : StackAllocator((StackAllocator*)nullptr, bytes) {}
  StackAllocator(const StackAllocator&) = delete;
  StackAllocator& operator=(const StackAllocator&) = delete;
  // A child hands the blocks it still holds to its parent; a heap-backed root
  // reports a leak if blocks remain and returns its arena.
  ~StackAllocator();

  // First-fit raw block of bytes bytes (a multiple of 8) with this allocator's
  // address in its first word; null when nothing fits.
  void* alloc(upL_t bytes);
  // Removes a raw block from its owner's table (the owner is read from the block).
  static void free_block(void* raw);
  void remove(upL_t index);
  void insert_entry(upL_t index, u64_t address, u64_t size);
  upL_t available() const;

  // Carves two children out of the free room (keeping 32 * reserve bytes free)
  // for the two sides of a fork; answers the pair. join2 folds them back.
  StackAllocator* split2(upL_t reserve = 0);
  void join2();

  // Moves the guarded block at data down into the free gap below it, keeping a
  // multiple of alignment; answers the new data pointer.
  static void* shift_down(void* data, upL_t alignment);

  void print_table() const;

  Entry& entry(upL_t i) const { return ((Entry*)end)[-(siL_t)i - 1]; }

 private:
  bool heap_arena_ = false;  // a root whose arena this object took from the heap

  // Index of the entry that holds raw; a block not found is reported as damage.
  upL_t find(const void* raw) const;
  void note_new_entry();
};

// Bytes of the guarded block that holds the two child records of a split.
inline constexpr upL_t STACK_PAIR_BYTES = (2 * sizeof(StackAllocator) + 7) / 8 * 8;

}  // namespace kzp
