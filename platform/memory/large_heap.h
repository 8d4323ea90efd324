// The owner of one working buffer: allocated through a large-heap allocator and
// pre-touched page by page before a computation starts.
#pragma once
#include <string>
#include "platform/memory/allocators.h"
#include "platform/parallel/parallel.h"
#include "platform/types.h"

namespace kzp {

// Fills chunk k of a freshly allocated buffer, so that every page is written once.
class PreTouchTask : public BasicAction {
 public:
  PreTouchTask(void* buffer, upL_t size, upL_t chunk) : buffer_((unsigned char*)buffer), size_(size), chunk_(chunk) {}
  void run(u64_t k) override;
  void run() override { run(0); }

 private:
  unsigned char* buffer_;
  upL_t size_;
  upL_t chunk_;
};

// Writes every page of buffer once: in tasks/4 chunks through the framework when
// one is given and that makes at least 2 chunks, else on the calling thread.
void pre_touch(BasicParallelizer* framework, upL_t tasks, void* buffer, upL_t bytes);

class LargeHeapBuffer {
 public:
  void* data = nullptr;
  AllocationInfo info;
  BasicAllocator* allocator;

  LargeHeapBuffer() : allocator(default_allocator) {}
  explicit LargeHeapBuffer(BasicAllocator* a) : allocator(a) {}
  LargeHeapBuffer(const LargeHeapBuffer&) = delete;
  LargeHeapBuffer& operator=(const LargeHeapBuffer&) = delete;
  // Releases the buffer if it is still held.
  ~LargeHeapBuffer() { release(); }

  // Prints the label, allocates and pre-touches the buffer, prints the size with
  // its notes ("locked", the page size) and answers the same as text. A refused
  // allocation ends the program.
  std::string allocate(BasicParallelizer* framework, upL_t tasks, const std::string& label, upL_t bytes,
                       upL_t alignment);
  // The same, but a refused allocation is reported and answered false instead
  // of ending the program: the caller refuses to start and undoes what it made.
  bool try_allocate(BasicParallelizer* framework, upL_t tasks, const std::string& label, upL_t bytes, upL_t alignment);
  // Allocation and pre-touch on the calling thread, silently.
  void allocate_plain(upL_t bytes, upL_t alignment);
  // Allocation through the allocator and pre-touch; ends the program when the
  // allocator refuses.
  void allocate_touch(BasicParallelizer* framework, upL_t tasks, upL_t bytes, upL_t alignment);
  // Returns the buffer to its allocator. The buffer is forgotten, so a second
  // release (or the destructor) frees nothing more.
  void release();

 private:
  // Allocation and pre-touch; a refused allocation is reported and answered
  // false.
  bool touch_or_report(BasicParallelizer* framework, upL_t tasks, upL_t bytes, upL_t alignment);
};

}  // namespace kzp
