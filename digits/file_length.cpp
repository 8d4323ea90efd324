/*
 * Asks the system for an open file's size through fstat, answering FILE_LENGTH_UNKNOWN when no
 * file is open or fstat fails.
 */
#include "digits/file_length.h"
#include <sys/stat.h>

namespace kzp {

u64_t file_length(const RawFile& file) {
  if (!file.is_open()) return FILE_LENGTH_UNKNOWN;
  struct stat st;
  if (::fstat(file.handle, &st) != 0) return FILE_LENGTH_UNKNOWN;
  return (u64_t)st.st_size;
}

}  // namespace kzp
