#include "platform/system/interrupts.h"
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include "platform/console/terminal.h"

namespace kzp {

namespace {

// The handler may only use what is safe in a signal handler: the slots of
// paths below and unlink(), rmdir(), open(), flock(), close(), write(),
// raise(), pthread_kill().
// Slots come in chunks, made as the registrations need them (a swap storage
// of many paths registers a few files on each) and never freed, so that the
// handler can walk them without a lock.
constexpr int CHUNKS = 64;
constexpr int CHUNK_SLOTS = 64;
constexpr size_t PATH_BYTES = 4096;

// A slot's path is written before its kind is set; the handler reads only
// the slots whose kind is set.
enum SlotKind : int { FREE_SLOT = 0, FILE_SLOT = 1, FOLDER_SLOT = 2, UNHELD_FOLDER_SLOT = 3 };

struct Slot {
  std::atomic<int> kind{FREE_SLOT};
  char path[PATH_BYTES];
};

struct Chunk {
  Slot slots[CHUNK_SLOTS];
};

std::atomic<Chunk*> chunks[CHUNKS];
// Registrations take turns; the handler only reads the slots marked used.
std::mutex registration;

pthread_t main_thread;
std::atomic<bool> main_thread_known{false};

// A folder that another program may have taken since this one made it goes
// only while nobody holds its lock (a file system without locks has nothing
// to guard with).
void remove_unheld_folder(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) (void)::rmdir(path);
  (void)::close(fd);
}

void remove_all(int kind) {
  for (int c = 0; c < CHUNKS; c++) {
    Chunk* chunk = chunks[c].load(std::memory_order_acquire);
    if (chunk == nullptr) break;  // made in order
    for (Slot& slot : chunk->slots) {
      if (slot.kind.load(std::memory_order_acquire) != kind) continue;
      if (kind == FILE_SLOT)
        (void)::unlink(slot.path);
      else if (kind == FOLDER_SLOT)
        (void)::rmdir(slot.path);  // refused while anything is left in it
      else
        remove_unheld_folder(slot.path);
    }
  }
}

// The files first: a folder goes only once it is empty.
void remove_registered() {
  remove_all(FILE_SLOT);
  remove_all(FOLDER_SLOT);
  remove_all(UNHELD_FOLDER_SLOT);
}

// What every end by a signal does after the removal: the terminal as it was,
// then the signal's default action.
void end_by(int signal_number) {
  Terminal::restore_after_signal();
  if (::isatty(1)) {
    static const char reset[] = "\x1b[0m\n";
    ssize_t ignored = ::write(1, reset, sizeof(reset) - 1);
    (void)ignored;
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void on_signal(int signal_number) {
  // The main thread makes the files and registers them: on its own thread
  // the handler runs either before a file is made or after it is registered.
  // Here it only hands the signal on and returns; the transfer it
  // interrupted goes on (SA_RESTART).
  if (main_thread_known.load() && !pthread_equal(pthread_self(), main_thread)) {
    (void)::pthread_kill(main_thread, signal_number);
    return;
  }
  remove_registered();
  end_by(signal_number);
}

// A fault cannot wait for the main thread: the thread it reaches removes what
// is registered. The signal, blocked while its handler runs, is raised again
// and ends the process by its default action (a core dump where the system
// makes one) once the handler returns.
void on_fatal_signal(int signal_number) {
  remove_registered();
  end_by(signal_number);
}

void interrupt_signals(sigset_t& set) {
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
}

void install(int signal_number, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  struct sigaction previous;
  // A signal the parent chose to ignore (nohup, a background job) stays ignored.
  if (::sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) return;
  ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

void install_interrupt_handlers() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  main_thread = pthread_self();
  main_thread_known.store(true);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) install(s, on_signal);
  for (int s : {SIGQUIT, SIGPIPE, SIGXFSZ, SIGXCPU, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    install(s, on_fatal_signal);
}

void remove_registered_paths() {
  // Registrations wait meanwhile: a slot is not reused under the walk.
  std::lock_guard<std::mutex> lock(registration);
  remove_registered();
}

RemoveOnInterrupt::RemoveOnInterrupt(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) add_file(path);
}

namespace {

// A free slot with the path and its kind, or -1 when the path is too long or
// every slot is taken.
int take_slot(const std::string& path, int kind) {
  if (path.size() >= PATH_BYTES) return -1;
  std::lock_guard<std::mutex> lock(registration);
  for (int c = 0; c < CHUNKS; c++) {
    Chunk* chunk = chunks[c].load(std::memory_order_acquire);
    if (chunk == nullptr) {
      chunk = new Chunk();
      chunks[c].store(chunk, std::memory_order_release);
    }
    for (int i = 0; i < CHUNK_SLOTS; i++) {
      Slot& slot = chunk->slots[i];
      if (slot.kind.load() != FREE_SLOT) continue;
      std::memcpy(slot.path, path.c_str(), path.size() + 1);
      slot.kind.store(kind, std::memory_order_release);
      return c * CHUNK_SLOTS + i;
    }
  }
  return -1;
}

}  // namespace

void RemoveOnInterrupt::add_file(const std::string& path) {
  const int slot = take_slot(path, FILE_SLOT);
  if (slot >= 0) slots_.push_back(slot);
}

void RemoveOnInterrupt::add_folder(const std::string& path) {
  const int slot = take_slot(path, FOLDER_SLOT);
  if (slot >= 0) slots_.push_back(slot);
}

void RemoveOnInterrupt::add_unheld_folder(const std::string& path) {
  const int slot = take_slot(path, UNHELD_FOLDER_SLOT);
  if (slot >= 0) slots_.push_back(slot);
}

RemoveOnInterrupt::~RemoveOnInterrupt() {
  std::lock_guard<std::mutex> lock(registration);
  for (int i : slots_) chunks[i / CHUNK_SLOTS].load()->slots[i % CHUNK_SLOTS].kind.store(FREE_SLOT);
}

DeferInterrupts::DeferInterrupts() {
  sigset_t set;
  interrupt_signals(set);
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

DeferInterrupts::~DeferInterrupts() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace kzp
