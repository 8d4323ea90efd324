// Raid-File throughput against a plain unbuffered loop in the same run:
//  - one RAID 0 path, 1 GiB in 64 MiB transfers, against O_DIRECT writes and
//    reads of one file of the same size in the same folder;
//  - RAID 3 (3 data paths and parity) reads with the parity check, against
//    RAID 0 over the same four folders.
// Every transfer is checked against the bytes written. The runs alternate and
// the best of the rounds is kept (the machine and its disk are shared).
//
//   storage_bench [--quick] [--folder DIR] [--size MiB] [--rounds N]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "platform/memory/large_heap.h"
#include "platform/text.h"
#include "storage/raid/raid_descriptor.h"
#include "storage/swap_folders.h"

using namespace kzp;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Times {
  double write = 1e300, read = 1e300;
  void keep_best(double w, double r) {
    write = std::min(write, w);
    read = std::min(read, r);
  }
};

void fill(std::vector<unsigned char>& data, u64_t seed) {
  u64_t x = seed * 0x9E3779B97F4A7C15ULL + 1;
  for (size_t i = 0; i + 8 <= data.size(); i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(&data[i], &x, 8);
  }
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "storage_bench: %s\n", what.c_str());
  std::exit(1);
}

// The reference: one file, O_DIRECT, transfers of the chunk size.
Times plain_direct(const std::string& folder, u64_t size, u64_t chunk, unsigned char* buffer,
                   const unsigned char* data) {
  const std::string path = folder + "/plain.bin";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_DIRECT, 0644);
  if (fd < 0) fail("O_DIRECT is not available in " + folder);
  // Sized and reserved as a swap file's path file is.
  if (::ftruncate(fd, off_t(size)) != 0 || ::fallocate(fd, 0, 0, off_t(size)) != 0) fail("fallocate");
  Times t;
  auto start = Clock::now();
  for (u64_t at = 0; at < size; at += chunk) {
    std::memcpy(buffer, data, chunk);  // the caller's bytes into the transfer buffer
    if (::pwrite(fd, buffer, chunk, off_t(at)) != ssize_t(chunk)) fail("pwrite");
  }
  ::fdatasync(fd);
  t.write = seconds_since(start);
  start = Clock::now();
  for (u64_t at = 0; at < size; at += chunk) {
    if (::pread(fd, buffer, chunk, off_t(at)) != ssize_t(chunk)) fail("pread");
  }
  t.read = seconds_since(start);
  if (std::memcmp(buffer, data, chunk) != 0) fail("plain read back");
  ::close(fd);
  ::unlink(path.c_str());
  return t;
}

std::unique_ptr<RaidFileDescriptor> make_storage(const std::string& folder, s32_t mode, int paths, int groups) {
  create_directory_utf8(folder);
  auto d = std::make_unique<RaidFileDescriptor>();
  for (int g = 0; g < groups; g++) {
    d->config.add_group(mode);
    for (int p = 0; p < paths; p++) {
      if (const char* e = d->config.add_path(g, folder)) fail(e);
    }
  }
  d->config.LCM();
  d->config.set_buffer_size(RAID_DEFAULT_BUFFER);
  if (!d->allocate_buffers(nullptr)) fail("invalid configuration");
  return d;
}

// Writes the file in chunks from data, syncs it, reads it back into out and
// checks the bytes.
Times raid_run(RaidFileDescriptor& d, u64_t size, u64_t chunk, unsigned char* out, const unsigned char* data) {
  Times t;
  std::unique_ptr<SwapFile> file = d.make_swapfile(size, "kqr_bench.sf");
  auto start = Clock::now();
  for (u64_t at = 0; at < size; at += chunk) file->write(at, chunk, data);
  file->sync();
  t.write = seconds_since(start);
  start = Clock::now();
  for (u64_t at = 0; at < size; at += chunk) file->read(at, chunk, out);
  t.read = seconds_since(start);
  if (std::memcmp(out, data, chunk) != 0) fail("raid read back");
  return t;
}

