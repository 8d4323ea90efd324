#include "multiply/c17/c17_limb_kernels.h"

#include "multiply/c17/c17_input_kernels.h"
#include "platform/errors.h"

namespace kzp {

namespace {

// Horner over the planes by 2^48 mod p, prime by prime: the input stage's
// reduction of a row, held to the prime count the caller names.
template <u32_t F>
void reduce_limbs(const C17_TableEntry* entry, u64_t* out, const u64_t* limbs) {
  if (entry->prime_count != F) assertion_failure("Invalid Function Parameters:   ", "", "");
  c17_input_kernels().reduce_row[F - 4](entry, out, limbs);
}

}  // namespace

void C17_reduce_limbs_f4(const C17_TableEntry* e, u64_t* out, const u64_t* limbs) { reduce_limbs<4>(e, out, limbs); }
void C17_reduce_limbs_f5(const C17_TableEntry* e, u64_t* out, const u64_t* limbs) { reduce_limbs<5>(e, out, limbs); }
void C17_reduce_limbs_f6(const C17_TableEntry* e, u64_t* out, const u64_t* limbs) { reduce_limbs<6>(e, out, limbs); }
void C17_reduce_limbs_f7(const C17_TableEntry* e, u64_t* out, const u64_t* limbs) { reduce_limbs<7>(e, out, limbs); }
void C17_reduce_limbs_f8(const C17_TableEntry* e, u64_t* out, const u64_t* limbs) { reduce_limbs<8>(e, out, limbs); }
void C17_reduce_limbs_f9(const C17_TableEntry* e, u64_t* out, const u64_t* limbs) { reduce_limbs<9>(e, out, limbs); }

}  // namespace kzp
