/*
 * Builds short digit texts: a preview of the integer part, a point and the first fraction digits,
 * and a tail record of a value buffer's last digits. The decimal and hexadecimal previews share
 * one template that differs only in values per word and kernel. The integer word and the
 * fraction's top words are converted separately through a small scratch block.
 */
#include "radix/digit_previews.h"

#include <algorithm>

#include "platform/memory/guarded_block.h"
#include "radix/radix_kernels.h"

namespace kzp {

namespace {

constexpr u64_t PREVIEW_DIGITS = 50;

// Digit values to characters in place ('a' to 'f' above 9).
void to_characters(u8_t* p, u64_t n) {
  for (u64_t i = 0; i < n; i++) p[i] = (u8_t)(p[i] + (p[i] > 9 ? 0x57 : 0x30));
}

// Both previews: S values per word, the kernel that writes them.
template <typename W, typename Kernel>
std::string& preview(std::string& text, u64_t digits, const W* words_end, W integer_word, u32_t S, Kernel kernel) {
  text.clear();
  // A guarded scratch block: its guards are checked on every way out.
  OwnedBuffer scratch(aligned_malloc(nullptr, 72, 64));
  // 72 bytes cover every call: the integer word needs S + 2 bytes, and the fraction needs at most
  // ceil(50 / S) S values plus a NUL (4 hex words give 64 values).
  u8_t* s = static_cast<u8_t*>(scratch.get());
  if (integer_word == 0) {
    text = "0.";
  } else {
    kernel(s, &integer_word, 1);
    to_characters(s, S);
    s[S] = '.';
    s[S + 1] = 0;
    const char* p = reinterpret_cast<const char*>(s);
    while (*p == '0') p++;
    text += p;
  }
  const u64_t n = std::min(digits, PREVIEW_DIGITS);
  // With S = 19 and n = 50, k = 3 words give 57 values, of which only the first 50 are kept.
  const u64_t k = (n + S - 1) / S;
  // The kernel puts words_end[-1] in the first slot, so the values read most significant first.
  kernel(s, words_end - k, k);
  to_characters(s, n);
  s[n] = 0;
  text.append(reinterpret_cast<const char*>(s), (size_t)n);
  return text;
}

}  // namespace

template <typename W>
std::string& dec_words_to_string(std::string& text, u64_t digits, const W* words_end, u64_t word_count,
                                 W integer_word) {
  (void)word_count;
  return preview(text, digits, words_end, integer_word, dec_digits_per_word<W>(),
                 [](u8_t* out, const W* w, u64_t c) { dec_words_to_chars(out, w, c); });
}

template <typename W>
std::string& hex_words_to_string(std::string& text, u64_t digits, const W* words_end, u64_t word_count,
                                 W integer_word) {
  (void)word_count;
  return preview(text, digits, words_end, integer_word, hex_digits_per_word<W>(),
                 [](u8_t* out, const W* w, u64_t c) { hex_words_to_chars(out, w, c); });
}

void dec_tail_text_B(TailDigits& record, u64_t n, const u8_t* values) {
  // n = 150 gives first = 50 and 100 characters, while n = 151 gives first = 100 and 51.
  const u64_t first = n <= 100 ? 0 : (n - 51) / 50 * 50;
  const u64_t L = n - first;
  for (u64_t i = 0; i < L; i++) record.text[i] = (char)(values[first + i] + '0');
  record.text[L] = 0;
  record.first = first;
}

template std::string& dec_words_to_string<u32_t>(std::string&, u64_t, const u32_t*, u64_t, u32_t);
template std::string& dec_words_to_string<u64_t>(std::string&, u64_t, const u64_t*, u64_t, u64_t);
template std::string& hex_words_to_string<u32_t>(std::string&, u64_t, const u32_t*, u64_t, u32_t);
template std::string& hex_words_to_string<u64_t>(std::string&, u64_t, const u64_t*, u64_t, u64_t);

}  // namespace kzp
