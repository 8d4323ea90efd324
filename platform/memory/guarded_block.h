// Guarded blocks: scratch blocks with a guard word on each side, checked when the
// block is released, taken from a StackAllocator or from the heap.
//
// Layout inside a raw block of b + A + 40 bytes (b: the size rounded up to 8; A:
// the alignment, at least 8). Every slot is a 64-bit word in both programs:
//   raw[0]      owner: the StackAllocator holding the raw block, 0 for the heap
//   data[-3]    the raw block's address
//   data[-2]    b
//   data[-1]    leading guard word
//   data[b]     trailing guard word (byte offset b)
// with data = ((raw + 32) rounded down to A) + A.
#pragma once
#include <cstdint>
#include <string>
#include "platform/types.h"

namespace kzp {

class StackAllocator;

constexpr u64_t GUARD_WORD = 0x5451234810025523ull;
// The block of a request of 0 bytes: all bits set. Every release ignores it, and
// null, and never touches memory through them.
inline void* const EMPTY_BLOCK = (void*)~(uintptr_t)0;

// A guarded block of bytes bytes aligned to alignment (a power of two, raised to
// 8) from owner, or from the heap when owner is null. 0 bytes gives EMPTY_BLOCK.
// A refusal ends the program ("Memory Allocation Failure.").
void* aligned_malloc(StackAllocator* owner, upL_t bytes, upL_t alignment);
// Returns only when both guard words of the block are intact; otherwise reports
// the damage and ends the program.
void check_bounds(const void* data);
// Checks the guards and releases the block to its owner (or to the heap).
void aligned_free(void* data);
// Upper bound of the arena bytes a guarded block needs beyond its size, table
// entry included.
constexpr upL_t guarded_block_overhead(upL_t alignment) { return alignment < 8 ? 72 : alignment + 64; }

// Aligned heap blocks without guards or owner: the heap's own block address is
// kept in the word just below the data. Null when the heap refuses or the size
// would wrap. heap_aligned_malloc takes any power-of-two alignment (below 8
// counts as 8), plain_aligned_malloc at most 128; both are released by
// plain_aligned_free.
void* heap_aligned_malloc(upL_t bytes, upL_t alignment);
void* plain_aligned_malloc(upL_t bytes, upL_t alignment);
void plain_aligned_free(void* data);

// Ends the program with "Memory Allocation Failure.".
[[noreturn]] void memory_allocation_failure();
// Ends the program with the message and the size that could not be had, as
// "Failed Allocation:" with comma groups and units.
[[noreturn]] void allocation_failure(const std::string& message, u64_t bytes);
// The same report without ending the program.
void report_allocation_failure(const std::string& message, u64_t bytes);

// The holder of one guarded block (or none: null or EMPTY_BLOCK), released when
// the holder is destroyed or given another block.
class OwnedBuffer {
 public:
  OwnedBuffer() = default;
  explicit OwnedBuffer(void* block) : block_(block) {}
  OwnedBuffer(const OwnedBuffer&) = delete;
  OwnedBuffer& operator=(const OwnedBuffer&) = delete;
  OwnedBuffer(OwnedBuffer&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  OwnedBuffer& operator=(OwnedBuffer&& other) noexcept;
  ~OwnedBuffer() { aligned_free(block_); }

  void* get() const { return block_; }
  // Takes the new block first, then releases the old one.
  void reset(void* block = nullptr);

 private:
  void* block_ = nullptr;
};

}  // namespace kzp
