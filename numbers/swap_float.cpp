// Swap floats: the objects, their checkpoint text, reading words, and the
// in-place operations that strip and negate.
#include "numbers/swap_float.h"
#include "storage/checkpoint/checkpoint_file.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include "numbers/record_errors.h"
#include "numbers/swap_float_mul.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/serialization_int.h"
#include "platform/console/status_line.h"
#include "platform/text.h"

namespace kzp {

////////////////////////////////////////////////////////////////////////////////
// Reading words

u64_t SwapFloat::get_word(s64_t i) const {
  // Positions outside [exp, exp + L) read as 0 without touching the file; word i is 8 bytes at
  // T.offset + 8 (i - exp).
  if (i < exp || i >= exp + s64_t(L)) return 0;
  u64_t word = 0;
  T.file->read(T.offset + 8 * u64_t(i - exp), 8, &word);
  return word;
}

// Fills dst with the words at positions first to first + count - 1, using one file read for the
// part that overlaps the stored words and zeros around it. For example, with exp = 10, L = 4,
// first = 8 and count = 8, lo = 10 and hi = 14: dst[0..1] and dst[6..7] become 0 and four words
// are read into dst + 2.
void SwapFloat::read_padded(u64_t* dst, s64_t first, upL_t count) const {
  const s64_t end = first + s64_t(count);
  const s64_t lo = std::max(first, exp), hi = std::min(end, exp + s64_t(L));
  // An empty float, or a window that misses every stored word, gives all zeros and no read.
  if (L == 0 || lo >= hi) {
    std::fill(dst, dst + count, u64_t(0));
    return;
  }
  std::fill(dst, dst + (lo - first), u64_t(0));
  std::fill(dst + (hi - first), dst + count, u64_t(0));
  T.file->read(T.offset + 8 * u64_t(lo - exp), 8 * u64_t(hi - lo), dst + (lo - first));
}

// Z gets the top k = min(S.L, p + 2) words, the p + 2 a BigFloat keeps, with the exponent raised
// past the dropped low words. For example, S.L = 10 and p = 5 give k = 7 and Z.exp = S.exp + 3,
// read from stored word 3 upward.
void set_SwapFloat(BigFloat<u64_t>& Z, const SwapFloat& S, upL_t p) {
  const upL_t k = std::min<upL_t>(S.L, p + 2);
  if (Z.AL < k) buffer_too_small("BigFloat::set_SwapFloat()", Z.AL, k);
  if (Z.base != nullptr) Z.T = Z.base;
  // Zero follows the record invariant: L = 0 with sign 1.
  if (k == 0) {
    Z.L = 0;
    Z.exp = 0;
    Z.sign = 1;
    return;
  }
  Z.exp = S.exp + s64_t(S.L - k);
  Z.sign = S.sign;
  Z.L = k;
  S.T.file->read(S.T.offset + 8 * u64_t(S.L - k), 8 * u64_t(k), Z.T);
}

////////////////////////////////////////////////////////////////////////////////
// Objects

SwapFloatO::SwapFloatO(SwapDescriptor& descriptor, const std::string& file_name)
    : swap_file(descriptor.make_swapfile_u64(0, file_name)) {
  T = SwapRef{swap_file.get(), 0};
}

// Takes over the caller's file pointer, which is left empty by the move; the words are assumed to
// start at offset 0.
SwapFloatO::SwapFloatO(std::unique_ptr<SwapFile>& file, upL_t al, upL_t l, s64_t e) : swap_file(std::move(file)) {
  T = SwapRef{swap_file.get(), 0};
  AL = al;
  L = l;
  exp = e;
}

// A new file of x.AL words holds x's L words from offset 0.
SwapFloatO::SwapFloatO(SwapDescriptor& descriptor, const std::string& file_name, const BigFloat<u64_t>& x)
    : swap_file(descriptor.make_swapfile_u64(x.AL, file_name)) {
  T = SwapRef{swap_file.get(), 0};
  if (x.L != 0) swap_file->write(0, 8 * u64_t(x.L), x.T);
  L = x.L;
  exp = x.exp;
  sign = x.sign;
  AL = x.AL;
}

SwapFloatO::SwapFloatO(SwapFloatO&& other) noexcept
    : Checkpointable(other),
      SwapFloat(other),
      swap_file(std::move(other.swap_file)),
      saved_hash_(other.saved_hash_),
      hash_known_(other.hash_known_),
      hashed_at_(other.hashed_at_),
      hashed_words_(other.hashed_words_) {
  // The moved-from object must not answer words_hash from a cache that describes the file it no
  // longer owns.
  other.hash_known_ = false;
}

// The current file is released first, so it is deleted or kept before this object takes over the
// other's.
SwapFloatO& SwapFloatO::operator=(SwapFloatO&& other) noexcept {
  if (this == &other) return *this;
  release_file();
  static_cast<SwapFloat&>(*this) = other;
  name = other.name;
  delete_on_destruction = other.delete_on_destruction;
  swap_file = std::move(other.swap_file);
  saved_hash_ = other.saved_hash_;
  hash_known_ = other.hash_known_;
  hashed_at_ = other.hashed_at_;
  hashed_words_ = other.hashed_words_;
  other.hash_known_ = false;
  // The moved-from object is left as an empty float of value zero.
  other.L = 0;
  other.exp = 0;
  other.AL = 0;
  other.sign = 1;
  return *this;
}

SwapFloatO::~SwapFloatO() { release_file(); }

void SwapFloatO::release_file() {
  hash_known_ = false;
  // Without the flag the data file is a checkpoint's and stays on disk.
  if (swap_file && !delete_on_destruction) swap_file->keep_files();
  swap_file.reset();
}

void SwapFloatO::rename_file(const std::string& new_name, bool read_only) {
  if (!swap_file) assertion_failure("Invalid Function Parameters:   ", "SwapFloatO::rename_file()", "");
  swap_file->rename(new_name, read_only);
}

// The clone takes this object's file and hash state by move, leaving this object empty.
std::unique_ptr<Checkpointing::Checkpointable> SwapFloatO::clone() {
  return std::make_unique<SwapFloatO>(std::move(*this));
}

std::string SwapFloatO::describe() const {
  std::string text = Checkpointable::describe();
  append_key_value_u(text, "    T   :", s64_t(T.offset));
  append_key_value_u(text, "    exp :", exp);
  append_key_value_u(text, "    L   :", s64_t(L));
  append_key_value_u(text, "    AL  :", s64_t(AL));
  append_key_value_u(text, "    sign:", sign);
  append_key_value_u(text, "    hash:", s64_t(words_hash()));
  return text;
}

// The cached hash is used only when the float is named and still points at the same file, offset
// and word count as when it was hashed; otherwise the words are read and hashed again.
u64_t SwapFloatO::words_hash() const {
  if (hash_known_ && !name.empty() && hashed_at_.file == T.file && hashed_at_.offset == T.offset && hashed_words_ == L)
    return saved_hash_;
  u64_t h = 0;
  if (L != 0) {
    // One read for all the words of a small number (the hash reads into
    // one half of the buffer while it hashes the other); larger ones in
    // reads of at least the storage's smallest transfer.
    const upL_t half =
        std::min<upL_t>(L, std::max<upL_t>(upL_t(1) << 16, upL_t(T.file->descriptor->min_io_logical / 8)));
    // Each half holds at most L words, so a small float is read in one go. For example, L = 1000
    // gives half = 1000 and a buffer of 2000 words.
    std::vector<u64_t> buffer(2 * half);
    h = hash_swap_words(T, L, 0, buffer.data(), buffer.size(), nullptr);
  }
  saved_hash_ = h;
  hash_known_ = !name.empty();
  hashed_at_ = T;
  hashed_words_ = L;
  return h;
}

// Reads offset, exp, L, AL and sign in the order describe writes them, then the hash only when its
// key follows.
const char* SwapFloatO::load(const char* cursor, SwapDescriptor& descriptor, StackFrame& frame) {
  cursor = Checkpointable::load(cursor, descriptor, frame);
  const s64_t offset = Serialization::read_int(cursor);
  exp = Serialization::read_int(cursor);
  const s64_t length = Serialization::read_int(cursor);
  const s64_t capacity = Serialization::read_int(cursor);
  const s64_t s = Serialization::read_int(cursor);
  // The words must lie inside the file the float names: anything else is no
  // float this program saved.
  if (offset < 0 || offset % 8 != 0 || length < 0 || capacity < 0 || capacity > (s64_t(1) << 56) ||
      length > capacity - offset / 8 || (s != 0 && s != 1) || exp < -(s64_t(1) << 60) || exp > (s64_t(1) << 60))
    refuse_checkpoint("the number " + name);
  L = upL_t(length);
  AL = upL_t(capacity);
  sign = u8_t(s);
  // Checkpoints of earlier versions carry no hash of the words.
  const bool hashed = std::strncmp(cursor, "    hash:", 9) == 0;
  const u64_t saved = hashed ? u64_t(Serialization::read_int(cursor)) : 0;
  // The old file is released before the file of 8 AL bytes with the float's name is opened.
  release_file();
  swap_file = descriptor.open_file(8 * u64_t(AL), name);
  T = SwapRef{swap_file.get(), u64_t(offset)};
  // The check follows the assignment of T because words_hash reads the words through T.
  if (hashed && words_hash() != saved) refuse_checkpoint_data(name);
  return cursor;
}

////////////////////////////////////////////////////////////////////////////////
// In place

namespace {

// Lowers L past the top words equal to the value, reading blocks that grow
// from 512 words (at most the whole buffer) downward from the top.
void strip_top(SwapFloat& x, u64_t value, u64_t* buffer, upL_t bytes) {
  // Blocks are read from the top down and double from 512 words, capped by the buffer and by L.
  // The loop stops at the first word that differs from value and continues only when a whole block
  // matched.
  const upL_t capacity = std::max<upL_t>(1, bytes / 8);
  upL_t block = 512;
  while (x.L > 0) {
    const upL_t k = std::min({block, capacity, x.L});
    x.T.file->read(x.T.offset + 8 * u64_t(x.L - k), 8 * u64_t(k), buffer);
    upL_t same = 0;
    while (same < k && buffer[k - 1 - same] == value) same++;
    x.L -= same;
    if (same < k) break;
    block *= 2;
  }
  // A float stripped to nothing becomes the canonical zero.
  if (x.L == 0) {
    x.exp = 0;
    x.sign = 1;
  }
}

}  // namespace

void SwapFloatO::strip_top_zeros(u64_t* buffer, upL_t bytes) { strip_top(*this, 0, buffer, bytes); }

// Replaces the L words by W^L - value, block by block from the lowest word: low zero words stay
// zero, the first nonzero word is negated and each word above it is complemented. For example,
// words 0, 5, 7 (low first) become 0, W - 5, ~7. found carries across blocks, so the blocks must
// go low to high; with L = 10 and c = 4 there are m = 3 blocks of 4, 4 and 2 words.
void SwapFloatO::negate(u64_t* buffer, upL_t bytes, StatusLine* status) {
  if (L == 0) return;
  const upL_t c = std::max<upL_t>(1, bytes / 8);
  const upL_t m = (L - 1) / c + 1;
  bool found = false;  // a nonzero word has been met: complement from here on
  for (upL_t i = 0; i < m; i++) {
    StatusScope scope(status);
    scope.push_fraction(i, m, 'G', 1);
    const upL_t k = std::min(c, L - i * c);
    const u64_t at = T.offset + 8 * u64_t(i) * c;
    T.file->read(at, 8 * u64_t(k), buffer);
    for (upL_t j = 0; j < k; j++) {
      if (found) {
        buffer[j] = ~buffer[j];
      } else if (buffer[j] != 0) {
        buffer[j] = 0 - buffer[j];
        found = true;
      }
    }
    T.file->write(at, 8 * u64_t(k), buffer);
  }
}

}  // namespace kzp
