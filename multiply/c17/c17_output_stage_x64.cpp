/*
 * Builds the output stage for a table entry inside caller-owned storage, then stores rows through
 * it. The factory rejects L = 0 with a nonzero seam shift, builds the subclass for the entry's
 * prime count by placement new, and fills entry, W, the scale index and the seams. store_row
 * scales a residue row in place, recombines it into signed digits in the work area, then carries
 * and packs them into the window.
 */
#include "multiply/c17/c17_output_stage.h"

#include <new>

#include "multiply/c17/c17_table_kernels.h"
#include "multiply/limb48_kernels.h"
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
};

template <u32_t F>
C17_OutputStage* output(void* place) {
  // The stage lives in the caller's 128-byte, 16-aligned C17_OutputStageStorage, so every subclass
  // must fit there; the caller owns that storage.
  static_assert(sizeof(C17_OutputStageF<F>) <= sizeof(C17_OutputStageStorage), "stage storage too small");
  return new (place) C17_OutputStageF<F>();
}
}  // namespace

u64_t C17_OutputStage::store_row(u64_t* residues, u64_t r, void* work) {
  // A row whose first word r*W is at or past window.hi adds nothing. For example, with W = 8 and
  // hi = 100, row 12 (word 96) is stored, while row 13 (word 104) returns 0 with residues
  // untouched.
  if (r * W >= window.hi) return 0;
  // Overwrites the lanes in place, so it must run before crt reads them.
  c17_table_kernels().scale_row(entry, scale_index, residues);
  s64_t* digits = (s64_t*)work;
  const u64_t word = crt(residues, digits);
  // crt has already read the residue row, so its storage is handed on as 32-bit words.
  store_limbs(limb48_kernels(), entry->prime_count, entry->points, r, digits, (u32_t*)residues);
  return word;
}

C17_OutputStage* make_C17_OutputStage(void* place, const C17_TableEntry* entry, const VST_Window& window, u32_t k,
                                      u32_t levels, s64_t* seam_buffer, u32_t seam_shift) {
  // Checked before the null place test, so this report fires even for a null place.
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
    // An f outside 4..9 builds nothing in place.
    default: return nullptr;
  }
  stage->entry = entry;
  stage->W = C17_input_words_per_row(entry->prime_count, entry->points);
  stage->scale_index = k;
  stage->set_seams(window, entry->prime_count, levels, seam_buffer, seam_shift);
  return stage;
}

u64_t C17_crt_f4(const C17_TableEntry* e, const u64_t* x, s64_t* d) { return c17_table_kernels().crt[0](e, x, d); }
u64_t C17_crt_f5(const C17_TableEntry* e, const u64_t* x, s64_t* d) { return c17_table_kernels().crt[1](e, x, d); }
u64_t C17_crt_f6(const C17_TableEntry* e, const u64_t* x, s64_t* d) { return c17_table_kernels().crt[2](e, x, d); }
u64_t C17_crt_f7(const C17_TableEntry* e, const u64_t* x, s64_t* d) { return c17_table_kernels().crt[3](e, x, d); }
u64_t C17_crt_f8(const C17_TableEntry* e, const u64_t* x, s64_t* d) { return c17_table_kernels().crt[4](e, x, d); }
u64_t C17_crt_f9(const C17_TableEntry* e, const u64_t* x, s64_t* d) { return c17_table_kernels().crt[5](e, x, d); }

}  // namespace kzp
