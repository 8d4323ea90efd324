// The input-stage interface of the number-theoretic transforms: turns one row of
// an operand (32-bit words, least significant first) into the residues of its
// points modulo every prime of the transform.
//
// Each engine derives one class per prime count with its own reduce and unpack;
// load is shared. A stage owns nothing and only reads its fields, the operand and
// the table entry, so load may run on several threads at once with different
// destinations and work buffers.
#pragma once
#include "platform/types.h"

namespace kzp {

class InputStage {
 public:
  // Writes the residues of row `row` into destination (a padded full row of
  // row_bytes bytes), using work for the unpacked points. A row wholly beyond the
  // operand gives zeros throughout, spare vectors included; a row cut by the end
  // reads its available words and takes zeros for the rest. No operand word at or
  // beyond the length is read.
  virtual void load(void* destination, u64_t row, void* work) const;
  // The residues of one row whose points stand unpacked in work.
  virtual void reduce(void* destination, const void* work) const = 0;
  // The points of one row from words_per_row consecutive words at source.
  virtual void unpack(void* work, const u32_t* source) const = 0;

  u64_t words_per_row = 0;         // operand words that one row covers
  const u32_t* operand = nullptr;  // read only, not owned
  u64_t length = 0;                // operand words that may be read
  u64_t row_bytes = 0;             // bytes of a padded full row of destination

 protected:
  InputStage() = default;
  InputStage(u64_t words_per_row_, const u32_t* operand_, u64_t length_, u64_t row_bytes_)
      : words_per_row(words_per_row_), operand(operand_), length(length_), row_bytes(row_bytes_) {}
  ~InputStage() = default;
};

}  // namespace kzp
