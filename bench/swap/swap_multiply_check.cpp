// Test Swap Multiply: the settings, the operand writer and the two tests.
#include "bench/swap/swap_multiply_check.h"
#include <algorithm>
#include "bench/stress/operand_words.h"
#include "multiply/registry.h"
#include "numbers/swap_float_mul.h"
#include "platform/system/clocks.h"
#include "platform/console/checked_input.h"
#include "platform/console/console.h"
#include "platform/exceptions.h"
#include "platform/parallel/framework_registry.h"
#include "platform/hashes/hash61.h"
#include "platform/memory/large_heap.h"
#include "multiply/lookup_storage.h"
#include "platform/system/os_info.h"
#include "platform/system/privileges.h"
#include "platform/system/system_info.h"
#include "platform/parallel/threads.h"
#include "storage/folder_lock.h"

namespace tarnex {

using namespace kzp;

namespace {

// MEMORY_CAP bounds both the default memory figure set in the constructor and any cap entered with
// menu option 8.
constexpr u64_t MEMORY_CAP = Environment::MEMORY_CAP;

// Runs one phase: its title, its label on a fresh status line, then its time.
template <typename F>
void phase(StatusLine& status, const char* title, F&& body) {
  // The status line is restarted and the label pushed before body runs, and print_time runs only
  // after body returns, so each phase's time line follows its own work.
  Console::println(title);
  status.restart();
  StatusScope scope(&status);
  scope.push(std::string(title) + " ", 'w', 1);
  body();
  status.print_time('T');
}

// Wraps generate_test_words as a BasicAction so write_operand can fill one half of its buffer on a
// second thread; the three fields must be set before the thread starts, and the run argument is
// ignored.
class GenerateTask : public BasicAction {
 public:
  u64_t* destination = nullptr;
  u64_t count = 0;
  u64_t seed = 0;
  void run(u64_t) override { generate_test_words(destination, count, seed); }
};

void print_notice() {
  Console::println("This is developer-only feature that has been enabled to aid those attempting");
  Console::println("extremely large computations. (i.e. world records)");
  Console::newline();
  Console::println("In the past, there have been bugs in tarnex that manifest only at");
  Console::println("extremely large sizes which are too high for the developers to reach.");
  Console::println("So the only way to sanity check the program at untested sizes is to expose");
  Console::println("this feature to the user.");
  Console::newline();
  Console::println("The idea is this: Prior to attempting a record computation of N digits, ");
  Console::println("you would use this feature to test an N x N digit multiplication.");
  Console::println("If it works, then you can proceed with the computation. If not, then");
  Console::println("it is a bug in the program that will prevent such a computation from");
  Console::println("succeeding. (In such a case, please file a bug.)");
  Console::newline();
  Console::println("As a disclaimer, this test is merely a sanity check and is not full-proof.");
  Console::println("Passing this test does not guarantee that the computation will be successful");
  Console::println("since world record attempts, by their very nature, are uncharted territory.");
  Console::newline();
  Console::println("\n");
}

}  // namespace

// The notice and a pause come before the settings loop; when menu returns, the test object's
// destructor releases the transform and tidies the swap folders.
void test_swap_multiply() {
  print_notice();
  Console::pause();
  SwapMultiplyTest test;
  test.menu();
}

// Bits per decimal digit (log2 of 10) divided by 64 bits per word, plus 1000 words of margin; e.g.
// 1,000,000,000 digits gives 51,905,126.48 + 1000, truncated to 51,906,126 words, and 0 digits
// still gives 1000 words.
u64_t SwapMultiplyTest::words_for(u64_t d) { return (u64_t)((double)d * 3.3219280948873626 / 64 + 1000); }

// Tasks is at least 1, and memory_needed starts at 15/16 of available physical memory after
// capping, e.g. 64 GiB available gives 60 GiB; set_digits may then raise it.
SwapMultiplyTest::SwapMultiplyTest() : framework(default_parallelizer()) {
  words = words_for(digits);
  tasks = Threads::active_processors();
  if (tasks == 0) tasks = 1;
  u64_t available = Environment::available_physical_memory();
  if (available > MEMORY_CAP) available = MEMORY_CAP;
  memory_needed = available / 16 * 15;
  // Nothing of the test can be resumed: an interrupt removes its swap files
  // and the folders made for them.
  swap.config.remove_on_interrupt = true;
  // 0x40000 bytes is 256 KiB, the same as min_io's default; the buffer size is read only after
  // set_min_io, as menu option 6 also does.
  swap.set_min_io(0x40000);
  buffer_memory = swap.get_buffer_size();
  // An algorithm must be chosen before set_digits, which calls through the algorithm pointer.
  select_default_algorithm();
  set_digits(nullptr);
}

SwapMultiplyTest::~SwapMultiplyTest() {
  transform.reset();
  // Its files are gone. The folders of the paths a run used go when they are
  // left empty, whoever made them (an earlier test that was killed leaves
  // them); without a run, only those that this program made.
  if (paths_used)
    swap.config.remove_empty_folders();
  else
    swap.config.remove_made_folders();
  swap.config.clear();
  std::lock_guard<std::mutex> guard(status.lock);
  status.labels.clear();
}

// The lookup uses the product length 2 * words, the same length set_digits passes to
// new_transform.
void SwapMultiplyTest::select_default_algorithm() { algorithm = &swap64_registry().lookup(2 * words); }

// Builds the transform twice: first with a zero budget only to learn its scratch_bytes, then with
// the final working memory. memory_needed is raised to at least tables + buffers + scratch, and
// working memory takes everything above the fixed part; e.g. 1 GiB of tables, 64 MiB of buffers
// and a 60 GiB total leave 58.9375 GiB of working memory.
void SwapMultiplyTest::set_digits(const LookupTables* tables) {
  const upL_t L = (upL_t)(2 * words);
  const u64_t X = swap.min_io_logical;
  auto make = [&](u64_t budget) {
    return tables != nullptr ? algorithm->new_transform(tables, L, budget, X, framework.get(), tasks)
                             : algorithm->new_transform(L, budget, X, tasks);
  };
  // A kz_exception from the chosen algorithm at this size falls back to the default one and
  // retries once; a second failure is not caught here.
  try {
    transform = make(0);
  } catch (const kz_exception&) {
    Console::println("This test size is beyond the limit of the current algorithm.", 'R');
    Console::println("Reverting to default algorithm...", 'R');
    Console::newline();
    Console::pause();
    select_default_algorithm();
    transform = make(0);
  }
  working_memory = transform->scratch_bytes;
  LookupTableSet set;
  // The table size comes from reserving into an empty set and reading its memory; no tables are
  // built here.
  algorithm->reserve_table(set, (u64_t)L * 64);
  table_memory = set.get_memory();
  fixed_memory = table_memory + buffer_memory;
  memory_needed = std::max(memory_needed, fixed_memory + working_memory);
  working_memory = memory_needed - fixed_memory;
  transform = make(working_memory);
  // For W = 51,906,126 words, a square needs 830,498,016 bytes plus transform_bytes, and a
  // multiply needs twice transform_bytes plus 415,249,008 bytes.
  disk_needed = type == 0 ? 16 * words + transform->transform_bytes : 2 * transform->transform_bytes + 8 * words;
}

// Returning false hides option 0: the menu then accepts only 1 to 8, until the address-space check
// and the manage-volume privilege both pass.
bool SwapMultiplyTest::print_settings() {
  Console::println("Current Settings: (select option # to change setting)\n", 'w');
  Console::println_padded(28, "  1     Test Type:", type == 0 ? "Square (N x N -> 2N)" : "Multiply (N x N -> 2N)", 'Y');
  Console::newline();
  Console::println_padded_commas_u(28, "  3     Decimal Digits:", digits, 'G');
  Console::println_padded_commas_u(28, "        Internal Words:", words, 'G');
  Console::newline();
  Console::print_left(28, "  4     Multi-Threading:", 'w');
  framework->print_summary(tasks);
  Console::newline();
  Console::newline();
  Console::print_left(8, "  5", 'g');
  Console::println("View Swap Configuration", 'g');
  Console::print_left(8, "  6", 'g');
  Console::println("Change Swap Configuration", 'g');
  Console::newline();
  Console::print_padded_bytes_u(28, "  7     Min I/O Size", min_io, 'G');
  Console::print("  per smallest unit. ( ", 'w');
  Console::print_bytes(swap.min_io_logical, 'P');
  Console::println(" global )\n", 'w');
  Console::println_padded_bytes_u(28, "  8     Memory Needed", memory_needed, 'Y');
  Console::println_padded_bytes_u(28, "        Disk Needed", disk_needed, 'Y');
  Console::newline();
  Console::newline();
  if (!Environment::check_address_space(8, memory_needed)) return false;
  if (!Environment::has_manage_volume_privilege()) {
    Console::println("        Cannot Start: Swap mode requires administrator privileges.", 'R');
    Console::set_colour('w');
    return false;
  }
  Console::println("  0     Start Computation!", 'w');
  Environment::warn_insufficient_memory(8, memory_needed);
  Environment::warn_swap_privileges(8);
  return true;
}

void SwapMultiplyTest::ask_type() {
  Console::println("Select the type of test:");
  Console::print_left(8, "   0", 'w');
  Console::println("Square (N x N -> 2N digits)", 'Y');
  Console::println("           Generate an N digit number and multiply it by itself.", 'w');
  Console::print_left(8, "   1", 'w');
  Console::println("Multiply (N x N -> 2N digits)", 'Y');
  Console::println("           Generate two N digit numbers and multiply them together.", 'w');
  // Changing the type changes the disk formula in set_digits, so the figures are rebuilt.
  type = (int)Console::read_int_range("option: ", 0, 1, 'T');
  set_digits(nullptr);
}

void SwapMultiplyTest::ask_digits() {
  Console::println("Select the # of decimal digits to test:\n");
  // Zero digits is accepted; words_for still gives 1000 words.
  digits = Console::read_count_range("Digits: ", 0, 1000000000000050ull, 'T');
  words = words_for(digits);
  // The default algorithm is chosen again for the new length, since the previous choice was looked
  // up for the old one.
  select_default_algorithm();
  set_digits(nullptr);
}

// Every setting change ends in set_digits so the memory and disk figures on the screen stay
// current; only option 0 leaves the loop, after one run, and values with no case (such as 2) just
// redraw.
void SwapMultiplyTest::menu() {
  for (;;) {
    Console::print("\n\n\n");
    const bool startable = print_settings();
    Console::newline();
    const u64_t choice = Console::read_int_range("option: ", startable ? 0 : 1, 8, 'T');
    Console::newline();
    switch (choice) {
      case 0: run(); return;
      case 1: ask_type(); break;
      case 3: ask_digits(); break;
      case 4: {
        framework = select_parallelizer();
        // The shown processor count is at least 1; tasks may be set from 1 to 65536 whatever that
        // count is.
        const u64_t processors = std::max<u64_t>(1, Threads::active_processors());
        tasks = Console::read_int_range("Task Decomposition (" + std::to_string(processors) + " processors): ", 1,
                                        65536, 'T');
        set_digits(nullptr);
        break;
      }
      case 5:
        if (swap.is_valid())
          swap.print(disk_needed);
        else
          Console::println("\n\nNo swap configuration set. Will use default path.\n", 'R');
        Console::pause();
        break;
      case 6:
        // After reconfiguring, the chosen min_io is applied again and the buffer size re-read
        // before the figures are rebuilt.
        swap.configure(disk_needed);
        swap.set_min_io(min_io);
        buffer_memory = swap.get_buffer_size();
        set_digits(nullptr);
        break;
      case 7:
        // The sizes a computation's "-minIO" takes, normalised as it does.
        Console::println("Enter a minimum sequential access size: (e.g. 256KB, 2MB, etc...)");
        swap.set_min_io(Console::read_size_checked("Bytes: ", normalise_swap_min_io, 'T'));
        // min_io keeps the physical size the swap configuration settled on, not the raw entry.
        min_io = swap.min_io_physical;
        set_digits(nullptr);
        break;
      case 8: {
        Console::println("Please Select a Memory Cap:");
        Console::println("Enter a memory limit: (e.g. 768MB, 2.5GB, etc...)");
        const u64_t bytes = Console::read_size_checked("Bytes: ", memory_size_refusal, 'T');
        // The cap is clamped to MEMORY_CAP, and set_digits may still raise it to the fixed memory
        // plus the transform's scratch.
        memory_needed = bytes > MEMORY_CAP ? MEMORY_CAP : bytes;
        set_digits(nullptr);
        break;
      }
      default: break;
    }
  }
}

// Double buffering over two halves of H = B / 2 words: the first block is generated on this
// thread, then each loop writes the filled half while a second thread generates the next block
// into the other half, and the last block is written after the loop. E.g. n = 10, B = 8: H = 4,
// blocks = 3, writes of 4, 4 and 2 words with fractions 0/3 to 3/3. n must be at least 1 and B at
// least 2, since (n - 1) / H divides by H.
void SwapMultiplyTest::write_operand(OperandStream& stream, u64_t n, u64_t seed, u64_t* buffer, u64_t B,
                                     StatusLine* status) {
  const u64_t H = B / 2;
  u64_t* halves[2] = {buffer, buffer + H};
  const u64_t blocks = (n - 1) / H + 1;
  u64_t c = std::min(n, H);
  {
    StatusScope scope(status);
    scope.push_fraction(0, blocks, 'G', 1);
    generate_test_words(halves[0], c, seed);
  }
  n -= c;
  // The seed grows by each block's word count, so a block's seed is the start seed plus the words
  // before it.
  seed += c;
  int filled = 0;
  for (u64_t k = 1; n > 0; k++) {
    StatusScope scope(status);
    scope.push_fraction(k, blocks, 'G', 1);
    const u64_t next = std::min(n, H);
    GenerateTask task;
    task.destination = halves[1 - filled];
    task.count = next;
    task.seed = seed;
    Threads::Thread generator;
    generator.start(0, task, 0);
    stream.file->write(stream.position, 8 * c, halves[filled]);
    // The wait must come before the halves swap roles: the next loop writes the half this
    // generator fills and generates into the half just written.
    generator.wait();
    stream.position += 8 * c;
    seed += next;
    n -= next;
    filled = 1 - filled;
    c = next;
  }
  StatusScope scope(status);
  scope.push_fraction(blocks, blocks, 'G', 1);
  stream.file->write(stream.position, 8 * c, halves[filled]);
  stream.position += 8 * c;
}

// Order matters: a default swap path if none is set, the folder locks, then memory and privilege
// checks, memory reservation, table building, a transform rebuilt over the built tables, the I/O
// buffers, and finally the test.
bool SwapMultiplyTest::run() {
  // The operands and products are swap files of fixed names: a path that
  // another program computes or tests on is refused before anything is
  // reserved, and held until they are gone.
  if (!swap.is_valid()) swap.reset_default();
  FolderLocks path_locks;
  if (const std::string busy = path_locks.take(swap.config.path_folders(), true, true); !busy.empty())
    refuse_busy_folder(busy, "Another program is using this swap path.");
  // paths_used is set only after the locks are taken and checked, so the destructor removes
  // emptied folders only once a run has used the paths.
  paths_used = true;
  Environment::confirm_available_memory(memory_needed);
  default_allocator->prepare();
  Environment::require_swap_privileges();
  Console::println("\n");
  framework->start();

  LargeHeapBuffer work, table_block;
  // Working memory gets 0x100040 bytes of margin; the table block is at least 64 bytes so a zero
  // table size still allocates.
  work.allocate(framework.get(), tasks, "Reserving Working Memory...         ", working_memory + 0x100040, 64);
  table_block.allocate(framework.get(), tasks, "Constructing Twiddle Tables...      ",
                       std::max<u64_t>(table_memory, 64), 64);
  LookupTableSet set;
  // The set is reserved for the same 2 * words * 64 that set_digits used, and its size set to that
  // figure before the tables are built into the table block.
  algorithm->reserve_table(set, 2 * words * 64);
  set.size = 2 * words * 64;
  LookupTableEntry tables;
  LookupTableBuffer::build(tables, table_block.data, set);
  // Rebuilds the transform over the built tables; the memory figures are recomputed with them.
  set_digits(&tables.tables);

  Console::print("Allocating I/O Buffers...           ");
  swap.allocate_buffers(default_allocator);
  // The buffer size is read again after the real allocation.
  buffer_memory = swap.get_buffer_size();
  Console::println_bytes(buffer_memory, 'G');
  Console::set_colour('w');
  Console::println("\n");

  // The one working block serves operand generation, hashing and the transforms alike.
  const bool passed = type == 0 ? run_square(work.data, working_memory) : run_multiply(work.data, working_memory);
  transform.reset();
  return passed;
}

namespace {

// The report that ends both tests.
bool report(u64_t actual, u64_t expected) {
  // The hashes print as signed values; the test passes only when they are equal.
  Console::println_labelled_s("Actual Hash  ", (s64_t)actual, 'Y');
  Console::println_labelled_s("Expected Hash", (s64_t)expected, 'Y');
  Console::newline();
  const bool passed = actual == expected;
  if (passed)
    Console::println("Test Succeeded", 'G');
  else
    Console::println("Test Failed", 'R');
  Console::set_colour('w');
  return passed;
}

void print_times(double compute, double total, const CpuUsageTimer& timer) {
  Console::print("Compute Time:  ");
  Console::println_seconds(compute, 'G');
  Console::print("Total Time:    ");
  Console::println_seconds(total, 'G');
  Console::newline();
  timer.print();
  Console::newline();
}

}  // namespace

// A is written from seed 0 and B from seed W, so the operands differ. Each operand's file is
// dropped as soon as its forward transform exists, fmul writes the 2W-word product into C, and
// compute time runs from the first transform to the end of fmul.
bool SwapMultiplyTest::run_multiply(void* buffer, u64_t bytes) {
  const WallClock start = WallClock::now();
  const u64_t W = words;
  u64_t* words_buffer = static_cast<u64_t*>(buffer);
  const u64_t buffer_words = bytes / 8;
  std::unique_ptr<SwapFile> A = swap.make_swapfile_u64(W, "A.sf"), B = swap.make_swapfile_u64(W, "B.sf");
  phase(status, "Generating operand A:", [&] {
    OperandStream s{A.get(), 0};
    write_operand(s, W, 0, words_buffer, buffer_words, &status);
  });
  phase(status, "Generating operand B:", [&] {
    OperandStream s{B.get(), 0};
    write_operand(s, W, W, words_buffer, buffer_words, &status);
  });
  Console::newline();
  u64_t hA = 0, hB = 0, hC = 0;
  phase(status, "Hashing operand A:", [&] {
    hA = hash_swap_words({A.get(), 0}, W, 0, words_buffer, buffer_words, &status);
  });
  phase(status, "Hashing operand B:", [&] {
    hB = hash_swap_words({B.get(), 0}, W, 0, words_buffer, buffer_words, &status);
  });
  Console::newline();

  const WallClock compute_start = WallClock::now();
  CpuUsageTimer timer;
  timer.start();
  std::unique_ptr<SwapFile> Ta, Tb, C;
  phase(status, "Forward Transform A:", [&] {
    transform->forward_to_swapfile(Ta, swap, "Ta.sf", {A.get(), 0}, W, buffer, bytes, &status);
    // Releasing A here frees its swap file before B is transformed.
    A.reset();
  });
  phase(status, "Forward Transform B:", [&] {
    transform->forward_to_swapfile(Tb, swap, "Tb.sf", {B.get(), 0}, W, buffer, bytes, &status);
    B.reset();
  });
  phase(status, "Inverse Transform C:", [&] {
    transform->fmul_to_swapfile(C, swap, Ta, Tb, "C.sf", 2 * W, 0, 2 * W, buffer, bytes, &status);
  });
  Console::newline();
  const double compute = WallClock::seconds(WallClock::now(), compute_start);
  // The hook runs after the compute time is taken and before C is hashed.
  if (before_hashing) before_hashing(*C);
  phase(status, "Hashing operand C:", [&] {
    hC = hash_swap_words({C.get(), 0}, 2 * W, 0, words_buffer, buffer_words, &status);
  });
  Console::newline();
  print_times(compute, WallClock::seconds(WallClock::now(), start), timer);
  // The product's hash must equal the product of the operand hashes modulo 2^61 - 1.
  u64_t expected = hA;
  mulmod61(expected, hB);
  return report(hC, expected);
}

// One operand: after its forward transform A is dropped, the transform is squared in place, C is
// made only then and the inverse writes 2W words into it from offset 0; the expected hash is hA
// squared modulo 2^61 - 1.
bool SwapMultiplyTest::run_square(void* buffer, u64_t bytes) {
  const WallClock start = WallClock::now();
  const u64_t W = words;
  u64_t* words_buffer = static_cast<u64_t*>(buffer);
  const u64_t buffer_words = bytes / 8;
  std::unique_ptr<SwapFile> A = swap.make_swapfile_u64(W, "A.sf");
  phase(status, "Generating operand A:", [&] {
    OperandStream s{A.get(), 0};
    write_operand(s, W, 0, words_buffer, buffer_words, &status);
  });
  Console::newline();
  u64_t hA = 0, hC = 0;
  phase(status, "Hashing operand A:", [&] {
    hA = hash_swap_words({A.get(), 0}, W, 0, words_buffer, buffer_words, &status);
  });
  Console::newline();

  const WallClock compute_start = WallClock::now();
  CpuUsageTimer timer;
  timer.start();
  std::unique_ptr<SwapFile> Ta, C;
  phase(status, "Forward Transform A:", [&] {
    transform->forward_to_swapfile(Ta, swap, "Ta.sf", {A.get(), 0}, W, buffer, bytes, &status);
    A.reset();
  });
  phase(status, "Inverse Transform C:", [&] {
    const SwapRef t{Ta.get(), 0};
    transform->pointwise_sqr(t, t, buffer, bytes, &status);
    // C is created after the squaring, with A already gone, so this phase holds only Ta and C on
    // disk.
    C = swap.make_swapfile_u64(2 * W, "C.sf");
    transform->inverse_t<u64_t>(t, {C.get(), 0}, 0, 2 * W, buffer, bytes, &status);
    Ta.reset();
  });
  Console::newline();
  timer.stop();
  const double compute = WallClock::seconds(WallClock::now(), compute_start);
  if (before_hashing) before_hashing(*C);
  phase(status, "Hashing operand C:", [&] {
    hC = hash_swap_words({C.get(), 0}, 2 * W, 0, words_buffer, buffer_words, &status);
  });
  Console::newline();
  print_times(compute, WallClock::seconds(WallClock::now(), start), timer);
  u64_t expected = hA;
  mulmod61(expected, hA);
  return report(hC, expected);
}

}  // namespace tarnex
