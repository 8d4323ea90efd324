// Products of operands held in swap files.
//
//   ftp_t           one out-of-core transform of one product length: its data
//                   lives in transform files, its operations move it through
//                   the caller's work buffer (the block pipeline, swap_pipeline.h).
//   SwapMultiplier  one algorithm for one word size over swap operands: sizes,
//                   transform construction, and the square and product, which
//                   try the in-memory shortcuts first:
//                     S-Fast   a square whose transform, scratch and 2n words fit
//                              the work buffer: one read, one write;
//                     M-Fast   a product whose two transforms, scratch and both
//                              operands fit; the shorter operand is transformed
//                              on a second thread while the longer one is read;
//                     M-Small  a product through two half-length products
//                              (CRT) in memory, 2.5 half transforms.
//                   Otherwise the product runs over swap: "kqr_Ta.sf" and
//                   "kqr_Tb.sf" hold the transforms, at most two at once.
//
// Counts are words of the multiplier's word size; a window [lo, hi) of a product
// is its words lo .. hi - 1, written from offset 0 of a new result file of L
// words under the caller's name.
#pragma once
#include <memory>
#include <string>
#include "multiply/lookup_tables.h"
#include "multiply/multiplier.h"
#include "multiply/swap_context.h"
#include "multiply/swap_fit.h"
#include "multiply/lookup_storage.h"
#include "platform/types.h"
#include "storage/swap_file.h"

namespace kzp {

class StatusLine;
class BasicParallelizer;

class ftp_t {
 public:
  // The product length in bits it was asked for (the capacity for transforms
  // built from parameters).
  u64_t length_bits = 0;
  // The work buffer its operations need.
  u64_t scratch_bytes = 0;
  // The size of one transform file.
  u64_t transform_bytes = 0;
  // The capacity in bits: the length of the cyclic and negacyclic products.
  u64_t convolution_bits = 0;

  // Transforms own nothing.
  virtual ~ftp_t() = default;
  virtual const char* get_name() const = 0;

  // The operations below count 32-bit words; forward<u64_t>, inverse_t<u64_t>,
  // forward_c<u64_t> and forward_n<u64_t> take 64-bit words and double the
  // counts.
  // The n-word operand at in, transformed into the transform file at out.
  virtual void forward(const SwapRef& out, const SwapRef& in, upL_t n, void* buffer, u64_t bytes,
                       StatusLine* status) = 0;
  // The pointwise square of the transform at in, written at out (may be in).
  virtual void pointwise_sqr(const SwapRef& out, const SwapRef& in, void* buffer, u64_t bytes, StatusLine* status) = 0;
  // The pointwise product of the transforms at a and b, written over a.
  virtual void pointwise_mul(const SwapRef& a, const SwapRef& b, void* buffer, u64_t bytes, StatusLine* status) = 0;
  // The inverse of the transform at in (used up), the words [lo, hi) of the
  // product written from out.
  virtual void inverse_t(const SwapRef& in, const SwapRef& out, upL_t lo, upL_t hi, void* buffer, u64_t bytes,
                         StatusLine* status) = 0;
  // Identity first, class second: the same object matches, objects of two
  // classes never do, otherwise the class decides.
  bool same_parameters(const ftp_t& other) const;

  // Products modulo W^N - 1 and W^N + 1, N = convolution_bits / 32: forward of
  // an operand of at most N words, and N words out of the inverse. inverse_n
  // answers the top flag t (the words plus t * W^N are the residue).
  virtual void forward_c(const SwapRef& out, const SwapRef& in, upL_t n, void* buffer, u64_t bytes, StatusLine* status);
  virtual void inverse_c(const SwapRef& in, const SwapRef& out, void* buffer, u64_t bytes, StatusLine* status);
  virtual void forward_n(const SwapRef& out, const SwapRef& in, upL_t n, void* buffer, u64_t bytes, StatusLine* status);
  virtual int inverse_n(const SwapRef& in, const SwapRef& out, void* buffer, u64_t bytes, StatusLine* status);

  template <typename W>
  void forward(const SwapRef& out, const SwapRef& in, upL_t n, void* buffer, u64_t bytes, StatusLine* status) {
    forward(out, in, n * (sizeof(W) / 4), buffer, bytes, status);
  }
  template <typename W>
  void inverse_t(const SwapRef& in, const SwapRef& out, upL_t lo, upL_t hi, void* buffer, u64_t bytes,
                 StatusLine* status) {
    inverse_t(in, out, lo * (sizeof(W) / 4), hi * (sizeof(W) / 4), buffer, bytes, status);
  }
  template <typename W>
  void forward_c(const SwapRef& out, const SwapRef& in, upL_t n, void* buffer, u64_t bytes, StatusLine* status) {
    forward_c(out, in, n * (sizeof(W) / 4), buffer, bytes, status);
  }
  template <typename W>
  void forward_n(const SwapRef& out, const SwapRef& in, upL_t n, void* buffer, u64_t bytes, StatusLine* status) {
    forward_n(out, in, n * (sizeof(W) / 4), buffer, bytes, status);
  }

