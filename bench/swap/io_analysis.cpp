// The I/O performance analysis: settings and screen, the bandwidth tests, the
// streaming experiment and the notes.
#include "bench/swap/io_analysis.h"
#include <sys/stat.h>
#include <sys/statvfs.h>
#include "platform/console/checked_input.h"
#include "storage/raw_file.h"
#include "storage/swap_folders.h"
#include <algorithm>
#include <cstring>
#include <map>
#include "multiply/lookup_tables.h"
#include "multiply/vst/vst_block_passes.h"
#include "multiply/vst/vst_kernels.h"
#include "multiply/vst/vst_lookup_table.h"
#include "multiply/vst/vst_multiplier.h"
#include "multiply/vst/vst_swap_transform.h"
#include "platform/system/clocks.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "platform/parallel/framework_registry.h"
#include "multiply/lookup_storage.h"
#include "platform/system/os_info.h"
#include "platform/system/privileges.h"
#include "platform/system/system_info.h"
#include "platform/text.h"
#include "platform/parallel/threads.h"

namespace tarnex {

using namespace kzp;

namespace {

constexpr u64_t MEMORY_CAP = Environment::MEMORY_CAP;

double seconds_since(const WallClock& start) { return WallClock::seconds(WallClock::now(), start); }

// The line of one bandwidth test. On a terminal its label stays on the status
// line, and after every pass the line is drawn again with the figure so far
// and the share of passes done. Off a terminal nothing can be drawn again: the
// label and the last figure are printed once, as one line of the log.
class ResultLine {
 public:
  ResultLine(StatusLine& status, const char* label) : scope_(&status), label_(label), live_(status.on_terminal) {
    scope_.push(label, 'w', live_ ? 2 : 0);
  }
  // Whether the figure of this pass is to be printed (behind its label).
  bool show(bool last) {
    if (live_) {
      scope_.redraw(2);
      return true;
    }
    if (last) Console::print(label_, 'w');
    return last;
  }
  void progress(int done, int passes) {
    if (!live_) return;
    Console::print("    ");
    Console::print(to_string_double(100.0 * done / passes, 6) + "%", 'G');
    Console::set_colour('w');
  }

