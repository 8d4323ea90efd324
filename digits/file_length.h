// The length of an open file, from the system (not from the file position).
#pragma once
#include "platform/types.h"
#include "storage/raw_file.h"

namespace kzp {

constexpr u64_t FILE_LENGTH_UNKNOWN = ~(u64_t)0;

// The file's length in bytes; FILE_LENGTH_UNKNOWN (errno set) when the system
// cannot tell or no file is open.
u64_t file_length(const RawFile& file);

}  // namespace kzp