  // The whole square or product over swap, in words of type W: the transform
  // file(s) "kqr_Ta.sf" (and "kqr_Tb.sf"), the pointwise step, and the window
  // [lo, hi) into a new file of L words under name, handed to out. On an
  // exception every file made here is released and the labels are popped.
  template <typename W>
  void square_to_swapfile(std::unique_ptr<SwapFile>& out, SwapDescriptor& descriptor, const std::string& name, upL_t L,
                          upL_t lo, upL_t hi, const SwapRef& a, upL_t na, void* buffer, u64_t bytes,
                          StatusLine* status);
  template <typename W>
  void multiply_to_swapfile(std::unique_ptr<SwapFile>& out, SwapDescriptor& descriptor, const std::string& name,
                            upL_t L, upL_t lo, upL_t hi, const SwapRef& a, upL_t na, const SwapRef& b, upL_t nb,
                            void* buffer, u64_t bytes, StatusLine* status);
  // A new transform file under name (held by out) with the transform of the
  // na 64-bit words at a.
  void forward_to_swapfile(std::unique_ptr<SwapFile>& out, SwapDescriptor& descriptor, const std::string& name,
                           const SwapRef& a, upL_t na, void* buffer, u64_t bytes, StatusLine* status);
  // Takes over the transform files ta and tb: their pointwise product into ta,
  // tb released, the window [lo, hi) of 64-bit words into a new file of L words
  // under name, ta released.
  void fmul_to_swapfile(std::unique_ptr<SwapFile>& out, SwapDescriptor& descriptor, std::unique_ptr<SwapFile>& ta,
                        std::unique_ptr<SwapFile>& tb, const std::string& name, upL_t L, upL_t lo, upL_t hi,
                        void* buffer, u64_t bytes, StatusLine* status);
  // The same, but tb stays with the caller (it is only read).
  void fmul_to_swapfile_keep(std::unique_ptr<SwapFile>& out, SwapDescriptor& descriptor, std::unique_ptr<SwapFile>& ta,
                             SwapFile& tb, const std::string& name, upL_t L, upL_t lo, upL_t hi, void* buffer,
                             u64_t bytes, StatusLine* status);
  // The pointwise square of the transform file t (kept) into a second transform
  // file ("kqr_Ts.sf", or a free numbered form of it), whose inverse gives the
  // window; the second file is released.
  void fsqr_to_swapfile(std::unique_ptr<SwapFile>& out, SwapDescriptor& descriptor, SwapFile& t,
                        const std::string& name, upL_t L, upL_t lo, upL_t hi, void* buffer, u64_t bytes,
                        StatusLine* status);

 protected:
  // The class's own answer for two transforms of its class.
  virtual bool same_class_parameters(const ftp_t& other) const = 0;
};

// The name for a temporary file of the products: name itself, or, while a live
// file of the descriptor holds it (a caller's file, or a product running inside
// another), name with "-2", "-3", ... before its ".sf", so that a temporary
// never takes the name of a file that is still in use.
std::string temporary_name(const SwapDescriptor& descriptor, const std::string& name);

// Storage the swap bodies keep on their stack for one swap transform object.
constexpr upL_t SWAP_TRANSFORM_STORAGE_BYTES = 1024;

// A caller's record for a swap transform: the transform is built in the bytes
// that follow its pointer.
struct SwapTransformHolder {
  ftp_t* transform = nullptr;
  alignas(64) unsigned char storage[SWAP_TRANSFORM_STORAGE_BYTES];
};

class SwapMultiplier {
 public:
  // The largest product in bits the algorithm accepts.
  const u64_t limit;
  const char* const code;
  const char* const long_name;
  // 4 or 8: the bytes of the words the counts below count.
  const u32_t word_bytes;

  SwapMultiplier(u64_t limit, const char* code, const char* long_name, u32_t word_bytes)
      : limit(limit), code(code), long_name(long_name), word_bytes(word_bytes) {}
  SwapMultiplier(const SwapMultiplier&) = delete;
  SwapMultiplier& operator=(const SwapMultiplier&) = delete;
  virtual ~SwapMultiplier() = default;

