#include "radix/digit_output.h"

#include <algorithm>
#include <exception>

#include "multiply/multiplier.h"
#include "platform/hashes/hash61.h"
#include "platform/parallel/parallel.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/memory/guarded_block.h"
#include "platform/console/log_file.h"
#include "platform/text.h"
#include "radix/cbr_check.h"
#include "radix/cbr_convert.h"
#include "radix/cbr_plan.h"
#include "radix/cbr_residues.h"
#include "radix/radix_kernels.h"

namespace kzp {

namespace {

constexpr const char* MAXIMUM_SIZE_EXCEEDED = "Internal Error: Maximum Size Exceeded";

// The fraction of x and its integer word; a number with more than one integer
// word (or an integer word beyond the kernels' range) is refused.
template <typename W>
struct Fraction {
  const W* end;
  u64_t words;
  W integer;
};

template <typename W>
Fraction<W> fraction_of(const BigFloat<W>& x, W integer_limit) {
  const s64_t top = x.exp + (s64_t)x.L;
  if (x.L != 0 && top != 0 && top != 1) fatal_error("Number is out of range.");
  Fraction<W> f{x.T + x.L, 0, 0};
  if (x.L == 0) return f;
  if (top == 1) {
    f.end = x.T + x.L - 1;
    f.integer = x.T[x.L - 1];
    if (f.integer > integer_limit) fatal_error("Number is out of range.");
  }
  f.words = (u64_t)(x.L - (top == 1 ? 1 : 0));
  return f;
}

void sample(const RunContext& rc) {
  if (rc.samples != nullptr) rc.samples->push_back(ClockSample::take());
}

// 10^-k mod p = 10^(p - 1 - k) (Fermat).
u64_t inverse_power_of_ten(u64_t k) {
  u64_t x = 10;
  pow_mod_M61(x, HASH61_P - 1 - k);
  return x;
}

// The digit values of d words and the counts of the first n of them, in
// pieces of whole words on the run's tasks: pieces of words, each into its
// own slots, then the counts of each piece's digits added up. A digit that
// is not a value is reported for the lowest piece that holds one, as one
// count over all of them would.
constexpr u64_t DIGIT_PIECE_WORDS = 1 << 15;
constexpr u64_t DIGIT_PIECES_PER_TASK = 4;
constexpr u64_t MAX_DIGIT_PIECES = 256;

template <typename W>
class DigitPieces : public BasicAction {
 public:
  DigitPieces(u8_t* digits, const W* words, u64_t d, u64_t n, u64_t pieces)
      : digits_(digits), words_(words), d_(d), n_(n), pieces_(pieces) {}
  void run(u64_t i) override {
    constexpr u64_t D = DecimalRadix<W>::DIGITS;
    // Piece i holds the words [d - e, d - b): digits [D b, D e) from the top.
    const u64_t b = d_ * i / pieces_, e = d_ * (i + 1) / pieces_;
    dec_words_to_chars(digits_ + D * b, words_ + (d_ - e), e - b);
    const u64_t lo = std::min(n_, D * b), hi = std::min(n_, D * e);
    if (hi <= lo) return;
    try {
      count_digits_dec(counts[i], digits_ + lo, hi - lo, lo);
    } catch (...) {
      failure[i] = std::current_exception();
    }
  }
  DigitCounters counts[MAX_DIGIT_PIECES];
  std::exception_ptr failure[MAX_DIGIT_PIECES];

