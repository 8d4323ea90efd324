// The modular redundancy check of exact series results: every exact integer
// carries its value modulo 2^61 - 1 through the leaves, products and sums that
// made it; recomputing that value from the words and comparing proves the block
// before it is merged into the running sums.
#pragma once
#include <string>
#include "numbers/records.h"
#include "platform/console/console.h"
#include "platform/exceptions.h"
#include "platform/console/log_file.h"
#include "platform/parallel/parallel.h"

namespace tarnex {

using namespace kzp;

// A block whose exact integers disagree with their hashes. Carries the report.
class kq_BSRModularCheckFailed : public kz_exception {
 public:
  explicit kq_BSRModularCheckFailed(std::string report);
  [[noreturn]] void raise() const override;
};

// Checks count numbers of the term range [a, b). On a mismatch: the log entry,
// the report (a, b and each number's residue, 0 for a consistent one) printed
// as an error, and kq_BSRModularCheckFailed. Numbers of 10000 words or more are
// checked in parallel through the framework (may be null: one after another).
template <typename W>
void BSR_modular_check(LogFile* log, u64_t a, u64_t b, const ExactFloat<W>* const* numbers, upL_t count,
                       BasicParallelizer* framework);

// How often a block is computed before a failing check ends the run: a fault
// that repeats on the same block is not a passing glitch.
constexpr int MODULAR_CHECK_ATTEMPTS = 3;

// Runs evaluate() and checks its numbers; a failed check prints
// "Reattempting..." and runs both again, at most MODULAR_CHECK_ATTEMPTS times
// in all; the last failure is thrown.
template <typename W, typename Evaluate>
void evaluate_checked(Evaluate&& evaluate, LogFile* log, u64_t a, u64_t b, const ExactFloat<W>* const* numbers,
                      upL_t count, BasicParallelizer* framework) {
  for (int attempt = 1;; attempt++) {
    evaluate();
    try {
      BSR_modular_check<W>(log, a, b, numbers, count, framework);
      return;
    } catch (const kq_BSRModularCheckFailed&) {
      if (attempt >= MODULAR_CHECK_ATTEMPTS) throw;
      Console::println("Reattempting...", 'Y');
      Console::set_colour('w');
    }
  }
}

}  // namespace tarnex