 private:
  StatusScope scope_;
  const char* label_;
  bool live_;
};

}  // namespace

IoAnalysisSettings::IoAnalysisSettings() : framework(default_parallelizer()) {
  u64_t available = Environment::available_physical_memory();
  if (available > MEMORY_CAP) available = MEMORY_CAP;
  memory = available / 16 * 15;
  file_size = available / 16 * 120;
  tasks = Threads::active_processors();
  if (tasks == 0) tasks = 1;
  // Nothing of an analysis can be resumed: an interrupt removes its test
  // files (8 times the memory) and the folders made for them.
  swap.config.remove_on_interrupt = true;
  swap.set_min_io(0x40000);
  refresh();
}

IoAnalysisSettings::~IoAnalysisSettings() {
  std::lock_guard<std::mutex> guard(status.lock);
  status.labels.clear();
}

void IoAnalysisSettings::set_memory(u64_t bytes) {
  memory = bytes;
  file_size = memory <= ~u64_t(0) / 8 ? 8 * memory : ~u64_t(0);
}

std::string IoAnalysisSettings::set_min_io(u64_t bytes) {
  std::string refusal = normalise_min_io(bytes);
  if (refusal.empty()) min_io = bytes;
  return refusal;
}

bool IoAnalysisSettings::min_io_fits(bool global) const {
  if (min_io <= memory && (!global || swap.min_io_logical <= memory)) return true;
  print_error("The minimum I/O size is larger than the working memory of the analysis.");
  const u64_t larger = std::max(min_io, swap.min_io_logical);
  Console::print_padded_bytes_u(28, "Min I/O Size:", larger, 'Y');
  Console::newline();
  Console::print_padded_bytes_u(28, "Working Memory:", memory, 'Y');
  Console::newline();
  Console::set_colour('w');
  return false;
}

void IoAnalysisSettings::refresh() {
  buffer_bytes = swap.get_buffer_size();
  const u64_t buffers_twice = buffer_bytes > ~u64_t(0) / 2 ? ~u64_t(0) : 2 * buffer_bytes;
  if (memory < buffers_twice) memory = buffers_twice;
  // The strided tests reach up to 8 times the memory into the file.
  if (memory <= ~u64_t(0) / 8 && file_size < 8 * memory) file_size = 8 * memory;
  swap.set_min_io(min_io);
}

u64_t prompt_io_memory() {
  Console::println("Please Select a Memory Cap:");
  Console::println("Enter a memory limit: (e.g. 768MB, 2.5GB, etc...)");
  u64_t bytes = Console::read_size_checked("Bytes: ", memory_size_refusal, 'T');
  if (bytes < 0x8000000) bytes = 0x8000000;
  return bytes > MEMORY_CAP ? MEMORY_CAP : bytes;
}

bool IoAnalysisSettings::print_screen() {
  Console::println("\n\nI/O Performance Analysis:\n", 'P');
  Console::println("Enter # to change option:\n", 'w');
  Console::print("   1    ", 'G');
  Console::println_padded_bytes_u(20, "Memory:", memory, 'Y');
  Console::print("        ");
  Console::println_padded_bytes_u(20, "Swap file Size:", file_size, 'Y');
  Console::newline();
  Console::print("   3    ", 'G');
  Console::print_left(20, "Multi-Threading:", 'w');
  framework->print_summary(tasks);
  Console::newline();
  Console::newline();
  Console::print("   4    ", 'G');
  Console::println_padded_bytes_u(28, "Normalized Min I/O Size:", min_io, 'Y');
  Console::print("        ");
  Console::println_padded_bytes_u(28, "Global     Min I/O Size:", swap.min_io_logical, 'Y');
  Console::newline();
  Console::print("   5    ", 'G');
  Console::println("View Swap-File Configuration", 'w');
  Console::print("   6    ", 'G');
  Console::println("Change Swap-File Configuration", 'w');
  Console::newline();
  Console::newline();
  if (!Environment::check_address_space(8, memory)) return false;
  if (!Environment::has_manage_volume_privilege()) {
    Console::println("        Cannot Start: Swap mode requires administrator privileges.", 'R');
    Console::set_colour('w');
    return false;
  }
  Console::print("   0    ", 'G');
  Console::println("Start I/O Performance Analysis!", 'w');
  Environment::warn_insufficient_memory(8, memory);
  Environment::warn_swap_privileges(8);
  return true;
}

void IoAnalysisSettings::menu() {
  for (;;) {
    refresh();
    const bool startable = print_screen();
    Console::newline();
    const u64_t choice = Console::read_int_range("option: ", startable ? 0 : 1, 9, 'T');
    Console::newline();
    switch (choice) {
      case 0:
        // What "benchio" refuses is refused here too, before anything is
        // made. A refused start comes back to this screen; the run sets up
        // the default path itself, last of all.
        if (min_io_fits() && run()) return;
        Console::println("\n");
        break;
      case 1:
        set_memory(prompt_io_memory());
        Console::println("\n");
        break;
      case 3: {
        framework = select_parallelizer();
        const u64_t processors = std::max<u64_t>(1, Threads::active_processors());
        tasks = Console::read_int_range("Task Decomposition (" + std::to_string(processors) + " processors): ", 1,
                                        65536, 'T');
        break;
      }
      case 4:
        Console::println("Enter a minimum sequential access size: (e.g. 256KB, 2MB, etc...)");
        Console::read_size_checked(
            "Bytes: ", [this](u64_t& bytes) { return set_min_io(bytes); }, 'T');
        Console::println("\n");
        break;
      case 5:
        swap.print(file_size);
        Console::pause();
        Console::println("\n");
        break;
      case 6: swap.configure(file_size); break;
      default: break;
    }
  }
}

void print_bandwidth(u64_t x) {
  const char colour = x < 0x20000000ull    ? 'R'
                      : x < 0x40000000ull  ? 'Y'
                      : x < 0x80000000ull  ? 'G'
                      : x < 0x100000000ull ? 'T'
                                           : 'B';
  Console::print_bytes(x, colour);
  Console::print("/s  ");
  if (x >= 0x400000000ull) Console::print("WTF?!?!", 'T');
  Console::set_colour('w');
}

double measure_sequential(IoAnalysisSettings& s, bool write, int passes) {
  ResultLine line(s.status, write ? "Sequential Write:         " : "Sequential Read:          ");
  if (write) std::memset(s.working_start, 'U', s.memory);
  const int n = std::max(passes, 2);
  double bytes = 0, seconds = 0, bandwidth = 0;
  for (int i = 0; i < n; i++) {
    const WallClock start = WallClock::now();
    if (write)
      s.test_file->write((u64_t)i * s.memory, s.memory, s.working_start);
    else
      s.test_file->read((u64_t)i * s.memory, s.memory, s.working_start);
    seconds += seconds_since(start);
    bytes += (double)s.memory;
    bandwidth = seconds > 0 ? bytes / seconds : 0;
    if (line.show(i + 1 == n)) print_bandwidth((u64_t)bandwidth);
    if (i + 1 < n) line.progress(i + 1, n);
  }
  Console::newline();
  return bandwidth;
}

double measure_strided(IoAnalysisSettings& s, bool write, double sequential, int passes) {
  ResultLine line(s.status, write ? "Threshold Strided Write:  " : "Threshold Strided Read:   ");
  if (write) std::memset(s.working_start, 'w', s.memory);
  const u64_t B = s.swap.min_io_logical;
  const u64_t c = s.memory / B;
  const int n = std::max(passes, 2);
  double bytes = 0, seconds = 0, ratio = 0;
  for (int i = 0; i < n; i++) {
    const WallClock start = WallClock::now();
    if (write)
      s.test_file->write_strided((u64_t)i * B, 8 * B, c, B, s.working_start);
    else
      s.test_file->read_strided((u64_t)i * B, 8 * B, c, B, s.working_start);
    seconds += seconds_since(start);
    bytes += (double)(B * c);
    const double bandwidth = seconds > 0 ? bytes / seconds : 0;
    ratio = sequential > 0 ? bandwidth / sequential : 0;
    if (line.show(i + 1 == n)) {
      const char colour = ratio < 0.125 ? 'R' : ratio < 0.25 ? 'Y' : ratio > 0.5 ? 't' : 'G';
      Console::print_bytes((u64_t)bandwidth, colour);
      Console::print("/s  ");
      Console::set_colour('w');
    }
    if (i + 1 < n) line.progress(i + 1, n);
  }
  Console::newline();
  return ratio;
}

namespace {

// One in-memory block pass on its own thread, timed.
class BlockPassTask : public BasicAction {
 public:
  const VST_TableEntry* entry = nullptr;
  u32_t levels = 0;
  u8_t* a = nullptr;
  u8_t* b = nullptr;
  BasicParallelizer* framework = nullptr;
  u64_t tasks = 1;
  void* scratch[2] = {nullptr, nullptr};
  double seconds = 0;
  void run(u64_t) override {
    const WallClock start = WallClock::now();
    entry->passes.get()->multiply_block(entry, levels, 1, a, b, 0, framework, tasks, scratch);
    entry->kernel_set().fence();
    seconds = seconds_since(start);
  }
};

StreamingResult run_streaming_pass(const VST_TableEntry* entry, u64_t K, SwapDescriptor& swap, u32_t levels,
                                   char* blocks, void* work, void* twiddles, BasicParallelizer* framework, u64_t tasks,
                                   StatusLine* status) {
  StreamingResult r;
  std::memset(blocks, 0, 4 * K);
  char *D1 = blocks, *D2 = blocks + K, *C1 = blocks + 2 * K, *C2 = blocks + 3 * K;
  std::unique_ptr<SwapFile> f1 = swap.make_swapfile(3 * K), f2 = swap.make_swapfile(3 * K);
  {
    StatusScope scope(status);
    scope.push("Preparing... ", 'w', 1);
    for (u64_t i = 0; i < 3; i++) {
      StatusScope step(status);
      step.push_percent((s64_t)(i * 100 / 2), 100, 'G', 1);
      f1->write(i * K, K, D1);
      f2->write(i * K, K, D1);
    }
  }
  for (u64_t i = 0; i < 2; i++) {
    StatusScope step(status);
    step.push_percent((s64_t)(i * 100 / 2), 100, 'G', 1);
    BlockPassTask task;
    task.entry = entry;
    task.levels = levels;
    task.a = (u8_t*)C1;
    task.b = (u8_t*)C2;
    task.framework = framework;
    task.tasks = tasks;
    task.scratch[0] = work;
    task.scratch[1] = twiddles;
    Threads::Thread thread;
    thread.start(0, task, 0);
    const WallClock start = WallClock::now();
    f1->write(i * K, K, D1);
    f1->read((i + 1) * K, K, D1);
    f2->read((i + 1) * K, K, D2);
    const double disk = seconds_since(start);
    thread.wait();
    r.disk_seconds += disk;
    r.compute_seconds += task.seconds;
    std::swap(D1, C1);
    std::swap(D2, C2);
  }
  r.bytes = 6 * K;
  return r;
}

[[noreturn]] void too_little_memory() {
  kz_exception e(std::string(), 0x10000000);
  e.title = "Generic Exception";
  e.action = ACTION_PRINT_THROW;
  e.fire();
  throw e;  // not reached: the action throws
}

}  // namespace

StreamingResult find_VST_streaming_size(SwapDescriptor& swap, char* working, u64_t memory, BasicParallelizer* framework,
                                        u64_t tasks, StatusLine* status) {
  // The length whose plan takes the most of the memory, growing by 1/256 at a
  // time until no transform serves it. A plan whose smallest form does not
  // fit the memory at all is passed over: its block could not be held.
  u64_t L = 1024, best = 1024, best_need = 0;
  while (L <= VST_LIMIT_BITS) {
    try {
      VST_SwapTransform t(L, memory, swap.min_io_logical, tasks);
      if (t.scratch_bytes <= memory && t.scratch_bytes > best_need) {
        best = L;
        best_need = t.scratch_bytes;
      }
    } catch (const InvalidTransformParametersException&) {
      // The shortest lengths have no transform over swap: the search goes on
      // past them instead of ending at its first length.
    } catch (const kz_exception&) {
      break;
    }
    L += L / 256;
  }
  // Tables for that length, in a guarded block of their own.
  LookupTableSet set;
  VST_reserve_table(set, best);
  LookupTableEntry tables;
  LookupTableBuffer::allocate_and_build(tables, set);
  VST_SwapTransform t(tables.tables.tables[TABLE_VST], best, memory, swap.min_io_logical, framework, tasks);
  const u64_t X = t.work_bytes, Y = t.twiddle_bytes;
  const u64_t K = t.unit_bytes() << t.memory_levels;
  if (memory < X + Y + 4 * K) too_little_memory();
  return run_streaming_pass(t.entry, K, swap, t.memory_levels, working + X + Y, working, working + X, framework, tasks,
                            status);
}

char measure_streaming(IoAnalysisSettings& s) {
  StatusScope scope(&s.status);
  const bool live = s.status.on_terminal;
  scope.push("VST Streaming: ", 'w', live ? 2 : 0);
  const StreamingResult r =
      find_VST_streaming_size(s.swap, s.working_start, s.memory, s.framework.get(), s.tasks, &s.status);
  if (live)
    scope.redraw(2);
  else
    Console::print("VST Streaming: ", 'w');
  Console::print("\n    Computation:  ");
  print_bandwidth(r.compute_seconds > 0 ? (u64_t)((double)r.bytes / r.compute_seconds) : ~u64_t(0));
  Console::print("\n    Disk I/O   :  ");
  print_bandwidth(r.disk_seconds > 0 ? (u64_t)((double)r.bytes / r.disk_seconds) : ~u64_t(0));
  Console::print("\n    Ratio      :  ");
  const double q = r.disk_seconds > 0 ? r.compute_seconds / r.disk_seconds : 1e9;
  const char v = q < 0.5 ? 'R' : q < 1.0 ? 'Y' : q < 1.5 ? 'G' : q < 3.0 ? 'T' : 'B';
  Console::println(to_string_double(q, 6), v);
  Console::set_colour('w');
  return v;
}

void print_streaming_notes(char v) {
  auto tail = [] {
    Console::println("    The best way to improve performance is to increase your disk bandwidth.", 'w');
    Console::println("    For best performance on large computations, the disk bandwidth should be", 'w');
    Console::println("    at least double the compute speed. (Ratio > 2.0)", 'w');
  };
  switch (v) {
    case 'B':
      Console::println("  - This machine has sufficient disk bandwidth to handle any computation", 'G');
      Console::println("    without being significantly bottlenecked by disk access.", 'G');
      break;
    case 'G':
      Console::println("  - The overall I/O speed is barely able to keep up with the CPU(s).", 'Y');
      Console::println("    For small computations, this is okay. But large computations that", 'w');
      Console::println("    use a lot of disk will still be very limited by disk access.", 'w');
      tail();
      break;
    case 'Y':
      Console::println("  - The overall I/O speed is unable to keep up with the CPU(s).", 'Y');
      Console::println("    Computations utilizing disk will be limited by disk access.", 'w');
      tail();
      break;
    case 'R':
      Console::println("  - The overall I/O bandwidth is very poor compared to the CPU performance.", 'R');
      Console::println("    Computations utilizing disk will be severely limited by disk access.", 'w');
      tail();
      break;
    default: return;  // 'T': nothing, not even the empty line
  }
  Console::newline();
}

namespace {

u64_t add_saturated(u64_t a, u64_t b) { return a > ~u64_t(0) - b ? ~u64_t(0) : a + b; }
u64_t mul_saturated(u64_t a, u64_t b) { return b != 0 && a > ~u64_t(0) / b ? ~u64_t(0) : a * b; }

struct DiskShare {
  std::string folder;  // the first path on this file system
  u64_t needed = 0;
  u64_t free = 0;
};

// Whether the file systems of the paths can hold a swap file of that many
// bytes, which is reserved whole when it is made. The file is laid out in n
// stripes of the whole span (every group's stripe once), and each path holds
// one block of every stripe (a failed path nothing). Without a configuration
// the default path: one path in the working folder. Otherwise prints the
// refusal, the file system that is short and its figures.
bool disk_holds(const L2_Descriptor* c, u64_t file_bytes) {
  std::map<u64_t, DiskShare> disks;
  auto add = [&](const std::string& folder, u64_t bytes) {
    struct stat st;
    struct statvfs fs;
    const char* name = folder.empty() ? "." : folder.c_str();
    // A folder that cannot be asked shows its fault when the file is made.
    if (::stat(name, &st) != 0 || ::statvfs(name, &fs) != 0) return;
    DiskShare& d = disks[u64_t(st.st_dev)];
    if (d.folder.empty()) d.folder = folder.empty() ? std::string("(the working folder)") : folder;
    d.needed = add_saturated(d.needed, bytes);
    d.free = mul_saturated(u64_t(fs.f_bavail), u64_t(fs.f_frsize));
  };
  if (c == nullptr) {
    const u64_t blocks = file_bytes / RAID_MIN_BLOCK + (file_bytes % RAID_MIN_BLOCK != 0);
    add("", mul_saturated(blocks, RAID_MIN_BLOCK));
  } else {
    const u64_t span = mul_saturated(c->groups[0].stripe_bytes(), c->groups.size());
    const u64_t stripes = span == 0 ? 0 : file_bytes / span + (file_bytes % span != 0);
    for (const L1_Descriptor& g : c->groups)
      for (const L0_Descriptor& p : g.paths)
        if (p.status >= 0) add(p.path, mul_saturated(stripes, g.block));
  }
  for (const auto& [device, d] : disks) {
    if (d.needed <= d.free) continue;
    Console::println("Cannot Start: Insufficient Disk Space", 'R');
    Console::println_padded_bytes_u(20, "Swap file Size:", file_bytes, 'Y');
    Console::println_padded_bytes_u(20, "Disk Needed:", d.needed, 'Y');
    Console::println_padded_bytes_u(20, "Disk Free:", d.free, 'Y');
    Console::println(d.folder, 'w');
    Console::set_colour('w');
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> IoAnalysisSettings::run_folders() const {
  std::vector<std::string> folders = swap.config.path_folders();
  if (!swap.is_valid()) folders.push_back(path_folder("", 0, 0));
  return folders;
}

bool IoAnalysisSettings::lock_paths() {
  // The default path before it is made: held when it is there, so that a
  // live computation's folder is refused before anything is reserved.
  const std::string busy = path_locks.take(run_folders(), swap.is_valid(), true);
  if (busy.empty()) return true;
  report_busy_folder(busy, "Another program is using this swap path.");
  return false;
}

bool IoAnalysisSettings::run() {
  if (!Environment::require_swap_privileges()) return false;
  // What the analysis cannot have is refused before anything is reserved or
  // made: the memory, the working folder of the default path, the disk
  // space of the test file. The default path's folder is made last.
  if (!Environment::check_address_space(0, memory)) return false;
  if (!swap.is_valid() && !check_output_path("")) {
    print_error("This path is not writable.\n(the working folder)");
    return false;
  }
  // A path that another program computes or measures on is refused before
  // anything is reserved: the test file would take its disk and its files'
  // names. (The default path is taken again once it is made, below.) What a
  // refused start took is let go: a screen may start again.
  auto refused = [this] {
    path_locks.release();
    working.release();
    working_start = nullptr;
    return false;
  };
  if (!lock_paths()) return false;
  // An analysis that was killed left its files there, which nothing can use
  // and which would take the disk space of this one's.
  for (const std::string& folder : run_folders()) clear_analysis_files(folder);
  if (!disk_holds(swap.is_valid() ? &swap.config : nullptr, file_size)) return refused();
  if (!working.try_allocate(framework.get(), tasks, "Reserving Working Memory...         ", memory, 4096))
    return refused();
  working_start = (char*)working.data;
  if (!swap.is_valid()) {
    if (const char* error = swap.reset_default()) {
      print_error(std::string(error) + "\n(the working folder)");
      return refused();
    }
    if (!lock_paths()) return refused();
    refresh();
  }
  Console::print("Allocating I/O Buffers...           ");
  swap.allocate_buffers(default_allocator);
  Console::println_bytes(swap.get_buffer_size(), 'G');
  Console::set_colour('w');
  test_file.reset();
  test_file = swap.make_swapfile(file_size, "kqr_benchtest.sf");
  swap.allocate_buffers(nullptr);
  Console::newline();

  const double W = measure_sequential(*this, true, 2);
  const double R = measure_sequential(*this, false, 2);
  const double w = measure_strided(*this, true, W, 2);
  const double r = measure_strided(*this, false, R, 2);
  const char v = measure_streaming(*this);

  Console::println("\nNotes:");
  print_streaming_notes(v);
  if (w < 0.125 || r < 0.125) {
    Console::println("  - The threshold non-sequential I/O bandwidth is too low.", 'R');
    Console::println("    This may severely degrade performance for large computations that", 'Y');
    Console::println("    require a lot of disk space.");
    Console::println("    The optimal ratio between sequential/non-sequential I/O is about 3 to 1.", 'w');
    Console::println("    It is recommended to increase the \"Min I/O Size\" setting and re-run");
    Console::println("    this benchmark.");
    Console::newline();
  } else if (w < 0.25 || r < 0.25) {
    Console::println("  - The threshold non-sequential I/O bandwidth is somewhat low.", 'Y');
    Console::println("    This may result in sub-optimal performance for large computations that");
    Console::println("    require a lot of disk space.");
    Console::println("    The optimal ratio between sequential/non-sequential I/O is about 3 to 1.", 'w');
    Console::println("    It is recommended to increase the \"Min I/O Size\" setting and re-run");
    Console::println("    this benchmark.");
    Console::newline();
  } else if (w > 0.5 && r > 0.5) {
    Console::println("  - Your threshold non-sequential I/O bandwidth is very high.", 'Y');
    Console::println("    This may cause sub-optimal algorithm selection for large computations.");
    Console::println("    The optimal ratio between sequential/non-sequential I/O is about 3 to 1.", 'w');
    Console::println("    It is recommended to decrease the \"Min I/O Size\" setting and re-run");
    Console::println("    this benchmark.");
    Console::newline();
  }
  if (R > 2 * W) {
    Console::println("  - Your write bandwidth is significantly lower than your read bandwidth.", 'Y');
    Console::println("    It is recommended to examine your storage configuration if you are", 'w');
    Console::println("    expecting balanced read/write speeds.");
    Console::newline();
  }
  return true;
}

}  // namespace tarnex
