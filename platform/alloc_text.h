// Number texts for the allocator and stack-allocator reports: comma groups and
// byte counts in units of 1024.
#pragma once
#include <string>
#include "platform/types.h"

namespace kzp {
namespace alloc_text {

// Decimal digits grouped by three: 1048576 -> "1,048,576".
std::string commas(u64_t value);
// Four-character number and a power-of-1024 unit: 1048576 -> "1.00 MiB".
std::string bytes(u64_t value);
// "1,048,576 (1.00 MiB)".
std::string commas_bytes(u64_t value);

}  // namespace alloc_text
}  // namespace kzp
