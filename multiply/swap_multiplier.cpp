// Squares and products over swap files: the in-memory shortcuts and the whole
// product through transform files, shared by every out-of-core algorithm.
#include "multiply/swap_multiplier.h"
#include <algorithm>
#include <typeinfo>
#include "multiply/crt.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "platform/console/status_line.h"
#include "platform/parallel/threads.h"

namespace kzp {

namespace {

// Gives a byte offset into the work buffer; the fast paths use it to divide one buffer into
// transform, scratch and word areas.
char* at(void* p, u64_t offset) { return static_cast<char*>(p) + offset; }

// Makes a file of L words, choosing the 32-bit or 64-bit kind from the width of W.
template <typename W>
std::unique_ptr<SwapFile> make_words_file(SwapDescriptor& d, upL_t L, const std::string& name) {
  return sizeof(W) == 8 ? d.make_swapfile_u64(L, name) : d.make_swapfile_u32(L, name);
}

// An in-memory transform runs over built tables: a context without tables (or
// with tables built for less) would read tables that are not there.
void check_tables(const MulContext& ctx, u64_t length_bits) {
  // Throws rather than returning, so a caller that gets past this call knows its tables cover
  // length_bits.
  if (ctx.tables == nullptr || ctx.tables->size < length_bits) kz_exception(0, "Lookup table is too small.").fire();
}

}  // namespace

// Returns name unchanged when no live file has it. Otherwise it puts "-2", "-3", … before ".sf"
// and takes the first free one; for example "kqr_Ta.sf" becomes "kqr_Ta-2.sf". This lets nested
// products use the same temporary names without clashing.
std::string temporary_name(const SwapDescriptor& descriptor, const std::string& name) {
  if (descriptor.find_live(name) == nullptr) return name;
  const size_t dot = name.rfind(".sf");
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string tail = dot == std::string::npos ? std::string() : name.substr(dot);
  for (u64_t i = 2;; i++) {
    const std::string candidate = stem + "-" + std::to_string(i) + tail;
    if (descriptor.find_live(candidate) == nullptr) return candidate;
  }
}

namespace {

// Runs one phase under its label; the label is popped on the way out, also
// when the phase throws.
template <typename F>
void phase(StatusLine* status, const char* label, F&& body) {
  // The scope's destructor pops the label, so an exception from body cannot leave it on the status
  // line.
  StatusScope scope(status);
  scope.push(label, 'T', 0);
  body();
}

// Runs the forward transform of one operand on a worker thread. Every field must be set before the
// thread starts. wide selects the u64_t or u32_t overload, because words is held untyped.
class ForwardTask : public BasicAction {
 public:
  BasicTransform* transform = nullptr;
  void* buffer = nullptr;
  const void* words = nullptr;
  upL_t n = 0;
  void* scratch = nullptr;
  bool wide = false;
  void run(u64_t) override {
    if (wide)
      transform->forward(buffer, static_cast<const u64_t*>(words), n, scratch);
    else
      transform->forward(buffer, static_cast<const u32_t*>(words), n, scratch);
  }
};

}  // namespace

////////////////////////////////////////////////////////////////////////////////
// ftp_t

bool ftp_t::same_parameters(const ftp_t& other) const {
  // The dynamic types are compared first, so same_class_parameters may assume that other is of its
  // own class.
  if (this == &other) return true;
  if (typeid(*this) != typeid(other)) return false;
  return same_class_parameters(other);
}

// These base forms of the cyclic and negacyclic steps end in an assertion failure. Only a
// transform that overrides them can serve the swap CRT driver.
void ftp_t::forward_c(const SwapRef&, const SwapRef&, upL_t, void*, u64_t, StatusLine*) {
  assertion_failure("Invalid Function Parameters:   ", "ftp_t::forward_c()", "");
}
void ftp_t::inverse_c(const SwapRef&, const SwapRef&, void*, u64_t, StatusLine*) {
  assertion_failure("Invalid Function Parameters:   ", "ftp_t::inverse_c()", "");
}
void ftp_t::forward_n(const SwapRef&, const SwapRef&, upL_t, void*, u64_t, StatusLine*) {
  assertion_failure("Invalid Function Parameters:   ", "ftp_t::forward_n()", "");
}
int ftp_t::inverse_n(const SwapRef&, const SwapRef&, void*, u64_t, StatusLine*) {
  assertion_failure("Invalid Function Parameters:   ", "ftp_t::inverse_n()", "");
}

// The order of steps keeps at most one transform file alive next to the result. The operand is
// transformed into Ta and squared in place there. The result file is created only after that, and
// Ta is released before out takes the result.
template <typename W>
void ftp_t::square_to_swapfile(std::unique_ptr<SwapFile>& out, SwapDescriptor& descriptor, const std::string& name,
                               upL_t L, upL_t lo, upL_t hi, const SwapRef& a, upL_t na, void* buffer, u64_t bytes,
                               StatusLine* status) {
  // Both files release themselves if a phase throws.
  std::unique_ptr<SwapFile> ta = descriptor.make_swapfile(transform_bytes, temporary_name(descriptor, "kqr_Ta.sf"));
  const SwapRef t{ta.get(), 0};
  phase(status, "SF-", [&] { forward<W>(t, a, na, buffer, bytes, status); });
  phase(status, "SP-", [&] { pointwise_sqr(t, t, buffer, bytes, status); });
  std::unique_ptr<SwapFile> result = make_words_file<W>(descriptor, L, name);
  phase(status, "SI-", [&] { inverse_t<W>(t, SwapRef{result.get(), 0}, lo, hi, buffer, bytes, status); });
  ta.reset();
  out = std::move(result);
}

// Tb's transform is folded into Ta by the pointwise product and released within that same phase.
// The result file is made only afterwards, so disk holds Ta and Tb, then Ta and the result, and
// never all three.
template <typename W>
void ftp_t::multiply_to_swapfile(std::unique_ptr<SwapFile>& out, SwapDescriptor& descriptor, const std::string& name,
                                 upL_t L, upL_t lo, upL_t hi, const SwapRef& a, upL_t na, const SwapRef& b, upL_t nb,
                                 void* buffer, u64_t bytes, StatusLine* status) {
  std::unique_ptr<SwapFile> ta = descriptor.make_swapfile(transform_bytes, temporary_name(descriptor, "kqr_Ta.sf"));
  const SwapRef t{ta.get(), 0};
  phase(status, "MA-", [&] { forward<W>(t, a, na, buffer, bytes, status); });
  std::unique_ptr<SwapFile> tb = descriptor.make_swapfile(transform_bytes, temporary_name(descriptor, "kqr_Tb.sf"));
  phase(status, "MB-", [&] { forward<W>(SwapRef{tb.get(), 0}, b, nb, buffer, bytes, status); });
  // At most two transform files at once: Tb goes before the result comes.
  phase(status, "MP-", [&] {
    pointwise_mul(t, SwapRef{tb.get(), 0}, buffer, bytes, status);
    tb.reset();
  });
  std::unique_ptr<SwapFile> result = make_words_file<W>(descriptor, L, name);
  phase(status, "MI-", [&] { inverse_t<W>(t, SwapRef{result.get(), 0}, lo, hi, buffer, bytes, status); });
  ta.reset();
  out = std::move(result);
}

// Always reads 64-bit words. The file takes name as it is, with no temporary_name, because the
// caller keeps it for a later fmul or fsqr.
void ftp_t::forward_to_swapfile(std::unique_ptr<SwapFile>& out, SwapDescriptor& descriptor, const std::string& name,
                                const SwapRef& a, upL_t na, void* buffer, u64_t bytes, StatusLine* status) {
  std::unique_ptr<SwapFile> t = descriptor.make_swapfile(transform_bytes, name);
  forward<u64_t>(SwapRef{t.get(), 0}, a, na, buffer, bytes, status);
  out = std::move(t);
}

// Both transforms are consumed: the caller's pointers are left empty, and b is released before the
// result file is made.
void ftp_t::fmul_to_swapfile(std::unique_ptr<SwapFile>& out, SwapDescriptor& descriptor, std::unique_ptr<SwapFile>& ta,
                             std::unique_ptr<SwapFile>& tb, const std::string& name, upL_t L, upL_t lo, upL_t hi,
                             void* buffer, u64_t bytes, StatusLine* status) {
  // Taken over: whatever happens, neither file outlives the call.
  std::unique_ptr<SwapFile> a = std::move(ta), b = std::move(tb);
  pointwise_mul(SwapRef{a.get(), 0}, SwapRef{b.get(), 0}, buffer, bytes, status);
  b.reset();
  std::unique_ptr<SwapFile> result = descriptor.make_swapfile_u64(L, name);
  inverse_t<u64_t>(SwapRef{a.get(), 0}, SwapRef{result.get(), 0}, lo, hi, buffer, bytes, status);
  a.reset();
  out = std::move(result);
}

// The same as fmul_to_swapfile, except that tb stays with the caller and is read only, so it can
// serve further products. Only ta is consumed.
void ftp_t::fmul_to_swapfile_keep(std::unique_ptr<SwapFile>& out, SwapDescriptor& descriptor,
                                  std::unique_ptr<SwapFile>& ta, SwapFile& tb, const std::string& name, upL_t L,
                                  upL_t lo, upL_t hi, void* buffer, u64_t bytes, StatusLine* status) {
  std::unique_ptr<SwapFile> a = std::move(ta);
  pointwise_mul(SwapRef{a.get(), 0}, SwapRef{&tb, 0}, buffer, bytes, status);
  std::unique_ptr<SwapFile> result = descriptor.make_swapfile_u64(L, name);
  inverse_t<u64_t>(SwapRef{a.get(), 0}, SwapRef{result.get(), 0}, lo, hi, buffer, bytes, status);
  a.reset();
  out = std::move(result);
}

// t is kept, so the square goes to a new temporary file. At its peak this holds two transform
// files plus the result.
void ftp_t::fsqr_to_swapfile(std::unique_ptr<SwapFile>& out, SwapDescriptor& descriptor, SwapFile& t,
                             const std::string& name, upL_t L, upL_t lo, upL_t hi, void* buffer, u64_t bytes,
                             StatusLine* status) {
  std::unique_ptr<SwapFile> square = descriptor.make_swapfile(transform_bytes, temporary_name(descriptor, "kqr_Ts.sf"));
  pointwise_sqr(SwapRef{square.get(), 0}, SwapRef{&t, 0}, buffer, bytes, status);
  std::unique_ptr<SwapFile> result = descriptor.make_swapfile_u64(L, name);
  inverse_t<u64_t>(SwapRef{square.get(), 0}, SwapRef{result.get(), 0}, lo, hi, buffer, bytes, status);
  square.reset();
  out = std::move(result);
}

// Instantiates the templated bodies for both word widths, since they are defined only in this
// file.
template void ftp_t::square_to_swapfile<u32_t>(std::unique_ptr<SwapFile>&, SwapDescriptor&, const std::string&, upL_t,
                                               upL_t, upL_t, const SwapRef&, upL_t, void*, u64_t, StatusLine*);
template void ftp_t::square_to_swapfile<u64_t>(std::unique_ptr<SwapFile>&, SwapDescriptor&, const std::string&, upL_t,
                                               upL_t, upL_t, const SwapRef&, upL_t, void*, u64_t, StatusLine*);
template void ftp_t::multiply_to_swapfile<u32_t>(std::unique_ptr<SwapFile>&, SwapDescriptor&, const std::string&, upL_t,
                                                 upL_t, upL_t, const SwapRef&, upL_t, const SwapRef&, upL_t, void*,
                                                 u64_t, StatusLine*);
template void ftp_t::multiply_to_swapfile<u64_t>(std::unique_ptr<SwapFile>&, SwapDescriptor&, const std::string&, upL_t,
                                                 upL_t, upL_t, const SwapRef&, upL_t, const SwapRef&, upL_t, void*,
                                                 u64_t, StatusLine*);

////////////////////////////////////////////////////////////////////////////////
// The shared bodies of the swap multipliers

template <typename W>
bool SwapWordMultiplier<W>::can_sqr_fast(const SwapMulContext& ctx, upL_t n) const {
  // With n as the product length (2 na in sqr_fast), this is the same budget sqr_fast checks: the
  // transform, its scratch and n words.
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  const BasicTransform* t = make_ram_transform(ctx, storage, n);
  return t->buffer_bytes + t->scratch_bytes + (u64_t)n * sizeof(W) <= ctx.scratch_bytes;
}

template <typename W>
bool SwapWordMultiplier<W>::can_mul_fast(const SwapMulContext& ctx, upL_t n) const {
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  // The M-Small test for the longest shorter operand where the algorithm has
  // half-length products, else the M-Fast test.
  if (const BasicTransform* h = make_crt_transform(ctx, storage, n)) {
    // This is mul_small's work area, 2.5 transforms plus scratch, followed by the shorter operand.
    // The shorter operand is at most ceil(n/2) words; for n = 7 that is (7+1)/2 = 4 words.
    return h->buffer_bytes * 5 / 2 + h->scratch_bytes + (u64_t)((n + 1) / 2) * sizeof(W) <= ctx.scratch_bytes;
  }
  const BasicTransform* t = make_ram_transform(ctx, storage, n);
  // mul_fast's budget: two transforms, scratch, and room for both operands.
  return 2 * t->buffer_bytes + t->scratch_bytes + (u64_t)n * sizeof(W) <= ctx.scratch_bytes;
}

template <typename W>
bool SwapWordMultiplier<W>::sqr_fast(const SwapMulContext& ctx, std::unique_ptr<SwapFile>& out, const std::string& name,
                                     upL_t L, upL_t lo, upL_t hi, const SwapRef& a, upL_t na) const {
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  // The transform is sized for the product length, 2 na words, not for the operand.
  BasicTransform* t = make_ram_transform(ctx, storage, 2 * na);
  const u64_t T = t->buffer_bytes, S = t->scratch_bytes;
  // Returns false without touching out, so sqr can fall back to the transform-file path.
  if (T + S + 2 * (u64_t)na * sizeof(W) > ctx.scratch_bytes) return false;
  // This check comes after the memory test, so a buffer that is too small leads to the fallback
  // rather than an exception.
  check_tables(ctx, t->length_bits);
  StatusScope scope(ctx.status);
  scope.push("S-Fast", 'T', 1);
  // | transform (T) | scratch (S) | operand, then the product (2 na words) |
  // The product is formed from word 0 whatever the window: an in-memory
  // transform may drop the carries from below a window's start.
  void* buffer = ctx.scratch;
  W* words = reinterpret_cast<W*>(at(buffer, T + S));
  a.file->read(a.offset, (u64_t)na * sizeof(W), words);
  t->forward(buffer, words, na, at(buffer, T));
  // The squared words overwrite the operand area in place, starting from word 0.
  t->inverse_fsqr(buffer, words, 0, hi, at(buffer, T));
  std::unique_ptr<SwapFile> result = make_words_file<W>(*ctx.descriptor, L, name);
  // Only the window [lo, hi) reaches the file. The result file is created after the arithmetic, so
  // a failed transform leaves no file behind.
  result->write(0, (u64_t)(hi - lo) * sizeof(W), words + lo);
  out = std::move(result);
  return true;
}

template <typename W>
bool SwapWordMultiplier<W>::mul_fast(const SwapMulContext& ctx, std::unique_ptr<SwapFile>& out, const std::string& name,
                                     upL_t L, upL_t lo, upL_t hi, const SwapRef& a, upL_t na, const SwapRef& b,
                                     upL_t nb) const {
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  BasicTransform* t = make_ram_transform(ctx, storage, na + nb);
  const u64_t T = t->buffer_bytes, S = t->scratch_bytes;
  if (2 * T + S + ((u64_t)na + nb) * sizeof(W) > ctx.scratch_bytes) return false;
  check_tables(ctx, t->length_bits);
  StatusScope scope(ctx.status);
  scope.push("M-Fast", 'T', 1);
  // s the shorter operand (a when they are equal), l the longer:
  // | transform of s | transform of l | scratch | s's words | l's words |
  const bool a_short = na <= nb;
  const SwapRef& s = a_short ? a : b;
  const SwapRef& l = a_short ? b : a;
  const upL_t ns = a_short ? na : nb, nl = a_short ? nb : na;
  void* buffer = ctx.scratch;
  W* s_words = reinterpret_cast<W*>(at(buffer, 2 * T + S));
  W* l_words = s_words + ns;
  s.file->read(s.offset, (u64_t)ns * sizeof(W), s_words);
  std::unique_ptr<SwapFile> result;
  {
    // The shorter operand is transformed while the longer one is read; an
    // exception here waits for the thread (its destructor joins).
    ForwardTask task;
    task.transform = t;
    task.buffer = buffer;
    task.words = s_words;
    task.n = ns;
    task.scratch = at(buffer, 2 * T);
    task.wide = sizeof(W) == 8;
    // The worker transforms s into slot 0 while this thread reads l into a separate area and
    // creates the result file, so the disk work overlaps the transform.
    Threads::Thread thread;
    thread.start(0, task, 0);
    l.file->read(l.offset, (u64_t)nl * sizeof(W), l_words);
    result = make_words_file<W>(*ctx.descriptor, L, name);
    // The wait must come before the next forward, because both transforms use the same scratch at
    // 2T.
    thread.wait();
  }
  // The longer operand's transform goes into the second slot at offset T.
  t->forward(at(buffer, T), l_words, nl, at(buffer, 2 * T));
  // From word 0, as in S-Fast: the operands' room holds the whole product.
  t->inverse_fmul(buffer, at(buffer, T), s_words, 0, hi, at(buffer, 2 * T));
  result->write(0, (u64_t)(hi - lo) * sizeof(W), s_words + lo);
  out = std::move(result);
  return true;
}

template <typename W>
bool SwapWordMultiplier<W>::mul_small(const SwapMulContext& ctx, std::unique_ptr<SwapFile>& out,
                                      const std::string& name, upL_t L, upL_t lo, upL_t hi, const SwapRef& a, upL_t na,
                                      const SwapRef& b, upL_t nb) const {
  // M-Fast is tried first. Only when its budget fails is the half-length path considered.
  if (mul_fast(ctx, out, name, L, lo, hi, a, na, b, nb)) return true;
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  // A null transform means this length has no half-length product, so the caller falls back to the
  // transform files.
  CrtTransform* t = make_crt_transform(ctx, storage, na + nb);
  if (t == nullptr) return false;
  // A the longer operand (a when they are equal), B the shorter.
  const bool a_long = na >= nb;
  const SwapRef& A = a_long ? a : b;
  const SwapRef& B = a_long ? b : a;
  const upL_t nA = a_long ? na : nb, nB = a_long ? nb : na;
  const u64_t T = t->buffer_bytes, S = t->scratch_bytes;
  // The half-length product needs 2.5 transform buffers plus scratch. The shorter operand is read
  // right after this work area.
  const u64_t work = T * 5 / 2 + S;
  if (work + (u64_t)nB * sizeof(W) > ctx.scratch_bytes) return false;
  // The half-length transform's parameters are those of the entry that serves
  // the whole product, whose tables the product's length asks for; its own
  // capacity (half the entry's) may well exceed that length.
  check_tables(ctx, ((u64_t)na + nb) * 8 * sizeof(W));
  StatusScope scope(ctx.status);
  scope.push("M-Small", 'T', 1);
  // A longer than the half length is split first and may stand at the start;
  // one that is not is read by the transforms where its split residue would
  // stand. B lies past the work area. The window lands at the start.
  void* buffer = ctx.scratch;
  // This is the half transform's capacity in words. For example, length_bits = 2^20 with 64-bit
  // words gives 2^20 / 64 = 16384 words.
  const u64_t capacity_words = t->length_bits / (8 * sizeof(W));
  // An A longer than the capacity is split in place from offset 0. A shorter A is read at 2T,
  // where its residue would otherwise stand.
  W* A_words = reinterpret_cast<W*>(at(buffer, nA > capacity_words ? 0 : 2 * T));
  W* B_words = reinterpret_cast<W*>(at(buffer, work));
  A.file->read(A.offset, (u64_t)nA * sizeof(W), A_words);
  B.file->read(B.offset, (u64_t)nB * sizeof(W), B_words);
  W* window = static_cast<W*>(buffer);
  // This is the in-memory overload from crt.h. It writes the window [lo, hi) to the start of the
  // buffer, as the call passes it.
  CRT_mulp(*t, window, lo, hi, A_words, nA, B_words, nB, buffer);
  std::unique_ptr<SwapFile> result = make_words_file<W>(*ctx.descriptor, L, name);
  result->write(0, (u64_t)(hi - lo) * sizeof(W), window);
  out = std::move(result);
  return true;
}

template <typename W>
void SwapWordMultiplier<W>::sqr(std::unique_ptr<SwapFile>& out, const SwapMulContext& ctx, const std::string& name,
                                upL_t L, upL_t lo, upL_t hi, const SwapRef& a, upL_t na) const {
  std::unique_ptr<SwapFile> result;
  // If S-Fast's budget fails, the square runs through transform files instead.
  if (sqr_fast(ctx, result, name, L, lo, hi, a, na)) {
    out = std::move(result);
    return;
  }
  SwapTransformHolder holder;
  holder.transform = make_transform(holder.storage, ctx.tables, 2 * na, ctx.scratch_bytes,
                                    ctx.descriptor->min_io_logical, ctx.framework, ctx.tasks);
  // The tables are checked only once the transform exists, because its length_bits is not known
  // before then.
  check_tables(ctx, holder.transform->length_bits);
  holder.transform->square_to_swapfile<W>(out, *ctx.descriptor, name, L, lo, hi, a, na, ctx.scratch, ctx.scratch_bytes,
                                          ctx.status);
}

template <typename W>
void SwapWordMultiplier<W>::mul(std::unique_ptr<SwapFile>& out, const SwapMulContext& ctx, const std::string& name,
                                upL_t L, upL_t lo, upL_t hi, const SwapRef& a, upL_t na, const SwapRef& b,
                                upL_t nb) const {
  std::unique_ptr<SwapFile> result;
  if (mul_small(ctx, result, name, L, lo, hi, a, na, b, nb)) {
    out = std::move(result);
    return;
  }
  SwapTransformHolder holder;
  // The transform is built for the product length na + nb and sized to the caller's work buffer.
  holder.transform = make_transform(holder.storage, ctx.tables, na + nb, ctx.scratch_bytes,
                                    ctx.descriptor->min_io_logical, ctx.framework, ctx.tasks);
  check_tables(ctx, holder.transform->length_bits);
  holder.transform->multiply_to_swapfile<W>(out, *ctx.descriptor, name, L, lo, hi, a, na, b, nb, ctx.scratch,
                                            ctx.scratch_bytes, ctx.status);
}

// Instantiates the multipliers for 32-bit and 64-bit words, the two widths the engines use.
template class SwapWordMultiplier<u32_t>;
template class SwapWordMultiplier<u64_t>;

}  // namespace kzp
