// The residues of the conversion check modulo p = 2^61 - 1 over long runs of
// words, computed in pieces on several tasks: each piece by Horner's rule on
// its own, the pieces then joined from the top down, each scaled by the
// power of its radix that the pieces below it span. The result is the residue
// Horner's rule over the whole run gives.
#pragma once
#include "platform/types.h"

namespace kzp {

class BasicParallelizer;

// sum words[i] R^i mod p (hash_radix_words of cbr_check.h), on up to `tasks`
// tasks of the framework; on the calling thread when the framework is null,
// there is one task, or the run is short.
template <typename W>
u64_t hash_radix_words(W R, const W* words, u64_t count, BasicParallelizer* framework, upL_t tasks);

// sum words[i] 2^(bits i) mod p, bits the width of W (hash61_words from 0),
// in the same way.
template <typename W>
u64_t hash_binary_words(const W* words, u64_t count, BasicParallelizer* framework, upL_t tasks);

}  // namespace kzp
