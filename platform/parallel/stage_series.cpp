/*
 * Storage for the per-thread series depth and the process-wide count of ended series.
 */
#include "platform/parallel/stage_series.h"

namespace kzp {

thread_local u32_t StageSeries::depth_ = 0;
std::atomic<u64_t> StageSeries::ends_{0};

}  // namespace kzp
