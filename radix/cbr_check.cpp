/*
 * Proves a radix conversion by residues modulo p = 2^61 - 1. hash_radix_words reads the converted
 * digits as a radix-R number. CBRv2_power_table builds the binary side: cbr_power_step squares R
 * up to R^d, one bit of d at a time, and that power is checked against (R mod p)^d. It is then
 * multiplied by the fraction's top words, and the integer part of the product is hashed.
 * CBRv2_psize_transform sizes the one memory block that both phases share, and CBRv2_power_table
 * expects at least that many bytes.
 */
#include "radix/cbr_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "multiply/multiplier.h"
#include "multiply/registry.h"
#include "platform/hashes/hash61.h"
#include "words/kernels.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/console/status_line.h"
#include "platform/text.h"
#include "radix/cbr_plan.h"
#include "radix/cbr_residues.h"

namespace kzp {

namespace {

// Rounds up to a multiple of 64 bytes, so 65 gives 128 and 64 stays 64.
constexpr u64_t round64(u64_t x) { return (x + 63) & ~u64_t(63); }

// The null pointer's type picks the registry of that word width; the result is the memory of an
// n-word product, all bits set when no multiplier fits.
u64_t registry_memory(u64_t n, upL_t tasks, u64_t*) { return kzp_mul_memory_B(ram64_registry(), n, tasks, false); }
u64_t registry_memory(u64_t n, upL_t tasks, u32_t*) { return kzp_mul_memory_B(ram32_registry(), n, tasks, false); }

}  // namespace

template <typename W>
u64_t hash_radix_words(W R, const W* words, u64_t count) {
  const u64_t r = hash61_word((u64_t)R);
  u64_t h = 0;
  // The loop runs i from count - 1 down to 0, and count 0 gives 0; words {5, 3} give 3r + 5 mod p.
  for (u64_t i = count; i-- > 0;) h = hash61_add(hash61_mul(h, r), hash61_word((u64_t)words[i]));
  return h;
}

template <typename W>
BasicTransform* CBRv2_psize_transform(const LookupTables* tables, W R, u64_t d, BasicParallelizer* framework,
                                      upL_t tasks, void* storage, u64_t& power_words, u64_t& total_bytes,
                                      u64_t& buffer_bytes, u64_t& extra_bytes) {
  constexpr double BITS = 8.0 * sizeof(W);
  constexpr u64_t WB = sizeof(W);
  // tz counts R's trailing zero bits (R = 10 gives 1); R^d's factor 2^(tz d) becomes whole zero
  // words at the bottom, so only d (log2 R - tz) bits are significant.
  s64_t tz = 0;
  while (((R >> tz) & 1) == 0) tz++;
  const double log2R = std::log((double)R) * 1.4426950408889634;
  // For R = 10, d = 1000 and 64-bit words: 3321.9 / 64 gives 51 words, sig is 36.28 and half is
  // 22.
  const u64_t words = (u64_t)((double)d * log2R / BITS);
  const double sig = (double)d * (log2R - (double)tz) / BITS;
  const u64_t half = (u64_t)(sig / 2) + 4;
  // Continuing the example: (51 + 6) * 8 = 456 bytes, rounded to 512, gives 64 power words.
  power_words = round64((words + 6) * WB) / WB;

  // The squarings: products of up to 2 half words, and the power's words.
  const u64_t mem = registry_memory(2 * half, tasks, (W*)nullptr);
  // With no multiplier for the squarings, all bits set tells callers the size is unusable, and no
  // transform is built.
  if (mem == ~u64_t(0)) {
    total_bytes = ~u64_t(0);
    return nullptr;
  }
  const u64_t total = mem + round64(WB * half + 2 * WB);

  // The final product: the power times the fraction's top words.
  BasicTransform* t = cbr_transform<W>(storage, tables, framework, (upL_t)(power_words + (u64_t)sig + 4), (u64_t)tasks);
  // The product's two transform buffers start after the power words, so they are rounded to keep
  // 64-byte alignment.
  buffer_bytes = round64(t->buffer_bytes);
  extra_bytes = round64(t->scratch_bytes);
  // The larger of the two phases, because the squarings are done before the product uses the same
  // memory.
  total_bytes = std::max(total, WB * power_words + WB * d + 2 * buffer_bytes + extra_bytes);
  return t;
}

template <typename W>
BasicTransform* CBRv2_psize(W R, u64_t d, upL_t tasks, void* storage, u64_t& power_words, u64_t& total_bytes,
                            u64_t& buffer_bytes, u64_t& extra_bytes) {
  // No tables or framework: the transform is built only to read its sizes.
  return CBRv2_psize_transform<W>(nullptr, R, d, nullptr, tasks, storage, power_words, total_bytes, buffer_bytes,
                                  extra_bytes);
}

template <typename W>
bool cbr_power_step(const LookupTables* tables, W R, bool times_r, W* words, u64_t memory_bytes, u64_t& m, u64_t& g,
                    u64_t& z, BasicParallelizer* framework, upL_t tasks, StatusLine* status) {
  constexpr u64_t WB = sizeof(W);
  char* const base = reinterpret_cast<char*>(words);
  // A square of g words has at most 2g words.
  u64_t j = 2 * g;
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  BasicTransform* t = cbr_transform<W>(storage, tables, framework, (upL_t)j, tasks);
  //   | power (m + g words), its square (j + 1 words) | transform | scratch |
  const u64_t buffer_at = round64(WB * (m + j)), scratch_at = buffer_at + round64(t->buffer_bytes);
  // The square is written from words[0] up and the buffer starts after m + j words, so the power
  // read at [m, m + g) is transformed before it is overwritten; j + 1 covers the word times_r
  // adds.
  if (std::max(scratch_at + t->scratch_bytes, WB * (j + 1)) > memory_bytes) return false;
  {
    StatusScope label(status);
    label.push_count(cbr_label_count<W>(g), 'Y', 1);
    t->forward(base + buffer_at, words + m, (upL_t)g, base + scratch_at);
    t->inverse_fsqr(base + buffer_at, words, 0, (upL_t)j, base + scratch_at);
  }
  if (times_r) {
    // The carry out of the in-place product with R becomes the new top word.
    words[j] = kzp_mul_uW_ip(words, (upL_t)j, R, (W)0);
    j++;
  }
  while (j > 0 && words[j - 1] == 0) j--;
  // Top zero words are gone; now low zero words are counted and folded into z. Example (32-bit
  // words): the power 2^16 squares to {0, 1}, giving m = 1, z = 1, g = 1, that is 1 * W^1.
  m = 0;
  while (words[m] == 0) m++;
  z = 2 * z + m;
  g = j - m;
  return true;
}

template <typename W>
int CBRv2_power_table(const LookupTables* tables, W R, u64_t d, const W* in_end, u64_t in_len, u64_t& residue_out,
                      void* memory, u64_t memory_bytes, BasicParallelizer* framework, upL_t tasks, StatusLine* status) {
  constexpr u64_t WB = sizeof(W);
  // A radix below 2 has no digits to check.
  if (R < 2) return -3;
  // Nothing to multiply: the residue is 0 and memory is not touched.
  if (d == 0 || in_len == 0) {
    residue_out = 0;
    return 0;
  }
  char* const base = static_cast<char*>(memory);
  W* const words = reinterpret_cast<W*>(memory);
  // Every region is checked against the memory given before it is used.
  auto need = [&](u64_t bytes) {
    // A region that exceeds the given memory stops the program rather than overrunning it.
    if (bytes > memory_bytes) assertion_failure("Invalid Function Parameters:   ", "CBRv2_power_table()", "");
  };

  StatusScope scope(status);
  scope.restart();
  u64_t expected = hash61_word((u64_t)R);
  // The residue the power must have: (R mod p)^d.
  pow_mod_M61(expected, d);

  // R^d = words [m, m + g) * W^z, by squaring from the top bit of d down.
  u64_t g = 1, m = 0, z = 0;
  {
    StatusScope powering(status);
    powering.push("Powering...   ", 'W', 1);
    words[0] = R;
    // d is nonzero here, so this finds its top bit. For d = 5 (binary 101), R is squared to R^2,
    // then squared and multiplied by R to give R^5.
    int top = 63;
    while (((d >> top) & 1) == 0) top--;
    for (int bit = top - 1; bit >= 0; bit--)
      if (!cbr_power_step<W>(tables, R, ((d >> bit) & 1) != 0, words, memory_bytes, m, g, z, framework, tasks, status))
        assertion_failure("Invalid Function Parameters:   ", "CBRv2_power_table()", "");
  }

  // The power's own check: its residue against (R mod p)^d.
  if (CBRCheckHooks<W>::power != nullptr) CBRCheckHooks<W>::power(words + m, g);
  // The significant words' residue, times the residue of W^z for the low zero words that were
  // stripped.
  const u64_t actual = hash61_mul(hash_binary_words<W>(words + m, g, framework, tasks), hash61_word_power<W>((s64_t)z));
  if (actual != expected) {
    print_error("Radix Conversion: Power Hash Mismatch", true);
    Console::println_padded16("Expected", to_string_commas(expected), 'R');
    Console::println_padded16("Actual  ", to_string_commas(actual), 'R');
    Console::set_colour('w');
    return CBR_POWER_HASH_MISMATCH;
  }

  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  u64_t P = 0, total = 0, buffer = 0, extra = 0;
  BasicTransform* t = CBRv2_psize_transform<W>(tables, R, d, framework, tasks, storage, P, total, buffer, extra);
  // No more fraction words than the power region reserves are used.
  const u64_t k = std::min(P, in_len);
  {
    StatusScope multiplying(status);
    multiplying.push("Multiplying...    ", 'W', 0);
    multiplying.push_count(cbr_label_count<W>((g + k) / 2), 'Y', 1);
    // The product's buffers start at power_words, so the power must end at or below them.
    if (m + g > P) assertion_failure("Invalid Function Parameters:   ", "CBRv2_power_table()", "");
    char* a = base + WB * P;
    char* b = a + buffer;
    char* scratch = b + buffer;
    need(WB * P + 2 * buffer + t->scratch_bytes);
    t->forward(a, words + m, (upL_t)g, scratch);
    t->forward(b, in_end - k, (upL_t)k, scratch);
    // floor(x_k R^d) = floor(X_k power W^(z - k)) with X_k the top k words as
    // an integer: whole product words when k < z, else the words from k - z.
    if (k < z) {
      need(WB * (g + k));
      t->inverse_fmul(a, b, words, 0, (upL_t)(g + k), scratch);
      residue_out = hash61_mul(hash_binary_words<W>(words, g + k, framework, tasks),
                               hash61_word_power<W>((s64_t)(z - k)));
    } else {
      need(WB * (g + z));
      t->inverse_fmul(a, b, words, (upL_t)(k - z), (upL_t)(g + k), scratch);
      residue_out = hash_binary_words<W>(words, g + z, framework, tasks);
    }
  }
  // Prints the time elapsed since the scope's restart.
  scope.print_time('T');
  return 0;
}

// Both word widths are instantiated here, since the templates are defined only in this file.
#define INSTANTIATE(W)                                                                                                 \
  template u64_t hash_radix_words<W>(W, const W*, u64_t);                                                              \
  template bool cbr_power_step<W>(const LookupTables*, W, bool, W*, u64_t, u64_t&, u64_t&, u64_t&, BasicParallelizer*, \
                                  upL_t, StatusLine*);                                                                 \
  template BasicTransform* CBRv2_psize_transform<W>(const LookupTables*, W, u64_t, BasicParallelizer*, upL_t, void*,   \
                                                    u64_t&, u64_t&, u64_t&, u64_t&);                                   \
  template BasicTransform* CBRv2_psize<W>(W, u64_t, upL_t, void*, u64_t&, u64_t&, u64_t&, u64_t&);                     \
  template int CBRv2_power_table<W>(const LookupTables*, W, u64_t, const W*, u64_t, u64_t&, void*, u64_t,              \
                                    BasicParallelizer*, upL_t, StatusLine*);
INSTANTIATE(u32_t)
INSTANTIATE(u64_t)
#undef INSTANTIATE

}  // namespace kzp
