// What the developers' timing benchmarks share: a wall clock, the time of one
// call measured over enough calls, and a comma-separated list of lengths.
#pragma once
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>
#include "platform/types.h"

namespace bench_timing {

inline double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds per call of f: the call count doubles until a run takes `seconds`.
template <class F>
double per_call(F&& f, double seconds) {
  int reps = 1;
  for (;;) {
    const double t0 = now();
    for (int r = 0; r < reps; r++) f();
    const double t = now() - t0;
    if (t > seconds || reps >= (1 << 20)) return t / reps;
    reps *= 2;
  }
}

// "a,b,c" as lengths; entries that are not positive numbers are skipped.
inline std::vector<kzp::upL_t> parse_lengths(const std::string& list) {
  std::vector<kzp::upL_t> n;
  for (size_t at = 0; at <= list.size();) {
    size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    const long v = std::atol(list.substr(at, comma - at).c_str());
    if (v > 0) n.push_back(kzp::upL_t(v));
    at = comma + 1;
  }
  return n;
}

}  // namespace bench_timing
