#include "multiply/vst/vst_stages.h"
#include <algorithm>
#include <cstring>
#include <new>
#include "multiply/carry.h"
#include "multiply/seam_window.h"
#include "multiply/vst/vst_arith.h"
#include "multiply/vst/vst_kernels.h"
#include "platform/errors.h"

namespace kzp {

namespace {

[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

template <u32_t F>
class VST_InputStageF final : public VST_InputStage {
 public:
  VST_InputStageF(const VST_TableEntry* e, const u32_t* words, u64_t n) : VST_InputStage(e, words, n) {}
};

template <u32_t F>
VST_InputStage* input(void* place, const VST_TableEntry* e, const u32_t* words, u64_t n) {
  static_assert(sizeof(VST_InputStageF<F>) <= sizeof(VST_InputStageStorage));
  return new (place) VST_InputStageF<F>(e, words, n);
}

template <u32_t F>
VST_OutputStage* output(void* place) {
  static_assert(sizeof(VST_OutputStageF<F>) <= sizeof(VST_OutputStageStorage));
  return new (place) VST_OutputStageF<F>();
}

}  // namespace

VST_InputStage::VST_InputStage(const VST_TableEntry* e, const u32_t* words, u64_t n)
    : InputStage(3 * (e->f - 1) * e->row_points / 4, words, n, e->data_row_stride_bytes), entry(e) {}

void VST_InputStage::reduce(void* destination, const void* work) const {
  entry->kernel_set().reduce[entry->f - 4](entry, (double*)destination, (const s64_t*)work);
}

void VST_InputStage::unpack(void* work, const u32_t* source) const {
  entry->kernel_set().unpack_fields[entry->f - 4](entry->row_points, (s64_t*)work, (const u64_t*)source);
}

VST_InputStage* make_VST_InputStage(void* place, const VST_TableEntry* entry, const u32_t* words, u64_t n) {
  if (place == nullptr) return nullptr;
  switch (entry->f) {
    case 4: return input<4>(place, entry, words, n);
    case 5: return input<5>(place, entry, words, n);
    case 6: return input<6>(place, entry, words, n);
    case 7: return input<7>(place, entry, words, n);
    case 8: return input<8>(place, entry, words, n);
    case 9: return input<9>(place, entry, words, n);
    default: return nullptr;
  }
}

void vst_record_to_words(const s64_t* record, u32_t S, u32_t* words) {
  const u32_t n = 2 * S;
  for (u32_t i = 0; i < n; i++) words[i] = 0;
  for (u32_t t = 0; t < S; t++) {
    // record[t] at bit 48t: word 3t/2, shifted 16 bits when t is odd
    const u32_t at = 3 * t / 2, sh = (t & 1) ? 16 : 0;
    const u64_t x = (u64_t)record[t];
    const u64_t sign = record[t] < 0 ? ~(u64_t)0 : 0;
    u32_t piece[3];
    if (sh == 0) {
      piece[0] = (u32_t)x, piece[1] = (u32_t)(x >> 32), piece[2] = (u32_t)sign;
    } else {
      piece[0] = (u32_t)(x << 16), piece[1] = (u32_t)(x >> 16), piece[2] = (u32_t)(((s64_t)record[t]) >> 48);
    }
    u64_t carry = 0;
    for (u32_t i = at; i < n; i++) {
      const u32_t add = i - at < 3 ? piece[i - at] : (u32_t)sign;
      const u64_t s = (u64_t)words[i] + add + carry;
      words[i] = (u32_t)s;
      carry = s >> 32;
    }
  }
}

s64_t* VST_OutputSeams::summary(u64_t block) const {
  return seams->seam_buffer + ((u64_t)S << seams->seam_shift) + block * (S + 1);
}

void VST_OutputSeams::set_seams(const VST_Window& w, u32_t f, u32_t levels, s64_t* seam_buffer, u32_t seam_shift) {
  S = vst_seam_limbs(f);
  own_seams = {levels, seam_shift, seam_buffer};
  seams = &own_seams;
  window = w;
  if (seam_buffer != nullptr) std::memset(seam_buffer, 0, (size_t)vst_seam_area_bytes(f, seam_shift));
}

void VST_OutputSeams::store_limbs(const VST_Kernels& K, u32_t f, u64_t R, u64_t r, s64_t* limbs, u32_t* spare) {
  const u64_t s = r * W, e = s + W;
  const u32_t shift = seams->levels - seams->seam_shift;
  const u64_t j = r >> shift;
  K.carry[f - 4](R, limbs, seams->seam_buffer + j * S);
  // Rows of a block that starts below the window record its words below lo, so
  // that the carry into the block reaches the window exactly.
  const bool below = window.lo > s && j > 0;
  if (e <= window.lo && !below) return;
  const bool partial = window.lo > s || e > window.hi;
  u32_t* destination = partial ? spare : window.out + (s - window.lo);
  K.pack_words[f - 4](R, limbs, (u64_t*)destination);
  if (below) {
    s64_t* sum = summary(j);
    const SeamChunkSummary cs{(u32_t*)sum, (u64_t*)(sum + S)};
    seam_record_below(cs, 2 * S, (j << shift) * W, s, std::min(e, window.lo), destination);
  }
  if (partial && e > window.lo) {
    const u64_t from = std::max(s, window.lo), to = std::min(e, window.hi);
    std::memcpy(window.out + (from - window.lo), destination + (from - s), (to - from) * sizeof(u32_t));
  }
}

u64_t VST_OutputStage::block_crt(double* residues, u64_t r, void* scratch) {
  if (r * W >= window.hi) return 0;
  const VST_Kernels& K = entry->kernel_set();
  K.scale(entry, residues, crt_factors);
  s64_t* limbs = (s64_t*)scratch;
  const u64_t word = crt(residues, limbs);
  store_limbs(K, entry->f, entry->row_points, r, limbs, (u32_t*)residues);
  return word;
}

s32_t VST_OutputSeams::finish_linear() {
  const u64_t blocks = (u64_t)1 << seams->seam_shift;
  const u64_t V = W << (seams->levels - seams->seam_shift);
  s32_t d = 0;
  for (u64_t b = 1; b < blocks && b * V < window.hi; b++)
    d = add_seam(b * V, (b + 1) * V, seams->seam_buffer + (b - 1) * S, d, b);
  return d;
}

s32_t VST_OutputSeams::finish_cyclic() {
  s32_t c = finish_linear();
  if (window.lo != 0 || window.hi != (W << seams->levels)) invalid_parameters();
  const u64_t last = ((u64_t)1 << seams->seam_shift) - 1;
  c = add_seam(0, window.hi, seams->seam_buffer + last * S, c, 0);
  // 2^(32*hi) = 1: what leaves the top enters at word 0 again until nothing is
  // left (at most twice).
  s64_t carry = c;
  while (carry != 0) carry = carry_propagate_u32(window.out, window.hi, carry);
  return 0;
}

s32_t VST_OutputSeams::finish_negacyclic() {
  const s32_t c = finish_linear();
  if (window.lo != 0 || window.hi != (W << seams->levels)) invalid_parameters();
  s64_t* top = seams->seam_buffer + (((u64_t)1 << seams->seam_shift) - 1) * S;
  for (u32_t t = 0; t < S; t++) top[t] = -top[t];
  const s32_t h = add_seam(0, window.hi, top, -c, 0);
  if (h == 0) return 0;
  return add_wrap_carry(window.out, window.hi, h);
}

namespace {
template <u32_t S>
s32_t add_record(const VST_Window& window, s64_t* sum, u64_t s, u64_t e, const s64_t* record, s32_t carry) {
  u32_t words[2 * S];
  vst_record_to_words(record, S, words);
  if (s >= window.lo) return seam_add_window<2 * S>(window, s, e, words, carry);
  const SeamChunkSummary cs{(u32_t*)sum, (u64_t*)(sum + S)};
  return seam_add_below<2 * S>(window, s, e, words, carry, cs);
}
}  // namespace

s32_t VST_OutputSeams::add_seam(u64_t s, u64_t e, const s64_t* record, s32_t carry, u64_t block) {
  s64_t* sum = s >= window.lo ? nullptr : summary(block);
  switch (S) {
    case 3: return add_record<3>(window, sum, s, e, record, carry);
    case 4: return add_record<4>(window, sum, s, e, record, carry);
    case 5: return add_record<5>(window, sum, s, e, record, carry);
    default: invalid_parameters();
  }
}

template <u32_t F>
u64_t VST_OutputStageF<F>::crt(const double* residues, s64_t* limbs) {
  return this->entry->kernel_set().crt[F - 4](this->entry, residues, limbs);
}
template class VST_OutputStageF<4>;
template class VST_OutputStageF<5>;
template class VST_OutputStageF<6>;
template class VST_OutputStageF<7>;
template class VST_OutputStageF<8>;
template class VST_OutputStageF<9>;

VST_OutputStage* make_VST_OutputStage(void* place, const VST_TableEntry* entry, const VST_Window& window, u32_t k,
                                      u32_t levels, s64_t* seam_buffer, u32_t seam_shift) {
  if (levels == 0 && seam_shift > 0) invalid_parameters();
  if (place == nullptr) return nullptr;
  VST_OutputStage* stage;
  switch (entry->f) {
    case 4: stage = output<4>(place); break;
    case 5: stage = output<5>(place); break;
    case 6: stage = output<6>(place); break;
    case 7: stage = output<7>(place); break;
    case 8: stage = output<8>(place); break;
    case 9: stage = output<9>(place); break;
    default: return nullptr;
  }
  stage->set_seams(window, entry->f, levels, seam_buffer, seam_shift);
  stage->entry = entry;
  stage->state = 0;
  stage->W = vst_row_words(entry);
  stage->scale_index = k;
  if (entry->built())
    for (u32_t j = 0; j < entry->f; j++) {
      const VST_PrimeBlock* b = entry->prime_block(j);
      const vst::Mont48 M((u64_t)b->p_scalar);
      stage->crt_factors[j] = M.leave(M.mul(M.enter(b->scale[k]), M.enter(b->cofactor_inverse)));
    }
  return stage;
}

VST_OutputStage* make_VST_OutputStage(void* place, const VST_TableEntry* entry) {
  return make_VST_OutputStage(place, entry, VST_Window{nullptr, 0, 0}, 0, 0, nullptr, 0);
}

}  // namespace kzp
