// Raid swap files against a byte-array model: random plain and strided
// transfers over several layouts, with the path files checked against the
// placement formula and the parity.
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include "platform/exceptions.h"
#include "storage/raid/raid_descriptor.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/raid/raid_test_util.h"
#include "tests/storage/scripted_console.h"

using namespace kzp;
using storage_test::FaultScript;
using storage_test::GroupSpec;
using storage_test::TempFolder;

namespace {

struct Layout {
  const char* name;
  std::vector<GroupSpec> groups;
  u64_t buffer;     // per path
  int failed = -1;  // a path of the last group flagged as failed from the start
};

const Layout layouts[] = {
    {"one path", {{RAID_0, 1}}, 1 << 20},
    {"three RAID 0 groups", {{RAID_0, 1}, {RAID_0, 1}, {RAID_0, 1}}, 1 << 19},
    {"RAID 3 (3+1)", {{RAID_3, 4}}, 1 << 18},  // one block per buffer: many batches
    {"2 and 3 data paths", {{RAID_0, 2}, {RAID_3, 4}}, 1 << 20},
    // A failed path is rebuilt from the others on every read, also the old
    // bytes that a partial write keeps, beside blocks the write covers whole.
    {"RAID 3 (3+1), data path 1 failed", {{RAID_3, 4}}, 1 << 19, 1},
    {"RAID 3 (2+1), data path 0 failed", {{RAID_3, 3}}, 1 << 18, 0},
    {"RAID 3 (3+1), parity failed", {{RAID_3, 4}}, 1 << 19, 3},
};

class RaidModel : public testing::TestWithParam<Layout> {};

}  // namespace

