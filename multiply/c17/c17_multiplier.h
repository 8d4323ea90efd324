// "C17" over the per-prime-row tables: the in-memory Multiplier of each word
// size (vesk only). Products up to C17_LIMIT_BITS bits; the tuning vectors
// hold C17_global_limit, and a product between the two finds no
// parameters (code -4). Its tables live in their own slot of a set.
#pragma once
#include "multiply/c17/c17_transform.h"
#include "multiply/c17/c17_tables.h"
#include "multiply/engine_multiplier.h"

namespace kzp {

// The larger of the two vectors' estimates, and the half length of the CRT
// products (code -4 past both vectors).
struct C17_Sizes {
  static u64_t memory(u64_t bits, upL_t tasks) {
    return std::max(C17_get_memory(C17_tuning_B, bits, tasks), C17_get_memory(C17_tuning_A, bits, tasks));
  }
  static u64_t memory_crt(u64_t bits, upL_t tasks) {
    return std::max(C17_get_memory_crt(C17_tuning_B, bits, tasks), C17_get_memory_crt(C17_tuning_A, bits, tasks));
  }
  static NTT_Parameters ram_half(u64_t bits) {
    NTT_Parameters half;
    if (!C17_crt_parameters(half, bits)) ntt_no_parameters();
    return half;
  }
};

struct C17_Engine
    : SlotEngine<C17_Transform, C17_TableSlot, TABLE_C17, C17_global_table_storage, C17_LIMIT_BITS, C17_Sizes> {
  static constexpr const char* CODE = "C17";
  static constexpr const char* NAME = "Code 17 Experiment";
};

template <typename W>
using C17_Multiplier = EngineMultiplier<W, C17_Engine>;
using C17_Multiplier32 = C17_Multiplier<u32_t>;
using C17_Multiplier64 = C17_Multiplier<u64_t>;

}  // namespace kzp
