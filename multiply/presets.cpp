/*
 * Builds the size presets and the option-word maps of the bench and stress modes once, on first
 * use. Each table lives in a function-local static and is returned by reference, so the preset and
 * component pointers kept in the maps stay valid for the program's life. The bench map is built
 * from the preset map, so asking for it builds both preset lists first.
 */
#include "multiply/presets.h"

namespace kzp {

const std::vector<SizePreset>& decimal_size_presets() {
  // The names are the option words themselves; the sizes are exact decimal counts, e.g. "2.5b" is
  // 2500000000.
  static const std::vector<SizePreset> list = {
      {"25m", 25000000ull},      {"50m", 50000000ull},      {"100m", 100000000ull},   {"250m", 250000000ull},
      {"500m", 500000000ull},    {"1b", 1000000000ull},     {"2.5b", 2500000000ull},  {"5b", 5000000000ull},
      {"10b", 10000000000ull},   {"25b", 25000000000ull},   {"50b", 50000000000ull},  {"100b", 100000000000ull},
      {"250b", 250000000000ull}, {"500b", 500000000000ull}, {"1t", 1000000000000ull}, {"2.5t", 2500000000000ull},
  };
  return list;
}

const std::vector<SizePreset>& binary_size_presets() {
  // Powers of two from 2^20 ("1M") to 2^37 ("128G").
  static const std::vector<SizePreset> list = {
      {"1M", 1ull << 20},  {"2M", 1ull << 21},  {"4M", 1ull << 22},   {"8M", 1ull << 23},   {"16M", 1ull << 24},
      {"32M", 1ull << 25}, {"64M", 1ull << 26}, {"128M", 1ull << 27}, {"256M", 1ull << 28}, {"512M", 1ull << 29},
      {"1G", 1ull << 30},  {"2G", 1ull << 31},  {"4G", 1ull << 32},   {"8G", 1ull << 33},   {"16G", 1ull << 34},
      {"32G", 1ull << 35}, {"64G", 1ull << 36}, {"128G", 1ull << 37},
  };
  return list;
}

const std::map<std::string, const SizePreset*>& size_preset_map() {
  static const std::map<std::string, const SizePreset*> map = [] {
    std::map<std::string, const SizePreset*> m;
    // emplace leaves an existing key alone, so a name in both lists would keep its decimal entry;
    // &p points into a static vector that is never changed once built.
    for (const SizePreset& p : decimal_size_presets()) m.emplace(p.name, &p);
    for (const SizePreset& p : binary_size_presets()) m.emplace(p.name, &p);
    return m;
  }();
  return map;
}

const std::map<std::string, BenchOptionTarget>& bench_option_map() {
  static const std::map<std::string, BenchOptionTarget> map = [] {
    std::map<std::string, BenchOptionTarget> m;
    m.emplace("-PF", BenchOptionTarget{BenchOption::ParallelFramework, nullptr});
    m.emplace("-TD", BenchOptionTarget{BenchOption::TaskDecomposition, nullptr});
    // Each preset name becomes an option word of its own, carrying the pointer from
    // size_preset_map.
    for (const auto& [name, preset] : size_preset_map())
      m.emplace(name, BenchOptionTarget{BenchOption::SizePreset, preset});
    return m;
  }();
  return map;
}

const std::map<std::string, StressOptionTarget>& stress_option_map() {
  static const std::map<std::string, StressOptionTarget> map = [] {
    std::map<std::string, StressOptionTarget> m;
    m.emplace("-M", StressOptionTarget{StressOption::Memory, nullptr});
    m.emplace("-T", StressOptionTarget{StressOption::Threads, nullptr});
    m.emplace("-D", StressOptionTarget{StressOption::Duration, nullptr});
    // These are added after -M, -T and -D, so a component code equal to one of them would be
    // dropped by emplace.
    for (const StressComponent& c : stress_components())
      m.emplace(c.code, StressOptionTarget{StressOption::Component, &c});
    // A code already taken by a component here keeps its component; only codes still free get a
    // null target.
    for (const std::string& code : stress_components_elsewhere())
      m.emplace(code, StressOptionTarget{StressOption::Component, nullptr});
    return m;
  }();
  return map;
}

namespace {
// The tables are built before the program's own code runs.
const bool tables_built = (bench_option_map(), stress_option_map(), true);
}  // namespace

}  // namespace kzp
