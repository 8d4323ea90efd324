// What the allocators need to know about huge pages on this system.
#pragma once
#include "platform/types.h"

namespace kzp {

// The default huge-page size in bytes ("Hugepagesize" of /proc/meminfo); 0 when
// the system reports none. Read from the system on every call.
u64_t read_huge_page_size();

// Whether huge pages (and with them memory that cannot be paged out) can be had:
// the system keeps a pool of huge pages or lets it grow on demand. Computed once
// per process, on first use, thread-safely.
bool huge_pages_available();

// huge_pages_available(); when false, prints why in red and answers false.
bool acquire_huge_pages();

}  // namespace kzp
