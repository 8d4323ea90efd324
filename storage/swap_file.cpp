// Swap descriptor and swap files.
#include "storage/swap_file.h"
#include <algorithm>
#include <cstring>
#include "platform/console/checked_input.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "platform/serialization_int.h"

namespace kzp {

namespace {

// fire reports the exception. The throw makes sure the function never returns, as [[noreturn]]
// requires.
[[noreturn]] void beyond_end(const char* text) {
  kz_exception e(0, text);
  e.fire();
  throw e;  // not reached: the action prints, then throws
}

// offset + bytes > size, without overflowing.
bool exceeds(u64_t offset, u64_t bytes, u64_t size) { return bytes > size || offset > size - bytes; }

// The last element starts at offset + stride * (count - 1) and runs block bytes further. A product
// that would overflow counts as exceeding. For example, offset 0, stride 100, count 3 and block 10
// need 210 bytes, so a size of 200 fails.
bool strided_exceeds(u64_t offset, u64_t stride, u64_t count, u64_t block, u64_t size) {
  if (count == 0) return false;
  u64_t span = count - 1;
  if (stride != 0 && span > (~u64_t(0) - block) / stride) return true;
  return exceeds(offset, stride * span + block, size);
}

}  // namespace

////////////////////////////////////////////////////////////////////////////////
// SwapDescriptor

SwapDescriptor::~SwapDescriptor() {
  // Swap files still registered are only listed here. The descriptor neither frees nor unregisters
  // them.
  if (live_files.empty()) return;
  print_error("Attempting to destroy a SwapDescriptor with active allocations.");
  print_allocations();
}

std::string normalise_min_io(u64_t& bytes) {
  std::string refusal = byte_size_refusal(bytes, "minimum I/O size");
  // The floor MIN_IO_FLOOR is applied only when byte_size_refusal accepts the value.
  if (refusal.empty()) bytes = std::max(bytes, MIN_IO_FLOOR);
  return refusal;
}

std::string normalise_swap_min_io(u64_t& bytes) {
  // The swap-specific limit is checked first. A larger value is refused before the general check.
  if (bytes > SWAP_MIN_IO_LIMIT) return "Invalid minimum I/O size: " + std::to_string(bytes);
  return normalise_min_io(bytes);
}

void SwapDescriptor::set_min_io(u64_t bytes) {
  min_io_logical = bytes;
  min_io_physical = bytes;
}

u64_t SwapDescriptor::register_file(SwapFile* file) {
  if (names_.count(file->name) != 0) {
    kz_exception e(0, "A swap file of this name is already in use.");
    e.detail = file->name;
    e.fire();
  }
  names_[file->name] = file;
  live_files.insert(file);
  // bytes_current is the sum of the live files' sizes, and bytes_peak is its high-water mark.
  bytes_current += file->size;
  bytes_peak = std::max(bytes_peak, bytes_current);
  return bytes_current;
}

u64_t SwapDescriptor::unregister_file(SwapFile* file) {
  // A file that is not live, such as one unregistered a second time, answers 0 and changes
  // nothing. Its name entry goes only if it maps to this file.
  if (live_files.erase(file) == 0) return 0;
  auto at = names_.find(file->name);
  if (at != names_.end() && at->second == file) names_.erase(at);
  bytes_current -= file->size;
  return file->size;
}

SwapFile* SwapDescriptor::find_live(const std::string& name) const {
  auto at = names_.find(name);
  return at == names_.end() ? nullptr : at->second;
}

// The same name does nothing. A name held by another live file is reported. The old entry is
// dropped only if this file owns it, and the new one is added only while the file is live.
void SwapDescriptor::rename_live(SwapFile* file, const std::string& new_name) {
  if (new_name == file->name) return;
  SwapFile* holder = find_live(new_name);
  if (holder != nullptr && holder != file) {
    kz_exception e(0, "A swap file of this name is already in use.");
    e.detail = new_name;
    e.fire();
  }
  auto at = names_.find(file->name);
  if (at != names_.end() && at->second == file) names_.erase(at);
  if (live_files.count(file) != 0) names_[new_name] = file;
}

std::unique_ptr<SwapFile> SwapDescriptor::make_swapfile(u64_t bytes, const std::string& name) {
  return create_file(bytes, name);
}

std::unique_ptr<SwapFile> SwapDescriptor::make_swapfile_u64(u64_t n, const std::string& name) {
  // 8 bytes per u64 element and 4 per u32 element. The multiplication is not checked for overflow.
  return create_file(n * 8, name);
}

std::unique_ptr<SwapFile> SwapDescriptor::make_swapfile_u32(u64_t n, const std::string& name) {
  return create_file(n * 4, name);
}

void SwapDescriptor::load_counters(const char*& cursor) {
  // The counters are read in a fixed order: peak, read, then written.
  bytes_peak = u64_t(Serialization::read_int(cursor));
  bytes_read = u64_t(Serialization::read_int(cursor));
  bytes_written = u64_t(Serialization::read_int(cursor));
}

void SwapDescriptor::print_allocations() const {
  Console::println("List of Active Allocations:", 'w');
  for (const SwapFile* f : live_files) Console::println("    " + f->name, 'Y');
}

void SwapDescriptor::print_line(u64_t bytes) const {
  print(bytes);
  Console::newline();
}

////////////////////////////////////////////////////////////////////////////////
// SwapFile

std::string SwapFile::default_name(u64_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string name = "kqr_";
  // Writes 16 hex digits, from the top nibble (shift 60) down to shift 0. The result is "kqr_",
  // then 16 digits, then ".sf".
  for (int shift = 60; shift >= 0; shift -= 4) name += digits[(value >> shift) & 15];
  return name + ".sf";
}

SwapFile::SwapFile(SwapDescriptor* d, u64_t bytes, const std::string& n)
    : descriptor(d), name(n.empty() ? default_name(u64_t(uintptr_t(this))) : n), size(bytes) {
  descriptor->register_file(this);
}

SwapFile::~SwapFile() { descriptor->unregister_file(this); }

void SwapFile::print_name() const { Console::println(name, ' '); }

void SwapFile::rename(const std::string& new_name, bool read_only) {
  // The descriptor is updated first, so a clash it reports comes before the file's own name
  // changes.
  descriptor->rename_live(this, new_name);
  name = new_name;
}

void SwapFile::check_read(u64_t offset, u64_t bytes) const {
  if (exceeds(offset, bytes, size)) beyond_end("Attempted to read beyond end of swapfile.");
}

void SwapFile::check_write(u64_t offset, u64_t bytes) const {
  if (exceeds(offset, bytes, size)) beyond_end("Attempted to write beyond end of swapfile.");
}

void SwapFile::check_read_strided(u64_t offset, u64_t stride, u64_t count, u64_t block) const {
  if (strided_exceeds(offset, stride, count, block, size)) beyond_end("Attempted to read beyond end of swapfile.");
}

void SwapFile::check_write_strided(u64_t offset, u64_t stride, u64_t count, u64_t block) const {
  if (strided_exceeds(offset, stride, count, block, size)) beyond_end("Attempted to write beyond end of swapfile.");
}

////////////////////////////////////////////////////////////////////////////////
// SwapFileView windows

void SwapFileView::read_window(u64_t lo, u64_t hi, u64_t pos, u64_t n, void* buffer) const {
  // The view's bytes [lo, hi) sit in the file at base. Only the overlap with [pos, pos + n) is
  // read, and the rest is zero-filled. For example, lo 100, hi 200, pos 150 and n 100 read 50
  // bytes from base + 50 into out[0..50) and zero out[50..100).
  char* out = (char*)buffer;
  if (pos >= hi || pos + n <= lo) {
    std::memset(out, 0, size_t(n));
    return;
  }
  u64_t a = std::max(pos, lo), b = std::min(pos + n, hi);
  std::memset(out, 0, size_t(a - pos));
  std::memset(out + (b - pos), 0, size_t(pos + n - b));
  file->read(base + (a - lo), b - a, out + (a - pos));
}

void SwapFileView::write_window(u64_t lo, u64_t hi, u64_t pos, u64_t n, const void* buffer) const {
  // Bytes outside the window are dropped without error.
  if (pos >= hi || pos + n <= lo) return;
  u64_t a = std::max(pos, lo), b = std::min(pos + n, hi);
  file->write(base + (a - lo), b - a, (const char*)buffer + (a - pos));
}

void SwapFileView::read_strided_window(u64_t length, u64_t pos, u64_t stride, u64_t count, u64_t block,
                                       void* buffer) const {
  char* out = (char*)buffer;
  const u64_t total = count * block;
  // A request that starts at or past the window's length reads as all zeros.
  if (block == 0 || count == 0 || pos >= length) {
    std::memset(out, 0, size_t(total));
    return;
  }
  // extent is the span the elements cover, cut to the bytes the window has from pos onward.
  u64_t extent = std::min(block + stride * (count - 1), length - pos);
  // The elements that lie whole inside the window.
  u64_t whole = stride == 0 ? (extent >= block ? count : 0) : std::min(count, (stride - block + extent) / stride);
  if (whole > 0) file->read_strided(base + pos, stride, whole, block, out);
  u64_t done = whole * block;
  // In that example, the 4th element starts at 48 < 52, so its 4 bytes that fit are read into out
  // + 24.
  if (whole < count && stride * whole < extent) {
    u64_t rest = extent - stride * whole;
    file->read(base + pos + stride * whole, rest, out + done);
    done += rest;
  }
  // Whatever is left of count * block is zero-filled. In the example, that is bytes 28 to 40.
  std::memset(out + done, 0, size_t(total - done));
}

}  // namespace kzp
