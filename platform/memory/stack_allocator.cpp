#include "platform/memory/stack_allocator.h"
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include "platform/text.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/memory/guarded_block.h"

namespace kzp {

namespace {

inline char* to_ptr(u64_t a) { return (char*)(uintptr_t)a; }
inline u64_t to_u64(const void* p) { return (u64_t)(uintptr_t)p; }

// A released block that the table does not hold: a double release, a foreign
// pointer, or a damaged header. Reported as guard damage, never acted on.
[[noreturn]] void unknown_block(const void* raw) {
  Console::print("\n\n" + std::to_string(to_u64(raw)));
  assertion_failure("Array Bounds Checking: ", "", "An array under-run has been detected.");
}

}  // namespace

StackAllocator::StackAllocator(void* buffer, upL_t bytes) {
  if ((uintptr_t)buffer % 8 != 0) fatal_error("Alignment Error");
  parent = nullptr;
  start = top = peak_top = (char*)buffer;
  end = table_bottom = (char*)buffer + (bytes & ~(upL_t)7);
  children = nullptr;
  saved_top = nullptr;
  count = peak_count = 0;
}

StackAllocator::StackAllocator(StackAllocator* parent_allocator, upL_t bytes) {
  if (bytes > SIZE_MAX - 7) memory_allocation_failure();
  upL_t b = (bytes + 7) & ~(upL_t)7;
  if (parent_allocator) {
    // The block holds at least its owner word: the arena may be empty, never
    // negative.
    if (b < 8) b = 8;
    char* raw = (char*)parent_allocator->alloc(b);
    if (!raw) memory_allocation_failure();
    // The block's first word is its owner word; the arena starts after it.
    start = raw + 8;
    end = raw + b;
  } else {
    char* block = (char*)std::malloc(b ? b : 1);
    if (!block) allocation_failure("Insufficient Memory or address space.", b);
    if ((uintptr_t)block % 8 != 0) fatal_error("Alignment Error");
    std::memset(block, 0, b);
    start = block;
    end = block + b;
    heap_arena_ = true;
  }
  parent = parent_allocator;
  top = peak_top = start;
  table_bottom = end;
  children = nullptr;
  saved_top = nullptr;
  count = peak_count = 0;
}

StackAllocator::~StackAllocator() {
  if (!parent) {
    if (heap_arena_) {
      if (count != 0) Console::print("Memory leak detected\n");
      std::free(start);
    }
    return;
  }
  StackAllocator* p = parent;
  upL_t j = p->find(start - 8);
  p->remove(j);
  // Blocks still held here move to the parent at the place of the old arena, so
  // the parent's table stays sorted.
  for (upL_t i = 0; i < count; i++) {
    Entry e = entry(i);
    *(u64_t*)to_ptr(e.address) = to_u64(p);
    if ((upL_t)(p->table_bottom - p->top) < ENTRY_BYTES) fatal_error("Critical Internal Assertion Failure: APIs-448");
    p->insert_entry(j + i, e.address, e.size);
  }
}

void StackAllocator::note_new_entry() {
  count++;
  table_bottom -= ENTRY_BYTES;
  if (peak_count < count) peak_count = count;
  Entry& last = entry(count - 1);
  top = to_ptr(last.address + last.size);
  if (peak_top < top) peak_top = top;
}

void* StackAllocator::alloc(upL_t bytes) {
  if ((upL_t)(table_bottom - top) < ENTRY_BYTES) return nullptr;
  char* cursor = start;
  upL_t i = 0;
  for (; i < count; i++) {
    Entry& e = entry(i);
    if (bytes <= (upL_t)(to_ptr(e.address) - cursor)) break;
    cursor = to_ptr(e.address + e.size);
  }
  if (i < count) {
    // Entries i and above move one place toward the table bottom.
    std::memmove(table_bottom - ENTRY_BYTES, table_bottom, (count - i) * ENTRY_BYTES);
  } else {
    if ((upL_t)(table_bottom - cursor) < ENTRY_BYTES || (upL_t)(table_bottom - cursor) - ENTRY_BYTES < bytes)
      return nullptr;
  }
  entry(i) = {to_u64(cursor), (u64_t)bytes};
  note_new_entry();
  *(u64_t*)cursor = to_u64(this);
  return cursor;
}

upL_t StackAllocator::find(const void* raw) const {
  if (count == 0) unknown_block(raw);
  upL_t lo = 0, hi = count;
  u64_t a = to_u64(raw);
  while (hi - lo > 1) {
    upL_t mid = lo + (hi - lo) / 2;
    if (a < entry(mid).address)
      hi = mid;
    else
      lo = mid;
  }
  if (entry(lo).address != a) unknown_block(raw);
  return lo;
}

void StackAllocator::free_block(void* raw) {
  StackAllocator* owner = (StackAllocator*)to_ptr(*(u64_t*)raw);
  owner->remove(owner->find(raw));
}

void StackAllocator::remove(upL_t index) {
  // Entries above index move one place toward the arena end.
  std::memmove(table_bottom + ENTRY_BYTES, table_bottom, (count - 1 - index) * ENTRY_BYTES);
  table_bottom += ENTRY_BYTES;
  count--;
  if (count == 0) {
    top = start;
  } else {
    Entry& last = entry(count - 1);
    top = to_ptr(last.address + last.size);
  }
}

void StackAllocator::insert_entry(upL_t index, u64_t address, u64_t size) {
  std::memmove(table_bottom - ENTRY_BYTES, table_bottom, (count - index) * ENTRY_BYTES);
  entry(index) = {address, size};
  note_new_entry();
}

upL_t StackAllocator::available() const { return count != 0 ? (upL_t)(table_bottom - top) : (upL_t)(end - start); }

StackAllocator* StackAllocator::split2(upL_t reserve) {
  char* block = (char*)aligned_malloc(this, STACK_PAIR_BYTES, 8);
  upL_t free_bytes = available();
  // 32 bytes: the two children's table entries in this allocator.
  if (reserve > (SIZE_MAX - 32) / 32 || free_bytes < 32 * reserve + 32) memory_allocation_failure();
  saved_top = top;
  upL_t c = ((free_bytes - 32 * reserve - 32) / 2) & ~(upL_t)7;
  StackAllocator* pair = (StackAllocator*)block;
  // The children's arenas are reserved, not used: the peak is what the two sides
  // actually take, which join2 folds in.
  char* peak_before = peak_top;
  new (&pair[0]) StackAllocator(this, c);
  new (&pair[1]) StackAllocator(this, c);
  peak_top = peak_before;
  children = pair;
  return pair;
}

void StackAllocator::join2() {
  if (!children) return;
  StackAllocator* pair = children;
  upL_t u1 = (upL_t)(pair[0].peak_top - pair[0].start);
  upL_t u2 = (upL_t)(pair[1].peak_top - pair[1].start);
  // While the first child hands its blocks over, the second child's arena is
  // still the highest entry; that reservation is not usage either. What counts is
  // where the blocks handed over really end.
  char* peak_before = peak_top;
  pair[0].~StackAllocator();
  pair[1].~StackAllocator();
  peak_top = peak_before < top ? top : peak_before;
  // The peak counts as if both sides had needed as much as the larger one.
  char* peak = saved_top + 2 * (u1 > u2 ? u1 : u2);
  if (peak_top < peak) peak_top = peak;
  aligned_free(pair);
  children = nullptr;
}

void* StackAllocator::shift_down(void* data, upL_t alignment) {
  if (!data || data == EMPTY_BLOCK) return data;
  if (alignment < 8) alignment = 8;
  u64_t* h = (u64_t*)data - 3;
  char* raw = to_ptr(h[0]);
  StackAllocator* owner = (StackAllocator*)to_ptr(*(u64_t*)raw);
  if (!owner) return data;
  if (owner->children) assertion_failure("Invalid Function Parameters:   ", "", "");
  upL_t c = owner->find(raw);
  char* below = c == 0 ? owner->start : to_ptr(owner->entry(c - 1).address + owner->entry(c - 1).size);
  upL_t gap = (upL_t)(raw - below);
  upL_t d = gap / alignment * alignment;
  if (d == 0) return data;
  Entry& e = owner->entry(c);
  h[0] = to_u64(raw - d);
  e.address -= d;
  // The ranges may overlap; the copy moves downward, so memmove is exact.
  std::memmove(raw - d, raw, (upL_t)e.size);
  Entry& last = owner->entry(owner->count - 1);
  owner->top = to_ptr(last.address + last.size);
  return (char*)data - d;
}

void StackAllocator::print_table() const {
  Console::println("Heap Table Dump:");
  Console::println_padded(20, "Parent", std::to_string((s64_t)(intptr_t)parent));
  Console::println_padded(20, "Total Size", to_string_commas((upL_t)(end - start)));
  Console::println_padded(20, "Active Allocations", to_string_commas(count));
  Console::println_padded(20, "Peak Allocations", to_string_commas(peak_count));
  Console::println_padded(20, "Current Usage", to_string_commas((upL_t)(top - start)));
  Console::println_padded(20, "Peak Heap Usage", to_string_commas((upL_t)(peak_top - start)));
  Console::println_padded(6, "Start", to_string_commas(to_u64(start)));
  Console::println_padded(6, "End", to_string_commas(to_u64(end)));
  if (count == 0) {
    Console::print("No Active Allocations\n");
    Console::newline();
    return;
  }
  u64_t cursor = to_u64(start);
  u64_t fragmentation = 0;
  for (upL_t i = 0; i < count; i++) {
    const Entry& e = entry(i);
    if (e.address != cursor) {
      Console::println_labelled("Free Space", to_string_commas(e.address - cursor));
      fragmentation += e.address - cursor;
    }
    Console::print("Base: " + std::to_string(e.address));
    Console::println_labelled("   Size", to_string_u(e.size, FORMAT_COMMAS_UNITS));
    cursor = e.address + e.size;
  }
  Console::println("Table Limit         : " + std::to_string(to_u64(table_bottom)));
  Console::println("Fragmentation       : " + to_string_commas(fragmentation));
  Console::newline();
}

}  // namespace kzp