 private:
  u8_t* digits_;
  const W* words_;
  u64_t d_;
  u64_t n_;
  u64_t pieces_;
};

template <typename W>
void digits_and_counts(DigitCounters& counts, u8_t* digits, const W* words, u64_t d, u64_t n, const RunContext& rc) {
  const u64_t pieces = std::min({(u64_t)rc.tasks * DIGIT_PIECES_PER_TASK, d / DIGIT_PIECE_WORDS, MAX_DIGIT_PIECES});
  if (rc.framework == nullptr || rc.tasks <= 1 || pieces <= 1) {
    dec_words_to_chars(digits, words, d);
    count_digits_dec(counts, digits, n);
    return;
  }
  std::unique_ptr<DigitPieces<W>> action = std::make_unique<DigitPieces<W>>(digits, words, d, n, pieces);
  rc.framework->run_range(*action, 0, pieces);
  for (u64_t i = 0; i < pieces; i++)
    if (action->failure[i]) std::rethrow_exception(action->failure[i]);
  for (u64_t i = 0; i < pieces; i++)
    for (int v = 0; v < 10; v++) counts.dec[v] += action->counts[i].dec[v];
}

}  // namespace

void digit_output_attempt_failed(const RunContext& rc, int attempt, const char* retry_text, const char* fatal_text) {
  if (attempt >= DIGIT_OUTPUT_ATTEMPTS) {
    LogFile::log(rc.log, fatal_text);
    fatal_error(std::string(fatal_text) + " after " + std::to_string(attempt) +
                " attempts. Please check your hardware for stability.");
  }
  Console::println(retry_text, 'R');
  Console::set_colour('w');
  LogFile::log(rc.log, retry_text);
}

template <typename W>
u64_t decimal_output_hash(u64_t R0, const W* low, u64_t n, u64_t d, W integer) {
  constexpr u64_t D = DecimalRadix<W>::DIGITS;
  // The digits n .. D d - 1 lie in the three lowest words.
  u8_t digits[3 * D];
  dec_words_to_chars(digits, low, 3);
  u64_t t = 0;
  for (u64_t i = n % D; i < 3 * D; i++) t = hash61_add(hash61_mul(t, 10), digits[i]);
  u64_t ten_n = 10;
  pow_mod_M61(ten_n, n);
  return hash61_add(hash61_mul(hash61_sub(R0, t), inverse_power_of_ten(D * d - n)),
                    hash61_mul(hash61_word((u64_t)integer), ten_n));
}

template <typename W>
void write_decimal_B(OutputDigitStats& stats, u64_t n, const DigitOutputSettings& settings, const std::string& name,
                     const std::string& suffix, const RunContext& rc, const BigFloat<W>& x) {
  constexpr W R = DecimalRadix<W>::R;
  constexpr u64_t D = DecimalRadix<W>::DIGITS;
  sample(rc);
  Console::println("Base Converting:");
  LogFile::log(rc.log, "Base Converting");
  const Fraction<W> f = fraction_of(x, (W)(R - 1));

  // The d words of 10^D: two to three guard words beyond the digits asked for.
  const u64_t d = n / D + 3;
  OwnedBuffer result_block(aligned_malloc(rc.allocator, (upL_t)(sizeof(W) * d), 64));
  W* result = static_cast<W*>(result_block.get());
  {
    OwnedBuffer conversion(aligned_malloc(rc.allocator, (upL_t)cbr_memory_bytes<W>(R, d, rc.tasks), 64));
    if (rc.usage != nullptr) rc.usage->start();
    for (int attempt = 1;; attempt++) {
      const int r = CBRv2_convert_ram<W>(rc.tables, R, result + d, d, nullptr, f.end, (upL_t)f.words, conversion.get(),
                                         rc.framework, rc.tasks, rc.status);
      if (r == 0) break;
      digit_output_attempt_failed(rc, attempt, "Radix Conversion Failed - Reattempting...", "Radix Conversion Failed");
    }
  }
  if (rc.usage != nullptr) rc.usage->stop();
  Console::newline();
  if (DigitOutputHooks<W>::converted != nullptr) DigitOutputHooks<W>::converted(result, d);

  // The proof, before any file is made: the residue of the decimal words
  // against floor(x R^d) formed in binary.
  Console::println("Verifying Base Conversion...");
  LogFile::log(rc.log, "Verifying Base Conversion");
  const u64_t R0 = hash_radix_words<W>(R, result, d, rc.framework, rc.tasks);
  stats.binary_hash = decimal_output_hash<W>(R0, result, n, d, f.integer);
  u64_t B0 = 0;
  {
    alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
    u64_t P = 0, total = 0, buffer = 0, extra = 0;
    CBRv2_psize<W>(R, d, rc.tasks, storage, P, total, buffer, extra);
    OwnedBuffer block(aligned_malloc(rc.allocator, (upL_t)total, 64));
    for (int attempt = 1;; attempt++) {
      const int r = CBRv2_power_table<W>(rc.tables, R, d, f.end, f.words, B0, block.get(), total, rc.framework,
                                         rc.tasks, rc.status);
      if (r == 0) break;
      digit_output_attempt_failed(rc, attempt, "Verification Failed - Reattempting...", "Verification Failed");
    }
  }
  // The last converted word may be one unit off the floor.
  if (B0 != R0 && hash61_sub(R0, B0) != 1 && hash61_sub(B0, R0) != 1) {
    Console::set_colour('R');
    Console::println("R = " + std::to_string(R0));
    Console::println("B = " + std::to_string(B0));
    fatal_error("Base Conversion Failed: Checksum Mismatch");
  }

  Console::print("Writing Decimal Digits:   ");
  LogFile::log(rc.log, "Writing Decimal Digits");
  std::string first_digits;
  dec_words_to_string<W>(first_digits, n, result + d, d, f.integer);
  OwnedBuffer digit_block(aligned_malloc(rc.allocator, (upL_t)(D * d), 64));
  u8_t* digits = static_cast<u8_t*>(digit_block.get());
  digits_and_counts<W>(stats.counts, digits, result, d, n, rc);
  result_block.reset();
  dec_tail_text_B(stats.last_digits, n, digits);
  {
    std::unique_ptr<DigitWriter> writer = make_digit_writer(name, suffix, rc.allocator, settings, 10, first_digits);
    writer->write(digits, (upL_t)n);
    stats.reader = writer->finish();
  }
  digit_block.reset();
  Console::print(to_string_commas(n));
  Console::println("  digits written");
}

template <typename W>
void write_hex_B(OutputDigitStats& stats, u64_t a, const DigitOutputSettings& settings, const std::string& name,
                 const std::string& suffix, const RunContext& rc, const BigFloat<W>& x) {
  constexpr u64_t S = hex_digits_per_word<W>();
  if (a == 0) return;
  Console::print("Writing Hexadecimal Digits:   ");
  LogFile::log(rc.log, "Writing hexadecimal Digits");
  const Fraction<W> f = fraction_of(x, (W)~W(0));
  if (a > S * f.words) assertion_failure("Invalid Function Parameters:   ", "write_hex_B()", "");

  std::string first_digits;
  hex_words_to_string<W>(first_digits, a, f.end, f.words, f.integer);
  OwnedBuffer digit_block(aligned_malloc(rc.allocator, (upL_t)(S * f.words), 64));
  u8_t* digits = static_cast<u8_t*>(digit_block.get());
  hex_words_to_chars(digits, f.end - f.words, f.words);
  count_digits_hex(stats.counts, digits, a);
  {
    // Finished, not just destroyed: a failed flush or close is reported.
    std::unique_ptr<DigitWriter> writer = make_digit_writer(name, suffix, rc.allocator, settings, 16, first_digits);
    writer->write(digits, (upL_t)a);
    writer->finish();
  }
  digit_block.reset();
  Console::print(to_string_commas(a));
  Console::println("  digits written");
}

template <typename W>
const char* decimal_output_memory_B(u64_t words, u64_t digits, upL_t tasks, u64_t& need) {
  constexpr W R = DecimalRadix<W>::R;
  constexpr u64_t D = DecimalRadix<W>::DIGITS;
  constexpr u64_t WB = sizeof(W);
  const u64_t d = digits / D + 3;
  const u64_t conv = cbr_memory_bytes<W>(R, d, tasks);
  if (conv == ~u64_t(0)) return MAXIMUM_SIZE_EXCEEDED;
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  u64_t P = 0, total = 0, buffer = 0, extra = 0;
  if (CBRv2_psize<W>(R, d, tasks, storage, P, total, buffer, extra) == nullptr || total == ~u64_t(0))
    return MAXIMUM_SIZE_EXCEEDED;
  // The number stays throughout; the converted words stay through the check
  // and until their digits are made.
  need = std::max({need, conv + WB * d + WB * words, WB * words + WB * d + total, WB * words + (WB + D) * d});
  return nullptr;
}

#define INSTANTIATE(W)                                                                                                 \
  template void write_decimal_B<W>(OutputDigitStats&, u64_t, const DigitOutputSettings&, const std::string&,           \
                                   const std::string&, const RunContext&, const BigFloat<W>&);                         \
  template void write_hex_B<W>(OutputDigitStats&, u64_t, const DigitOutputSettings&, const std::string&,               \
                               const std::string&, const RunContext&, const BigFloat<W>&);                             \
  template const char* decimal_output_memory_B<W>(u64_t, u64_t, upL_t, u64_t&);                                        \
  template u64_t decimal_output_hash<W>(u64_t, const W*, u64_t, u64_t, W);
INSTANTIATE(u32_t)
INSTANTIATE(u64_t)
#undef INSTANTIATE

}  // namespace kzp
