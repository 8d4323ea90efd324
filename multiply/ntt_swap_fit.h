// The tuning lists of an NTT engine as the list of the swap fit rule
// (swap_fit.h): the primary list, then the secondary entries beyond it, in
// the order the engine's parameter search takes them. An entry's tables are
// those of its prime set (f, m), built for every set of the entries up to the
// length the run's tables were reserved for.
#pragma once
#include "multiply/ntt_parameters.h"
#include "multiply/ntt_tuning.h"
#include "multiply/swap_fit.h"
#include "platform/exceptions.h"

namespace kzp {

// SwapTransform(parameters, memory, min_io, tasks) builds a transform for its
// sizes over the engine's global tables.
template <class SwapTransform>
class NTT_SwapFitList {
 public:
  using Capacity = u64_t (*)(u32_t, u32_t, u32_t);
  using Served = u64_t;  // a bit per prime set, 4 f + m / 2

  NTT_SwapFitList(const NTT_TuningList& primary, const NTT_TuningList& secondary, Capacity capacity, u64_t min_io,
                  u64_t tasks)
      : primary_(primary), secondary_(secondary), capacity_(capacity), min_io_(min_io), tasks_(tasks) {
    // The secondary entries the search reaches: those past the primary list.
    const u64_t top = primary.empty() ? 0 : capacity_of(primary.entries[primary.count - 1]);
    while (tail_ < secondary.count && capacity_of(secondary.entries[tail_]) <= top) tail_++;
  }

  upL_t count() const { return primary_.count + (secondary_.count - tail_); }
  const NTT_TuningEntry& entry(upL_t i) const {
    return i < primary_.count ? primary_.entries[i] : secondary_.entries[tail_ + (i - primary_.count)];
  }
  NTT_Parameters parameters(upL_t i) const {
    const NTT_TuningEntry& e = entry(i);
    return {e.f, e.m, e.k, capacity_of(e)};
  }
  // The entry the parameter search gives a product of bits bits; count() when
  // no entry holds it.
  upL_t first(u64_t bits) const {
    return swap_fit_first(count(), bits, [&](upL_t i) { return capacity_of(entry(i)); });
  }

  SwapFitSizes sizes(upL_t i, u64_t memory) const {
    SwapFitSizes s;
    try {
      const SwapTransform t(parameters(i), memory, min_io_, tasks_);
      s.valid = true;
      s.scratch = t.scratch_bytes;
      s.transform = t.transform_bytes;
    } catch (const InvalidTransformParametersException&) {
    }
    return s;
  }
  void add(Served& served, upL_t i) const { served |= bit(i); }
  bool serves(const Served& served, upL_t j) const { return (served & bit(j)) != 0; }

  // The parameters of the transform that a product of bits bits takes with a
  // buffer of memory bytes; code -4 when no entry holds it.
  NTT_Parameters choose(u64_t bits, u64_t memory) const {
    const upL_t i = first(bits);
    if (i >= count()) ntt_no_parameters();
    return parameters(swap_fit_entry(*this, i, memory));
  }
  // The need of the products of up to bits bits (past the last entry: of
  // all), their transforms for a buffer of memory bytes or more.
  SwapFitNeed need(u64_t bits, u64_t memory) const {
    const upL_t i = first(bits);
    return swap_fit_need(*this, i >= count() ? count() - 1 : i, memory);
  }

 private:
  u64_t capacity_of(const NTT_TuningEntry& e) const { return capacity_((u32_t)e.f, (u32_t)e.m, (u32_t)e.k); }
  u64_t bit(upL_t i) const {
    const NTT_TuningEntry& e = entry(i);
    return u64_t(1) << ((4 * (u32_t)e.f + (u32_t)e.m / 2) & 63);
  }

  const NTT_TuningList& primary_;
  const NTT_TuningList& secondary_;
  Capacity capacity_;
  u64_t min_io_, tasks_;
  upL_t tail_ = 0;
};

}  // namespace kzp
