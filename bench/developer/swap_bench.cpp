// Products over swap files against the same products in memory, in one run:
//
//   square     the out-of-core N64 square of an n-word operand with a work
//              buffer of 1/fraction of its transform (swap folder in the page
//              cache: a tmpfs folder), against the in-memory N64 square;
//              target: swap time / memory time <= 3
//   hnt        the same square through the out-of-core HNT against the
//              in-memory HNT square (no target: reported)
//   vst        the same square through the out-of-core VST (the swap
//              registry's first row) against the in-memory VST square;
//              target: swap time / memory time <= 3
//   crt        the half-length products over swap (mul_crt) against the whole
//              product over swap, same buffer; target: crt / whole <= 1.2
//   io         sequential write and read of the Raid-File storage against a
//              plain O_DIRECT loop over the same folder (a real disk folder);
//              target: storage bandwidth / plain bandwidth >= 0.8
//
// Every product is compared with the in-memory one; a difference makes the
// program exit with 1. Times are the minimum of --samples runs.
//
// Usage: swap_bench [--quick] [--words N] [--fraction F] [--tasks T]
//                   [--folder tmpfs-path] [--io-folder disk-path] [--io-bytes B]
//                   [--samples S] [--parts square,hnt,vst,crt,io]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "multiply/catalogue.h"
#include "multiply/hnt/hnt_multiplier.h"
#include "multiply/hnt/hnt_swap_transform.h"
#include "multiply/lookup_tables.h"
#include "multiply/lookup_storage.h"
#include "multiply/ntt64/n64_multiplier.h"
#include "multiply/ntt64/n64_swap_multiplier.h"
#include "multiply/ntt64/n64_swap_transform.h"
#include "multiply/registry.h"
#include "multiply/vst/vst_lookup_table.h"
#include "multiply/vst/vst_multiplier.h"
#include "multiply/vst/vst_swap_transform.h"
#include "platform/parallel/framework_registry.h"
#include "platform/parallel/frameworks.h"
#include "platform/parallel/threads.h"
#include "storage/raid/raid_descriptor.h"

using namespace kzp;

