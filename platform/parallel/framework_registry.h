// The registry of parallel frameworks: creation by key, the selection menu and
// the default framework of a new computation.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "platform/parallel/frameworks.h"

namespace kzp {

struct ParallelizerRecord {
  const char* key;
  const char* name;
  std::unique_ptr<BasicParallelizer> (*factory)();
};

// In menu order: none, cppasync, spawn, pushpool, winpool, cilk (64-bit only).
const std::vector<ParallelizerRecord>& parallelizer_registry();

// A new framework for the key (exact, case-sensitive), or null for an unknown key.
std::unique_ptr<BasicParallelizer> make_parallelizer(const std::string& key);
// Lists the frameworks and returns a new one of the user's choice.
std::unique_ptr<BasicParallelizer> select_parallelizer();
// The framework of a new computation: the push pool with an unlimited pool when
// fewer than 2 processor groups are active, else "cilk" on every processor.
std::unique_ptr<BasicParallelizer> default_parallelizer();

// Replaces the framework in the slot by a new one made from the key. An unknown
// key leaves the slot as it was and answers "Unknown framework."; success
// answers null.
const char* set_parallelizer_by_key(std::unique_ptr<BasicParallelizer>& slot, const std::string& key);

// Process-wide frameworks: the single-threaded one of the stress tester's
// workers, and the library interface's initial default.
extern NoParallelizer static_no_parallelizer;
extern WinPoolParallelizer static_winpool_parallelizer;

}  // namespace kzp
