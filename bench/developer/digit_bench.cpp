// The digit conversion kernels and the text <-> compressed file conversion
// against plain copies of the same bytes, in one run.
//
// Kernels (in memory, N digits): each kernel of the AVX2 table and of the
// portable table, timed as the minimum over several samples, printed in
// digits per second and as the ratio of its time to a memcpy of the N digit
// bytes (1.0: as fast as copying them; above: slower). Every AVX2 result is
// compared with the portable one.
//
// Files (N decimal digits): a text file "3." + N digits is compressed into one
// .kqd file (text reader in value mode -> compressed writer) and decompressed
// back (compressed reader in character mode -> text writer), each against a
// copy of the text file (copy_file_range, as cp does). Written files are made
// durable on close, so the copy is too before its time is taken. The
// decompressed text must equal the original byte for byte.
//
// Usage: digit_bench [--quick] [--digits N] [--folder PATH]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "digits/digit_kernels.h"
#include "digits/kqd_reader.h"
#include "digits/kqd_writer.h"
#include "digits/text_digit_reader.h"
#include "digits/text_writer.h"
#include "storage/raw_file.h"

using namespace kzp;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The minimum time of one call over `samples` calls, after a warm-up call.
double best_time(int samples, const std::function<void()>& f) {
  f();
  double best = 1e30;
  for (int i = 0; i < samples; i++) {
    double t = now();
    f();
    best = std::min(best, now() - t);
  }
  return best;
}

bool failed = false;

void check(bool ok, const std::string& what) {
  if (ok) return;
  std::printf("MISMATCH: %s\n", what.c_str());
  failed = true;
}

void row(const char* name, const char* table, u64_t digits, double seconds, double copy_seconds) {
  std::printf("  %-22s %-9s %9.3f ms  %8.2f Gdigits/s  %6.2f x copy\n", name, table, seconds * 1e3,
              (double)digits / seconds * 1e-9, seconds / copy_seconds);
}

void kernels(u64_t n, int samples) {
  std::printf("Kernels: %llu digits (copy: memcpy of the same digit bytes)\n", (unsigned long long)n);
  std::mt19937_64 rng(1);
  const u64_t dec_words = n / 19, hex_words = n / 16;
  std::vector<u8_t> dec_values(dec_words * 19), hex_values(hex_words * 16), bytes(n + 64), ref(n + 64);
  for (auto& v : dec_values) v = (u8_t)(rng() % 10);
  for (auto& v : hex_values) v = (u8_t)(rng() % 16);
  std::vector<u64_t> words(hex_words + 4);

  double copy = best_time(samples, [&] { std::memcpy(bytes.data(), dec_values.data(), dec_values.size()); });
  row("memcpy", "", dec_values.size(), copy, copy);

  const DigitKernels* tables[] = {&digit_kernels_avx2, &digit_kernels_portable};
  for (int radix : {10, 16}) {
    const std::vector<u8_t>& values = radix == 10 ? dec_values : hex_values;
    const upL_t nw = (upL_t)(radix == 10 ? dec_words : hex_words), nd = values.size();
    // the portable results are the reference of the AVX2 ones
    std::vector<u64_t> packed(nw);
    (radix == 10 ? digit_kernels_portable.pack_dec_words : digit_kernels_portable.pack_hex_words)(values.data(),
                                                                                                  packed.data(), nw);
    std::vector<u8_t> chars(values);
    (radix == 10 ? digit_kernels_portable.dec_values_to_chars : digit_kernels_portable.hex_values_to_chars)(
        chars.data(), nd);
    for (const DigitKernels* k : tables) {
      const char* t = k->name;
      auto to_chars = radix == 10 ? k->dec_values_to_chars : k->hex_values_to_chars;
      auto to_values = radix == 10 ? k->dec_chars_to_values : k->hex_chars_to_values;
      auto pack = radix == 10 ? k->pack_dec_words : k->pack_hex_words;
      auto unpack_c = radix == 10 ? k->unpack_dec_chars : k->unpack_hex_chars;
      auto unpack_v = radix == 10 ? k->unpack_dec_values : k->unpack_hex_values;
      auto tally = radix == 10 ? k->tally_dec : k->tally_hex;
      std::string label = std::string(radix == 10 ? "dec" : "hex");

      // The in-place kernels cost the same whatever the bytes: they are timed
      // over their own output, and checked once on real input.
      std::memcpy(bytes.data(), values.data(), nd);
      to_chars(bytes.data(), nd);
      check(std::memcmp(bytes.data(), chars.data(), nd) == 0, label + " values->chars " + t);
      row((label + " values->chars").c_str(), t, nd, best_time(samples, [&] { to_chars(bytes.data(), nd); }), copy);
      std::memcpy(bytes.data(), chars.data(), nd);
      bool bad = to_values(bytes.data(), nd);
      check(!bad && std::memcmp(bytes.data(), values.data(), nd) == 0, label + " chars->values " + t);
      row((label + " chars->values").c_str(), t, nd, best_time(samples, [&] { to_values(bytes.data(), nd); }), copy);
      row((label + " pack").c_str(), t, nd, best_time(samples, [&] { pack(values.data(), words.data(), nw); }), copy);
      check(std::memcmp(words.data(), packed.data(), nw * 8) == 0, label + " pack " + t);
      row((label + " unpack chars").c_str(), t, nd,
          best_time(samples, [&] { unpack_c(bytes.data(), packed.data(), nw); }), copy);
      check(std::memcmp(bytes.data(), chars.data(), nd) == 0, label + " unpack chars " + t);
      row((label + " unpack values").c_str(), t, nd,
          best_time(samples, [&] { unpack_v(bytes.data(), packed.data(), nw); }), copy);
      check(std::memcmp(bytes.data(), values.data(), nd) == 0, label + " unpack values " + t);
      u64_t counts[16] = {};
      row((label + " count").c_str(), t, nd, best_time(samples, [&] { tally(counts, values.data(), nd); }), copy);
    }
  }
}

