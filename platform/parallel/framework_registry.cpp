/*
 * Keeps one static table of frameworks, each entry holding a key, a menu name and a factory.
 * Creation by key, the console menu and set_parallelizer_by_key all read that table, so its order
 * is also the menu numbering. The cilk entry exists only in TARNEX_X64 builds and is made for
 * every active processor. default_parallelizer builds its framework directly instead of going
 * through the table.
 */
#include "platform/parallel/framework_registry.h"
#include "platform/console/console.h"
#include "platform/text.h"
#include "platform/parallel/threads.h"

namespace kzp {

// Process-wide instances, constructed during static initialization rather than through the
// registry.
NoParallelizer static_no_parallelizer;
WinPoolParallelizer static_winpool_parallelizer;

namespace {

template <class T>
std::unique_ptr<BasicParallelizer> make() {
  return std::make_unique<T>();
}

#if defined(TARNEX_X64)
std::unique_ptr<BasicParallelizer> make_cilk() {
  return std::make_unique<CilkParallelizer>(Threads::active_processors());
}
#endif

}  // namespace

const std::vector<ParallelizerRecord>& parallelizer_registry() {
  // The function-local static is built once on the first call, so the registry has no
  // static-initialization order problem.
  static const std::vector<ParallelizerRecord> records = {
    {"none", "None (No Multi-threading)", &make<NoParallelizer>},
    {"cppasync", "C++ std::async()", &make<AsyncParallelizer>},
    {"spawn", "Thread Spawn (1 Thread/Task)", &make<SpawnParallelizer>},
    {"pushpool", "Push Pool", &make<PushPoolParallelizer>},
    {"winpool", "Linux Thread Pool", &make<WinPoolParallelizer>},
#if defined(TARNEX_X64)
    {"cilk", "Cilk Plus Work-Stealing", &make_cilk},
#endif
  };
  return records;
}

std::unique_ptr<BasicParallelizer> make_parallelizer(const std::string& key) {
  // Linear scan where the first exact match wins; comparing a std::string with the const char* key
  // is case-sensitive.
  for (const ParallelizerRecord& r : parallelizer_registry())
    if (key == r.key) return r.factory();
  return nullptr;
}

std::unique_ptr<BasicParallelizer> select_parallelizer() {
  const auto& records = parallelizer_registry();
  Console::println("Select a parallel computing framework:\n", 'w');
  for (upL_t i = 0; i < records.size(); i++) {
    Console::print_right(4, std::to_string(i), 'w');
    Console::print("    ");
    Console::println(records[i].name, 'T');
  }
  Console::newline();
  // Options are 0 to size-1, for example 0 to 4 without the cilk entry, so the index below is
  // always in range.
  s64_t option = Console::read_int_range("option: ", 0, records.size() - 1, 'T');
  return records[upL_t(option)].factory();
}

std::unique_ptr<BasicParallelizer> default_parallelizer() {
#if defined(TARNEX_X64)
  if (Threads::active_groups() >= 2) return std::make_unique<CilkParallelizer>(Threads::active_processors());
#endif
  return std::make_unique<PushPoolParallelizer>();
}

const char* set_parallelizer_by_key(std::unique_ptr<BasicParallelizer>& slot, const std::string& key) {
  // The new framework is made before the slot is touched, so an unknown key never destroys the
  // current one.
  std::unique_ptr<BasicParallelizer> made = make_parallelizer(key);
  if (!made) return "Unknown framework.";
  slot = std::move(made);
  return nullptr;
}

}  // namespace kzp
