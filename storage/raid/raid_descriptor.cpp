// Raid-File descriptor and raid swap files.
#include "storage/raid/raid_descriptor.h"
#include <mutex>
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "platform/system/privileges.h"

namespace kzp {

////////////////////////////////////////////////////////////////////////////////
// RaidFileDescriptor

RaidFileDescriptor::~RaidFileDescriptor() {
  config.remove_empty_folders();
  config.groups.clear();
}

bool RaidFileDescriptor::allocate_buffers(BasicAllocator* allocator) {
  // The one-time questions for the rights that large pages and preallocated
  // swap files need; their answers are remembered for the whole process.
  (void)Environment::has_lock_memory_privilege();
  (void)Environment::has_manage_volume_privilege();
  // Each path gets a buffer of block x buffer_blocks bytes, sized by its group: a group of 1 MiB
  // blocks with 64 buffer blocks gives every one of its paths 64 MiB.
  for (L1_Descriptor& group : config.groups) {
    for (L0_Descriptor& path : group.paths) path.allocate_buffer(allocator, group.block * group.buffer_blocks);
  }
  // The result is remembered, so make refuses files until the buffers exist for a configuration
  // that checks out.
  ready = config.is_valid();
  return ready;
}

std::unique_ptr<SwapFile> RaidFileDescriptor::make(u64_t bytes, const std::string& name, bool open_existing) {
  if (!ready) {
    print_error("This raid file descriptor is not ready to use.");
    // Printed first, then raised to the caller with code 0.
    kz_exception e(0, "This raid file descriptor is not ready to use.");
    e.action = ACTION_THROW;
    e.fire();
  }
  // Building the swap file opens or creates the part file on every path of every group.
  return std::make_unique<RaidSwapFile>(this, bytes, name, open_existing);
}

std::unique_ptr<SwapFile> RaidFileDescriptor::open_file(u64_t bytes, const std::string& name) {
  return make(bytes, name, true);
}

std::unique_ptr<SwapFile> RaidFileDescriptor::create_file(u64_t bytes, const std::string& name) {
  return make(bytes, name, false);
}

void RaidFileDescriptor::set_min_io(u64_t bytes) {
  min_io_physical = bytes;
  // The physical size is kept as given, while the logical one is derived from it by the
  // configuration.
  min_io_logical = config.min_io(bytes);
}

const char* RaidFileDescriptor::reset_default() {
  // A reset may change the groups, so the buffers must be allocated again before files can be
  // made.
  ready = false;
  return config.reset_default();
}

u64_t RaidFileDescriptor::configure(u64_t bytes) {
  config.configure_menu(bytes);
  // Changing the configuration invalidates the buffers in the same way; the answer is always 0.
  ready = false;
  return 0;
}

////////////////////////////////////////////////////////////////////////////////
// RaidSwapFile

RaidSwapFile::RaidSwapFile(RaidFileDescriptor* d, u64_t bytes, const std::string& file_name, bool open_existing)
    : SwapFile(d, bytes, file_name), raid(d->config, bytes, name, open_existing) {}

RaidSwapFile::~RaidSwapFile() = default;

void RaidSwapFile::rename(const std::string& new_name, bool read_only) {
  // The base name changes first, then each path's file is moved.
  SwapFile::rename(new_name, read_only);
  raid.rename(new_name, read_only);
}

void RaidSwapFile::read(u64_t offset, u64_t bytes, void* buffer) {
  check_read(offset, bytes);
  descriptor->add_bytes_read(bytes);
  // A plain transfer is one element: stride and element size both equal bytes, count 1.
  raid.read(offset, bytes, bytes, 1, buffer);
}

void RaidSwapFile::write(u64_t offset, u64_t bytes, const void* buffer) {
  check_write(offset, bytes);
  descriptor->add_bytes_written(bytes);
  raid.write(offset, bytes, bytes, 1, buffer);
}

void RaidSwapFile::read_strided(u64_t offset, u64_t stride, u64_t count, u64_t block, void* buffer) {
  check_read_strided(offset, stride, count, block);
  descriptor->add_bytes_read(count * block);
  // The raid layer takes its arguments as offset, stride, element size and count, unlike this
  // method's order.
  raid.read(offset, stride, block, count, buffer);
}

void RaidSwapFile::write_strided(u64_t offset, u64_t stride, u64_t count, u64_t block, const void* buffer) {
  check_write_strided(offset, stride, count, block);
  descriptor->add_bytes_written(count * block);
  raid.write(offset, stride, block, count, buffer);
}

}  // namespace kzp