namespace {

// Run settings, filled from the command line in main. --quick is applied after all arguments are
// read, so it overrides --words, --io-bytes, --parts and --folder wherever they appear. A tasks
// value of 0 is replaced by the active processor count, and fraction divides the swap transform's
// size to give the work buffer.
struct Options {
  bool quick = false;
  u64_t words = (u64_t)1 << 24;
  u64_t fraction = 4;
  u64_t tasks = 0;
  std::string folder = "/dev/shm/tarnex-swap-bench";
  std::string io_folder = ".";
  u64_t io_bytes = (u64_t)1 << 30;
  int samples = 1;
  std::string parts = "square,hnt,vst,crt,io";
};

// Returns seconds on the steady clock as a double. Only differences between two calls mean
// anything.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Runs f samples times and returns the shortest wall time. With samples of 0 or less, f never runs
// and the result stays 1e300.
template <typename F>
double best_time(int samples, F&& f) {
  double best = 1e300;
  for (int i = 0; i < samples; i++) {
    const double t0 = now();
    f();
    best = std::min(best, now() - t0);
  }
  return best;
}

// A zero-filled area whose data pointer is rounded up to a 4096-byte boundary, which the O_DIRECT
// transfers and the transforms' buffers need. The vector gets 512 extra words (4096 bytes), so at
// least `bytes` remain after the shift. For example, 10000 bytes gives 1762 words (14096 bytes),
// and even the largest shift of 4088 leaves 10008.
struct Aligned {
  std::vector<u64_t> area;
  void* data;
  explicit Aligned(u64_t bytes) : area(bytes / 8 + 512) {
    data = (void*)(((uintptr_t)area.data() + 4095) & ~(uintptr_t)4095);
  }
};

// Builds storage of one RAID 0 group whose only path is the given folder. Its min_io_logical is
// the I/O granule that every swap transform below is sized against.
std::unique_ptr<RaidFileDescriptor> descriptor(const std::string& folder) {
  auto d = std::make_unique<RaidFileDescriptor>();
  d->config.add_group(RAID_0);
  d->config.add_path(0, folder);
  d->config.LCM();
  d->config.set_buffer_size(RAID_DEFAULT_BUFFER);
  d->allocate_buffers(nullptr);
  return d;
}

// Reads the first n words of a swap file from offset 0 in a single 8*n-byte read, for whole-vector
// comparison.
std::vector<u64_t> read_all(SwapFile& f, u64_t n) {
  std::vector<u64_t> w(n);
  f.read(0, 8 * n, w.data());
  return w;
}

// Set by check on any mismatch. The remaining parts still run, and main turns this flag into exit
// code 1 at the end.
bool failed = false;

// N64's own tables for products of up to `bits` bits (and the half lengths of
// the CRT products): the registries give these lengths to VST.
struct N64Tables {
  // Holds the built tables; callers use entry.tables as the LookupTables pointer.
  LookupTableEntry entry;
  explicit N64Tables(u64_t bits) {
    LookupTableSet set;
    // The set is reserved for twice the given bit count. Callers pass the product's bits, 2*n*64,
    // so for n = 2^17 words bits = 2^24 and set.size = 2^25.
    set.size = 2 * bits;
    N64_reserve_table(set, set.size);
    LookupTableBuffer::allocate_and_build(entry, set);
    entry.tables.size = set.size;
  }
};

// Reports a mismatch and records it without stopping, so one failing part does not hide the
// timings of the others.
void check(bool ok, const char* what) {
  if (ok) return;
  std::printf("  MISMATCH: %s\n", what);
  failed = true;
}

// Squares a random n-word operand in memory to get the reference and the base time. It then
// squares the same operand through the NTT64 swap transform, reading from swap file A into C.sf,
// and compares all 2n words.
void part_square(const Options& o, BasicParallelizer& fw) {
  const u64_t n = o.words;
  std::mt19937_64 rng(1);
  std::vector<u64_t> a(n);
  for (u64_t& w : a) w = rng();
  N64Tables n64_tables(2 * n * 64);
  const LookupTables* tables = &n64_tables.entry.tables;

  // In memory.
  const Multiplier64& ram = *get_multiplier_ram64("NTT64");
  MulContext m;
  m.tables = tables;
  m.framework = &fw;
  m.tasks = o.tasks;
  // Scratch for a 2n-word product at this task count. This area stays allocated while the swap run
  // below also holds its buffer.
  const u64_t ram_bytes = ram.get_memory(2 * n, o.tasks);
  Aligned ram_area(ram_bytes);
  m.scratch = ram_area.data;
  m.scratch_bytes = ram_bytes;
  std::vector<u64_t> sq(2 * n);
  const double t_ram = best_time(o.samples, [&] { ram.sqr(m, sq.data(), a.data(), n); });

  // Over swap, with a quarter (1/fraction) of the transform as buffer.
  auto d = descriptor(o.folder);
  const SwapMultiplier& swap = *get_multiplier_swap64("NTT64");
  // The probe is built with the same product bit length and I/O granule only to read
  // transform_bytes and scratch_bytes before the real buffer is sized.
  N64_SwapTransform probe(2 * n * 64, 0, d->min_io_logical, o.tasks);
  // A work buffer of 1/fraction of the transform, but never below the transform's own scratch
  // need. A 64 MiB transform with fraction 4 gives 16 MiB unless scratch_bytes is larger.
  const u64_t bytes = std::max(probe.transform_bytes / o.fraction, probe.scratch_bytes);
  Aligned buffer(bytes);
  SwapTransformHolder h;
  // The transform is constructed inside h.storage, so t is valid only while h lives. The cast
  // exposes the N64 fields printed below.
  ftp_t* t = swap.make_transform(h.storage, tables, 2 * n, bytes, d->min_io_logical, &fw, o.tasks);
  const N64_SwapTransform& nt = *static_cast<N64_SwapTransform*>(t);
  auto A = d->make_swapfile_u64(n, "A.sf");
  A->write(0, 8 * n, a.data());
  std::unique_ptr<SwapFile> C;
  const double t_swap = best_time(o.samples, [&] {
    // Drops the previous sample's output before each run, so each sample creates C.sf anew and the
    // timing includes making it.
    C.reset();
    t->square_to_swapfile<u64_t>(C, *d, "C.sf", 2 * n, 0, 2 * n, {A.get(), 0}, n, buffer.data, bytes, nullptr);
  });
  // After the last sample, C holds the full 2n-word square, which must equal the in-memory result
  // word for word.
  check(read_all(*C, 2 * n) == sq, "the square over swap");
  std::printf(
      "square of %llu words: transform %.1f MiB, buffer %.1f MiB (a = %u of %u row levels, %u pass(es) of %u)\n",
      (unsigned long long)n, nt.transform_bytes / 1048576.0, bytes / 1048576.0, nt.memory_levels, nt.row_levels,
      nt.pass_count, nt.pass_levels);
  std::printf("  in memory %.3f s   over swap %.3f s   ratio %.2f (target <= 3)\n", t_ram, t_swap, t_swap / t_ram);
}

// HNT is reached by its code only: its tables are widened here, as its
// multipliers' reserve_table does.
void part_hnt(const Options& o, BasicParallelizer& fw) {
  // Same flow as part_square with seed 3. Here the HNT tables are sized to the product's bit count
  // itself, 2*n*64, not doubled.
  const u64_t n = o.words;
  std::mt19937_64 rng(3);
  std::vector<u64_t> a(n);
  for (u64_t& w : a) w = rng();
  LookupTableSet set;
  set.size = 2 * n * 64;
  HNT_reserve_table(set, set.size);
  LookupTableEntry entry;
  LookupTableBuffer::allocate_and_build(entry, set);
  entry.tables.size = set.size;

  const Multiplier64& ram = *get_multiplier_ram64("HNT");
  MulContext m;
  m.tables = &entry.tables;
  m.framework = &fw;
  m.tasks = o.tasks;
  const u64_t ram_bytes = ram.get_memory(2 * n, o.tasks);
  std::vector<u64_t> sq(2 * n);
  double t_ram = 0;
  {
    Aligned ram_area(ram_bytes);
    m.scratch = ram_area.data;
    m.scratch_bytes = ram_bytes;
    t_ram = best_time(o.samples, [&] { ram.sqr(m, sq.data(), a.data(), n); });
  }

  auto d = descriptor(o.folder);
  const SwapMultiplier& swap = *get_multiplier_swap64("HNT");
  HNT_SwapTransform probe(2 * n * 64, 0, d->min_io_logical, o.tasks);
  const u64_t bytes = std::max(probe.transform_bytes / o.fraction, probe.scratch_bytes);
  Aligned buffer(bytes);
  SwapTransformHolder h;
  ftp_t* t = swap.make_transform(h.storage, &entry.tables, 2 * n, bytes, d->min_io_logical, &fw, o.tasks);
  // The plan is read only to print its parameters.
  const HNT_SwapPlan& p = static_cast<HNT_SwapTransform*>(t)->plan;
  auto A = d->make_swapfile_u64(n, "A.sf");
  A->write(0, 8 * n, a.data());
  std::unique_ptr<SwapFile> C;
  const double t_swap = best_time(o.samples, [&] {
    C.reset();
    t->square_to_swapfile<u64_t>(C, *d, "C.sf", 2 * n, 0, 2 * n, {A.get(), 0}, n, buffer.data, bytes, nullptr);
  });
  check(read_all(*C, 2 * n) == sq, "the HNT square over swap");
  std::printf(
      "HNT square of %llu words: transform %.1f MiB (2^%u points of %llu words), buffer %.1f MiB (L = %u, P = %u, "
      "Q = %u, %u pass(es), T = %u)\n",
      (unsigned long long)n, t->transform_bytes / 1048576.0, p.length.k, (unsigned long long)p.length.n,
      bytes / 1048576.0, p.L, p.P, p.Q, p.H, p.T);
  std::printf("  in memory %.3f s   over swap %.3f s   ratio %.2f (reported)\n", t_ram, t_swap, t_swap / t_ram);
}

// Same flow as part_hnt with seed 4 and VST tables. One extra square is then split into its phases
// for a profile.
void part_vst(const Options& o, BasicParallelizer& fw) {
  const u64_t n = o.words;
  std::mt19937_64 rng(4);
  std::vector<u64_t> a(n);
  for (u64_t& w : a) w = rng();
  LookupTableSet set;
  set.size = 2 * n * 64;
  VST_reserve_table(set, set.size);
  LookupTableEntry entry;
  LookupTableBuffer::allocate_and_build(entry, set);
  entry.tables.size = set.size;

  const Multiplier64& ram = *get_multiplier_ram64("VST");
  MulContext m;
  m.tables = &entry.tables;
  m.framework = &fw;
  m.tasks = o.tasks;
  const u64_t ram_bytes = ram.get_memory(2 * n, o.tasks);
  std::vector<u64_t> sq(2 * n);
  double t_ram = 0;
  {
    Aligned ram_area(ram_bytes);
    m.scratch = ram_area.data;
    m.scratch_bytes = ram_bytes;
    t_ram = best_time(o.samples, [&] { ram.sqr(m, sq.data(), a.data(), n); });
  }

  auto d = descriptor(o.folder);
  const SwapMultiplier& swap = *get_multiplier_swap64("VST");
  VST_SwapTransform probe(2 * n * 64, 0, d->min_io_logical, o.tasks);
  const u64_t bytes = std::max(probe.transform_bytes / o.fraction, probe.scratch_bytes);
  Aligned buffer(bytes);
  SwapTransformHolder h;
  ftp_t* t = swap.make_transform(h.storage, &entry.tables, 2 * n, bytes, d->min_io_logical, &fw, o.tasks);
  const VST_SwapTransform& vt = *static_cast<VST_SwapTransform*>(t);
  auto A = d->make_swapfile_u64(n, "A.sf");
  A->write(0, 8 * n, a.data());
  std::unique_ptr<SwapFile> C;
  // These phase times come from a single run, not the best of the samples.
  double t_forward = 0, t_pointwise = 0, t_inverse = 0;
  const double t_swap = best_time(o.samples, [&] {
    C.reset();
    t->square_to_swapfile<u64_t>(C, *d, "C.sf", 2 * n, 0, 2 * n, {A.get(), 0}, n, buffer.data, bytes, nullptr);
  });
  check(read_all(*C, 2 * n) == sq, "the VST square over swap");
  {
    // The phases of one more square, for the profile.
    auto T = d->make_swapfile(t->transform_bytes, "T.sf");
    auto D = d->make_swapfile_u64(2 * n, "D.sf");
    double t0 = now();
    t->forward<u64_t>({T.get(), 0}, {A.get(), 0}, n, buffer.data, bytes, nullptr);
    t_forward = now() - t0;
    t0 = now();
    t->pointwise_sqr({T.get(), 0}, {T.get(), 0}, buffer.data, bytes, nullptr);
    t_pointwise = now() - t0;
    t0 = now();
    t->inverse_t<u64_t>({T.get(), 0}, {D.get(), 0}, 0, 2 * n, buffer.data, bytes, nullptr);
    t_inverse = now() - t0;
  }
  std::printf(
      "VST square of %llu words: transform %.1f MiB (f = %d, m = %d, k = %d), buffer %.1f MiB (L = %u of %u row "
      "levels, E = %u, %u pass(es))\n",
      (unsigned long long)n, vt.transform_bytes / 1048576.0, vt.params.f, vt.params.m, vt.params.k, bytes / 1048576.0,
      vt.memory_levels, vt.row_levels, vt.pass_levels, vt.pass_count);
  std::printf("  in memory %.3f s   over swap %.3f s   ratio %.2f (target <= 3)\n", t_ram, t_swap, t_swap / t_ram);
  std::printf("  phases over swap: forward %.3f s, pointwise %.3f s, inverse %.3f s\n", t_forward, t_pointwise,
              t_inverse);
}

// Multiplies two random n-word operands (seed 2) over swap twice: as one whole product, and
// through mul_crt's half-length products. The two results are compared with each other, not with
// an in-memory product.
void part_crt(const Options& o, BasicParallelizer& fw) {
  const u64_t n = o.words;
  std::mt19937_64 rng(2);
  std::vector<u64_t> a(n), b(n);
  for (u64_t& w : a) w = rng();
  for (u64_t& w : b) w = rng();
  auto d = descriptor(o.folder);
  const SwapMultiplier& swap = *get_multiplier_swap64("NTT64");
  N64_SwapTransform probe(2 * n * 64, 0, d->min_io_logical, o.tasks);
  u64_t disk = 0, crt_memory = 0;
  // Fills the CRT path's disk and memory needs. Only the memory figure is used, so the shared
  // buffer fits both methods.
  swap.get_memory_crt(disk, crt_memory, 2 * n, d->min_io_logical, o.tasks);
  const u64_t bytes = std::max({probe.transform_bytes / o.fraction, probe.scratch_bytes, crt_memory});
  Aligned buffer(bytes);
  N64Tables n64_tables(2 * n * 64);
  // mul_crt takes its tables, threads, buffer and storage from this context. The whole product
  // gets the same buffer passed directly.
  SwapMulContext ctx;
  ctx.tables = &n64_tables.entry.tables;
  ctx.framework = &fw;
  ctx.tasks = o.tasks;
  ctx.scratch = buffer.data;
  ctx.scratch_bytes = bytes;
  ctx.descriptor = d.get();
  auto A = d->make_swapfile_u64(n, "A.sf"), B = d->make_swapfile_u64(n, "B.sf");
  A->write(0, 8 * n, a.data());
  B->write(0, 8 * n, b.data());
  SwapTransformHolder h;
  ftp_t* t = swap.make_transform(h.storage, ctx.tables, 2 * n, bytes, d->min_io_logical, &fw, o.tasks);
  std::unique_ptr<SwapFile> whole, half;
  const double t_whole = best_time(o.samples, [&] {
    whole.reset();
    t->multiply_to_swapfile<u64_t>(whole, *d, "W.sf", 2 * n, 0, 2 * n, {A.get(), 0}, n, {B.get(), 0}, n, buffer.data,
                                   bytes, nullptr);
  });
  const double t_crt = best_time(o.samples, [&] {
    half.reset();
    swap.mul_crt(half, ctx, "H.sf", 2 * n, 0, 2 * n, {A.get(), 0}, n, {B.get(), 0}, n);
  });
  check(read_all(*whole, 2 * n) == read_all(*half, 2 * n), "the half-length products against the whole product");
  std::printf("product of 2 x %llu words over swap, buffer %.1f MiB\n", (unsigned long long)n, bytes / 1048576.0);
  std::printf("  whole %.3f s   half-length %.3f s   ratio %.2f (target <= 1.2)\n", t_whole, t_crt, t_crt / t_whole);
}

// A plain loop of O_DIRECT transfers of 64 MiB.
double plain_direct(const std::string& path, void* data, u64_t bytes, bool write) {
  const int fd = ::open(path.c_str(), (write ? O_WRONLY | O_CREAT : O_RDONLY) | O_DIRECT, 0644);
  if (fd < 0) return 0;
  const u64_t chunk = 64 << 20;
  const double t0 = now();
  for (u64_t at = 0; at < bytes; at += chunk) {
    // The last transfer is shorter when bytes is not a multiple of 64 MiB: 100 MiB runs as 64 MiB
    // then 36 MiB.
    const u64_t k = std::min(chunk, bytes - at);
    const ssize_t r =
        write ? ::pwrite(fd, (char*)data + at, k, (off_t)at) : ::pread(fd, (char*)data + at, k, (off_t)at);
    if (r != (ssize_t)k) {
      ::close(fd);
      return 0;
    }
  }
  if (write) ::fsync(fd);
  const double t = now() - t0;
  ::close(fd);
  return (double)bytes / t;
}

// Compares sequential bandwidth of one RAID 0 swap file with plain O_DIRECT transfers of the same
// buffer to a file in the same folder. It keeps the best of at least two rounds.
void part_io(const Options& o) {
  Aligned data(o.io_bytes);
  // Every byte is set so the writes carry real data. The storage read then overwrites the buffer
  // with the same bytes.
  std::memset(data.data, 'U', o.io_bytes);
  auto d = descriptor(o.io_folder);
  auto f = d->make_swapfile(o.io_bytes, "kqr_benchtest.sf");
  double w = 0, r = 0, pw = 0, pr = 0;
  const std::string plain = o.io_folder + "/swap_bench_plain.bin";
  // At least two rounds, so the first transfers into a new file are not the only ones measured.
  for (int i = 0; i < std::max(o.samples, 2); i++) {
    double t0 = now();
    f->write(0, o.io_bytes, data.data);
    f->sync();
    // Bandwidth keeps the maximum, the counterpart of best_time's minimum.
    w = std::max(w, o.io_bytes / (now() - t0));
    t0 = now();
    f->read(0, o.io_bytes, data.data);
    r = std::max(r, o.io_bytes / (now() - t0));
    // A failed plain transfer returns 0 and leaves the best so far unchanged.
    pw = std::max(pw, plain_direct(plain, data.data, o.io_bytes, true));
    pr = std::max(pr, plain_direct(plain, data.data, o.io_bytes, false));
  }
  ::unlink(plain.c_str());
  std::printf("sequential I/O of %.0f MiB in %s\n", o.io_bytes / 1048576.0, o.io_folder.c_str());
  std::printf("  write: storage %.0f MiB/s, plain O_DIRECT %.0f MiB/s, ratio %.2f (target >= 0.8)\n", w / 1048576,
              pw / 1048576, pw > 0 ? w / pw : 0);
  std::printf("  read:  storage %.0f MiB/s, plain O_DIRECT %.0f MiB/s, ratio %.2f (target >= 0.8)\n", r / 1048576,
              pr / 1048576, pr > 0 ? r / pr : 0);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    // Consumes the next argument as this option's value. When the value is missing it returns an
    // empty string, so a numeric option then parses to 0.
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--quick") {
      o.quick = true;
    } else if (arg == "--words") {
      o.words = std::strtoull(next().c_str(), nullptr, 10);
    } else if (arg == "--fraction") {
      o.fraction = std::strtoull(next().c_str(), nullptr, 10);
    } else if (arg == "--tasks") {
      o.tasks = std::strtoull(next().c_str(), nullptr, 10);
    } else if (arg == "--folder") {
      o.folder = next();
    } else if (arg == "--io-folder") {
      o.io_folder = next();
    } else if (arg == "--io-bytes") {
      o.io_bytes = std::strtoull(next().c_str(), nullptr, 10);
    } else if (arg == "--samples") {
      o.samples = std::atoi(next().c_str());
    } else if (arg == "--parts") {
      o.parts = next();
    } else {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  if (o.quick) {
    // Small enough for CI; still several passes.
    o.words = 1 << 17;
    o.io_bytes = 64 << 20;
    o.parts = "square,hnt,vst,crt";
    o.folder = "swap_bench_files";
  }
  // Uses at least one task even if no active processor is reported.
  if (o.tasks == 0) o.tasks = std::max<u64_t>(1, Threads::active_processors());
  ::mkdir(o.folder.c_str(), 0755);
  auto fw = make_parallelizer("pushpool");
  // Parts are chosen by substring match in the list, so any text containing "io" also runs the io
  // part. One parallelizer is shared by all parts.
  if (o.parts.find("square") != std::string::npos) part_square(o, *fw);
  if (o.parts.find("hnt") != std::string::npos) part_hnt(o, *fw);
  if (o.parts.find("vst") != std::string::npos) part_vst(o, *fw);
  if (o.parts.find("crt") != std::string::npos) part_crt(o, *fw);
  if (o.parts.find("io") != std::string::npos) part_io(o);
  // Mismatches take precedence: the program still runs every part before returning 1.
  if (failed) return 1;
  std::printf("all products agree\n");
  return 0;
}
