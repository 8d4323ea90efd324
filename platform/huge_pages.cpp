#include "platform/huge_pages.h"
#include <cstdio>
#include <cstring>
#include "platform/errors.h"

namespace kzp {

// Value of one "Key:   123 kB" line of /proc/meminfo (the unit is dropped); 0 when
// the key is missing.
static u64_t meminfo_value(const char* key) {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return 0;
  char line[256];
  u64_t value = 0;
  size_t len = std::strlen(key);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, key, len) == 0 && line[len] == ':') {
      unsigned long long v = 0;
      if (std::sscanf(line + len + 1, "%llu", &v) == 1) value = v;
      break;
    }
  }
  std::fclose(f);
  return value;
}

static u64_t read_u64_file(const char* path) {
  std::FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  unsigned long long v = 0;
  if (std::fscanf(f, "%llu", &v) != 1) v = 0;
  std::fclose(f);
  return v;
}

u64_t read_huge_page_size() {
  u64_t kib = meminfo_value("Hugepagesize");
  // Guard the conversion: a value this large is not a page size.
  if (kib == 0 || kib > (u64_t(1) << 40)) return 0;
  return kib * 1024;
}

bool huge_pages_available() {
  static const bool available = [] {
    if (read_huge_page_size() == 0) return false;
    return meminfo_value("HugePages_Total") > 0 || read_u64_file("/proc/sys/vm/nr_overcommit_hugepages") > 0;
  }();
  return available;
}

bool acquire_huge_pages() {
  if (huge_pages_available()) return true;
  print_error("Unable to acquire huge pages (vm.nr_hugepages is 0).\nLarge pages and page locking will not be possible.\n");
  return false;
}

}  // namespace kzp