// The copy: what cp does for a file on the same file system.
void copy_file(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  sync_file(to);
}

bool same_bytes(const std::string& a, const std::string& b) {
  RawFile fa = open_file_retry(a, false), fb = open_file_retry(b, false);
  std::vector<char> x(1 << 24), y(1 << 24);
  for (;;) {
    u64_t ra = fa.read(x.data(), x.size()), rb = fb.read(y.data(), y.size());
    if (ra != rb || std::memcmp(x.data(), y.data(), ra) != 0) return false;
    if (ra < x.size()) return true;
  }
}

void files(u64_t n, const std::string& folder, int samples) {
  std::printf("\nFiles: %llu decimal digits, one .kqd file (copy: the text file copied as cp does)\n",
              (unsigned long long)n);
  std::filesystem::create_directories(folder);
  const std::string text = folder + "/digits.txt", copy = folder + "/copy.txt", back = folder + "/back.txt";
  {
    std::mt19937_64 rng(2);
    RawFile f = create_file_retry(0, text, false);
    std::vector<char> chunk(1 << 24);
    f.write("3.", 2);
    for (u64_t done = 0; done < n;) {
      u64_t k = std::min<u64_t>(chunk.size(), n - done);
      for (u64_t i = 0; i < k; i++) chunk[i] = (char)('0' + rng() % 10);
      f.write(chunk.data(), k);
      done += k;
    }
  }
  std::vector<u8_t> buffer(DigitReader::BUFFER_BYTES);
  double t_copy = best_time(samples, [&] { copy_file(text, copy); });
  double t_compress = best_time(samples, [&] {
    TextDigitReader r(text, true, 10);
    KQDWriter w(folder, "digits", "3.", KQD_ONE_FILE, 0, 10, 1 << 24);
    for (u64_t done = 0; done < n;) {
      upL_t k = (upL_t)std::min<u64_t>(buffer.size(), n - done);
      r.read_next(buffer.data(), k);
      w.write(buffer.data(), k);
      done += k;
    }
    w.finish();
  });
  double t_decompress = best_time(samples, [&] {
    KQDReader r(folder + "/digits - 0.kqd", false, 1 << 24);
    TextWriter w(back, r.get_first_digits(64), false, 10);
    for (u64_t done = 0; done < n;) {
      upL_t k = (upL_t)std::min<u64_t>(buffer.size(), n - done);
      r.read_next(buffer.data(), k);
      w.write(buffer.data(), k);
      done += k;
    }
    w.finish();
  });
  check(same_bytes(text, back), "decompressed text");
  row("copy (cp)", "", n, t_copy, t_copy);
  row("text -> kqd", "", n, t_compress, t_copy);
  row("kqd -> text", "", n, t_decompress, t_copy);
  for (const std::string& p : {text, copy, back, folder + "/digits - 0.kqd"}) ::unlink(p.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  u64_t n = 100000000;
  std::string folder = "/tmp/tarnex-digit-bench";
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--quick")
      quick = true, n = 1000000;
    else if (a == "--digits" && i + 1 < argc)
      n = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--folder" && i + 1 < argc)
      folder = argv[++i];
    else {
      std::printf("Usage: digit_bench [--quick] [--digits N] [--folder PATH]\n");
      return 2;
    }
  }
  kernels(n, quick ? 2 : 5);
  files(n, folder, quick ? 1 : 3);
  return failed ? 1 : 0;
}
