// The sizing of the out-of-core 48-bit NTT.
#include "multiply/c17/c17_swap_plan.h"
#include <algorithm>
#include "multiply/limb48.h"
#include "platform/exceptions.h"

namespace kzp {

namespace {

u64_t round64(u64_t x) { return (x + 63) & ~(u64_t)63; }

}  // namespace

C17_SwapPlan::C17_SwapPlan(const NTT_Parameters& p, u64_t budget, u64_t min_io_, u64_t tasks_) {
  params = p;
  f = (u32_t)p.f, m = (u32_t)p.m, k = (u32_t)p.k;
  groups = C17_global_entries()[c17_entry_index(f, m)].groups;
  row_bytes = (u64_t)32 * groups * m << C17_ROW_SHIFT;
  min_io = min_io_;
  tasks = tasks_;
  // Unsigned: a k below the row shift wraps and fails the same test.
  row_levels = k - C17_ROW_SHIFT;
  if (row_levels < 4) InvalidTransformParametersException().fire();
  memory_levels = row_levels - 2;
  plan_passes();
  while (memory_levels > C17_BLOCK_DEPTH && budget < ram_bytes) {
    memory_levels--;
    plan_passes();
  }
}

void C17_SwapPlan::plan_passes() {
  tasks = std::max<u64_t>(tasks, 1);
  const u32_t a = memory_levels, L = row_levels;
  // Strided passes of at most n levels, lowered (not below 3) until each
  // strided read moves a contiguous run of 2^(a - n) rows of min I/O.
  u32_t n = std::max<u32_t>(a / 2, 2);
  while ((row_bytes << (a - n)) < min_io && n > 3) n--;
  stride_levels = n;
  u32_t e = L - a;
  pass_count = 1;
  if (e > n) {
    pass_count = (e + n - 1) / n;
    e /= pass_count;
  }
  pass_levels = std::max<u32_t>(e, 2);
  task_levels = std::min<u32_t>(a - pass_levels, C17_ceil_log2(tasks));

  // Per task: the column work of the deepest group of levels a task runs
  // (8 vectors a row of the group), the twist tables of one cache block and
  // the conversion area of one row.
  const u32_t block_columns = a > C17_BLOCK_DEPTH ? a - C17_BLOCK_DEPTH : 0;
  const u32_t deepest = std::max({pass_levels, stride_levels, block_columns});
  rows_bytes = tasks * round64((u64_t)32 * 8 << deepest);
  const u64_t S = (u64_t)m << C17_TABLE_DEPTH;
  twiddle_bytes = tasks * round64(2 * sizeof(C17_VectorPair) * (64 + S / 64 + 1));
  const u64_t points = (u64_t)m << C17_ROW_SHIFT, w = 24 * (f - 1);
  const u64_t stream = 8 * (points * w / 64 + 2);
  stage_bytes =
      tasks * round64(std::max<u64_t>(8 * limb48_limbs(f) * points + stream, row_bytes + 8 * f * points + stream));
  seam_bytes = (u64_t)8 * limb48_seam_slots(f) << (pass_levels + task_levels);
  block_buffer_bytes = row_bytes << (a + 2);
  disk_bytes = row_bytes << L;
  ram_bytes = block_buffer_bytes + rows_bytes + twiddle_bytes + stage_bytes + seam_bytes + 4096;
}

u32_t C17_SwapPlan::first_group_levels() const {
  const u32_t r = row_levels - pass_levels - memory_levels, n = stride_levels;
  const u32_t J = r <= n ? r : r / ((r + n - 1) / n);
  return std::max<u32_t>(J, 2);
}

void C17_swap_get_memory(u64_t& disk, u64_t& memory, u64_t bits, u64_t min_io, u64_t tasks) {
  C17_each_choice(bits, C17_get_parameters, [&](const NTT_Parameters& p) {
    if (p.k - (s32_t)C17_ROW_SHIFT < 4) return;  // too short to go out of core
    const C17_SwapPlan plan(p, 0, min_io, tasks);
    disk = std::max(disk, 2 * plan.disk_bytes);
    memory = std::max(memory, plan.ram_bytes);
  });
}

void C17_swap_get_memory_crt(u64_t& disk, u64_t& memory, u64_t bits, u64_t min_io, u64_t tasks) {
  C17_each_choice(bits, C17_crt_parameters, [&](const NTT_Parameters& half) {
    if (half.k - (s32_t)C17_ROW_SHIFT < 4) return;
    const C17_SwapPlan plan(half, 0, min_io, tasks);
    disk = std::max(disk, half.capacity / 8 + 2 * plan.disk_bytes);
    memory = std::max(memory, plan.ram_bytes);
  });
}

}  // namespace kzp