  virtual void reserve_table(LookupTableSet& set, u64_t bits) const = 0;
  // Disk and work-memory bytes of one swap product of n words.
  virtual void get_memory(u64_t& disk_bytes, u64_t& memory_bytes, upL_t n, upL_t min_io, upL_t tasks) const = 0;
  // The least work memory in which every swap product of up to n words runs,
  // each through the transform that fits the buffer it is given (swap_fit.h),
  // and the largest transform file such a product makes with a buffer of
  // memory bytes or more. By default the figures of get_memory, whose
  // transforms all fit its memory.
  virtual SwapFitNeed get_fit_memory(upL_t n, u64_t memory, upL_t min_io, upL_t tasks) const {
    (void)memory;
    u64_t disk = 0, least = 0;
    get_memory(disk, least, n, min_io, tasks);
    return {least, disk / 2};
  }
  // The swap transform of an n-word product whose buffers fit memory bytes:
  // on the heap, or in storage (null storage gives null); the forms with
  // tables and a framework are the ones that run. With a memory budget, the
  // transform is one that fits it wherever the algorithm has one.
  virtual std::unique_ptr<ftp_t> new_transform(upL_t n, u64_t memory, upL_t min_io, upL_t tasks) const = 0;
  virtual ftp_t* make_transform(void* storage, upL_t n, u64_t memory, upL_t min_io, upL_t tasks) const = 0;
  virtual std::unique_ptr<ftp_t> new_transform(const LookupTables* tables, upL_t n, u64_t memory, upL_t min_io,
                                               BasicParallelizer* framework, upL_t tasks) const = 0;
  virtual ftp_t* make_transform(void* storage, const LookupTables* tables, upL_t n, u64_t memory, upL_t min_io,
                                BasicParallelizer* framework, upL_t tasks) const = 0;
  // Whether a square (product) of n words takes an in-memory shortcut.
  virtual bool can_sqr_fast(const SwapMulContext& ctx, upL_t n) const = 0;
  virtual bool can_mul_fast(const SwapMulContext& ctx, upL_t n) const = 0;
  virtual void sqr(std::unique_ptr<SwapFile>& out, const SwapMulContext& ctx, const std::string& name, upL_t L,
                   upL_t lo, upL_t hi, const SwapRef& a, upL_t na) const = 0;
  virtual void mul(std::unique_ptr<SwapFile>& out, const SwapMulContext& ctx, const std::string& name, upL_t L,
                   upL_t lo, upL_t hi, const SwapRef& a, upL_t na, const SwapRef& b, upL_t nb) const = 0;
  virtual void get_memory_crt(u64_t& disk_bytes, u64_t& memory_bytes, upL_t n, upL_t min_io, upL_t tasks) const {
    get_memory(disk_bytes, memory_bytes, n, min_io, tasks);
  }
  // The product through half-length products over swap; by default mul.
  virtual void mul_crt(std::unique_ptr<SwapFile>& out, const SwapMulContext& ctx, const std::string& name, upL_t L,
                       upL_t lo, upL_t hi, const SwapRef& a, upL_t na, const SwapRef& b, upL_t nb) const {
    mul(out, ctx, name, L, lo, hi, a, na, b, nb);
  }
  // The in-memory transform of an n-word product, as the Multiplier's
  // make_transform forms.
  virtual BasicTransform* make_ram_transform(void* storage, upL_t n, upL_t tasks) const = 0;
  virtual BasicTransform* make_ram_transform(const MulContext& ctx, void* storage, upL_t n) const = 0;
  // S-Fast; false (nothing done) when it does not fit.
  virtual bool sqr_fast(const SwapMulContext& ctx, std::unique_ptr<SwapFile>& out, const std::string& name, upL_t L,
                        upL_t lo, upL_t hi, const SwapRef& a, upL_t na) const = 0;
  // M-Fast, then M-Small where the algorithm has half-length products; false
  // (nothing done) when neither fits.
  virtual bool mul_small(const SwapMulContext& ctx, std::unique_ptr<SwapFile>& out, const std::string& name, upL_t L,
                         upL_t lo, upL_t hi, const SwapRef& a, upL_t na, const SwapRef& b, upL_t nb) const = 0;
  // The half-length in-memory transform of an n-word product for M-Small;
  // null for an algorithm without one.
  virtual CrtTransform* make_crt_transform(const MulContext& ctx, void* storage, upL_t n) const { return nullptr; }
};

// The shared bodies of the square and the product over swap, for words of type
// W; an engine supplies the transforms.
template <typename W>
class SwapWordMultiplier : public SwapMultiplier {
 public:
  SwapWordMultiplier(u64_t limit, const char* code, const char* long_name)
      : SwapMultiplier(limit, code, long_name, sizeof(W)) {}

  bool can_sqr_fast(const SwapMulContext& ctx, upL_t n) const override;
  bool can_mul_fast(const SwapMulContext& ctx, upL_t n) const override;
  void sqr(std::unique_ptr<SwapFile>& out, const SwapMulContext& ctx, const std::string& name, upL_t L, upL_t lo,
           upL_t hi, const SwapRef& a, upL_t na) const override;
  void mul(std::unique_ptr<SwapFile>& out, const SwapMulContext& ctx, const std::string& name, upL_t L, upL_t lo,
           upL_t hi, const SwapRef& a, upL_t na, const SwapRef& b, upL_t nb) const override;
  bool sqr_fast(const SwapMulContext& ctx, std::unique_ptr<SwapFile>& out, const std::string& name, upL_t L, upL_t lo,
                upL_t hi, const SwapRef& a, upL_t na) const override;
  bool mul_small(const SwapMulContext& ctx, std::unique_ptr<SwapFile>& out, const std::string& name, upL_t L, upL_t lo,
                 upL_t hi, const SwapRef& a, upL_t na, const SwapRef& b, upL_t nb) const override;
  // M-Fast alone.
  bool mul_fast(const SwapMulContext& ctx, std::unique_ptr<SwapFile>& out, const std::string& name, upL_t L, upL_t lo,
                upL_t hi, const SwapRef& a, upL_t na, const SwapRef& b, upL_t nb) const;
};

}  // namespace kzp
