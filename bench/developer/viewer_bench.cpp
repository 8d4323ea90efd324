// The digit viewer's compression and decompression of a text file against a
// copy of the same file, in one run: a text file "3." + N decimal digits is
// compressed by the viewer's own action (answers on a scripted console) into
// one .kqd file and into files of 10^7 digits, and each set is written back to
// a text file, which must equal the original byte for byte. The copy is made
// as cp makes it (copy_file_range) and made durable, as the viewer's files are
// when they are closed. Times are the minimum over samples.
//
// Usage: viewer_bench [--quick] [--digits N] [--folder PATH]
#include <fcntl.h>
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

#include "digits/digit_reader.h"
#include "digits/kqd_reader.h"
#include "digits/viewer/digit_viewer.h"
#include "platform/console/console.h"

using namespace kzp;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double best_time(int samples, const std::function<void()>& f) {
  double best = 1e30;
  for (int i = 0; i < samples; i++) {
    double t = now();
    f();
    best = std::min(best, now() - t);
  }
  return best;
}

// Hands the viewer its answers, then the end of input.
class Answers : public Console::InputSource {
 public:
  std::string text;
  size_t at = 0;
  siL_t read(char* data, upL_t bytes) override {
    const upL_t n = std::min<upL_t>(bytes, text.size() - at);
    text.copy(data, n, at);
    at += n;
    return (siL_t)n;
  }
};

class Silent : public Console::OutputSink {
 public:
  void write(const char*, upL_t) override {}
  void set_attribute(int) override {}
};

void run_viewer(const std::string& file, const std::string& answers, bool (*action)(DigitReader&)) {
  Answers input;
  input.text = answers;
  Console::set_input_source(&input);
  std::unique_ptr<DigitReader> reader = open_digit_reader(file, false, 0x4000000);
  const bool done = action(*reader);
  Console::set_input_source(nullptr);
  if (!done) {
    std::fprintf(stderr, "the viewer refused the action on %s\n", file.c_str());
    std::exit(1);
  }
}

void copy_durably(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  const int fd = ::open(to.c_str(), O_RDONLY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

bool same_bytes(const std::string& a, const std::string& b) {
  FILE *fa = std::fopen(a.c_str(), "rb"), *fb = std::fopen(b.c_str(), "rb");
  bool same = fa && fb;
  std::vector<char> x(1 << 24), y(1 << 24);
  while (same) {
    const size_t ra = std::fread(x.data(), 1, x.size(), fa), rb = std::fread(y.data(), 1, y.size(), fb);
    same = ra == rb && std::memcmp(x.data(), y.data(), ra) == 0;
    if (ra < x.size()) break;
  }
  if (fa) std::fclose(fa);
  if (fb) std::fclose(fb);
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  u64_t n = 100000000;
  int samples = 3;
  std::string folder = "/tmp/tarnex-viewer-bench";
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--quick")) {
      n = 2000000;
      samples = 1;
    } else if (!std::strcmp(argv[i], "--digits") && i + 1 < argc) {
      n = std::strtoull(argv[++i], nullptr, 10);
    } else if (!std::strcmp(argv[i], "--folder") && i + 1 < argc) {
      folder = argv[++i];
    }
  }
  std::filesystem::create_directories(folder);
  const std::string text = folder + "/digits.txt";
  {
    std::vector<char> bytes((size_t)n + 2);
    bytes[0] = '3';
    bytes[1] = '.';
    std::mt19937_64 rng(1);
    for (u64_t i = 0; i < n; i++) bytes[(size_t)i + 2] = (char)('0' + rng() % 10);
    FILE* f = std::fopen(text.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  Silent silent;
  Console::set_output_sink(&silent);
  const std::string count = std::to_string(n);
  const double copy = best_time(samples, [&] { copy_durably(text, folder + "/copy.txt"); });

  struct Layout {
    const char* name;
    std::string per_file, first;
  } layouts[] = {{"one file", "0", folder + "/one - 0.kqd"}, {"10^7 a file", "10000000", folder + "/set/set - 0.kqd"}};
  bool failed = false;
  std::printf("Viewer, %llu decimal digits; copy (cp, durable): %.3f s\n", (unsigned long long)n, copy);
  for (const Layout& l : layouts) {
    const std::string name = std::string(l.name) == "one file" ? "one" : "set";
    if (n < 10000000 && l.per_file != "0") continue;
    const double compress = best_time(samples, [&] {
      run_viewer(text, count + "\n" + l.per_file + "\n" + name + "\n" + folder + "\n", viewer_compress);
    });
    const double decompress =
        best_time(samples, [&] { run_viewer(l.first, "1\n" + count + "\n" + folder + "/back\n", viewer_decompress); });
    const bool same = same_bytes(text, folder + "/back.txt");
    failed |= !same;
    std::printf("  %-12s compress %8.3f s (%5.2f x copy)   decompress %8.3f s (%5.2f x copy)   %s\n", l.name, compress,
                compress / copy, decompress, decompress / copy, same ? "text unchanged" : "TEXT DIFFERS");
  }
  Console::set_output_sink(nullptr);
  std::filesystem::remove_all(folder);
  return failed ? 1 : 0;
}
