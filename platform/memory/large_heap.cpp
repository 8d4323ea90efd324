/*
 * Allocates a LargeHeapBuffer's memory through its allocator, writes every page once and prints
 * what was obtained. allocate and try_allocate print the label, then go through touch_or_report
 * (release, allocate, report a refusal, pre-touch) and print the size with its notes.
 * allocate_touch and allocate_plain end the program on a refusal instead. pre_touch cuts the
 * buffer into equal chunks that PreTouchTask fills, one per task index.
 */
#include "platform/memory/large_heap.h"
#include "platform/memory/guarded_block.h"
#include <cstdint>
#include "platform/text.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/system/privileges.h"

namespace kzp {

void PreTouchTask::run(u64_t k) {
  // The chunk index times the chunk size may exceed the buffer: nothing to do there.
  if (chunk_ != 0 && k > (u64_t)(size_ / chunk_)) return;
  // After the test above k * chunk is at most the size, so this product cannot wrap.
  u64_t a = k * (u64_t)chunk_;
  if (a >= size_) return;
  // The last chunk is clipped to the buffer: size 10, chunk 4, k = 2 gives bytes 8 to 10.
  upL_t end = chunk_ < size_ - (upL_t)a ? (upL_t)a + chunk_ : size_;
  unsigned char* p = buffer_ + a;
  unsigned char* e = buffer_ + end;
  // The first and last bytes are written directly, so a chunk too short to hold an aligned 4-byte
  // word still touches its pages.
  p[0] = 123;
  e[-1] = 64;
  uintptr_t q = ((uintptr_t)p + 3) & ~(uintptr_t)3;
  uintptr_t qe = (uintptr_t)e & ~(uintptr_t)3;
  u32_t* w = (u32_t*)q;
  upL_t words = qe > q ? (qe - q) / 4 : 0;
  for (upL_t i = 0; i < words; i++) {
    u32_t x = (u32_t)i;
    // Each aligned word inside the chunk gets a value computed from its index.
    w[i] = x * x * 0xC82B9175u + 0xC857661Bu;
  }
}

void pre_touch(BasicParallelizer* framework, upL_t tasks, void* buffer, upL_t bytes) {
  upL_t n = tasks / 4;
  if (framework && n >= 2) {
    // The chunk size rounds up so that n chunks cover every byte: 10 bytes over 12 tasks gives n =
    // 3 and chunks of 4, 4 and 2.
    upL_t c = bytes / n + (bytes % n != 0);
    PreTouchTask task(buffer, bytes, c);
    framework->run_range(task, 0, n);
    return;
  }
  // A chunk of the whole size lets run(0) fill the buffer alone; with 0 bytes it writes nothing.
  PreTouchTask task(buffer, bytes, bytes);
  task.run(0);
}

bool LargeHeapBuffer::touch_or_report(BasicParallelizer* framework, upL_t tasks, upL_t bytes, upL_t alignment) {
  // A buffer still held would be lost by the new allocation.
  release();
  // The allocator also fills info, which print_allocated later reads for its notes.
  data = allocator->allocate(bytes, alignment, info);
  if (!data) {
    report_allocation_failure("Large heap allocation failed.", bytes);
    return false;
  }
  pre_touch(framework, tasks, data, bytes);
  return true;
}

void LargeHeapBuffer::allocate_touch(BasicParallelizer* framework, upL_t tasks, upL_t bytes, upL_t alignment) {
  if (!touch_or_report(framework, tasks, bytes, alignment)) exit_with_pause(1);
}

namespace {

// The size line after the label, with the allocation's notes ("locked", the
// page size); answers the same as text.
std::string print_allocated(const AllocationInfo& info, upL_t bytes) {
  std::string notes;
  if (info.locked) notes = "locked";
  if (info.large_pages) {
    if (!notes.empty()) notes += ", ";
    notes += info.page_size != 0 ? to_string_bytes(info.page_size) + " pages" : std::string("large pages");
  }
  std::string size = to_string_bytes(bytes);
  if (notes.empty()) {
    Console::println(size, 'G');
  } else {
    Console::print(size, 'G');
    Console::print("  (" + notes, 'Y');
    Console::println(")", 'Y');
  }
  Console::set_colour('w');
  // The text matches what was printed, parentheses included.
  return notes.empty() ? size : size + "  (" + notes + ")";
}

}  // namespace

std::string LargeHeapBuffer::allocate(BasicParallelizer* framework, upL_t tasks, const std::string& label, upL_t bytes,
                                      upL_t alignment) {
  (void)Environment::has_lock_memory_privilege();  // the one-time query runs before the allocation
  Console::print(label);
  allocate_touch(framework, tasks, bytes, alignment);
  return print_allocated(info, bytes);
}

bool LargeHeapBuffer::try_allocate(BasicParallelizer* framework, upL_t tasks, const std::string& label, upL_t bytes,
                                   upL_t alignment) {
  (void)Environment::has_lock_memory_privilege();
  Console::print(label);
  if (!touch_or_report(framework, tasks, bytes, alignment)) return false;
  (void)print_allocated(info, bytes);
  return true;
}

void LargeHeapBuffer::allocate_plain(upL_t bytes, upL_t alignment) { allocate_touch(nullptr, 0, bytes, alignment); }

void LargeHeapBuffer::release() {
  if (!data) return;
  // Clearing data after the free makes a later release or the destructor do nothing.
  allocator->free(data);
  data = nullptr;
}

}  // namespace kzp
