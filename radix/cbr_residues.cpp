#include "radix/cbr_residues.h"

#include <algorithm>

#include "platform/hashes/hash61.h"
#include "platform/parallel/parallel.h"
#include "radix/cbr_check.h"

namespace kzp {

namespace {

// Pieces shorter than this are not worth a task of their own.
constexpr u64_t MIN_PIECE_WORDS = 1 << 16;
// Pieces per task, so that a slow task holds up little; and the most pieces.
constexpr u64_t PIECES_PER_TASK = 4;
constexpr u64_t MAX_PIECES = 1024;

// The residue of each piece of a run; `radix_word` is the residue of the
// radix one word stands for (R mod p, or 2^bits mod p).
template <typename W, bool BINARY>
class PieceResidues : public BasicAction {
 public:
  PieceResidues(W R, const W* words, u64_t count, u64_t pieces, u64_t* out)
      : R_(R), words_(words), count_(count), pieces_(pieces), out_(out) {}
  u64_t begin(u64_t i) const { return count_ * i / pieces_; }
  void run(u64_t i) override {
    const u64_t b = begin(i), e = begin(i + 1);
    if constexpr (BINARY) {
      out_[i] = hash61_words<W>(words_ + b, (upL_t)(e - b), 0);
    } else {
      out_[i] = hash_radix_words<W>(R_, words_ + b, e - b);
    }
  }

 private:
  W R_;
  const W* words_;
  u64_t count_;
  u64_t pieces_;
  u64_t* out_;
};

template <typename W, bool BINARY>
u64_t residue_in_pieces(W R, const W* words, u64_t count, BasicParallelizer* framework, upL_t tasks) {
  const u64_t pieces =
      std::min({(u64_t)tasks * PIECES_PER_TASK, count / MIN_PIECE_WORDS, MAX_PIECES});
  if (framework == nullptr || tasks <= 1 || pieces <= 1) {
    if constexpr (BINARY) {
      return hash61_words<W>(words, (upL_t)count, 0);
    } else {
      return hash_radix_words<W>(R, words, count);
    }
  }
  u64_t residues[MAX_PIECES];
  PieceResidues<W, BINARY> action(R, words, count, pieces, residues);
  framework->run_range(action, 0, pieces);

  const u64_t radix = BINARY ? hash61_word_power<W>(1) : hash61_word((u64_t)R);
  u64_t h = 0;
  for (u64_t i = pieces; i-- > 0;) {
    u64_t scale = radix;
    pow_mod_M61(scale, action.begin(i + 1) - action.begin(i));
    h = hash61_add(hash61_mul(h, scale), residues[i]);
  }
  return h;
}

}  // namespace

template <typename W>
u64_t hash_radix_words(W R, const W* words, u64_t count, BasicParallelizer* framework, upL_t tasks) {
  return residue_in_pieces<W, false>(R, words, count, framework, tasks);
}

template <typename W>
u64_t hash_binary_words(const W* words, u64_t count, BasicParallelizer* framework, upL_t tasks) {
  return residue_in_pieces<W, true>((W)0, words, count, framework, tasks);
}

#define INSTANTIATE(W)                                                                             \
  template u64_t hash_radix_words<W>(W, const W*, u64_t, BasicParallelizer*, upL_t);               \
  template u64_t hash_binary_words<W>(const W*, u64_t, BasicParallelizer*, upL_t);
INSTANTIATE(u32_t)
INSTANTIATE(u64_t)
#undef INSTANTIATE

}  // namespace kzp
