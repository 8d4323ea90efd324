// The interfaces every multiplication algorithm is reached through:
//   BasicTransform   one transform of one product length, built in storage the
//                    caller provides; forward into a lent buffer, inverse back
//                    into product words. The composed products have defaults here.
//   Multiplier       one algorithm for one word size with operands in memory.
//   SwapMultiplier   one algorithm for one word size with operands in swap files.
//
// Lengths are counts of words of the operation's word size; a window [start, end)
// of a product is its words start .. end - 1, written from out[0].
#pragma once
#include <memory>
#include "multiply/lookup_tables.h"
#include "platform/types.h"

namespace kzp {

struct MulContext;

class BasicTransform {
 public:
  // The product length in bits the transform was built for (words x word bits).
  u64_t length_bits = 0;
  // One transformed operand.
  u64_t buffer_bytes = 0;
  // Work memory the inverse operations need beyond the buffers.
  u64_t scratch_bytes = 0;

  // Transforms own nothing: destroying one (or abandoning it) releases nothing.
  virtual ~BasicTransform() = default;
  virtual const char* get_name() const = 0;

  // Composed operations over the work area T: buffer A at T, buffer B at T + B
  // (products only), the transform's own scratch after them.
  virtual void sqr(u64_t* out, const u64_t* in, upL_t n, void* T);
  virtual void sqr(u32_t* out, const u32_t* in, upL_t n, void* T);
  virtual void mul(u64_t* out, const u64_t* a, upL_t na, const u64_t* b, upL_t nb, void* T);
  virtual void mul(u32_t* out, const u32_t* a, upL_t na, const u32_t* b, upL_t nb, void* T);
  virtual void sqr_range(u64_t* out, upL_t start, upL_t end, const u64_t* in, upL_t n, void* T);
  virtual void sqr_range(u32_t* out, upL_t start, upL_t end, const u32_t* in, upL_t n, void* T);
  virtual void mul_range(u64_t* out, upL_t start, upL_t end, const u64_t* a, upL_t na, const u64_t* b, upL_t nb,
                         void* T);
  virtual void mul_range(u32_t* out, upL_t start, upL_t end, const u32_t* a, upL_t na, const u32_t* b, upL_t nb,
                         void* T);

  // Transforms the n-word operand into buf.
  virtual void forward(void* buf, const u64_t* in, upL_t n, void* scratch) = 0;
  virtual void forward(void* buf, const u32_t* in, upL_t n, void* scratch) = 0;
  // Transforms operand a into bufA and b into bufB with the one scratch, as two
  // forward calls do; a transform on several tasks may run both in one loop.
  // Neither operand may lie in bufA, bufB or the scratch: both may be read while both buffers are written.
  virtual void forward_pair(void* bufA, const u64_t* a, upL_t na, void* bufB, const u64_t* b, upL_t nb,
                            void* scratch) {
    forward(bufB, b, nb, scratch);
    forward(bufA, a, na, scratch);
  }
  virtual void forward_pair(void* bufA, const u32_t* a, upL_t na, void* bufB, const u32_t* b, upL_t nb,
                            void* scratch) {
    forward(bufB, b, nb, scratch);
    forward(bufA, a, na, scratch);
  }
  // Squares the transformed operand in buf (in place), transforms back and writes
  // the window [start, end) of the square.
  virtual void inverse_fsqr(void* buf, u64_t* out, upL_t start, upL_t end, void* scratch) = 0;
  virtual void inverse_fsqr(void* buf, u32_t* out, upL_t start, upL_t end, void* scratch) = 0;
  // Multiplies bufB into bufA (bufB stays), transforms back and writes the window.
  virtual void inverse_fmul(void* bufA, const void* bufB, u64_t* out, upL_t start, upL_t end, void* scratch) = 0;
  virtual void inverse_fmul(void* bufA, const void* bufB, u32_t* out, upL_t start, upL_t end, void* scratch) = 0;

