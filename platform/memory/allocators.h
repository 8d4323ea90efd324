// The large-heap allocators: where a computation's working memory comes from.
// Four interchangeable static allocators that differ in the system service they
// use and in their use of huge pages.
#pragma once
#include "platform/types.h"

namespace kzp {

// What an allocation got, beyond its address.
struct AllocationInfo {
  bool locked = false;       // the memory cannot be paged out
  bool large_pages = false;  // the memory consists of large (huge) pages
  u64_t page_size = 0;       // that page size; 0 when unknown
};

class BasicAllocator {
 public:
  const char* name;  // display name

  explicit BasicAllocator(const char* display_name) : name(display_name) {}
  BasicAllocator(const BasicAllocator&) = delete;
  BasicAllocator& operator=(const BasicAllocator&) = delete;
  virtual ~BasicAllocator() = default;

  // Prints the name (and a description, where there is one) on the console.
  virtual void print_name(int indent) const;
  // Makes the allocator ready; true when it can be used.
  virtual bool prepare();
  // A block of at least bytes bytes aligned to alignment (a power of two), or
  // null when the system refuses. Prints nothing.
  virtual void* allocate(upL_t bytes, upL_t alignment, AllocationInfo& info) = 0;
  virtual void* allocate(upL_t bytes, upL_t alignment);
  // Releases a block of this allocator; null is ignored.
  virtual void free(void* block) = 0;
};

// The C library heap, aligned by over-allocation; the raw block's address sits in
// the word just below the data.
class MallocAllocator : public BasicAllocator {
 public:
  MallocAllocator() : BasicAllocator("malloc()") {}
  using BasicAllocator::allocate;
  void* allocate(upL_t bytes, upL_t alignment, AllocationInfo& info) override;
  void free(void* block) override;
};

// Anonymous private mappings of normal pages (mmap).
class VirtualAllocAllocator : public BasicAllocator {
 public:
  VirtualAllocAllocator() : BasicAllocator("mmap()") {}
  using BasicAllocator::allocate;
  void* allocate(upL_t bytes, upL_t alignment, AllocationInfo& info) override;
  void free(void* block) override;
};

// Huge pages only (mmap with MAP_HUGETLB); null when the system has none to give.
class LargePageAllocator : public BasicAllocator {
 public:
  u64_t large_page_size;  // the system's huge-page size, read once at start-up

  LargePageAllocator();
  void print_name(int indent) const override;
  bool prepare() override;
  using BasicAllocator::allocate;
  void* allocate(upL_t bytes, upL_t alignment, AllocationInfo& info) override;
  void free(void* block) override;

 protected:
  LargePageAllocator(const char* display_name, const char* fail_text);
  const char* fail_text_;
};

// Huge pages when they can be had, else normal pages advised for transparent huge
// pages (madvise with MADV_HUGEPAGE).
class LargePageFallbackAllocator : public LargePageAllocator {
 public:
  LargePageFallbackAllocator();
  using BasicAllocator::allocate;
  void* allocate(upL_t bytes, upL_t alignment, AllocationInfo& info) override;
};

// The four allocators in menu order: malloc, mmap, huge pages (forced), huge pages
// with fallback.
extern BasicAllocator* const allocators[4];
// The allocator of a LargeHeapBuffer that is given none: huge pages with fallback.
extern BasicAllocator* const default_allocator;

// Bytes of the live mapping that starts at block, as the mmap-based allocators
// recorded it for its release; 0 when block is not such a mapping.
upL_t mapped_bytes(const void* block);

}  // namespace kzp