TEST_P(RaidModel, RandomTransfersMatchTheModel) {
  TempFolder dir;
  const Layout& layout = GetParam();
  auto d = storage_test::make_raid(dir.path, layout.groups, layout.buffer);
  ASSERT_TRUE(d->ready);
  if (layout.failed >= 0) {
    d->config.groups.back().paths[layout.failed].status = -1;
    d->config.groups.back().failed = 1;
  }
  // With a failed path its file is missing: the model is checked by reads.
  auto expect_placement = [&](const std::vector<unsigned char>& m) {
    if (layout.failed < 0) storage_test::expect_placement(*d, "kqr_Ta.sf", m);
  };
  const u64_t L = d->config.groups[0].stripe_bytes(), G = d->config.groups.size();
  const u64_t size = 2 * L * G + L / 3 + 123;  // the last stripes only partly used
  std::unique_ptr<SwapFile> file = d->make_swapfile(size, "kqr_Ta.sf");

  std::mt19937_64 rng(std::hash<std::string>()(layout.name));
  std::vector<unsigned char> model(size);
  for (auto& b : model) b = (unsigned char)rng();
  file->write(0, size, model.data());
  expect_placement(model);

  // Transfers from a sector-aligned buffer: elements that cover whole blocks
  // at aligned places move straight between the file and the buffer.
  std::unique_ptr<unsigned char, decltype(&std::free)> aligned(
      (unsigned char*)std::aligned_alloc(4096, (size + 4095) / 4096 * 4096), &std::free);
  unsigned char* buffer = aligned.get();
  for (int trial = 0; trial < 48; trial++) {
    SCOPED_TRACE(trial);
    const bool strided = trial % 2 == 1, write = trial % 4 < 2, sectors = trial % 3 == 0;
    u64_t offset = rng() % size, E, N, stride;
    if (strided) {
      E = 1 + rng() % (L / 2);
      stride = E + rng() % L;
      N = 1 + rng() % 6;
      while (N > 1 && offset + stride * (N - 1) + E > size) N--;
      if (offset + E > size) offset = size - E;
    } else {
      E = 1 + rng() % std::min<u64_t>(size - offset, 3 * L);
      stride = E;
      N = 1;
    }
    if (sectors) {
      // Whole sectors: many blocks go straight to the buffer.
      offset &= ~u64_t(4095);
      E = std::max<u64_t>(4096, E & ~u64_t(4095));
      stride = std::max(stride & ~u64_t(4095), E);
      while (N > 1 && offset + stride * (N - 1) + E > size) N--;
      if (offset + E > size) E = (size - offset) & ~u64_t(4095);
      if (E == 0) continue;
    }
    if (write) {
      for (u64_t i = 0; i < N * E; i++) buffer[i] = (unsigned char)rng();
      if (strided) {
        file->write_strided(offset, stride, N, E, buffer);
      } else {
        file->write(offset, E, buffer);
      }
      for (u64_t k = 0; k < N; k++) std::memcpy(&model[offset + k * stride], &buffer[k * E], E);
    } else {
      if (strided) {
        file->read_strided(offset, stride, N, E, buffer);
      } else {
        file->read(offset, E, buffer);
      }
      for (u64_t k = 0; k < N; k++) ASSERT_EQ(std::memcmp(&model[offset + k * stride], &buffer[k * E], E), 0);
    }
  }
  expect_placement(model);
  file->read(0, size, buffer);
  EXPECT_EQ(std::memcmp(buffer, model.data(), size), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, RaidModel, testing::ValuesIn(layouts),
                         [](const testing::TestParamInfo<Layout>& info) {
                           std::string n;
                           for (char c : std::string(info.param.name)) n += std::isalnum((unsigned char)c) ? c : '_';
                           return n;
                         });

TEST(RaidFile, TransfersTouchOnlyTheGroupsThatHoldTheBytes) {
  TempFolder dir;
  auto d = storage_test::make_raid(dir.path, {{RAID_0, 1}, {RAID_0, 1}}, 1 << 20);
  auto file = d->make_swapfile(4 * 262144, "kqr_Ta.sf");
  FaultScript count;
  char byte = 0;
  file->read(262144 + 5, 1, &byte);  // in group 1's first stripe
  EXPECT_EQ(count.reads, 1);
  // Two elements in one stripe: the stripe is read for each, and both
  // changes of a strided write survive.
  count.reads = 0;
  char two[2] = {'x', 'y'};
  file->write_strided(10, 100, 2, 1, two);
  EXPECT_EQ(count.reads, 2);
  EXPECT_EQ(count.writes, 2);
  char back[2];
  file->read_strided(10, 100, 2, 1, back);
  EXPECT_EQ(std::string(back, 2), "xy");
}

TEST(RaidFile, SizesAndLifetimeOfThePathFiles) {
  TempFolder dir;
  auto d = storage_test::make_raid(dir.path, {{RAID_3, 3}}, 1 << 20);
  std::string first = join_path(d->config.groups[0].paths[0].path, "kqr_Z.sf");
  {
    auto empty = d->make_swapfile(0, "kqr_Z.sf");
    EXPECT_EQ(storage_test::file_size(first), 0);
    auto one = d->make_swapfile(1, "kqr_One.sf");  // one block on every path, parity included
    EXPECT_EQ(storage_test::file_size(join_path(d->config.groups[0].paths[2].path, "kqr_One.sf")), 262144);
    EXPECT_EQ(d->config.groups[0].open_files.size(), 2u);
  }
  EXPECT_FALSE(storage_test::exists(first));  // deleted with the swap file
  EXPECT_TRUE(d->config.groups[0].open_files.empty());
  EXPECT_TRUE(d->live_files.empty());
}

TEST(RaidFile, NotReadyAndOpenedFiles) {
  TempFolder dir;
  RaidFileDescriptor d;
  {
    kzp_test::ScopedCapture capture;
    EXPECT_THROW(d.make_swapfile(8, "kqr_A.sf"), kz_exception);
    EXPECT_EQ(capture.sink.text, "\nThis raid file descriptor is not ready to use.\n");
  }
  EXPECT_TRUE(d.live_files.empty());
  d.config.add_group(RAID_3);
  d.config.add_path(0, dir.path);
  d.config.LCM();
  EXPECT_FALSE(d.allocate_buffers(nullptr));  // a RAID 3 group of one path
  {
    kzp_test::ScopedCapture capture;
    EXPECT_THROW(d.make_swapfile(8, "kqr_A.sf"), kz_exception);
  }

  auto raid = storage_test::make_raid(dir.path, {{RAID_0, 2}}, 1 << 20);
  EXPECT_EQ(raid->get_buffer_size(), 2u * 4 * 262144);
  raid->set_min_io(262144);
  EXPECT_EQ(raid->min_io_logical, 524288u);
  auto file = raid->make_swapfile(1000, "kqr_A.sf");
  std::string text(1000, 'q');
  file->write(0, 1000, text.data());
  file->rename("kqr_checkpoint0_0_A.ksf", true);
  EXPECT_FALSE(storage_test::exists(join_path(raid->config.groups[0].paths[1].path, "kqr_A.sf")));
  file->keep_files();  // its disk files stay, as a checkpoint's do
  file.reset();
  EXPECT_TRUE(storage_test::exists(join_path(raid->config.groups[0].paths[1].path, "kqr_checkpoint0_0_A.ksf")));
  auto opened = raid->open_file(1000, "kqr_checkpoint0_0_A.ksf");
  std::string back(1000, ' ');
  opened->read(0, 1000, &back[0]);
  EXPECT_EQ(back, text);
  {
    // Opened files are read only.
    kzp_test::ScopedCapture capture;
    storage_test::Scripted answers("3\n");
    EXPECT_EXIT(
        {
          kzp_test::prepare_fatal_child();
          opened->write(0, 1, "x");
        },
        testing::ExitedWithCode(1), "Write Fault");
  }
}

TEST(RaidFile, BufferedWhereUnbufferedIsRefused) {
  TempFolder dir;
  L0_RaidFile::refuse_direct = [](const std::string&) { return true; };
  reset_raid_warnings();
  auto d = storage_test::make_raid(dir.path, {{RAID_3, 3}}, 1 << 20);
  std::string out;
  std::unique_ptr<SwapFile> a, b;
  {
    kzp_test::ScopedCapture capture;
    a = d->make_swapfile(5000, "kqr_A.sf");
    b = d->make_swapfile(5000, "kqr_B.sf");
    out = capture.sink.text;
  }
  L0_RaidFile::refuse_direct = nullptr;
  EXPECT_FALSE(static_cast<RaidSwapFile*>(a.get())->raid.groups[0]->files[0]->direct);
  // One warning for the process, then silence.
  EXPECT_EQ(out,
            "\nUnbuffered I/O is not supported on this path. Swap files will use buffered I/O.\n"
            "\nFurther messages for this warning will be suppressed.\n");
  std::string text(5000, 'b');
  a->write(0, 5000, text.data());
  std::string back(5000, ' ');
  a->read(0, 5000, &back[0]);
  EXPECT_EQ(back, text);
}
