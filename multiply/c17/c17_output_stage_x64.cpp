#include "multiply/c17/c17_output_stage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "multiply/c17/c17_table_kernels.h"
#include "multiply/carry.h"
#include "multiply/seam_window.h"
#include "multiply/vst/vst_kernels.h"
#include "platform/errors.h"

namespace kzp {

namespace {
[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

template <u32_t F>
class C17_OutputStageF final : public C17_OutputStage {
 public:
  u64_t crt(const u64_t* residues, s64_t* digits) const override {
    return c17_table_kernels().crt[F - 4](entry, residues, digits);
  }

 protected:
  static constexpr u32_t S = F / 2 + 1;
  s32_t add_seam(u64_t s, u64_t e, const s64_t* record, s32_t carry, u64_t block) override {
    u32_t words[2 * S];
    vst_record_to_words(record, S, words);
    if (s >= window.lo) return seam_add_window<2 * S>(window, s, e, words, carry);
    s64_t* sum = summary(block);
    const SeamChunkSummary cs{(u32_t*)sum, (u64_t*)(sum + S)};
    return seam_add_below<2 * S>(window, s, e, words, carry, cs);
  }
};

template <u32_t F>
C17_OutputStage* output(void* place) {
  static_assert(sizeof(C17_OutputStageF<F>) <= sizeof(C17_OutputStageStorage), "stage storage too small");
  return new (place) C17_OutputStageF<F>();
}
}  // namespace

s64_t* C17_OutputStage::summary(u64_t block) const {
  const u32_t S = vst_seam_limbs(entry->prime_count);
  return seams->seam_buffer + ((u64_t)S << seams->seam_shift) + block * (S + 1);
}

u64_t C17_OutputStage::store_row(u64_t* residues, u64_t r, void* work) {
  const u64_t s = r * W, e = s + W;
  if (s >= window.hi) return 0;
  const u32_t f = entry->prime_count, S = vst_seam_limbs(f);
  const u64_t R = entry->points;
  const VST_Kernels& V = vst_kernels();
  c17_table_kernels().scale_row(entry, scale_index, residues);
  s64_t* digits = (s64_t*)work;
  const u64_t word = crt(residues, digits);
  const u32_t shift = seams->levels - seams->seam_shift;
  const u64_t j = r >> shift;
  V.carry[f - 4](R, digits, seams->seam_buffer + j * S);
  // Rows of a block that starts below the window record its words below lo,
  // so that the carry into the block reaches the window exactly.
  const bool below = window.lo > s && j > 0;
  if (e <= window.lo && !below) return word;
  const bool partial = window.lo > s || e > window.hi;
  u32_t* destination = partial ? (u32_t*)residues : window.out + (s - window.lo);
  V.pack_words[f - 4](R, digits, (u64_t*)destination);
  if (below) {
    s64_t* sum = summary(j);
    const SeamChunkSummary cs{(u32_t*)sum, (u64_t*)(sum + S)};
    seam_record_below(cs, 2 * S, (j << shift) * W, s, std::min(e, window.lo), destination);
  }
  if (partial && e > window.lo) {
    const u64_t from = std::max(s, window.lo), to = std::min(e, window.hi);
    std::memcpy(window.out + (from - window.lo), destination + (from - s), (to - from) * sizeof(u32_t));
  }
  return word;
}

s32_t C17_OutputStage::finish_linear() {
  const u32_t S = vst_seam_limbs(entry->prime_count);
  const u64_t blocks = (u64_t)1 << seams->seam_shift;
  const u64_t V = W << (seams->levels - seams->seam_shift);
  s32_t d = 0;
  for (u64_t b = 1; b < blocks && b * V < window.hi; b++)
    d = add_seam(b * V, (b + 1) * V, seams->seam_buffer + (b - 1) * S, d, b);
  return d;
}

s32_t C17_OutputStage::finish_cyclic() {
  s32_t c = finish_linear();
  if (window.lo != 0 || window.hi != (W << seams->levels)) invalid_parameters();
  const u32_t S = vst_seam_limbs(entry->prime_count);
  const u64_t last = ((u64_t)1 << seams->seam_shift) - 1;
  c = add_seam(0, window.hi, seams->seam_buffer + last * S, c, 0);
  // 2^(32*hi) = 1: what leaves the top enters at word 0 again until nothing
  // is left (at most twice).
  s64_t carry = c;
  while (carry != 0) carry = carry_propagate_u32(window.out, window.hi, carry);
  return 0;
}

s32_t C17_OutputStage::finish_negacyclic() {
  const s32_t c = finish_linear();
  if (window.lo != 0 || window.hi != (W << seams->levels)) invalid_parameters();
  const u32_t S = vst_seam_limbs(entry->prime_count);
  s64_t* top = seams->seam_buffer + (((u64_t)1 << seams->seam_shift) - 1) * S;
  for (u32_t t = 0; t < S; t++) top[t] = -top[t];
  const s32_t h = add_seam(0, window.hi, top, -c, 0);
  if (h == 0) return 0;
  return add_wrap_carry(window.out, window.hi, h);
}

C17_OutputStage* make_C17_OutputStage(void* place, const C17_TableEntry* entry, const VST_Window& window, u32_t k,
                                      u32_t levels, s64_t* seam_buffer, u32_t seam_shift) {
  if (levels == 0 && seam_shift > 0) invalid_parameters();
  if (place == nullptr) return nullptr;
  C17_OutputStage* stage;
  switch (entry->prime_count) {
    case 4: stage = output<4>(place); break;
    case 5: stage = output<5>(place); break;
    case 6: stage = output<6>(place); break;
    case 7: stage = output<7>(place); break;
    case 8: stage = output<8>(place); break;
    case 9: stage = output<9>(place); break;
    default: return nullptr;
  }
  stage->entry = entry;
  stage->W = c17_row_words(entry);
  stage->scale_index = k;
  stage->window = window;
  stage->own_seams = {levels, seam_shift, seam_buffer};
  stage->seams = &stage->own_seams;
  if (seam_buffer != nullptr)
    std::memset(seam_buffer, 0, (size_t)vst_seam_area_bytes(entry->prime_count, seam_shift));
  return stage;
}

u64_t C17_crt_f4(const C17_TableEntry* e, const u64_t* x, s64_t* d) { return c17_table_kernels().crt[0](e, x, d); }
u64_t C17_crt_f5(const C17_TableEntry* e, const u64_t* x, s64_t* d) { return c17_table_kernels().crt[1](e, x, d); }
u64_t C17_crt_f6(const C17_TableEntry* e, const u64_t* x, s64_t* d) { return c17_table_kernels().crt[2](e, x, d); }
u64_t C17_crt_f7(const C17_TableEntry* e, const u64_t* x, s64_t* d) { return c17_table_kernels().crt[3](e, x, d); }
u64_t C17_crt_f8(const C17_TableEntry* e, const u64_t* x, s64_t* d) { return c17_table_kernels().crt[4](e, x, d); }
u64_t C17_crt_f9(const C17_TableEntry* e, const u64_t* x, s64_t* d) { return c17_table_kernels().crt[5](e, x, d); }

}  // namespace kzp
