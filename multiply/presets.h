// The words of the "bench" and "stress" modes: the benchmark size presets and
// the maps from an option word to what it selects.
#pragma once
#include <map>
#include <string>
#include <vector>
#include "multiply/catalogue.h"
#include "platform/types.h"

namespace kzp {

struct SizePreset {
  const char* name;
  u64_t size;
};

// In menu order: 25m .. 2.5t, and 1M .. 128G.
const std::vector<SizePreset>& decimal_size_presets();
const std::vector<SizePreset>& binary_size_presets();

// Every preset name of both lists.
const std::map<std::string, const SizePreset*>& size_preset_map();

// What an option word of the "bench" mode selects.
enum class BenchOption { ParallelFramework, TaskDecomposition, SizePreset };
struct BenchOptionTarget {
  BenchOption option;
  const SizePreset* preset;  // for SizePreset
};
const std::map<std::string, BenchOptionTarget>& bench_option_map();

// What an option word of the "stress" mode selects.
enum class StressOption { Memory, Threads, Duration, Component };
struct StressOptionTarget {
  StressOption option;
  const StressComponent* component;  // for Component; null for one this program lacks
};
const std::map<std::string, StressOptionTarget>& stress_option_map();

}  // namespace kzp
