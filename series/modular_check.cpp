// The modular redundancy check of exact blocks.
#include "series/modular_check.h"

#include <vector>

#include "platform/hashes/hash61.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace tarnex {

namespace {

// Numbers of at least this many words are hashed in parallel, each cut into
// CHUNKS pieces so that even three numbers keep every task busy.
constexpr upL_t PARALLEL_WORDS = 10000;
constexpr upL_t CHUNKS = 16;

// The residue of piece k of CHUNKS of every number: the words [lo, hi) of
// number i stand for their value times 2^(W (lo + exponent)), and the residues
// of a number's pieces add up to the residue of its value.
template <typename W>
struct ChunkTask : BasicAction {
  const ExactFloat<W>* const* numbers;
  u64_t* parts;
  ChunkTask(const ExactFloat<W>* const* n, u64_t* p) : numbers(n), parts(p) {}
  void run(u64_t index) override {
    const ExactFloat<W>& x = *numbers[index / CHUNKS];
    const upL_t k = (upL_t)(index % CHUNKS);
    const upL_t lo = x.L * k / CHUNKS, hi = x.L * (k + 1) / CHUNKS;
    parts[index] = hash61_mul(hash61_words(x.T + lo, hi - lo, 0), hash61_word_power<W>(x.exp + (s64_t)lo));
  }
};

}  // namespace

kq_BSRModularCheckFailed::kq_BSRModularCheckFailed(std::string report) : kz_exception(std::move(report), 2) {}

void kq_BSRModularCheckFailed::raise() const { throw *this; }

template <typename W>
void BSR_modular_check(LogFile* log, u64_t a, u64_t b, const ExactFloat<W>* const* numbers, upL_t count,
                       BasicParallelizer* framework) {
  std::vector<u64_t> residues(count, 0);
  if (framework != nullptr && count > 0 && numbers[0]->L >= PARALLEL_WORDS) {
    std::vector<u64_t> parts(count * CHUNKS, 0);
    ChunkTask<W> task(numbers, parts.data());
    framework->run_range(task, 0, count * CHUNKS);
    for (upL_t i = 0; i < count; i++) {
      u64_t value = 0;
      for (upL_t k = 0; k < CHUNKS; k++) value = hash61_add(value, parts[i * CHUNKS + k]);
      residues[i] = hash61_sub(numbers[i]->hash, value);
    }
  } else {
    for (upL_t i = 0; i < count; i++) residues[i] = numbers[i]->check_hash();
  }

  bool ok = true;
  for (u64_t r : residues) ok = ok && r == 0;
  if (ok) return;

  if (log != nullptr) log->log_modular_check_failed(a, b);
  std::string text = "Modular Redundancy Check Failed:";
  text += "\na = " + to_string_commas(a);
  text += "\nb = " + to_string_commas(b);
  text += "\n";
  for (upL_t i = 0; i < count; i++) text += "hash[" + std::to_string(i) + "] = " + std::to_string(residues[i]) + "\n";
  print_error(text);
  kq_BSRModularCheckFailed(text).raise();
}

template void BSR_modular_check<u32_t>(LogFile*, u64_t, u64_t, const ExactFloat<u32_t>* const*, upL_t,
                                       BasicParallelizer*);
template void BSR_modular_check<u64_t>(LogFile*, u64_t, u64_t, const ExactFloat<u64_t>* const*, upL_t,
                                       BasicParallelizer*);

}  // namespace tarnex
