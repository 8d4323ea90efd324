// The registries that choose a multiplication algorithm by product length: rows
// {threshold in words, algorithm} with strictly increasing thresholds; a product
// of L words goes to the first row whose threshold is at least L. One registry per
// word size and storage:
//   "Ram: 32-bit Word", "Swap: 32-bit Word", "Ram: 64-bit Word", "Swap: 64-bit Word".
// A length no row covers raises code -4 and leaves the output untouched.
#pragma once
#include <string>
#include <vector>
#include "multiply/multiplier.h"
#include "multiply/swap_multiplier.h"
#include "platform/types.h"

namespace kzp {

// One entry of a registry's default list: a catalogue code and the largest
// product in bits that its algorithm serves.
struct RegistryDefault {
  const char* code;
  u64_t threshold_bits;
};

// Raises the "no algorithm covers this length" error (code -4).
[[noreturn]] void throw_no_algorithm();

template <typename Algorithm>
class MultiplierRegistry {
 public:
  struct Row {
    u64_t threshold;  // product length in words
    const Algorithm* algorithm;
  };

  const char* const name;
  const u64_t word_bits;

  MultiplierRegistry(const char* name, u64_t word_bits) : name(name), word_bits(word_bits) {}
  // Looks each code up with find (the catalogue of the registry's storage and
  // word size) and adds its row at threshold_bits / word_bits words.
  MultiplierRegistry(const char* name, u64_t word_bits, std::vector<RegistryDefault> list,
                     const Algorithm* (*find)(std::string));

  // Appends {threshold, algorithm}. A null algorithm (one this build does not
  // have) is skipped; a threshold not above the last one raises "Thresholds must
  // be increasing.", one past the algorithm's limit "Thresholds is larger than
  // maximum size." (both code 0).
  void add_threshold(u64_t threshold, const Algorithm* algorithm);

  const std::vector<Row>& rows() const { return rows_; }
  // The algorithm of the first row whose threshold is at least key words;
  // code -4 when there is none.
  const Algorithm& lookup(u64_t key) const {
    for (const Row& r : rows_)
      if (key <= r.threshold) return *r.algorithm;
    throw_no_algorithm();
  }

  // Configures the set's tables for products of up to bits bits: every row that
  // such a product may reach reserves its table at the largest size it serves.
  // The set's size becomes bits.
  static void configure_tables(const MultiplierRegistry& registry, LookupTableSet& set, u64_t bits);

