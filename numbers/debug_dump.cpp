// Debug dumps of the number records: their fields one a line, then a list of
// words, on the console in its current colour. Nothing reads them back.
#include "platform/hashes/hash61.h"
#include "numbers/records.h"
#include "platform/console/console.h"

namespace kzp {

namespace {

// "{w,w,...}" of words first .. first + count - 1, then an empty line.
template <typename W>
void print_words(const W* T, upL_t first, upL_t count) {
  Console::print("{");
  for (upL_t i = 0; i < count; i++) {
    if (i) Console::print(",");
    Console::print_u((u64_t)T[first + i]);
  }
  Console::print("}");
  Console::newline();
  Console::newline();
}

// Prints the stored hash and marks it ok when it equals a fresh hash of the words.
void print_hash_line(u64_t hash, bool ok) {
  Console::print_padded(16, "hash", std::to_string(hash));
  Console::println(ok ? "  (ok)" : "  (fail)");
}

}  // namespace

// Prints the length, the stored hash checked against compute_hash(), and then every word from word
// 0 up.
template <typename W>
void BasicIntO<W>::print_hash() const {
  Console::println_padded_s(16, "L", (s64_t)this->L);
  print_hash_line(this->hash, this->compute_hash() == this->hash);
  print_words(this->T, 0, this->L);
}

template <typename W>
void ExactFloat<W>::print_hash() const {
  Console::println_padded_s(16, "exp", exp);
  Console::println_padded_s(16, "L", (s64_t)L);
  print_hash_line(hash, compute_hash() == hash);
  // From 200 words up, only the 10 most significant words are listed.
  if (L >= 200)
    print_words(T, L - 10, 10);
  else
    print_words(T, 0, L);
}

template <typename W>
void BigInt<W>::print() const {
  // Sign 1 is positive and 0 is negative. From 20 words up, only the top 5 words are listed.
  Console::println_padded_s(16, "sign", sign);
  Console::println_padded_s(16, "L", (s64_t)L);
  Console::println_padded_s(16, "buffer_size", (s64_t)AL);
  if (L >= 20)
    print_words(T, L - 5, 5);
  else
    print_words(T, 0, L);
}

template <typename W>
void BigFloat<W>::print() const {
  Console::println_padded_s(16, "sign", sign);
  // The word position just above the top word.
  Console::println_padded_s(16, "mag", exp + (s64_t)L);
  Console::println_padded_s(16, "exp", exp);
  Console::println_padded_s(16, "L", (s64_t)L);
  Console::println_padded_s(16, "buffer_size", (s64_t)AL);
  if (L >= 20)
    print_words(T, L - 5, 5);
  else
    print_words(T, 0, L);
}

template void BasicIntO<u32_t>::print_hash() const;
template void BasicIntO<u64_t>::print_hash() const;
template void ExactFloat<u32_t>::print_hash() const;
template void ExactFloat<u64_t>::print_hash() const;
template void BigInt<u32_t>::print() const;
template void BigInt<u64_t>::print() const;
template void BigFloat<u32_t>::print() const;
template void BigFloat<u64_t>::print() const;

}  // namespace kzp
