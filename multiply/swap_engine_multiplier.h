// One body for the swap multipliers of the NTT engines (N64, VST, C17): the
// sizes, the transforms in their forms and the half-length products over the
// swap CRT driver. An engine gives only what differs, as a traits type E:
//
//   using Swap, Ram                       its swap and in-memory transforms
//   static constexpr const char* CODE, NAME
//   static u64_t limit_bits()
//   static void reserve_table(set, bits)
//   static void get_memory(disk, memory, bits, min_io, tasks)       (and _crt)
//   static SwapFitNeed get_fit_memory(bits, memory, min_io, tasks)  where the
//                                         engine's transforms choose by buffer
//   static Swap* swap(Place<Swap>, bits, memory, min_io, tasks)    tables of the program
//   static Swap* swap(Place<Swap>, tables, bits, memory, min_io, framework, tasks)
//   static NTT_Parameters swap_half(bits), ram_half(bits)  the half length of a
//                                         product of bits bits (code -4 past the last)
//   static Swap* swap(Place<Swap>, ctx, half)
//   static void check_tables(ctx, const Swap&)                      before a half product
//   static Ram* ram(Place<Ram>, bits, tasks)
//   static Ram* ram(Place<Ram>, ctx, bits)
//   static Ram* ram(Place<Ram>, ctx, half)
//
// The in-memory side of the traits (Ram, CODE, NAME, ram(...), ram_half) is the
// one of engine_multiplier.h, usually inherited from the engine's traits there.
#pragma once
#include <memory>
#include "multiply/engine_multiplier.h"
#include "multiply/ntt_parameters.h"
#include "multiply/swap_crt.h"
#include "multiply/swap_multiplier.h"

namespace kzp {

// The swap forms of an engine whose swap transform S is built from a table
// storage like TableTransforms: S(bits, memory, min_io, tasks), S(storage,
// bits, memory, min_io, framework, tasks) and S(storage, parameters, memory,
// min_io, framework, tasks), the last with the context's scratch as its
// memory; the set must serve the transform's length.
template <class S, void* (*storage)(const LookupTables*)>
struct TableSwapTransforms {
  using Swap = S;
  static S* swap(Place<S> place, u64_t bits, u64_t memory, upL_t min_io, upL_t tasks) {
    return place(bits, memory, min_io, tasks);
  }
  static S* swap(Place<S> place, const LookupTables* tables, u64_t bits, u64_t memory, upL_t min_io,
                 BasicParallelizer* framework, upL_t tasks) {
    return place(storage(tables), bits, memory, min_io, framework, tasks);
  }
  static S* swap(Place<S> place, const SwapMulContext& ctx, const NTT_Parameters& half) {
    return place(storage(ctx.tables), half, ctx.scratch_bytes, ctx.descriptor->min_io_logical, ctx.framework,
                 ctx.tasks);
  }
  static void check_tables(const SwapMulContext& ctx, const S& t) {
    check_table_built(ctx.tables != nullptr && ctx.tables->size >= t.length_bits);
  }
};

template <typename W, class E>
class SwapEngineMultiplier final : public SwapWordMultiplier<W> {
 public:
  static constexpr u32_t WORD_SHIFT = sizeof(W) == 8 ? 6 : 5;
  using Swap = typename E::Swap;
  using Ram = typename E::Ram;

  SwapEngineMultiplier() : SwapWordMultiplier<W>(E::limit_bits(), E::CODE, E::NAME) {}

  void reserve_table(LookupTableSet& set, u64_t bits) const override { E::reserve_table(set, bits); }

  void get_memory(u64_t& disk, u64_t& memory, upL_t n, upL_t min_io, upL_t tasks) const override {
    disk = 0;
    memory = 0;
    E::get_memory(disk, memory, (u64_t)n << WORD_SHIFT, min_io, tasks);
  }
  void get_memory_crt(u64_t& disk, u64_t& memory, upL_t n, upL_t min_io, upL_t tasks) const override {
    disk = 0;
    memory = 0;
    E::get_memory_crt(disk, memory, (u64_t)n << WORD_SHIFT, min_io, tasks);
  }

  SwapFitNeed get_fit_memory(upL_t n, u64_t memory, upL_t min_io, upL_t tasks) const override {
    if constexpr (requires { E::get_fit_memory(u64_t(0), memory, min_io, tasks); })
      return E::get_fit_memory((u64_t)n << WORD_SHIFT, memory, min_io, tasks);
    else
      return SwapWordMultiplier<W>::get_fit_memory(n, memory, min_io, tasks);
  }

  std::unique_ptr<ftp_t> new_transform(upL_t n, u64_t memory, upL_t min_io, upL_t tasks) const override {
    return std::unique_ptr<ftp_t>(E::swap(Place<Swap>{nullptr}, (u64_t)n << WORD_SHIFT, memory, min_io, tasks));
  }
  ftp_t* make_transform(void* storage, upL_t n, u64_t memory, upL_t min_io, upL_t tasks) const override {
    if (storage == nullptr) return nullptr;
    return E::swap(Place<Swap>{storage}, (u64_t)n << WORD_SHIFT, memory, min_io, tasks);
  }
  std::unique_ptr<ftp_t> new_transform(const LookupTables* tables, upL_t n, u64_t memory, upL_t min_io,
                                       BasicParallelizer* framework, upL_t tasks) const override {
    return std::unique_ptr<ftp_t>(
        E::swap(Place<Swap>{nullptr}, tables, (u64_t)n << WORD_SHIFT, memory, min_io, framework, tasks));
  }
  ftp_t* make_transform(void* storage, const LookupTables* tables, upL_t n, u64_t memory, upL_t min_io,
                        BasicParallelizer* framework, upL_t tasks) const override {
    if (storage == nullptr) return nullptr;
    return E::swap(Place<Swap>{storage}, tables, (u64_t)n << WORD_SHIFT, memory, min_io, framework, tasks);
  }

  void mul_crt(std::unique_ptr<SwapFile>& out, const SwapMulContext& ctx, const std::string& name, upL_t L, upL_t lo,
               upL_t hi, const SwapRef& a, upL_t na, const SwapRef& b, upL_t nb) const override {
    const NTT_Parameters half = E::swap_half(((u64_t)na + nb) << WORD_SHIFT);
    const std::unique_ptr<Swap> t(E::swap(Place<Swap>{nullptr}, ctx, half));
    E::check_tables(ctx, *t);
    CRT_mulp<W>(*t, out, *ctx.descriptor, name, L, lo, hi, a, na, b, nb, ctx.scratch, ctx.scratch_bytes, ctx.status);
  }

  BasicTransform* make_ram_transform(void* storage, upL_t n, upL_t tasks) const override {
    if (storage == nullptr) return nullptr;
    return E::ram(Place<Ram>{storage}, (u64_t)n << WORD_SHIFT, tasks);
  }
  BasicTransform* make_ram_transform(const MulContext& ctx, void* storage, upL_t n) const override {
    if (storage == nullptr) return nullptr;
    return E::ram(Place<Ram>{storage}, ctx, (u64_t)n << WORD_SHIFT);
  }
  // A length no entry serves is refused before the storage is looked at.
  CrtTransform* make_crt_transform(const MulContext& ctx, void* storage, upL_t n) const override {
    const NTT_Parameters half = E::ram_half((u64_t)n << WORD_SHIFT);
    if (storage == nullptr) return nullptr;
    return E::ram(Place<Ram>{storage}, ctx, half);
  }
};

}  // namespace kzp
