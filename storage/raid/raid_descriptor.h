// The swap storage of the system: a Raid-File configuration with its path
// buffers, and the swap files it makes.
#pragma once
#include <memory>
#include <string>
#include "storage/raid/raid_file.h"
#include "storage/raid/raid_layout.h"
#include "storage/swap_file.h"

namespace kzp {

class RaidFileDescriptor : public SwapDescriptor {
 public:
  L2_Descriptor config;
  bool ready = false;  // buffers allocated for a valid configuration

  RaidFileDescriptor() = default;
  ~RaidFileDescriptor() override;

  void set_buffer_size(u64_t bytes_per_path) override { config.set_buffer_size(bytes_per_path); }
  u64_t get_buffer_size() const override { return config.buffer_total; }
  // Allocates every path buffer (block x buffer blocks, aligned to 4096)
  // through the allocator (none: each path keeps its own) and answers whether
  // the descriptor is ready for files.
  bool allocate_buffers(BasicAllocator* allocator) override;
  // Refused with "This raid file descriptor is not ready to use." before the
  // buffers are allocated. Opened files are read only.
  std::unique_ptr<SwapFile> open_file(u64_t bytes, const std::string& name) override;
  std::unique_ptr<SwapFile> create_file(u64_t bytes, const std::string& name) override;
  void set_min_io(u64_t bytes) override;
  bool is_valid() const override { return config.is_valid(); }
  void print(u64_t bytes) const override { config.print(bytes); }
  const char* reset_default() override;
  u64_t configure(u64_t bytes) override;

 private:
  std::unique_ptr<SwapFile> make(u64_t bytes, const std::string& name, bool open_existing);
};

class RaidSwapFile : public SwapFile {
 public:
  L2_RaidFile raid;

  RaidSwapFile(RaidFileDescriptor* descriptor, u64_t bytes, const std::string& name, bool open_existing);
  ~RaidSwapFile() override;

  void rename(const std::string& new_name, bool read_only) override;
  void read(u64_t offset, u64_t bytes, void* buffer) override;
  void write(u64_t offset, u64_t bytes, const void* buffer) override;
  void read_strided(u64_t offset, u64_t stride, u64_t count, u64_t block, void* buffer) override;
  void write_strided(u64_t offset, u64_t stride, u64_t count, u64_t block, const void* buffer) override;
  void keep_files() override { raid.keep_files(); }
  bool sync() override { return raid.sync(); }
};

}  // namespace kzp