  // True when a buffer transformed by one may be combined with one transformed by
  // the other.
  virtual bool same_parameters(const BasicTransform& other) const = 0;
  // False for a transform built over tables that hold its sizes only: it must not
  // run a product.
  virtual bool has_tables() const { return true; }
};

// Base of the transforms that compute on 32-bit words: their 64-bit overloads
// read n 64-bit words as 2n 32-bit words (both layouts are little-endian) and
// only double the counts they pass.
class BasicTransform32 : public BasicTransform {
 public:
  using BasicTransform::forward;
  using BasicTransform::forward_pair;
  using BasicTransform::inverse_fmul;
  using BasicTransform::inverse_fsqr;
  void forward(void* buf, const u64_t* in, upL_t n, void* scratch) override {
    forward(buf, reinterpret_cast<const u32_t*>(in), 2 * n, scratch);
  }
  void forward_pair(void* bufA, const u64_t* a, upL_t na, void* bufB, const u64_t* b, upL_t nb,
                    void* scratch) override {
    forward_pair(bufA, reinterpret_cast<const u32_t*>(a), 2 * na, bufB, reinterpret_cast<const u32_t*>(b), 2 * nb,
                 scratch);
  }
  void inverse_fsqr(void* buf, u64_t* out, upL_t start, upL_t end, void* scratch) override {
    inverse_fsqr(buf, reinterpret_cast<u32_t*>(out), 2 * start, 2 * end, scratch);
  }
  void inverse_fmul(void* bufA, const void* bufB, u64_t* out, upL_t start, upL_t end, void* scratch) override {
    inverse_fmul(bufA, bufB, reinterpret_cast<u32_t*>(out), 2 * start, 2 * end, scratch);
  }
};

// The transforms that also form products modulo W^N - 1 (cyclic) and W^N + 1
// (negacyclic) of half length, N the transform's capacity in words.
class CrtTransform : public BasicTransform {
 public:
  virtual void forward_c(void* buf, const u64_t* in, upL_t n, void* scratch) = 0;
  virtual void forward_c(void* buf, const u32_t* in, upL_t n, void* scratch) = 0;
  // N words out.
  virtual void inverse_fsqr_c(void* buf, u64_t* out, void* scratch) = 0;
  virtual void inverse_fsqr_c(void* buf, u32_t* out, void* scratch) = 0;
  virtual void inverse_fmul_c(void* bufA, const void* bufB, u64_t* out, void* scratch) = 0;
  virtual void inverse_fmul_c(void* bufA, const void* bufB, u32_t* out, void* scratch) = 0;
  virtual void forward_n(void* buf, const u64_t* in, upL_t n, void* scratch) = 0;
  virtual void forward_n(void* buf, const u32_t* in, upL_t n, void* scratch) = 0;
  // N words out; answer the top word.
  virtual u64_t inverse_fsqr_n(void* buf, u64_t* out, void* scratch) = 0;
  virtual u32_t inverse_fsqr_n(void* buf, u32_t* out, void* scratch) = 0;
  virtual u64_t inverse_fmul_n(void* bufA, const void* bufB, u64_t* out, void* scratch) = 0;
  virtual u32_t inverse_fmul_n(void* bufA, const void* bufB, u32_t* out, void* scratch) = 0;
};

// Base of the CRT transforms that compute on 32-bit words: every 64-bit
// overload reads or writes its words as twice as many 32-bit words, and the
// cyclic forward transform is the plain one.
class CrtTransform32 : public CrtTransform {
 public:
  using CrtTransform::forward;
  using CrtTransform::forward_c;
  using CrtTransform::forward_n;
  using CrtTransform::forward_pair;
  using CrtTransform::inverse_fmul;
  using CrtTransform::inverse_fmul_c;
  using CrtTransform::inverse_fmul_n;
  using CrtTransform::inverse_fsqr;
  using CrtTransform::inverse_fsqr_c;
  using CrtTransform::inverse_fsqr_n;

  void forward(void* T, const u64_t* in, upL_t n, void* scratch) override {
    forward(T, reinterpret_cast<const u32_t*>(in), 2 * n, scratch);
  }
  void forward_pair(void* TA, const u64_t* a, upL_t na, void* TB, const u64_t* b, upL_t nb, void* scratch) override {
    forward_pair(TA, reinterpret_cast<const u32_t*>(a), 2 * na, TB, reinterpret_cast<const u32_t*>(b), 2 * nb,
                 scratch);
  }
  void inverse_fsqr(void* T, u64_t* out, upL_t start, upL_t end, void* scratch) override {
    inverse_fsqr(T, reinterpret_cast<u32_t*>(out), 2 * start, 2 * end, scratch);
  }
  void inverse_fmul(void* TA, const void* TB, u64_t* out, upL_t start, upL_t end, void* scratch) override {
    inverse_fmul(TA, TB, reinterpret_cast<u32_t*>(out), 2 * start, 2 * end, scratch);
  }
  void forward_c(void* T, const u32_t* in, upL_t n, void* scratch) override { forward(T, in, n, scratch); }
  void forward_c(void* T, const u64_t* in, upL_t n, void* scratch) override {
    forward_c(T, reinterpret_cast<const u32_t*>(in), 2 * n, scratch);
  }
  void inverse_fsqr_c(void* T, u64_t* out, void* scratch) override {
    inverse_fsqr_c(T, reinterpret_cast<u32_t*>(out), scratch);
  }
  void inverse_fmul_c(void* TA, const void* TB, u64_t* out, void* scratch) override {
    inverse_fmul_c(TA, TB, reinterpret_cast<u32_t*>(out), scratch);
  }
  void forward_n(void* T, const u64_t* in, upL_t n, void* scratch) override {
    forward_n(T, reinterpret_cast<const u32_t*>(in), 2 * n, scratch);
  }
  u64_t inverse_fsqr_n(void* T, u64_t* out, void* scratch) override {
    return inverse_fsqr_n(T, reinterpret_cast<u32_t*>(out), scratch);
  }
  u64_t inverse_fmul_n(void* TA, const void* TB, u64_t* out, void* scratch) override {
    return inverse_fmul_n(TA, TB, reinterpret_cast<u32_t*>(out), scratch);
  }
};

// Storage the generic product bodies keep on their stack for one transform
// object; every algorithm's transform must fit (check it with a static_assert).
constexpr upL_t TRANSFORM_STORAGE_BYTES = 1024;

// A memory size, worked out in 64 bits, in the address-space type: one that
// does not fit (a 32-bit build) becomes the largest upL_t, which no
// allocation can give, instead of wrapping round to a small one.
constexpr upL_t memory_size(u64_t bytes) { return bytes > (u64_t) ~(upL_t)0 ? ~(upL_t)0 : (upL_t)bytes; }

// The word-size independent part of an in-memory algorithm. The objects are
// static, one per algorithm and word size, and immutable.
class Multiplier {
 public:
  // The largest product in bits the algorithm accepts.
  const u64_t limit;
  const char* const code;
  const char* const long_name;

