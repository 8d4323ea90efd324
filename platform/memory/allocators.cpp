#include "platform/memory/allocators.h"
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>
#include "platform/console/console.h"
#include "platform/memory/guarded_block.h"
#include "platform/system/os_info.h"
#include "platform/system/privileges.h"

namespace kzp {

// ---- Base ----------------------------------------------------------------------

void BasicAllocator::print_name(int) const { Console::println(name, 'G'); }
bool BasicAllocator::prepare() { return true; }
void* BasicAllocator::allocate(upL_t bytes, upL_t alignment) {
  AllocationInfo scratch;
  return allocate(bytes, alignment, scratch);
}

// ---- malloc ----------------------------------------------------------------------

void* MallocAllocator::allocate(upL_t bytes, upL_t alignment, AllocationInfo& info) {
  info = AllocationInfo();
  return heap_aligned_malloc(bytes, alignment);
}
void MallocAllocator::free(void* block) { plain_aligned_free(block); }

// ---- Mappings ----------------------------------------------------------------------
// munmap needs the length of the mapping, which a release by address alone does
// not carry: the mmap-based allocators record each live mapping here.

namespace {

struct MappingTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, upL_t> sizes;
};
// Never destroyed, so that a release during static destruction still works.
MappingTable& mappings() {
  static MappingTable* table = new MappingTable;
  return *table;
}

upL_t normal_page_size() {
  static const upL_t size = [] {
    long s = sysconf(_SC_PAGESIZE);
    return s > 0 ? (upL_t)s : (upL_t)4096;
  }();
  return size;
}

// Rounds up to a multiple of unit; false when the result does not fit.
bool round_up(upL_t& bytes, upL_t unit) {
  upL_t r = bytes % unit;
  if (r == 0) return true;
  if (bytes > SIZE_MAX - (unit - r)) return false;
  bytes += unit - r;
  return true;
}

// Maps bytes (a multiple of page, the mapping's page size) at an address that is a
// multiple of alignment, or answers null. Alignments above the page size are had
// by mapping more and unmapping the ends.
void* map_block(upL_t bytes, upL_t alignment, upL_t page, int extra_flags) {
  upL_t total = bytes;
  if (alignment > page) {
    if (total > SIZE_MAX - (alignment - page)) return nullptr;
    total += alignment - page;
  }
  void* p = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | extra_flags, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  uintptr_t base = (uintptr_t)p;
  uintptr_t data = base;
  if (alignment > page) {
    data = (base + alignment - 1) / alignment * alignment;
    if (data > base) munmap(p, data - base);
    uintptr_t tail = base + total - (data + bytes);
    if (tail > 0) munmap((void*)(data + bytes), tail);
  }
  MappingTable& t = mappings();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.sizes[data] = bytes;
  return (void*)data;
}

void unmap_block(void* block) {
  if (!block) return;
  upL_t bytes;
  {
    MappingTable& t = mappings();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.sizes.find((uintptr_t)block);
    // Not a live mapping of ours (never mapped, or already released).
    if (it == t.sizes.end()) return;
    bytes = it->second;
    t.sizes.erase(it);
  }
  munmap(block, bytes);
}

// Normal pages: bytes rounded up to whole pages (an empty request takes one).
void* map_normal(upL_t bytes, upL_t alignment, bool advise_huge) {
  if (bytes == 0) bytes = 1;
  if (!round_up(bytes, normal_page_size())) return nullptr;
  void* p = map_block(bytes, alignment, normal_page_size(), 0);
  // Only advice: the kernel backs the range with transparent huge pages when it
  // can. Refusal leaves a working mapping of normal pages.
  if (p && advise_huge) madvise(p, bytes, MADV_HUGEPAGE);
  return p;
}

}  // namespace

upL_t mapped_bytes(const void* block) {
  MappingTable& t = mappings();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.sizes.find((uintptr_t)block);
  return it == t.sizes.end() ? 0 : it->second;
}

