// Overhead of the parallel frameworks: time per task of a range of tiny tasks and
// time per fork of a run_two recursion, next to "none" and as ratios to it.
//
// Usage: framework_overhead [range size] [fork depth] [repeats]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include "platform/parallel/framework_registry.h"
#include "platform/parallel/frameworks.h"
#include "platform/parallel/threads.h"

using namespace kzp;

namespace {

struct TinyTask : BasicAction {
  explicit TinyTask(u64_t n) : out(n) {}
  void run(u64_t i) override { out[i] = i * 3 + 1; }
  std::vector<u64_t> out;
};

struct Fork : BasicAction {
  Fork(BasicParallelizer& f, int depth) : framework(f), depth(depth) {}
  void run(u64_t) override { run(); }
  void run() override {
    if (depth == 0) {
      leaves = 1;
      return;
    }
    Fork a(framework, depth - 1), b(framework, depth - 1);
    framework.run_two(a, b);
    leaves = a.leaves + b.leaves;
  }
  BasicParallelizer& framework;
  int depth;
  u64_t leaves = 0;
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Result {
  std::string label;
  double ns_per_task;
  double ns_per_fork;
  u64_t n;
  int depth;
};

Result measure(const std::string& label, BasicParallelizer& f, u64_t n, int depth, int repeats) {
  f.start();
  double best_range = 1e30, best_fork = 1e30;
  TinyTask task(n);
  for (int r = 0; r < repeats; r++) {
    auto t0 = std::chrono::steady_clock::now();
    f.run_range(task, 0, n);
    best_range = std::min(best_range, seconds_since(t0));

    Fork root(f, depth);
    t0 = std::chrono::steady_clock::now();
    root.run();
    best_fork = std::min(best_fork, seconds_since(t0));
    if (root.leaves != (u64_t(1) << depth)) {
      std::printf("%s: wrong leaf count\n", label.c_str());
      std::exit(1);
    }
  }
  for (u64_t i = 0; i < n; i++) {
    if (task.out[i] != i * 3 + 1) {
      std::printf("%s: index %llu not run\n", label.c_str(), (unsigned long long)i);
      std::exit(1);
    }
  }
  f.rebuild();
  double forks = double((u64_t(1) << depth) - 1);
  return {label, best_range * 1e9 / double(n), best_fork * 1e9 / forks, n, depth};
}

}  // namespace

int main(int argc, char** argv) {
  u64_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : (sizeof(void*) == 4 ? 1 << 14 : 1 << 18);
  int depth = argc > 2 ? std::atoi(argv[2]) : (sizeof(void*) == 4 ? 12 : 16);
  int repeats = argc > 3 ? std::atoi(argv[3]) : 5;
  u64_t P = Threads::active_processors();
  std::printf("Framework overhead: %llu tiny tasks per range, forks %d levels deep, best of %d, %llu processors\n\n",
              (unsigned long long)n, depth, repeats, (unsigned long long)P);

  std::vector<Result> results;
  NoParallelizer none;
  results.push_back(measure("none", none, n, depth, repeats));

  PushPoolParallelizer limited;
  limited.threads = P;
  results.push_back(measure("pushpool (" + std::to_string(P) + " workers)", limited, n, depth, repeats));
  // As the registry makes it. The unlimited pool adds a worker whenever a push
  // finds none idle, and every waiting fork holds its worker, so large ranges of
  // tiny tasks grow it to thousands of workers: it is measured on smaller sizes.
  PushPoolParallelizer unlimited;
  results.push_back(
      measure("pushpool (unlimited)", unlimited, std::min<u64_t>(n, 1 << 13), std::min(depth, 10), repeats));

  auto cilk = make_parallelizer("cilk");  // 64-bit program only
  if (cilk)
    results.push_back(measure("cilk (" + std::to_string(cilk->threads) + " workers)", *cilk, n, depth, repeats));
  auto winpool = make_parallelizer("winpool");
  results.push_back(measure("winpool", *winpool, n, depth, repeats));

  std::printf("%-26s %12s %10s %12s %10s   %s\n", "framework", "ns/task", "x none", "ns/fork", "x none", "sizes");
  for (const Result& r : results) {
    std::printf("%-26s %12.1f %10.2f %12.1f %10.2f   %llu tasks, depth %d\n", r.label.c_str(), r.ns_per_task,
                r.ns_per_task / results[0].ns_per_task, r.ns_per_fork, r.ns_per_fork / results[0].ns_per_fork,
                (unsigned long long)r.n, r.depth);
  }
  std::printf(
      "\nTimes are wall-clock per task or fork over the whole run (the parallel\n"
      "frameworks spread the work over the processors); ratios are to \"none\".\n");
  return 0;
}
