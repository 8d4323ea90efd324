// The I/O performance analysis of the swap storage: sequential and strided
// ("threshold non-sequential") bandwidth of a test swap file, and a streaming
// experiment that overlaps one in-memory block pass of the out-of-core VST
// transform with the disk transfers around it, ending in notes on the
// "Min I/O Size" setting and the disk bandwidth.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "platform/memory/large_heap.h"
#include "platform/parallel/parallel.h"
#include "platform/console/status_line.h"
#include "platform/types.h"
#include "storage/folder_lock.h"
#include "storage/raid/raid_descriptor.h"

namespace tarnex {

class IoAnalysisSettings {
 public:
  std::unique_ptr<kzp::BasicParallelizer> framework;
  kzp::RaidFileDescriptor swap;
  kzp::u64_t memory;     // working memory in bytes
  kzp::u64_t file_size;  // the test file: at least 8 x memory
  kzp::u64_t min_io = 0x40000;
  kzp::u64_t tasks;
  kzp::u64_t buffer_bytes = 0;  // the descriptor's I/O buffers as last read
  kzp::LargeHeapBuffer working;
  // The swap paths' folders, this program's from the start of a run until its
  // test file is gone. Whatever ends the process meanwhile removes those left
  // empty, as the end of a run does (the descriptor's), whoever made them.
  kzp::FolderLocks path_locks;
  std::unique_ptr<kzp::SwapFile> test_file;
  char* working_start = nullptr;
  kzp::StatusLine status{1.0, false, 79};

  // 15/16 of the available memory, a test file 8 times that, the default
  // framework, one task per processor, no swap configuration yet.
  IoAnalysisSettings();
  // Releases the test file, the working memory and the framework; the
  // descriptor reports swap files still open.
  ~IoAnalysisSettings();

  // Sets the memory (a test file 8 times as large).
  void set_memory(kzp::u64_t bytes);
  // Sets the minimum I/O size as "-minIO" and the screen's prompt both take
  // it (normalise_min_io): an empty text, else the refusal, min_io unchanged.
  std::string set_min_io(kzp::u64_t bytes);
  // The strided tests move blocks of the global minimum I/O size within the
  // working memory: a larger block leaves nothing to measure. True when the
  // minimum I/O size asked for and (with global) the global one derived from
  // it both fit the memory; otherwise prints the refusal and its figures.
  bool min_io_fits(bool global = true) const;
  // Before every screen and every run: the I/O buffers' size, the memory
  // raised to twice them when smaller (the test file kept at 8 times the
  // memory, so the strided tests stay inside it), and the minimum I/O handed
  // to the descriptor.
  void refresh();
  // The screen loop; returns after a run. A start that is refused (what the
  // command line refuses, or what the run cannot have) comes back to the
  // screen, with nothing made, so that the settings can be changed.
  void menu();
  // Draws the screen; true when the analysis may start.
  bool print_screen();
  // The analysis itself; false when it cannot start (the reason printed):
  // memory beyond the address space or refused by the allocator, a test file
  // larger than the free disk space, an unwritable working folder for the
  // default path, a path another program holds. Nothing is then reserved
  // (the locks taken are released), and no folder is made for the default
  // path.
  bool run();
  // Takes the configured paths' folders (path_locks); false, with the
  // refusal printed and nothing held, when another program holds one.
  bool lock_paths();
  // The folders of the paths a run uses: the configured ones, or the default
  // path's (which the run makes last).
  std::vector<std::string> run_folders() const;
};

// The outcome of the streaming experiment.
struct StreamingResult {
  kzp::u64_t bytes = 0;
  double compute_seconds = 0;
  double disk_seconds = 0;
};

// Bytes per second of writing (reading) the working memory at consecutive
// offsets of the test file, over at least two passes.
double measure_sequential(IoAnalysisSettings& s, bool write, int passes);
// The strided bandwidth at the global minimum I/O size relative to the
// sequential one.
double measure_strided(IoAnalysisSettings& s, bool write, double sequential, int passes);
// The streaming experiment; answers its colour ('R', 'Y', 'G', 'T', 'B').
char measure_streaming(IoAnalysisSettings& s);
// The transform length whose plan uses the most of the memory, its block pass
// timed against the transfers that would surround it.
StreamingResult find_VST_streaming_size(kzp::SwapDescriptor& swap, char* working, kzp::u64_t memory,
                                        kzp::BasicParallelizer* framework, kzp::u64_t tasks, kzp::StatusLine* status);

// A bandwidth in bytes per second, coloured by how fast it is.
void print_bandwidth(kzp::u64_t bytes_per_second);
void print_streaming_notes(char verdict);
// The memory prompt of the screen: a memory size as "-M" takes it, asked
// again when refused; then at least 128 MiB and at most the program's cap.
kzp::u64_t prompt_io_memory();

}  // namespace tarnex
