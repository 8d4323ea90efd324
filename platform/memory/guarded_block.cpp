/*
 * Allocates, checks and releases the guarded blocks laid out in the header, plus unguarded aligned
 * heap blocks, and reports allocation failures. aligned_malloc writes the owner word at the raw
 * start and the raw address, rounded size and both guards around the data. check_bounds and
 * aligned_free read those same words back, and aligned_free uses the owner word to return the raw
 * block to its StackAllocator or to free. heap_aligned_malloc keeps only the raw address below the
 * data, which plain_aligned_free reads.
 */
#include "platform/memory/guarded_block.h"
#include <cstdlib>
#include <string>
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/memory/stack_allocator.h"
#include "platform/text.h"

namespace kzp {

namespace {

// The three header words sit directly below the data: raw address at data[-3], rounded size at
// data[-2], leading guard at data[-1].
inline u64_t* words_below(const void* data) { return (u64_t*)data - 3; }
inline u64_t& trailing_guard(const void* data, u64_t b) { return *(u64_t*)((char*)data + b); }

[[noreturn]] void bounds_failure(u64_t found, const char* detail) {
  Console::print("\n\n" + std::to_string(found));
  assertion_failure("Array Bounds Checking: ", "", detail);
}

}  // namespace

void memory_allocation_failure() { fatal_error("Memory Allocation Failure."); }

void report_allocation_failure(const std::string& message, u64_t bytes) {
  Console::newline();
  print_error(message, true);
  Console::newline();
  Console::println_labelled("Failed Allocation", to_string_u(bytes, FORMAT_COMMAS_UNITS), 'Y');
  Console::newline();
  Console::set_colour('w');
}

void allocation_failure(const std::string& message, u64_t bytes) {
  report_allocation_failure(message, bytes);
  exit_with_pause(1);
}

void* aligned_malloc(StackAllocator* owner, upL_t bytes, upL_t alignment) {
  if (bytes == 0) return EMPTY_BLOCK;
  if (alignment < 8) alignment = 8;
  // Sizes near the top of the address space would wrap around to a small block.
  if (bytes > SIZE_MAX - 7 - alignment - 40) memory_allocation_failure();
  // Rounding to 8 keeps the trailing guard word 8-byte aligned: a request of 13 bytes gives b =
  // 16.
  upL_t b = (bytes + 7) & ~(upL_t)7;
  upL_t raw_bytes = b + alignment + 40;

  char* raw = owner ? (char*)owner->alloc(raw_bytes) : (char*)std::malloc(raw_bytes);
  if (!raw) memory_allocation_failure();

  *(u64_t*)raw = (u64_t)(uintptr_t)owner;
  // For raw = 0x1000 and alignment 64: 0x1020 rounds down to 0x1000, plus 64 gives 0x1040, so the
  // header fills 0x1028..0x1040 above the owner word and the trailing guard ends at raw + 72 + b,
  // within b + 104.
  uintptr_t data = ((uintptr_t)raw + 32) / alignment * alignment + alignment;
  u64_t* h = words_below((void*)data);
  h[0] = (u64_t)(uintptr_t)raw;
  h[1] = b;
  h[2] = GUARD_WORD;
  trailing_guard((void*)data, b) = GUARD_WORD;
  return (void*)data;
}

void check_bounds(const void* data) {
  const u64_t* h = words_below(data);
  if (h[2] != GUARD_WORD) bounds_failure(h[2], "An array under-run has been detected.");
  u64_t trailing = trailing_guard(data, h[1]);
  if (trailing != GUARD_WORD) bounds_failure(trailing, "An array over-run has been detected.");
}

void aligned_free(void* data) {
  if (!data || data == EMPTY_BLOCK) return;
  check_bounds(data);
  char* raw = (char*)(uintptr_t)words_below(data)[0];
  // The owner word written at raw[0] decides where the block goes back: 0 means the heap.
  StackAllocator* owner = (StackAllocator*)(uintptr_t) * (u64_t*)raw;
  if (!owner) {
    std::free(raw);
    return;
  }
  owner->free_block(raw);
}

void* plain_aligned_malloc(upL_t bytes, upL_t alignment) {
  if (alignment > 128) assertion_failure("Invalid Function Parameters:   ", "", "");
  return heap_aligned_malloc(bytes, alignment);
}

void* heap_aligned_malloc(upL_t bytes, upL_t alignment) {
  if (alignment < 8) alignment = 8;
  // A size that wraps around would hand out a block smaller than asked.
  if (bytes > SIZE_MAX - alignment - 8) return nullptr;
  void* raw = std::malloc(bytes + alignment + 8);
  if (!raw) return nullptr;
  // The result always lies above raw + 8, so the raw address fits in the word below it: raw =
  // 0x1008 with alignment 32 gives 0x1020, with the slot at 0x1018.
  uintptr_t data = ((uintptr_t)raw + 8) / alignment * alignment + alignment;
  ((void**)data)[-1] = raw;
  return (void*)data;
}

void plain_aligned_free(void* data) {
  if (!data) return;
  std::free(((void**)data)[-1]);
}

OwnedBuffer& OwnedBuffer::operator=(OwnedBuffer&& other) noexcept {
  // Clearing other before reset keeps its destructor from freeing the block this object now holds.
  if (this != &other) {
    void* b = other.block_;
    other.block_ = nullptr;
    reset(b);
  }
  return *this;
}

void OwnedBuffer::reset(void* block) {
  void* old = block_;
  block_ = block;
  // Passing the block already held frees nothing, so reset(get()) keeps it.
  if (old != block) aligned_free(old);
}

}  // namespace kzp