  Multiplier(u64_t limit, const char* code, const char* long_name) : limit(limit), code(code), long_name(long_name) {}
  Multiplier(const Multiplier&) = delete;
  Multiplier& operator=(const Multiplier&) = delete;
  virtual ~Multiplier() = default;

  // Raises the algorithm's own table in the set so that it serves products of up
  // to bits bits. n below is the product length in words.
  virtual void reserve_table(LookupTableSet& set, u64_t bits) const = 0;
  // Work-area bytes of an n-word product with that task count; the largest
  // upL_t when they do not fit the address space (memory_size).
  virtual upL_t get_memory(upL_t n, upL_t tasks) const = 0;
  // The transform of an n-word product built in storage, without tables or
  // framework (for its sizes only); null storage gives null.
  virtual BasicTransform* make_transform(void* storage, upL_t n, upL_t tasks) const = 0;
  // The same with the tables, framework and task count of ctx.
  virtual BasicTransform* make_transform(const MulContext& ctx, void* storage, upL_t n) const = 0;
  // Work-area bytes of mul_crt; by default those of the plain product.
  virtual upL_t get_memory_crt(upL_t n, upL_t tasks) const { return get_memory(n, tasks); }

  // The reserve_table body of the algorithms with a table of their own: the
  // table is created in its slot when the set has none yet, and only grows.
  template <typename Table>
  static void reserve_own_table(LookupTableSet& set, LookupTableSlot slot, u64_t bits) {
    LookupTable& table = set.get_or_add<Table>(slot);
    if (table.configured < bits) table.configure(bits);
  }
};

// An in-memory algorithm over words of type W. The product operations default to
// the generic bodies: build the transform of the whole product on the stack,
// check the tables and the work area, run the transform's composed operation.
template <typename W>
class WordMultiplier : public Multiplier {
 public:
  using Multiplier::Multiplier;

  virtual void sqr(const MulContext& ctx, W* out, const W* in, upL_t n) const;
  virtual void mul(const MulContext& ctx, W* out, const W* a, upL_t na, const W* b, upL_t nb) const;
  virtual void sqr_range(const MulContext& ctx, W* out, upL_t start, upL_t end, const W* in, upL_t n) const;
  virtual void mul_range(const MulContext& ctx, W* out, upL_t start, upL_t end, const W* a, upL_t na, const W* b,
                         upL_t nb) const;
  // The window through half-length cyclic and negacyclic products where the
  // algorithm has them; by default the plain windowed product.
  virtual void mul_crt(const MulContext& ctx, W* out, upL_t start, upL_t end, const W* a, upL_t na, const W* b,
                       upL_t nb) const {
    mul_range(ctx, out, start, end, a, na, b, nb);
  }

 protected:
  // Builds the transform of an L-word product in storage and checks that ctx's
  // tables and work area serve it ("Lookup table is too small.", "Buffer is too
  // small.", both before anything is written).
  BasicTransform* checked_transform(const MulContext& ctx, void* storage, upL_t L) const;
};

using Multiplier32 = WordMultiplier<u32_t>;
using Multiplier64 = WordMultiplier<u64_t>;

// An algorithm with operands in swap files (swap_multiplier.h).
class SwapMultiplier;

// Ends the process when an operand or an output window needs a longer
// convolution than the transform offers (the report names the algorithm).
[[noreturn]] void fatal_ConvolutionTooSmall(const char* code, u64_t needed_bits, u64_t capacity_bits);

// Refuses a transform whose lookup-table entry was never built ("Lookup table is
// too small.", printed and thrown): a set reserved for other algorithms, or for
// other rows of this one, lays out only the entries' records, and running over
// them would read tables that are not there.
void check_table_built(bool built);

}  // namespace kzp
