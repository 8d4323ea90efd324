#include "multiply/input_stage.h"
#include <cstring>

namespace kzp {

void InputStage::load(void* destination, u64_t row, void* work) const {
  const u64_t first = row * words_per_row;
  if (first >= length) {
    std::memset(destination, 0, (size_t)row_bytes);
    return;
  }
  const u32_t* source = operand + first;
  if (words_per_row > length - first) {
    // The operand ends inside the row: stage its words with zeros above them in
    // the destination, which reduce overwrites after unpack has read it.
    const u64_t have = length - first;
    u32_t* staging = (u32_t*)destination;
    std::memcpy(staging, source, (size_t)(have * sizeof(u32_t)));
    std::memset(staging + have, 0, (size_t)((words_per_row - have) * sizeof(u32_t)));
    source = staging;
  }
  unpack(work, source);
  reduce(destination, work);
}

}  // namespace kzp
