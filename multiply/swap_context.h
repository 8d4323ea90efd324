// The resources of every product over swap files: a MulContext whose scratch is
// the one work buffer all transfers pass through, the swap storage that creates
// the files, and the status line that shows the progress.
#pragma once
#include "multiply/mul_context.h"
#include "platform/types.h"

namespace kzp {

class SwapDescriptor;
class StatusLine;

struct SwapMulContext : MulContext {
  SwapDescriptor* descriptor = nullptr;
  StatusLine* status = nullptr;

  u64_t* buffer() const { return static_cast<u64_t*>(scratch); }
  upL_t buffer_words() const { return scratch_bytes / 8; }
};

}  // namespace kzp