// ---- mmap ----------------------------------------------------------------------

void* VirtualAllocAllocator::allocate(upL_t bytes, upL_t alignment, AllocationInfo& info) {
  info = AllocationInfo();
  return map_normal(bytes, alignment, false);
}
void VirtualAllocAllocator::free(void* block) { unmap_block(block); }

// ---- Huge pages ----------------------------------------------------------------------

LargePageAllocator::LargePageAllocator()
    : LargePageAllocator("mmap(): Large Pages (forced)", "Fail if unable to allocate with large pages.") {}
LargePageAllocator::LargePageAllocator(const char* display_name, const char* fail_text)
    : BasicAllocator(display_name), large_page_size(Environment::huge_page_size()), fail_text_(fail_text) {}

void LargePageAllocator::print_name(int indent) const {
  bool held = Environment::has_lock_memory_privilege();
  std::string pad(indent > 0 ? (size_t)indent : 0, ' ');
  char colour = held ? 'G' : 'g';
  Console::println(name, colour);
  colour = held ? 'T' : 't';
  Console::println(pad + "Use mmap() with unpagable large pages (MAP_HUGETLB).", colour);
  Console::println(pad + fail_text_, colour);
  if (!held) {
    Console::println(pad + "Unavailable: Requires reserved huge pages (vm.nr_hugepages)", 'R');
    Console::println(
        pad + "Please reserve huge pages (sysctl vm.nr_hugepages) as administrator to run tarnex with them.", 'R');
  }
  Console::set_colour('w');
}

bool LargePageAllocator::prepare() { return Environment::acquire_lock_memory_privilege(); }

// Huge pages of the given size for bytes (already a multiple of it), or null.
static void* map_huge(upL_t bytes, upL_t alignment, upL_t page) {
  return map_block(bytes, alignment, page, MAP_HUGETLB);
}

void* LargePageAllocator::allocate(upL_t bytes, upL_t alignment, AllocationInfo& info) {
  info = AllocationInfo();
  (void)Environment::has_lock_memory_privilege();  // the one-time query runs before the first allocation
  if (large_page_size == 0 || large_page_size > SIZE_MAX) return nullptr;
  upL_t size = bytes == 0 ? 1 : bytes;
  if (!round_up(size, (upL_t)large_page_size)) return nullptr;
  void* p = map_huge(size, alignment, (upL_t)large_page_size);
  if (p) info = {true, true, large_page_size};
  return p;
}
void LargePageAllocator::free(void* block) { unmap_block(block); }

LargePageFallbackAllocator::LargePageFallbackAllocator()
    : LargePageAllocator("mmap(): Large Pages with Fallback",
                         "Fall back to normal pages if unable to use large pages.") {}

void* LargePageFallbackAllocator::allocate(upL_t bytes, upL_t alignment, AllocationInfo& info) {
  info = AllocationInfo();
  if (Environment::has_lock_memory_privilege() && large_page_size != 0 && large_page_size <= SIZE_MAX) {
    upL_t size = bytes == 0 ? 1 : bytes;
    if (round_up(size, (upL_t)large_page_size)) {
      bytes = size;
      void* p = map_huge(size, alignment, (upL_t)large_page_size);
      if (p) {
        info = {true, true, large_page_size};
        return p;
      }
    }
  }
  return map_normal(bytes, alignment, true);
}

// ---- The static allocators ----------------------------------------------------------

static MallocAllocator malloc_allocator;
static VirtualAllocAllocator mmap_allocator;
static LargePageAllocator large_page_allocator;
static LargePageFallbackAllocator large_page_fallback_allocator;

BasicAllocator* const allocators[4] = {
    &malloc_allocator,
    &mmap_allocator,
    &large_page_allocator,
    &large_page_fallback_allocator,
};
BasicAllocator* const default_allocator = &large_page_fallback_allocator;

}  // namespace kzp