void row(const char* what, const Times& ours, const Times& ref, double size_mib) {
  std::printf("%-34s write %7.0f MiB/s  read %7.0f MiB/s   time ratio write %.2f  read %.2f\n", what,
              size_mib / ours.write, size_mib / ours.read, ours.write / ref.write, ours.read / ref.read);
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = "/tmp/tarnex-storage-bench";
  u64_t size_mib = 1024, chunk_mib = 64;
  int rounds = 3;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--quick") {
      size_mib = 16;
      chunk_mib = 2;
      rounds = 1;
    } else if (a == "--folder" && i + 1 < argc) {
      folder = argv[++i];
    } else if (a == "--size" && i + 1 < argc) {
      size_mib = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else {
      fail("unknown argument " + a);
    }
  }
  create_directory_utf8(folder);
  const u64_t size = size_mib << 20, chunk = chunk_mib << 20;
  // All buffers come from the allocator of the path buffers (huge pages
  // where there are, sector-aligned): the caller's as a swap-float buffer
  // does, and the reference loop's. A caller's buffer 64 bytes off a sector
  // shows the path through the path buffers.
  LargeHeapBuffer data_heap, out_heap, heap;
  data_heap.allocate_plain(upL_t(chunk + 4096), 4096);
  out_heap.allocate_plain(upL_t(chunk + 4096), 4096);
  heap.allocate_plain(upL_t(chunk), 4096);
  std::vector<unsigned char> pattern(chunk);
  fill(pattern, 1);
  unsigned char* data = (unsigned char*)data_heap.data;
  unsigned char* out = (unsigned char*)out_heap.data;
  std::memcpy(data, pattern.data(), chunk);
  std::memcpy(data + 64, pattern.data(), chunk);
  auto buffer = [&] { return (unsigned char*)heap.data; };

  std::printf("folder %s, %llu MiB in %llu MiB transfers, best of %d rounds\n", folder.c_str(),
              (unsigned long long)size_mib, (unsigned long long)chunk_mib, rounds);
  Times plain, raid0_one, raid0_unaligned, raid0_four, raid3;
  {
    auto one = make_storage(folder + "/one", RAID_0, 1, 1);
    auto four = make_storage(folder + "/four", RAID_0, 4, 1);
    auto three = make_storage(folder + "/four", RAID_3, 4, 1);
    // Each round starts with another of the four, so that none always runs
    // after the deletion of the previous one's files.
    for (int r = 0; r < rounds; r++) {
      for (int k = 0; k < 5; k++) {
        switch ((r + k) % 5) {
          case 0: {
            Times t = plain_direct(folder, size, chunk, buffer(), data);
            plain.keep_best(t.write, t.read);
            break;
          }
          case 1: {
            Times t = raid_run(*one, size, chunk, out, data);
            raid0_one.keep_best(t.write, t.read);
            break;
          }
          case 4: {
            Times t = raid_run(*one, size, chunk, out + 64, data + 64);
            raid0_unaligned.keep_best(t.write, t.read);
            break;
          }
          case 2: {
            Times t = raid_run(*four, size, chunk, out, data);
            raid0_four.keep_best(t.write, t.read);
            break;
          }
          default: {
            Times t = raid_run(*three, size, chunk, out, data);
            raid3.keep_best(t.write, t.read);
          }
        }
      }
    }
  }
  std::printf("%-34s write %7.0f MiB/s  read %7.0f MiB/s\n", "plain O_DIRECT loop", size_mib / plain.write,
              size_mib / plain.read);
  row("RAID 0, one path (vs plain)", raid0_one, plain, double(size_mib));
  row("  caller's buffer off a sector", raid0_unaligned, plain, double(size_mib));
  row("RAID 0, four paths (vs plain)", raid0_four, plain, double(size_mib));
  row("RAID 3, 3+1 paths (vs RAID 0 four)", raid3, raid0_four, double(size_mib));
  std::printf("throughput ratio, one RAID 0 path / plain: write %.2f  read %.2f  (target >= 0.8)\n",
              plain.write / raid0_one.write, plain.read / raid0_one.read);
  std::printf("time ratio, RAID 3 reads / RAID 0 reads on the same folders: %.2f  (target <= 1.5)\n",
              raid3.read / raid0_four.read);
  return 0;
}
