// Raid-File storage over a test folder, and checks of what lands on disk.
#pragma once
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>
#include "storage/raid/raid_descriptor.h"
#include "storage/raw_file.h"
#include "tests/storage/temp_folder.h"

namespace storage_test {

struct GroupSpec {
  kzp::s32_t mode;
  int paths;
};

// A ready descriptor with its groups' paths under the folder.
inline std::unique_ptr<kzp::RaidFileDescriptor> make_raid(const std::string& folder,
                                                          const std::vector<GroupSpec>& groups,
                                                          kzp::u64_t buffer_per_path) {
  auto d = std::make_unique<kzp::RaidFileDescriptor>();
  for (const GroupSpec& g : groups) {
    d->config.add_group(g.mode);
    for (int p = 0; p < g.paths; p++) d->config.add_path(d->config.groups.size() - 1, folder);
  }
  d->config.LCM();
  d->config.set_buffer_size(buffer_per_path);
  d->allocate_buffers(nullptr);
  return d;
}

// Every path file of the swap file against the placement of the model's bytes,
// and every RAID 3 stripe's parity: the XOR of all its blocks is all ones.
inline void expect_placement(const kzp::RaidFileDescriptor& d, const std::string& name,
                             const std::vector<unsigned char>& model) {
  const auto& groups = d.config.groups;
  const kzp::u64_t G = groups.size(), L = groups[0].stripe_bytes();
  const kzp::u64_t n = (model.size() + L * G - 1) / (L * G);
  for (kzp::u64_t g = 0; g < G; g++) {
    const kzp::L1_Descriptor& grp = groups[g];
    const kzp::u64_t B = grp.block, dp = grp.data_paths();
    std::vector<std::string> files;
    for (const kzp::L0_Descriptor& p : grp.paths) {
      files.push_back(read_bytes(kzp::join_path(p.path, name)));
      ASSERT_EQ(files.back().size(), n * B) << p.path;
    }
    for (kzp::u64_t s = 0; s < n; s++) {
      for (kzp::u64_t j = 0; j < dp; j++) {
        for (kzp::u64_t y = 0; y < B; y++) {
          kzp::u64_t at = (s * G + g) * L + j * B + y;
          if (at >= model.size()) break;
          ASSERT_EQ((unsigned char)files[j][s * B + y], model[at]) << "group " << g << " path " << j << " stripe " << s;
        }
      }
      // A stripe that lies wholly beyond the size was never written.
      if (grp.mode != kzp::RAID_3 || (s * G + g) * L >= model.size()) continue;
      for (kzp::u64_t y = 0; y < B; y++) {
        unsigned char x = 0xFF;
        for (const std::string& f : files) x ^= (unsigned char)f[s * B + y];
        ASSERT_EQ(x, 0) << "parity of group " << g << " stripe " << s << " byte " << y;
      }
    }
  }
}

// Counts the transfers of every path file, and fails chosen ones.
class FaultScript {
 public:
  struct Fault {
    std::string path_part;  // a path file whose path contains this
    bool write;
    int times;  // how many transfers fail
    int code;
  };
  std::vector<Fault> faults;
  std::atomic<int> reads{0}, writes{0};

  // The hook runs on the path threads of a transfer.
  FaultScript() {
    kzp::L0_RaidFile::fault_hook = [this](const kzp::L0_RaidFile& f, bool write, kzp::u64_t, kzp::u64_t) {
      std::lock_guard<std::mutex> hold(mutex_);
      (write ? writes : reads)++;
      for (Fault& fault : faults) {
        if (fault.times > 0 && fault.write == write && f.path.find(fault.path_part) != std::string::npos) {
          fault.times--;
          return fault.code;
        }
      }
      return 0;
    };
  }
  ~FaultScript() { kzp::L0_RaidFile::fault_hook = nullptr; }

 private:
  std::mutex mutex_;
};

}  // namespace storage_test
