// The modular redundancy check of exact blocks.
#include "series/modular_check.h"

#include <vector>

#include "platform/errors.h"
#include "platform/text.h"

namespace tarnex {

namespace {

// Numbers of at least this many words are hashed in parallel.
constexpr upL_t PARALLEL_WORDS = 10000;

template <typename W>
struct ResidueTask : BasicAction {
  const ExactFloat<W>* const* numbers;
  u64_t* residues;
  ResidueTask(const ExactFloat<W>* const* n, u64_t* r) : numbers(n), residues(r) {}
  void run(u64_t i) override { residues[i] = numbers[i]->check_hash(); }
};

}  // namespace

kq_BSRModularCheckFailed::kq_BSRModularCheckFailed(std::string report) : kz_exception(std::move(report), 2) {}

void kq_BSRModularCheckFailed::raise() const { throw *this; }

template <typename W>
void BSR_modular_check(LogFile* log, u64_t a, u64_t b, const ExactFloat<W>* const* numbers, upL_t count,
                       BasicParallelizer* framework) {
  std::vector<u64_t> residues(count, 0);
  ResidueTask<W> task(numbers, residues.data());
  if (framework != nullptr && count > 0 && numbers[0]->L >= PARALLEL_WORDS)
    framework->run_range(task, 0, count);
  else
    for (upL_t i = 0; i < count; i++) task.run(i);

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
