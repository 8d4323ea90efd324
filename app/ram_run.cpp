// A computation held in memory needs the digit output of the radix
// conversion, which this version does not have yet.
#include "app/ram_session.h"
#include "app/startup.h"
#include "platform/errors.h"

namespace tarnex {

void RamSession::run() {
  kzp::print_error("Cannot Start: The digit output is not available in this version.");
  set_run_failed();
}

void RamSession::output_digits(const kzp::RunContext&) {}

}  // namespace tarnex
