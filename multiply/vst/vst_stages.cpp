/*
 * Builds the VST input and output stages in storage the caller supplies, choosing the class
 * instance by the entry's prime count f and sending per-row work to kernel tables indexed by f -
 * 4. The input stage fixes the row width at 3*(f-1)*R/4 words and passes unpack and reduce to the
 * 48-bit limb kernels. The output stage scales a row's residues by crt_factors, runs the
 * f-specific CRT into limbs and stores them into the window. make_VST_OutputStage must have filled
 * entry, W, the scale index and the factors before block_crt is called, because the scale kernel
 * reads them.
 */
#include "multiply/vst/vst_stages.h"
#include <new>
#include "multiply/vst/vst_arith.h"
#include "multiply/vst/vst_kernels.h"
#include "platform/errors.h"

namespace kzp {

namespace {

// The report raised when levels is 0 but a seam shift is given.
[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

template <u32_t F>
class VST_InputStageF final : public VST_InputStage {
 public:
  VST_InputStageF(const VST_TableEntry* e, const u32_t* words, u64_t n) : VST_InputStage(e, words, n) {}
};

// Constructs in place; the static_assert keeps the stage of every f within the 96 bytes of
// VST_InputStageStorage, so one storage object serves any f.
template <u32_t F>
VST_InputStage* input(void* place, const VST_TableEntry* e, const u32_t* words, u64_t n) {
  static_assert(sizeof(VST_InputStageF<F>) <= sizeof(VST_InputStageStorage));
  return new (place) VST_InputStageF<F>(e, words, n);
}

template <u32_t F>
VST_OutputStage* output(void* place) {
  // Likewise every output stage must fit the 192 bytes of VST_OutputStageStorage.
  static_assert(sizeof(VST_OutputStageF<F>) <= sizeof(VST_OutputStageStorage));
  return new (place) VST_OutputStageF<F>();
}

}  // namespace

VST_InputStage::VST_InputStage(const VST_TableEntry* e, const u32_t* words, u64_t n)
    : InputStage(3 * (e->f - 1) * e->row_points / 4, words, n, e->data_row_stride_bytes), entry(e) {}

void VST_InputStage::reduce(void* destination, const void* work) const {
  // The kernel tables start at f = 4, so f must lie in 4..9; the factory only builds stages for
  // those f.
  entry->kernel_set().reduce[entry->f - 4](entry, (double*)destination, (const s64_t*)work);
}

void VST_InputStage::unpack(void* work, const u32_t* source) const {
  entry->kernel_set().limb48.unpack[entry->f - 4](entry->row_points, (s64_t*)work, (const u64_t*)source);
}

VST_InputStage* make_VST_InputStage(void* place, const VST_TableEntry* entry, const u32_t* words, u64_t n) {
  // A null place or an unknown f gives null without touching the storage.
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

u64_t VST_OutputStage::block_crt(double* residues, u64_t r, void* scratch) {
  // A row whose first word r*W lies at or past the window end is skipped and its residues are left
  // as they are: with W = 2304 and hi = 4608, rows 0 and 1 convert and row 2 returns 0.
  if (r * W >= window.hi) return 0;
  const VST_Kernels& K = entry->kernel_set();
  // Each prime's residues are multiplied in place by its crt_factors entry, before the CRT
  // combines them.
  K.scale(entry, residues, crt_factors);
  s64_t* limbs = (s64_t*)scratch;
  const u64_t word = crt(residues, limbs);
  // After the CRT the residues are no longer read, so their memory is reused as the u32 words the
  // limbs are packed into.
  store_limbs(K.limb48, entry->f, entry->row_points, r, limbs, (u32_t*)residues);
  return word;
}

template <u32_t F>
u64_t VST_OutputStageF<F>::crt(const double* residues, s64_t* limbs) {
  return this->entry->kernel_set().crt[F - 4](this->entry, residues, limbs);
}
// Explicit instantiations, so the crt of each f from 4 to 9 is emitted here.
template class VST_OutputStageF<4>;
template class VST_OutputStageF<5>;
template class VST_OutputStageF<6>;
template class VST_OutputStageF<7>;
template class VST_OutputStageF<8>;
template class VST_OutputStageF<9>;

VST_OutputStage* make_VST_OutputStage(void* place, const VST_TableEntry* entry, const VST_Window& window, u32_t k,
                                      u32_t levels, s64_t* seam_buffer, u32_t seam_shift) {
  // Checked before the null-place test, so the report fires even when no storage is given.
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
  // With unbuilt tables the factors keep their zero default from the value-initialising placement
  // new.
  if (entry->built())
    for (u32_t j = 0; j < entry->f; j++) {
      const VST_PrimeBlock* b = entry->prime_block(j);
      const vst::Mont48 M((u64_t)b->p_scalar);
      // The factor is scale[k] times cofactor_inverse modulo p_j, computed with Mont48: both
      // operands enter its form, are multiplied there, and the product leaves it as a plain
      // residue.
      stage->crt_factors[j] = M.leave(M.mul(M.enter(b->scale[k]), M.enter(b->cofactor_inverse)));
    }
  return stage;
}

VST_OutputStage* make_VST_OutputStage(void* place, const VST_TableEntry* entry) {
  return make_VST_OutputStage(place, entry, VST_Window{nullptr, 0, 0}, 0, 0, nullptr, 0);
}

}  // namespace kzp
