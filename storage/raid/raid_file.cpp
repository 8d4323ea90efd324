// Raid-File I/O and fault recovery.
#include "storage/raid/raid_file.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "platform/parallel/threads.h"
#include "storage/raw_file.h"
#include "storage/swap_folders.h"

namespace kzp {

namespace {

// The raised thread priority of the transfer threads needs a right the
// program does not hold here; asking for it on every transfer would print a
// warning each time.
constexpr int IO_PRIORITY = 0;

template <typename Body>
class IndexAction : public BasicAction {
 public:
  explicit IndexAction(Body body) : body_(std::move(body)) {}
  void run(u64_t index) override { body_(index); }

 private:
  Body body_;
};

template <typename Body>
void run_per_index(u64_t count, Body body) {
  IndexAction<Body> action(std::move(body));
  Threads::run_threads_with_caller(action, 0, count, IO_PRIORITY);
}

void print_labelled_mask(const char* label, u64_t mask) { Console::println_labelled_s(label, s64_t(mask), ' '); }

}  // namespace

////////////////////////////////////////////////////////////////////////////////
// Dialogs

int raid_fault_prompt(const std::string& file_path, s32_t tolerance) {
  std::lock_guard<std::mutex> hold(raid_console_mutex());
  print_error("A Raid-File operation has failed.");
  Console::println_labelled("Path", file_path, 'Y');
  Console::newline();
  Console::print("This raid group can tolerate ", 'w');
  Console::print(std::to_string(tolerance), tolerance > 0 ? 'G' : 'R');
  Console::println(tolerance == 1 ? " more failure. (excluding this one)\n" : " more failures. (excluding this one)\n",
                   'w');
  Console::println("What do you wish to do?\n", 'w');
  Console::println("  0  -  Re-attempt the operation. (This may solve intermittent failures.)", 'Y');
  if (tolerance <= 0) {
    Console::println("  1  -  Flag the drive as failed and continue.", 'y');
    Console::println("  2  -  Rebuild the drive on a different path.", 'y');
  } else {
    Console::println("  1  -  Flag the drive as failed and continue.", 'Y');
    Console::println("        (This raid group will not be able to tolerate anymore failures.)", 'Y');
    Console::println("  2  -  Rebuild this drive onto a new path and continue.", 'y');
    Console::println("        (Not Implemented Yet)", 'y');
  }
  Console::println("  3  -  Quit.\n", 'Y');
  Console::set_colour('w');
  for (;;) {
    u64_t answer = Console::read_int_range("option: ", 0, 3, ' ');
    if (answer == 0) return 0;
    if (answer == 1 && tolerance > 0) return 1;
    if (answer == 3) exit_with_pause(1);
  }
}

////////////////////////////////////////////////////////////////////////////////
// Stripe runs

StripeIterator::StripeIterator(u64_t group, u64_t groups, u64_t stripe_bytes, u64_t max_stripes, u64_t offset,
                               u64_t stride, u64_t element_bytes, u64_t count)
    : g_(group),
      G_(groups),
      L_(stripe_bytes),
      K_(max_stripes),
      offset_(offset),
      stride_(stride),
      E_(element_bytes),
      N_(count) {
  s_ = offset / (G_ * L_);
}

bool StripeIterator::next(StripeRun& run) {
  if (k_ == N_) return false;
  u64_t es, ee;
  for (;;) {
    es = offset_ + k_ * stride_;
    ee = es + E_;
    u64_t cs = chunk_start(s_);
    if (es >= cs + L_) {
      // On to the first stripe of this group that ends after the element's
      // start (a wide stride may skip many).
      u64_t c = es / L_;
      u64_t target = c > g_ ? (c - g_ + G_ - 1) / G_ : 0;
      s_ = std::max(s_ + 1, target);
      continue;
    }
    if (ee <= cs) {
      // The element lies in other groups' chunks.
      if (++k_ == N_) {
        run = StripeRun{s_, 0, k_ - 1, false, false};
        return true;
      }
      continue;
    }
    break;
  }
  run = StripeRun{s_, 0, k_, es > chunk_start(s_), false};
  for (;;) {
    run.count++;
    if (ee < chunk_start(s_) + L_) {
      run.partial_end = true;
      k_++;
      return true;
    }
    s_++;
    if (run.count == K_) return true;  // the next run continues this element
    if (ee > chunk_start(s_)) continue;
    k_++;
    return true;
  }
}

////////////////////////////////////////////////////////////////////////////////
// Group files

// The stripe runs of one batch and where each of their blocks lives in memory.
// A data block that an element covers whole, at an address that unbuffered
// I/O can take, moves straight between the file and the caller's buffer;
// every other block (parity, blocks an element covers in part, and in a RAID 3
// write every block of a stripe that the write covers in part) goes through
// the path's buffer, at the run's position there.
struct L1_RaidFile::Batch {
  std::vector<StripeRun> runs;
  std::vector<u64_t> pos;  // block position of each run in the path buffers
  u64_t blocks = 0;
  bool partial = false;
  // blocks x paths: the address of block q of path p at [q * paths + p], and
  // whether it is in the caller's buffer.
  std::vector<unsigned char*> at;
  std::vector<bool> direct;
  upL_t paths = 0;
  // The parity of a whole read, checked while the blocks came in: 1 holds,
  // 0 a mismatch, -1 not checked.
  int parity_checked = -1;