 private:
  std::vector<Row> rows_;
};

using RamRegistry32 = MultiplierRegistry<Multiplier32>;
using RamRegistry64 = MultiplierRegistry<Multiplier64>;
using SwapRegistry = MultiplierRegistry<SwapMultiplier>;

// The default lists, in bits: the in-memory and the swap one.
const std::vector<RegistryDefault>& ram_default_list();
const std::vector<RegistryDefault>& swap_default_list();

// The four registries, built on first use and read-only afterwards.
const RamRegistry32& ram32_registry();
const SwapRegistry& swap32_registry();
const RamRegistry64& ram64_registry();
const SwapRegistry& swap64_registry();

// The window trimming of the windowed dispatchers. A square: low operand words
// that feed only product words below start are dropped (the window moves down by
// twice as many) and words at or above end are cut. A product: the operands are
// put longer first, then trimmed the same way. Both answer the lookup key.
template <typename W>
u64_t trim_sqr_window(upL_t& start, upL_t& end, const W*& in, upL_t& n);
template <typename W>
u64_t trim_mul_window(upL_t& start, upL_t& end, const W*& a, upL_t& na, const W*& b, upL_t& nb);

// Dispatchers over "Ram: 32-bit Word" and "Ram: 64-bit Word". The windowed ones
// first drop the operand words that cannot reach the window: dropped low words
// lose their carries into the window's lowest words (callers keep guard words).
BasicTransform* RamMul32_dispatch_make(void* storage, upL_t n, upL_t tasks);
BasicTransform* RamMul32_dispatch_transform(void* storage, const MulContext& ctx, upL_t n);
void RamMul32_dispatch_sqr(const MulContext& ctx, u32_t* out, const u32_t* in, upL_t n);
void RamMul32_dispatch_mul(const MulContext& ctx, u32_t* out, const u32_t* a, upL_t na, const u32_t* b, upL_t nb);
void RamMul32_dispatch_sqr_range(const MulContext& ctx, u32_t* out, upL_t start, upL_t end, const u32_t* in, upL_t n);
void RamMul32_dispatch_mul_range(const MulContext& ctx, u32_t* out, upL_t start, upL_t end, const u32_t* a, upL_t na,
                                 const u32_t* b, upL_t nb);

BasicTransform* RamMul64_dispatch_make(void* storage, upL_t n, upL_t tasks);
BasicTransform* RamMul64_dispatch_transform(void* storage, const MulContext& ctx, upL_t n);
void RamMul64_dispatch_sqr(const MulContext& ctx, u64_t* out, const u64_t* in, upL_t n);
void RamMul64_dispatch_mul(const MulContext& ctx, u64_t* out, const u64_t* a, upL_t na, const u64_t* b, upL_t nb);
void RamMul64_dispatch_sqr_range(const MulContext& ctx, u64_t* out, upL_t start, upL_t end, const u64_t* in, upL_t n);
void RamMul64_dispatch_mul_range(const MulContext& ctx, u64_t* out, upL_t start, upL_t end, const u64_t* a, upL_t na,
                                 const u64_t* b, upL_t nb);
void RamMul64_dispatch_mul_crt(const MulContext& ctx, u64_t* out, upL_t start, upL_t end, const u64_t* a, upL_t na,
                               const u64_t* b, upL_t nb);

// The same dispatchers under one name for both word sizes, for code written once
// over the word type.
inline void RamMul_dispatch_sqr(const MulContext& c, u32_t* o, const u32_t* a, upL_t n) {
  RamMul32_dispatch_sqr(c, o, a, n);
}
inline void RamMul_dispatch_sqr(const MulContext& c, u64_t* o, const u64_t* a, upL_t n) {
  RamMul64_dispatch_sqr(c, o, a, n);
}
inline void RamMul_dispatch_mul(const MulContext& c, u32_t* o, const u32_t* a, upL_t na, const u32_t* b, upL_t nb) {
  RamMul32_dispatch_mul(c, o, a, na, b, nb);
}
inline void RamMul_dispatch_mul(const MulContext& c, u64_t* o, const u64_t* a, upL_t na, const u64_t* b, upL_t nb) {
  RamMul64_dispatch_mul(c, o, a, na, b, nb);
}
inline void RamMul_dispatch_sqr_range(const MulContext& c, u32_t* o, upL_t s, upL_t e, const u32_t* a, upL_t n) {
  RamMul32_dispatch_sqr_range(c, o, s, e, a, n);
}
inline void RamMul_dispatch_sqr_range(const MulContext& c, u64_t* o, upL_t s, upL_t e, const u64_t* a, upL_t n) {
  RamMul64_dispatch_sqr_range(c, o, s, e, a, n);
}
inline void RamMul_dispatch_mul_range(const MulContext& c, u32_t* o, upL_t s, upL_t e, const u32_t* a, upL_t na,
                                      const u32_t* b, upL_t nb) {
  RamMul32_dispatch_mul_range(c, o, s, e, a, na, b, nb);
}
inline void RamMul_dispatch_mul_range(const MulContext& c, u64_t* o, upL_t s, upL_t e, const u64_t* a, upL_t na,
                                      const u64_t* b, upL_t nb) {
  RamMul64_dispatch_mul_range(c, o, s, e, a, na, b, nb);
}

// Dispatchers over "Swap: 32-bit Word" and "Swap: 64-bit Word". The transform
// dispatchers build the swap transform of an n-word product in the holder; the
// products write the window [start, end) into a new file of result_words words
// under name, handed to out.
ftp_t* SwapMul32_dispatch_make(SwapTransformHolder& holder, upL_t n, u64_t memory, upL_t min_io, upL_t tasks);
ftp_t* SwapMul64_dispatch_make(SwapTransformHolder& holder, upL_t n, u64_t memory, upL_t min_io, upL_t tasks);
ftp_t* SwapMul64_dispatch_transform(SwapTransformHolder& holder, const LookupTables* tables, upL_t n, u64_t memory,
                                    upL_t min_io, BasicParallelizer* framework, upL_t tasks);
// The transform a product of n words over the context's swap storage runs on.
ftp_t* SwapMul_dispatch_S5(SwapTransformHolder& holder, const SwapMulContext& ctx, upL_t n);
bool SwapMul64_dispatch_can_mul_fast(const SwapMulContext& ctx, upL_t n);
std::unique_ptr<SwapFile>& SwapMul_dispatch_sqr(std::unique_ptr<SwapFile>& out, const SwapMulContext& ctx,
                                                const std::string& name, upL_t result_words, upL_t start, upL_t end,
                                                const SwapRef& a, upL_t n);
std::unique_ptr<SwapFile>& SwapMul_dispatch_mul(std::unique_ptr<SwapFile>& out, const SwapMulContext& ctx,
                                                const std::string& name, upL_t result_words, upL_t start, upL_t end,
                                                const SwapRef& a, upL_t na, const SwapRef& b, upL_t nb);
std::unique_ptr<SwapFile>& SwapMul_dispatch_mul_crt(std::unique_ptr<SwapFile>& out, const SwapMulContext& ctx,
                                                    const std::string& name, upL_t result_words, upL_t start, upL_t end,
                                                    const SwapRef& a, upL_t na, const SwapRef& b, upL_t nb);

// The work-area bytes any product of up to n words needs through a RAM registry
// (each algorithm asked at the largest length it may serve); with crt, the needs
// of the half-length products. Code -4 past the last row.
template <typename Registry>
u64_t kzp_mul_memory_B(const Registry& registry, u64_t n, upL_t tasks, bool crt);
// The same for a swap registry: disk and work-memory bytes, each the maximum.
void kzp_mul_memory_S(const SwapRegistry& registry, u64_t& disk, u64_t& memory, u64_t n, upL_t min_io, upL_t tasks,
                      bool crt);

// The least work memory in which every product of up to n words through the
// swap registry runs, each on the transform that fits the buffer it is given,
// and the largest transform file such a product makes with a buffer of memory
// bytes or more: the rows before n's asked at their threshold, n's row at n.
// Unlike the estimates above, which size every transform that the lengths up
// to n take first, this is the least that a product of any length up to n
// needs; it never falls as n grows. Code -4 past the last row.
SwapFitNeed kzp_fit_memory_S(const SwapRegistry& registry, u64_t n, u64_t memory, upL_t min_io, upL_t tasks);

// Estimates over the 64-bit registries.
u64_t ram_sqr_memory64(u64_t n, upL_t tasks, bool crt);
void swap_sqr_memory64(u64_t n, upL_t min_io, upL_t tasks, u64_t& memory, u64_t& disk, bool crt);
void swap_sqr_budget64(u64_t disk, u64_t n, upL_t min_io, upL_t tasks, u64_t& memory, u64_t& disk_total);
void swap_mul_budget64(u64_t disk, u64_t n, upL_t min_io, upL_t tasks, u64_t& memory, u64_t& disk_total);

}  // namespace kzp
