// Swap storage in memory: a descriptor whose files are byte arrays, for the
// logic above the disk layer.
#pragma once
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include "platform/console/status_line.h"
#include "storage/swap_file.h"

namespace storage_test {

class MemorySwapFile : public kzp::SwapFile {
 public:
  std::vector<unsigned char> bytes;
  int transfers = 0;

  MemorySwapFile(kzp::SwapDescriptor* d, kzp::u64_t size, const std::string& name)
      : SwapFile(d, size, name), bytes(size_t(size), 0) {}

  void read(kzp::u64_t offset, kzp::u64_t n, void* buffer) override {
    check_read(offset, n);
    descriptor->add_bytes_read(n);
    transfers++;
    std::memcpy(buffer, bytes.data() + offset, size_t(n));
  }
  void write(kzp::u64_t offset, kzp::u64_t n, const void* buffer) override {
    check_write(offset, n);
    descriptor->add_bytes_written(n);
    transfers++;
    std::memcpy(bytes.data() + offset, buffer, size_t(n));
  }
  void read_strided(kzp::u64_t offset, kzp::u64_t stride, kzp::u64_t count, kzp::u64_t block, void* buffer) override {
    check_read_strided(offset, stride, count, block);
    descriptor->add_bytes_read(count * block);
    transfers++;
    for (kzp::u64_t k = 0; k < count; k++)
      std::memcpy((char*)buffer + k * block, bytes.data() + offset + k * stride, size_t(block));
  }
  void write_strided(kzp::u64_t offset, kzp::u64_t stride, kzp::u64_t count, kzp::u64_t block,
                     const void* buffer) override {
    check_write_strided(offset, stride, count, block);
    descriptor->add_bytes_written(count * block);
    transfers++;
    // The checks above refuse every transfer past the end (the tests make such
    // transfers on purpose); the compiler cannot see that the copy is then
    // never reached.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
    for (kzp::u64_t k = 0; k < count; k++)
      std::memcpy(bytes.data() + offset + k * stride, (const char*)buffer + k * block, size_t(block));
#pragma GCC diagnostic pop
  }
};

class MemoryDescriptor : public kzp::SwapDescriptor {
 public:
  bool allocate_buffers(kzp::BasicAllocator*) override { return true; }
  std::unique_ptr<kzp::SwapFile> open_file(kzp::u64_t size, const std::string& name) override {
    return std::make_unique<MemorySwapFile>(this, size, name);
  }
  std::unique_ptr<kzp::SwapFile> create_file(kzp::u64_t size, const std::string& name) override {
    return std::make_unique<MemorySwapFile>(this, size, name);
  }
  const char* reset_default() override { return nullptr; }
};

// A memory descriptor that remembers, in order, every file it made and the
// labels of a status line standing at the time (none without a line).
class LabelledDescriptor : public MemoryDescriptor {
 public:
  kzp::StatusLine* status = nullptr;
  std::vector<std::pair<std::string, std::string>> made;  // name, the line's labels
  std::unique_ptr<kzp::SwapFile> create_file(kzp::u64_t size, const std::string& name) override {
    auto f = MemoryDescriptor::create_file(size, name);
    std::string line;
    if (status != nullptr) {
      std::lock_guard<std::mutex> g(status->lock);
      for (const kzp::StatusLabel& l : status->labels) line += l.text;
    }
    made.emplace_back(f->name, line);
    return f;
  }
  // The files made whose names begin with the prefix, in order.
  std::vector<std::pair<std::string, std::string>> made_with(const std::string& prefix) const {
    std::vector<std::pair<std::string, std::string>> v;
    for (const auto& m : made)
      if (m.first.rfind(prefix, 0) == 0) v.push_back(m);
    return v;
  }
};

}  // namespace storage_test