  void add(const StripeRun& r) {
    runs.push_back(r);
    pos.push_back(blocks);
    blocks += r.count;
    partial = partial || r.partial_start || r.partial_end;
  }
  void clear() {
    runs.clear();
    pos.clear();
    blocks = 0;
    partial = false;
    parity_checked = -1;
  }
  unsigned char* address(u64_t q, upL_t p) const { return at[q * paths + p]; }
  bool is_direct(u64_t q, upL_t p) const { return direct[q * paths + p]; }
};

std::string L1_RaidFile::file_path(upL_t p) const { return join_path(group().paths[p].path, name); }

L1_RaidFile::L1_RaidFile(L2_Descriptor& c, upL_t group_number, u64_t n, const std::string& file_name,
                         bool open_existing)
    : config(c), g(group_number), name(file_name), stripes(n) {
  L1_Descriptor& grp = group();
  if (grp.mode == RAID_3 && grp.tolerance() < 0) {
    kz_exception e(std::string("This raid group has already failed.\n") + file_name, grp.tolerance());
    e.fire();
  }
  for (upL_t p = 0; p < grp.paths.size(); p++) {
    // A file that an interrupt deletes is registered before it exists, and
    // stays registered while a failed attempt waits at the fault prompt:
    // quitting there (or the end of the input) ends the process through
    // exit, which must find what the attempt left, such as a file of full
    // length on a disk that could not hold it.
    // A computation's file opened again is its resumed checkpoint's data.
    std::unique_ptr<RemoveOnInterrupt> removal;
    if ((config.remove_on_interrupt || (config.remove_working_files && !open_existing)) && grp.paths[p].status >= 0)
      removal = std::make_unique<RemoveOnInterrupt>(std::vector<std::string>{file_path(p)});
    for (;;) {
      // A failed path is never read or written again: no file for it.
      u64_t block = grp.paths[p].status < 0 ? 0 : grp.block;
      try {
        files.push_back(std::make_unique<L0_RaidFile>(block, n, file_path(p), open_existing, true));
        files.back()->removal = std::move(removal);
        break;
      } catch (const kz_exception&) {
        // A file that another program holds is its own, never this one's
        // to delete.
        if (removal && file_is_held(file_path(p))) removal.reset();
        // Printed where it was raised. The group may still take the loss of
        // this drive; otherwise only a re-attempt or quitting is offered.
        if (raid_fault_prompt(file_path(p), grp.tolerance()) == 1) flag_failed(upL_t(p));
      }
    }
  }
  grp.open_files.insert(this);
}

L1_RaidFile::~L1_RaidFile() { group().open_files.erase(this); }

void L1_RaidFile::rename(const std::string& new_name, bool read_only) {
  L1_Descriptor& grp = group();
  // A checkpoint's data is let go of before the move: an interrupt in
  // between finds a working file, which the next start deletes anyway.
  if (read_only) {
    checkpoint_data = true;
    if (config.remove_working_files && !config.remove_on_interrupt)
      for (const std::unique_ptr<L0_RaidFile>& f : files) f->removal.reset();
  }
  for (upL_t p = 0; p < files.size(); p++) {
    const std::string target = join_path(grp.paths[p].path, new_name);
    for (;;) {
      try {
        files[p]->rename(target, read_only);
        break;
      } catch (const kz_exception& e) {
        // A path whose file cannot be moved or opened again (its drive
        // lost) is a fault like any other: a RAID 3 group that can take the
        // loss flags the drive, else the move is re-attempted or the run
        // ends. The files stay consistent either way: a failed move leaves
        // the file where it was, and the paths already moved stay moved.
        if (!e.printed) {
          std::lock_guard<std::mutex> hold(raid_console_mutex());
          e.print();
        }
        const s32_t tolerance = grp.mode == RAID_3 ? grp.tolerance() : 0;
        if (raid_fault_prompt(files[p]->path, tolerance) == 1) {
          flag_failed(p);
          files[p]->rename(target, read_only);  // as far as the drive allows, unreported
          break;
        }
      }
    }
  }
  name = new_name;
}

void L1_RaidFile::flag_failed(upL_t p) {
  L1_Descriptor& grp = group();
  grp.paths[p].status = -1;
  grp.failed++;
  // No file of the group reads or writes the path again; a file on a lost
  // drive goes without complaint. (This file is in the set only once built.)
  for (L1_RaidFile* f : grp.open_files) f->files[p]->abandon();
  if (p < files.size()) files[p]->abandon();
}

bool L1_RaidFile::sync() {
  bool ok = true;
  for (auto& f : files) ok = f->sync() && ok;
  return ok;
}

namespace {

// Parity works in pieces of 4 KiB that stay in the first-level cache while
// every block is folded in; the word loops vectorize.
constexpr upL_t PIECE_WORDS = 512;

// out = NOT (XOR of the n blocks of `bytes` at in[]).
void not_xor(unsigned char* out, unsigned char* const* in, upL_t n, u64_t bytes) {
  u64_t* o = (u64_t*)out;
  const upL_t words = upL_t(bytes / 8);
  for (upL_t at = 0; at < words; at += PIECE_WORDS) {
    const upL_t k = std::min(PIECE_WORDS, words - at);
    u64_t acc[PIECE_WORDS];
    for (upL_t i = 0; i < k; i++) acc[i] = ~u64_t(0);
    for (upL_t b = 0; b < n; b++) {
      const u64_t* x = (const u64_t*)in[b] + at;
      for (upL_t i = 0; i < k; i++) acc[i] ^= x[i];
    }
    for (upL_t i = 0; i < k; i++) o[at + i] = acc[i];
  }
}

// The XOR of the n blocks is all ones.
bool parity_holds(unsigned char* const* in, upL_t n, u64_t bytes) {
  const upL_t words = upL_t(bytes / 8);
  for (upL_t at = 0; at < words; at += PIECE_WORDS) {
    const upL_t k = std::min(PIECE_WORDS, words - at);
    u64_t acc[PIECE_WORDS];
    for (upL_t i = 0; i < k; i++) acc[i] = ~u64_t(0);
    for (upL_t b = 0; b < n; b++) {
      const u64_t* x = (const u64_t*)in[b] + at;
      for (upL_t i = 0; i < k; i++) acc[i] ^= x[i];
    }
    u64_t bad = 0;
    for (upL_t i = 0; i < k; i++) bad |= acc[i];
    if (bad != 0) return false;
  }
  return true;
}

}  // namespace

void L1_RaidFile::map_blocks(Batch& batch, u64_t offset, u64_t stride, u64_t E, const char* buffer, bool write) {
  L1_Descriptor& grp = group();
  const u64_t B = grp.block, d = grp.data_paths(), L = grp.stripe_bytes(), G = config.groups.size();
  batch.paths = grp.paths.size();
  batch.at.assign(batch.blocks * batch.paths, nullptr);
  batch.direct.assign(batch.blocks * batch.paths, false);
  for (upL_t r = 0; r < batch.runs.size(); r++) {
    const StripeRun& run = batch.runs[r];
    const u64_t t = offset + run.element * stride;
    for (u64_t q = 0; q < run.count; q++) {
      const u64_t position = batch.pos[r] + q, s = run.first + q;
      // A RAID 3 write of part of a stripe needs the old bytes of all its
      // blocks: the parity, or a path rebuilt from parity, is made from them.
      const bool keeps_old =
          write && grp.mode == RAID_3 && ((q == 0 && run.partial_start) || (q + 1 == run.count && run.partial_end));
      for (upL_t p = 0; p < batch.paths; p++) {
        unsigned char* own = grp.paths[p].data() + position * B;
        const u64_t bs = (s * G + g) * L + u64_t(p) * B;
        if (p < d && !keeps_old && bs >= t && bs + B <= t + E) {
          unsigned char* user = (unsigned char*)buffer + run.element * E + (bs - t);
          if ((uintptr_t(user) & (RAID_SECTOR - 1)) == 0) {
            batch.at[position * batch.paths + p] = user;
            batch.direct[position * batch.paths + p] = true;
            continue;
          }
        }
        batch.at[position * batch.paths + p] = own;
      }
    }
  }
}

void L1_RaidFile::read_paths(const Batch& batch, bool partial_only, u64_t& mask) {
  L1_Descriptor& grp = group();
  std::vector<s32_t> codes(grp.paths.size(), 0);
  run_per_index(grp.paths.size(), [&](u64_t p) {
    if (grp.paths[p].status < 0) return;
    L0_RaidFile& file = *files[p];
    std::vector<unsigned char*> addresses;
    try {
      for (upL_t r = 0; r < batch.runs.size(); r++) {
        const StripeRun& run = batch.runs[r];
        const u64_t at = batch.pos[r];
        if (!partial_only) {
          addresses.resize(run.count);
          for (u64_t q = 0; q < run.count; q++) addresses[q] = batch.address(at + q, p);
          file.read_blocks(run.first, run.count, addresses.data());
          continue;
        }
        // The blocks an element covers in part, for their old bytes; a block
        // covered whole is all new.
        const u64_t last = at + run.count - 1;
        if (run.partial_start && !batch.is_direct(at, p)) {
          unsigned char* a = batch.address(at, p);
          file.read_blocks(run.first, 1, &a);
        }
        if (run.partial_end && !(run.partial_start && run.count == 1) && !batch.is_direct(last, p)) {
          unsigned char* a = batch.address(last, p);
          file.read_blocks(run.first + run.count - 1, 1, &a);
        }
      }
    } catch (const kz_exception& e) {
      codes[p] = e.code != 0 ? e.code : -1;  // printed where it was raised
    }
  });
  for (upL_t p = 0; p < codes.size(); p++) {
    if (codes[p] != 0) mask |= u64_t(1) << p;
  }
}

// A whole read of a healthy RAID 3 group with its parity check running
// behind the transfers: every path reads in pieces and publishes how far it
// has come; the group's thread, and each path's thread once its reads are
// done, take the next stripes whose blocks all paths hold and check them.
void L1_RaidFile::read_paths_checked(Batch& batch, u64_t& mask) {
  L1_Descriptor& grp = group();
  const upL_t n = grp.paths.size();
  const u64_t piece = std::max<u64_t>(1, (4u << 20) / grp.block);  // blocks a path reads at a time
  const u64_t share = 4;                                           // stripes a checker takes at a time
  std::vector<std::atomic<u64_t>> done(n);                         // blocks of the batch each path holds, in order
  for (auto& d : done) d = 0;
  std::vector<s32_t> codes(n, 0);
  std::atomic<u64_t> progress{0}, next{0};
  std::atomic<bool> stopped{false}, mismatch{false};
  auto publish = [&](upL_t p, u64_t blocks) {
    done[p].store(blocks, std::memory_order_release);
    progress.fetch_add(1, std::memory_order_acq_rel);
    progress.notify_all();
  };
  auto check = [&] {
    for (;;) {
      const u64_t lo = next.fetch_add(share);
      if (lo >= batch.blocks) return;
      const u64_t hi = std::min(lo + share, batch.blocks);
      for (;;) {
        const u64_t seen = progress.load(std::memory_order_acquire);
        if (stopped.load(std::memory_order_acquire)) return;
        u64_t ready = batch.blocks;
        for (upL_t q = 0; q < n; q++) ready = std::min(ready, done[q].load(std::memory_order_acquire));
        if (ready >= hi) break;
        progress.wait(seen, std::memory_order_acquire);
      }
      for (u64_t q = lo; q < hi; q++) {
        if (!parity_holds(&batch.at[q * batch.paths], batch.paths, grp.block)) mismatch = true;
      }
    }
  };
  run_per_index(n + 1, [&](u64_t p) {
    if (p < n) {
      L0_RaidFile& file = *files[p];
      std::vector<unsigned char*> addresses;
      try {
        for (upL_t r = 0; r < batch.runs.size(); r++) {
          const StripeRun& run = batch.runs[r];
          for (u64_t q = 0; q < run.count; q += piece) {
            const u64_t k = std::min(piece, run.count - q), at = batch.pos[r] + q;
            addresses.resize(k);
            for (u64_t b = 0; b < k; b++) addresses[b] = batch.address(at + b, p);
            file.read_blocks(run.first + q, k, addresses.data());
            publish(p, at + k);
          }
        }
      } catch (const kz_exception& e) {
        codes[p] = e.code != 0 ? e.code : -1;  // printed where it was raised
        stopped.store(true, std::memory_order_release);
        publish(p, 0);
        return;
      }
    }
    check();
  });
  for (upL_t p = 0; p < n; p++) {
    if (codes[p] != 0) mask |= u64_t(1) << p;
  }
  batch.parity_checked = mask != 0 ? -1 : (mismatch ? 0 : 1);
}

void L1_RaidFile::write_paths(const Batch& batch, u64_t& mask) {
  L1_Descriptor& grp = group();
  std::vector<s32_t> codes(grp.paths.size(), 0);
  run_per_index(grp.paths.size(), [&](u64_t p) {
    if (grp.paths[p].status < 0) return;
    std::vector<unsigned char*> addresses;
    try {
      for (upL_t r = 0; r < batch.runs.size(); r++) {
        const StripeRun& run = batch.runs[r];
        addresses.resize(run.count);
        for (u64_t q = 0; q < run.count; q++) addresses[q] = batch.address(batch.pos[r] + q, p);
        files[p]->write_blocks(run.first, run.count, addresses.data());
      }
    } catch (const kz_exception& e) {
      codes[p] = e.code != 0 ? e.code : -1;
    }
  });
  for (upL_t p = 0; p < codes.size(); p++) {
    if (codes[p] != 0) mask |= u64_t(1) << p;
  }
}

// Path c's block at position q from all the others (nothing for the parity
// path: reads do not rebuild parity).
void L1_RaidFile::rebuild_block(const Batch& batch, u64_t q, upL_t c) {
  if (c + 1 >= batch.paths) return;
  std::vector<unsigned char*> others;
  for (upL_t p = 0; p < batch.paths; p++) {
    if (p != c) others.push_back(batch.address(q, p));
  }
  not_xor(batch.address(q, c), others.data(), others.size(), group().block);
}

void L1_RaidFile::rebuild(const Batch& batch, u64_t path, bool partial) {
  if (!partial) {
    for (u64_t q = 0; q < batch.blocks; q++) rebuild_block(batch, q, upL_t(path));
    return;
  }
  // Only the old bytes that a write keeps; a block covered whole is new.
  auto rebuild_old = [&](u64_t q) {
    if (!batch.is_direct(q, upL_t(path))) rebuild_block(batch, q, upL_t(path));
  };
  for (upL_t r = 0; r < batch.runs.size(); r++) {
    const StripeRun& run = batch.runs[r];
    const u64_t first = batch.pos[r], last = first + run.count - 1;
    if (run.partial_start) rebuild_old(first);
    if (run.partial_end && !(run.partial_start && last == first)) rebuild_old(last);
  }
}

// Parity of a batch on one thread per path (the paths' threads are done by
// then), each over its own share of the blocks.
template <typename Body>
void L1_RaidFile::for_block_shares(const Batch& batch, Body body) {
  const u64_t shares = std::min<u64_t>(batch.paths, batch.blocks);
  run_per_index(shares, [&](u64_t k) {
    for (u64_t q = batch.blocks * k / shares; q < batch.blocks * (k + 1) / shares; q++) body(q);
  });
}

void L1_RaidFile::compute_parity(const Batch& batch) {
  const upL_t d = upL_t(group().data_paths());
  const u64_t B = group().block;
  for_block_shares(batch, [&](u64_t q) { not_xor(batch.address(q, d), &batch.at[q * batch.paths], d, B); });
}

bool L1_RaidFile::verify_parity(const Batch& batch) {
  L1_Descriptor& grp = group();
  std::atomic<bool> holds{true};
  if (batch.parity_checked >= 0) {
    holds = batch.parity_checked == 1;  // checked while the blocks came in
  } else {
    for_block_shares(batch, [&](u64_t q) {
      if (holds.load(std::memory_order_relaxed) && !parity_holds(&batch.at[q * batch.paths], batch.paths, grp.block))
        holds = false;
    });
  }
  if (holds) return true;
  std::lock_guard<std::mutex> hold(raid_console_mutex());
  print_error("A parity mismatch has been detected.", true);
  Console::println("This is a serious error because it has not been detected by hardware CRC.\n", ' ');
  Console::println("This error cannot be recovered because the program cannot determine", ' ');
  Console::println("which of the following files are corrupt:", ' ');
  for (upL_t p = 0; p < grp.paths.size(); p++) Console::println(file_path(p), 'Y');
  Console::newline();
  Console::println("What do you wish to do?\n", 'w');
  Console::println("  0  -  Re-attempt the operation. (This may solve intermittent failures.)", 'Y');
  Console::println("  1  -  Quit.\n", 'Y');
  Console::set_colour('w');
  if (Console::read_int_range("option: ", 0, 1, ' ') == 1) exit_with_pause(1);
  return false;
}

// Read faults of one batch. Answers 0 when the batch is to be read again.
int L1_RaidFile::process_raid_la(const Batch& batch, u64_t mask, bool partial) {
  L1_Descriptor& grp = group();
  const int p = lowest_bit(mask);
  if (grp.mode != RAID_3) return mask == 0 ? 1 : raid_fault_prompt(file_path(p), 0);
  if (grp.failed > 0 && mask != 0) return raid_fault_prompt(file_path(p), 0);
  if (grp.failed == 0 && bit_count(mask) > 1) {
    std::lock_guard<std::mutex> hold(raid_console_mutex());
    print_labelled_mask(partial ? "kzd_rf2_process_raid_lp() -> ret" : "kzd_rf2_process_raid_la() -> ret", mask);
    print_error("I/O Read Faults have been detected in multiple drives.", true);
    Console::println("The program is not capable of handling multiple simultaneous I/O failures.\n", ' ');
    Console::println("Files:", 'w');
    for (upL_t q = 0; q < grp.paths.size(); q++) {
      if (((mask >> q) & 1) == 0) continue;
      Console::println(file_path(q), 'Y');
      grp.paths[q].status++;
    }
    print_error("The program will now reattempt the operation...");
    // Without a terminal nobody can reconnect a drive: a few delayed
    // attempts, then the run ends (its checkpoint stays for a later start).
    if (!pause_for_retry(multifault_attempts_++, ' ')) {
      print_error("The I/O faults persist. Unable to continue.");
      exit_with_pause(1);
    }
    return 0;
  }
  if (grp.failed == 0 && mask != 0) {
    std::lock_guard<std::mutex> hold(raid_console_mutex());
    print_error("An I/O Read Fault has been detected. Recovering from parity.");
    Console::println_labelled("File", file_path(p), 'Y');
    Console::set_colour('w');
    grp.paths[p].status++;
    rebuild(batch, u64_t(p), partial);
    return 1;
  }
  if (grp.failed > 0) {
    for (upL_t q = 0; q < grp.paths.size(); q++) {
      if (grp.paths[q].status < 0) {
        rebuild(batch, q, partial);
        break;
      }
    }
    return 1;
  }
  return partial ? 1 : (verify_parity(batch) ? 1 : 0);
}

// Write faults of one batch. Answers 0 when the batch is to be written again.
int L1_RaidFile::process_write_faults(u64_t mask) {
  if (mask == 0) return 1;
  L1_Descriptor& grp = group();
  const int p = lowest_bit(mask);
  if (grp.mode != RAID_3) return raid_fault_prompt(file_path(p), 0);
  if (raid_fault_prompt(file_path(p), grp.tolerance()) == 0) return 0;
  flag_failed(upL_t(p));
  // Other paths that faulted wrote nothing: the batch is written again
  // without the flagged path (a further fault then offers no flag).
  return (mask & ~(u64_t(1) << p)) != 0 ? 0 : 1;
}

// The bytes of the elements between the caller's buffer and the blocks that
// go through the path buffers.
void L1_RaidFile::copy(const Batch& batch, u64_t offset, u64_t stride, u64_t E, char* buffer, bool in) {
  L1_Descriptor& grp = group();
  const u64_t B = grp.block, d = grp.data_paths(), L = grp.stripe_bytes(), G = config.groups.size();
  for (upL_t r = 0; r < batch.runs.size(); r++) {
    const StripeRun& run = batch.runs[r];
    const u64_t P = batch.pos[r];
    if (in && r > 0) {
      // Two runs in one stripe: the later one carries the earlier one's bytes.
      const StripeRun& prev = batch.runs[r - 1];
      if (run.first < prev.first + prev.count && prev.partial_end && run.partial_start) {
        for (upL_t j = 0; j < d; j++) {
          if (!batch.is_direct(P, j)) std::memcpy(batch.address(P, j), batch.address(P - 1, j), size_t(B));
        }
      }
    }
    const u64_t t = offset + run.element * stride;
    char* user = buffer + run.element * E;
    for (u64_t q = 0; q < run.count; q++) {
      const u64_t s = run.first + q;
      for (upL_t j = 0; j < d; j++) {
        if (batch.is_direct(P + q, j)) continue;  // moved straight to or from the file
        const u64_t bs = (s * G + g) * L + j * B;
        const u64_t lo = std::max(bs, t), hi = std::min(bs + B, t + E);
        if (lo >= hi) continue;
        unsigned char* path_bytes = batch.address(P + q, j) + (lo - bs);
        if (in) {
          std::memcpy(path_bytes, user + (lo - t), size_t(hi - lo));
        } else {
          std::memcpy(user + (lo - t), path_bytes, size_t(hi - lo));
        }
      }
    }
  }
}

void L1_RaidFile::read(u64_t offset, u64_t stride, u64_t E, u64_t N, char* buffer) {
  if (stride < E) assertion_failure("Invalid Function Parameters:", "L1_RaidFile::read()", "");
  L1_Descriptor& grp = group();
  StripeIterator it(g, config.groups.size(), grp.stripe_bytes(), grp.buffer_blocks, offset, stride, E, N);
  Batch batch;
  auto finish = [&] {
    if (batch.blocks == 0) return;
    multifault_attempts_ = 0;
    map_blocks(batch, offset, stride, E, buffer, false);
    u64_t mask;
    do {
      mask = 0;
      if (grp.mode == RAID_3 && grp.failed == 0) {
        read_paths_checked(batch, mask);
      } else {
        read_paths(batch, false, mask);
      }
    } while (process_raid_la(batch, mask, false) == 0);
    copy(batch, offset, stride, E, buffer, false);
    batch.clear();
  };
  StripeRun run;
  while (it.next(run)) {
    if (run.count == 0) continue;
    if (batch.blocks + run.count > grp.buffer_blocks) finish();
    batch.add(run);
  }
  finish();
}

void L1_RaidFile::write(u64_t offset, u64_t stride, u64_t E, u64_t N, const char* buffer) {
  if (stride < E) assertion_failure("Invalid Function Parameters:", "L1_RaidFile::write()", "");
  L1_Descriptor& grp = group();
  StripeIterator it(g, config.groups.size(), grp.stripe_bytes(), grp.buffer_blocks, offset, stride, E, N);
  Batch batch;
  auto finish = [&] {
    if (batch.blocks == 0) return;
    multifault_attempts_ = 0;
    map_blocks(batch, offset, stride, E, buffer, true);
    u64_t mask;
    if (batch.partial) {
      // The blocks that the elements cover only in part: old bytes first.
      do {
        mask = 0;
        read_paths(batch, true, mask);
      } while (process_raid_la(batch, mask, true) == 0);
    }
    copy(batch, offset, stride, E, (char*)buffer, true);
    do {
      if (grp.mode == RAID_3) compute_parity(batch);
      mask = 0;
      write_paths(batch, mask);
    } while (process_write_faults(mask) == 0);
    batch.clear();
  };
  StripeRun run;
  while (it.next(run)) {
    if (run.count == 0) continue;
    if (batch.blocks + run.count > grp.buffer_blocks) finish();
    batch.add(run);
  }
  finish();
}

////////////////////////////////////////////////////////////////////////////////
// Whole files

L2_RaidFile::L2_RaidFile(L2_Descriptor& c, u64_t bytes, const std::string& file_name, bool open_existing)
    : config(c), name(file_name), size(bytes) {
  const u64_t G = config.groups.size();
  const u64_t span = config.groups[0].stripe_bytes() * G;
  const u64_t n = (size + span - 1) / span;
  for (upL_t g = 0; g < G; g++) groups.push_back(std::make_unique<L1_RaidFile>(config, g, n, name, open_existing));
}

void L2_RaidFile::read(u64_t offset, u64_t stride, u64_t E, u64_t N, void* buffer) {
  run_per_index(groups.size(), [&](u64_t g) { groups[g]->read(offset, stride, E, N, (char*)buffer); });
}

void L2_RaidFile::write(u64_t offset, u64_t stride, u64_t E, u64_t N, const void* buffer) {
  run_per_index(groups.size(), [&](u64_t g) { groups[g]->write(offset, stride, E, N, (const char*)buffer); });
}

void L2_RaidFile::rename(const std::string& new_name, bool read_only) {
  name = new_name;
  for (auto& g : groups) g->rename(new_name, read_only);
}

void L2_RaidFile::keep_files() {
  for (auto& g : groups) {
    for (auto& f : g->files) f->keep = true;
  }
}

bool L2_RaidFile::sync() {
  bool ok = true;
  for (auto& g : groups) ok = g->sync() && ok;
  return ok;
}

}  // namespace kzp
