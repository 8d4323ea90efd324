// Floats kept in swap files ("Swap Mode"): the view SwapFloat and the owning,
// checkpointable SwapFloatO, with the operations that stream their words
// through one memory buffer. All swap floats hold 64-bit words, in both
// programs.
//
// Value: (sign ? +1 : -1) * sum of word i * 2^(64 (exp + i)), words least
// significant first at the swap position T (word i at T.offset + 8 i).
// Zero is L = 0 with exp = 0 and sign = 1; when L > 0 the top word is not 0;
// a float grows in place by one word only while L < AL.
#pragma once
#include <memory>
#include <string>
#include "multiply/swap_context.h"
#include "multiply/swap_words.h"
#include "multiply/mul_context.h"
#include "platform/types.h"
#include "numbers/records.h"
#include "storage/checkpoint/checkpointable.h"
#include "storage/swap_file.h"

namespace kzp {

class StatusLine;

struct SwapFloat {
  SwapRef T;
  upL_t L = 0;
  s64_t exp = 0;
  u8_t sign = 1;  // 1 positive or zero, 0 negative
  upL_t AL = 0;

  // The word at position i; 0 outside the words (and nothing is read).
  u64_t get_word(s64_t i) const;
  // dst[j] = the word at position first + j, zeros outside the words; at most
  // one read.
  void read_padded(u64_t* dst, s64_t first, upL_t count) const;
  // Adds w * 2^(64 e) to the magnitude where the words stand; e may be one
  // above the top word.
  void add_ip(const SwapMulContext& ctx, u64_t w, s64_t e);
};

class SwapFloatO : public Checkpointing::Checkpointable, public SwapFloat {
 public:
  // One forward-transformed float (swap_float_mul.h).
  struct Transform;

  // The file this float owns, or none. delete_on_destruction (the
  // Checkpointable's flag) decides whether destroying it deletes the data.
  std::unique_ptr<SwapFile> swap_file;

  SwapFloatO() = default;
  // A file of 0 words under the name.
  SwapFloatO(SwapDescriptor& descriptor, const std::string& name);
  // Takes the file (the pointer becomes none); T at its offset 0.
  SwapFloatO(std::unique_ptr<SwapFile>& file, upL_t AL, upL_t L, s64_t exp);
  // A file of x.AL words under the name, holding x's words.
  SwapFloatO(SwapDescriptor& descriptor, const std::string& name, const BigFloat<u64_t>& x);
  // Takes other's file; other keeps its view but owns nothing.
  SwapFloatO(SwapFloatO&& other) noexcept;
  // Releases this float's file first; other is left empty.
  SwapFloatO& operator=(SwapFloatO&& other) noexcept;
  ~SwapFloatO() override;

  void rename_file(const std::string& new_name, bool read_only) override;
  std::unique_ptr<Checkpointing::Checkpointable> clone() override;
  // "Object:", then "    T   :", "    exp :", "    L   :", "    AL  :",
  // "    sign:" and "    hash:", each with a TAB, a signed decimal and CR LF.
  // The hash is that of the L words modulo 2^61 - 1 (words_hash): a load
  // reads them all back and refuses data that do not match. Checkpoints
  // written before the hash line existed load without the check.
  std::string describe() const override;
  const char* load(const char* cursor, SwapDescriptor& descriptor, StackFrame& frame) override;
  u64_t words_hash() const;

  // this *= w in place; a carry becomes a new top word.
  void mul_uW(const SwapMulContext& ctx, u64_t w);
  // Removes top zero words (the Newton residuals strip their all-ones words
  // in swap_strip_l1s_negate, which keeps the zeros below them).
  void strip_top_zeros(u64_t* buffer, upL_t bytes);
  // Two's complement of the L words.
  void negate(u64_t* buffer, upL_t bytes, StatusLine* status);

  // Sums and differences over the precision window of p + 1 words below the
  // top (all words when p = 0), streamed through the context's buffer into a
  // new file under the name.
  static SwapFloatO uadd(const SwapMulContext& ctx, const std::string& name, const SwapFloat& A, const SwapFloat& B,
                         upL_t p);
  // out = |A| - |B|; true (out left empty) when |A| < |B| in the window.
  static bool usub(const SwapMulContext& ctx, SwapFloatO& out, const std::string& name, const SwapFloat& A,
                   const SwapFloat& B, upL_t p);
  static SwapFloatO sub(const SwapMulContext& ctx, const std::string& name, const SwapFloat& A, const SwapFloat& B,
                        upL_t p);
  static SwapFloatO add(const SwapMulContext& ctx, const std::string& name, const SwapFloat& A, const SwapFloat& B,
                        upL_t p);
  // |A| - |B| over the p + 1 words below position te, with sign s.
  static SwapFloatO rsub(const SwapMulContext& ctx, const std::string& name, const SwapFloat& A, const SwapFloat& B,
                         s64_t te, upL_t p, u8_t s);

 private:
  void release_file();
  // The hash of a checkpoint's words, once known, and where they were: a
  // checkpoint's file is read-only, so its words never change while it is
  // one, and a later step that records it again need not read them again.
  mutable u64_t saved_hash_ = 0;
  mutable bool hash_known_ = false;
  mutable SwapRef hashed_at_;
  mutable upL_t hashed_words_ = 0;
};

// Z = the top p + 2 words of S (fewer when S has fewer).
void set_SwapFloat(BigFloat<u64_t>& Z, const SwapFloat& S, upL_t p);

// result = X * w as a new float under the name; X is only read.
void SwapFloatO_mul_uW_S(SwapFloatO& result, const SwapMulContext& ctx, const std::string& name, const SwapFloat& X,
                         u64_t w);

// Word streams in swap storage. Positions are taken by value and advanced.
// n words at the position times w plus the carry, written back (or to the
// destination); returns the carry out. From 16 words on, a worker thread
// multiplies one half of the buffer while the other half is read and written.
u64_t swap_mul_uW_stream(SwapRef position, upL_t n, u64_t w, u64_t carry, u64_t* buffer, upL_t buffer_words,
                         StatusLine* status);
u64_t swap_mul_uW_stream(SwapRef source, SwapRef destination, upL_t n, u64_t w, u64_t carry, u64_t* buffer,
                         upL_t buffer_words, StatusLine* status);
// Adds the signed carry at the lowest of n words and ripples it upward;
// returns what is left (0, +1 or -1).
int add_carry_S(SwapRef position, upL_t n, u64_t* buffer, upL_t buffer_words, s32_t carry);

}  // namespace kzp
