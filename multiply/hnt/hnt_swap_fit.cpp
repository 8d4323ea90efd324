/*
 * Lists the HNT length rows for the swap fit rule and uses the generic swap_fit routines to pick a
 * swap product's row and the buffer it needs. HNT_SwapFitList joins the primary table with the
 * extension rows beyond it. It maps a bit count to the first row it searches, and reports each
 * row's plan sizes and point size.
 */
#include "multiply/hnt/hnt_swap_fit.h"
#include <algorithm>
#include "multiply/hnt/hnt_block_passes.h"

namespace kzp {

namespace {

class HNT_SwapFitList {
 public:
  using Served = u64_t;  // the largest point size in bits

  HNT_SwapFitList(u64_t io_size, u64_t tasks, const HNT_Build& build = hnt_build())
      : build_(build), io_size_(io_size), tasks_(tasks) {
    // The extension rows the search reaches: those past the primary table.
    const u64_t top = build.primary_rows == 0 ? 0 : capacity(build.primary[build.primary_rows - 1]);
    while (tail_ < build.extension.size() && capacity(build.extension[tail_]) <= top) tail_++;
  }

  upL_t count() const { return (upL_t)(build_.primary_rows + (build_.extension.size() - tail_)); }
  const HNT_LengthRow& row(upL_t i) const {
    return i < build_.primary_rows ? build_.primary[i] : build_.extension[tail_ + (i - build_.primary_rows)];
  }
  HNT_Length length(upL_t i) const {
    HNT_Length l;
    l.k = row(i).k;
    l.c = row(i).c;
    l.derive();
    return l;
  }
  // The row of the length search for bits, a row of fewer than 16 points
  // replaced as the transform replaces it; count() when none holds bits.
  upL_t first(u64_t bits) const {
    upL_t i = at_least(bits);
    while (i < count() && row(i).k < 4) {
      const u64_t c = capacity(row(i));
      // A row of fewer than 16 points is passed over for the first row holding more than 17/16 of
      // its capacity: capacity 1600 asks for at least 1701 bits.
      i = at_least(c + c / 16 + 1);
    }
    return i;
  }

  SwapFitSizes sizes(upL_t i, u64_t memory) const {
    SwapFitSizes s;
    // Rows under 16 points get no plan and keep the default sizes.
    if (row(i).k < 4) return s;
    HNT_SwapPlan plan(length(i), io_size_, tasks_);
    // A tasks_ of 0 plans for one task.
    plan.plan(memory, tasks_ == 0 ? 1 : tasks_);
    s.valid = true;
    s.scratch = plan.memory_bytes;
    s.transform = plan.pb << plan.length.k;
    return s;
  }
  void add(Served& served, upL_t i) const { served = std::max(served, point_bits(i)); }
  bool serves(const Served& served, upL_t j) const { return point_bits(j) <= served; }

 private:
  static u64_t capacity(const HNT_LengthRow& r) { return HNT_row_capacity(r.k, r.c); }
  // Point size in bits: k = 10, c = 3 gives 3072 / 128 = 24 words, 768 bits.
  u64_t point_bits(upL_t i) const { return 32 * ((u64_t(row(i).c) << row(i).k) / 128); }
  upL_t at_least(u64_t bits) const {
    return swap_fit_first(count(), bits, [&](upL_t i) { return capacity(row(i)); });
  }

  const HNT_Build& build_;
  u64_t io_size_, tasks_;
  upL_t tail_ = 0;
};

}  // namespace

HNT_Length HNT_swap_row(u64_t bits, u64_t memory, u64_t io_size, u64_t tasks) {
  const HNT_SwapFitList list(io_size, tasks);
  const upL_t i = list.first(bits);
  if (i >= list.count()) HNT_raise(-4);
  return list.length(swap_fit_entry(list, i, memory));
}

SwapFitNeed HNT_swap_fit_memory(u64_t bits, u64_t memory, u64_t io_size, u64_t tasks) {
  const HNT_SwapFitList list(io_size, tasks);
  const upL_t i = list.first(bits);
  // When no row holds bits, the need is taken for the last row of the list.
  return swap_fit_need(list, i >= list.count() ? list.count() - 1 : i, memory);
}

}  // namespace kzp
