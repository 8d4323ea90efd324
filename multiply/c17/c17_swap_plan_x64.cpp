// The sizing of the out-of-core 48-bit NTT.
#include "multiply/c17/c17_swap_plan.h"
#include <algorithm>
#include "multiply/c17/c17_block_passes.h"
#include "multiply/limb48.h"
#include "platform/exceptions.h"

namespace kzp {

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

  // Per task: the deepest column pass a task runs (or two cache blocks of
  // one group), its rows' twists, and the conversion of one row.
  const u32_t block_columns = a > C17_BLOCK_DEPTH ? a - C17_BLOCK_DEPTH : 0;
  const u32_t deepest = std::max({pass_levels, stride_levels, block_columns});
  rows_bytes = tasks * C17_BlockPasses::rows_slot_bytes(m, a, deepest);
  twiddle_bytes = tasks * C17_BlockPasses::twist_slot_bytes(deepest);
  stage_bytes = tasks * std::max(C17_SwapInputStage::area_bytes(f, m), C17_SwapOutputStage::area_bytes(f, m));
  seam_bytes = C17_SwapOutputStage::seam_bytes(f, pass_levels);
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

bool C17_swap_crt_parameters(NTT_Parameters& half, u64_t bits) {
  // The choices grow with the length: past a choice whose half is too short
  // the next one is asked for one bit more than its whole capacity.
  for (u64_t b = bits;;) {
    if (!C17_crt_parameters(half, b)) return false;
    if (half.k - (s32_t)C17_ROW_SHIFT >= 4) return true;
    b = 2 * half.capacity + 1;
  }
}

void C17_swap_get_memory_crt(u64_t& disk, u64_t& memory, u64_t bits, u64_t min_io, u64_t tasks) {
  C17_each_choice(bits, C17_swap_crt_parameters, [&](const NTT_Parameters& half) {
    const C17_SwapPlan plan(half, 0, min_io, tasks);
    disk = std::max(disk, half.capacity / 8 + 2 * plan.disk_bytes);
    memory = std::max(memory, plan.ram_bytes);
  });
}

}  // namespace kzp
