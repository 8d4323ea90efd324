// Makes and checks the spot-check tables of known digits (Digits/*.txt) from
// references independent of this program's arithmetic: MPFR, or the digits
// another program computed.
//
//   spot_check_tables write FOLDER NAME DIGITS   the table of one constant, to DIGITS digits, from MPFR
//   spot_check_tables write FOLDER NAME DIGITS --from FILE SOURCE
//                                                the same from the digit text FILE ("3.14159..."),
//                                                the table saying it was made from SOURCE
//   spot_check_tables check FOLDER [LIMIT]       every table's entries up to LIMIT (default 100000)
//   spot_check_tables check-text FILE            the reading of digit texts, on one written to FILE
//
// NAME is the table's name without ".txt": sqrt-2, goldenratio-0, e-0, pi-0,
// arccoth-N, log-N, zeta3-0, lemniscate-0, catalan-0, gamma-0.
//
// A reference rounds the last digit it prints, and the carry may run back
// through nines, so FILE must hold at least DIGITS + 20 digits after the
// point; a large run asks its program for DIGITS + 1000. FILE's first digits
// are compared with MPFR's before anything is written, so that the digits of
// another constant (or a damaged text) never make a table.
//
// A table lists the positions 10^k, 2.5 x 10^k and 5 x 10^k (the decimal
// sizes of the Pi benchmark among them) and 2^k for k >= 20, up to DIGITS,
// each with the ten digits that end there.
#include <dirent.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "bench/developer/mpfr_constants.h"

namespace {

using u64 = unsigned long long;
using tarnex_reference::mpfr_fraction_digits;

std::set<u64> positions(u64 digits) {
  std::set<u64> p;
  for (u64 m = 10; m <= digits; m *= 10) {
    p.insert(m);
    if (m * 5 / 2 <= digits) p.insert(m * 5 / 2);
    if (m * 5 <= digits) p.insert(m * 5);
  }
  for (u64 b = u64(1) << 20; b <= digits; b *= 2) p.insert(b);
  return p;
}

std::string commas(u64 v) {
  const std::string s = std::to_string(v);
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (i != 0 && (s.size() - i) % 3 == 0) out += ',';
    out += s[i];
  }
  return out;
}

using Entries = std::map<u64, std::string>;

Entries mpfr_entries(const std::string& name, u64 digits) {
  const std::string d = mpfr_fraction_digits(name, digits, 10);
  Entries t;
  for (u64 p : positions(digits)) t[p] = d.substr(p - 10, 10);
  return t;
}

// Digits past the table's end that FILE must hold (see the top of the file).
constexpr u64 guard_digits = 20;
// FILE's first digits compared with MPFR's.
constexpr u64 mpfr_prefix_digits = 10000;

// The entries up to `digits` of a digit text: an integer part, a point, the
// digits after it, and at most a line end after them. Read in blocks, as the
// text of a large run does not belong in memory. Empty, after the reason is
// printed, when the text is not of that form or too short.
Entries file_entries(const std::string& name, const std::string& path, u64 digits, size_t block_bytes = 1 << 20) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "cannot open " << path << "\n";
    return {};
  }
  const std::set<u64> wanted = positions(digits);
  auto next = wanted.begin();
  Entries t;
  std::string prefix;  // the first digits, for MPFR
  std::string tail;    // the last ten digits before the block
  std::vector<char> block(block_bytes);
  u64 count = 0;  // digits after the point read so far
  bool point = false, ended = false;
  u64 offset = 0;
  while (in) {
    in.read(block.data(), (std::streamsize)block.size());
    const size_t got = (size_t)in.gcount();
    size_t i = 0;
    if (!point) {
      while (i < got && std::isdigit((unsigned char)block[i])) i++;
      if (i < got && block[i] == '.' && i + offset > 0) {
        point = true;
        i++;
      } else if (i < got) {
        std::cerr << path << ": no \"<digits>.\" at its start\n";
        return {};
      }
    }
    const size_t first = i;
    while (i < got && !ended) {
      if (std::isdigit((unsigned char)block[i])) {
        i++;
        continue;
      }
      if (block[i] == '\n' || block[i] == '\r') {
        ended = true;
        break;
      }
      std::cerr << path << ": a character that is not a digit at byte " << offset + i << "\n";
      return {};
    }
    // The digits of block[first, i) are the fraction's count + 1 .. count + n.
    const u64 n = i - first;
    std::string window = tail + std::string(block.data() + first, n);
    for (; next != wanted.end() && *next <= count + n; ++next)
      t[*next] = window.substr(window.size() - (size_t)(count + n - *next) - 10, 10);
    if (prefix.size() < mpfr_prefix_digits)
      prefix += std::string(block.data() + first, std::min<size_t>(n, mpfr_prefix_digits - prefix.size()));
    count += n;
    tail = window.substr(window.size() - std::min<size_t>(window.size(), 10));
    for (size_t j = i; j < got; j++)
      if (block[j] != '\n' && block[j] != '\r') {
        std::cerr << path << ": text after the digits at byte " << offset + j << "\n";
        return {};
      }
    offset += got;
  }
  if (!point) {
    std::cerr << path << ": no point\n";
    return {};
  }
  if (count < digits + guard_digits) {
    std::cerr << path << ": " << count << " digits after the point; the table to " << digits << " needs "
              << digits + guard_digits << "\n";
    return {};
  }
  const u64 checked = std::min<u64>(mpfr_prefix_digits, digits);
  if (mpfr_fraction_digits(name, checked, 10) != prefix.substr(0, checked)) {
    std::cerr << path << ": the first " << checked << " digits are not MPFR's digits of " << name << "\n";
    return {};
  }
  return t;
}

int write_table(const std::string& folder, const std::string& name, const std::string& source, const Entries& entries) {
  std::ofstream out(folder + "/" + name + ".txt", std::ios::binary);
  out << name << ": the ten decimal digits that end at each position after the point\n";
  out << "(made from " << source << " by bench/developer/spot_check_tables)\n\n";
  for (const auto& e : entries) out << commas(e.first) << " | " << e.second << "\n";
  return out ? 0 : 1;
}

// The entries of a table: "<position> | <digits>" lines.
Entries read_table(const std::string& path) {
  Entries t;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    u64 p = 0;
    size_t i = 0;
    for (; i < line.size() && (std::isdigit((unsigned char)line[i]) || line[i] == ','); i++)
      if (line[i] != ',') p = p * 10 + (u64)(line[i] - '0');
    const size_t bar = line.find('|', i);
    if (p < 10 || bar == std::string::npos) continue;
    std::string v;
    for (size_t j = bar + 1; j < line.size(); j++)
      if (std::isdigit((unsigned char)line[j])) v += line[j];
    t[p] = v;
  }
  return t;
}

int check_tables(const std::string& folder, u64 limit) {
  int failures = 0, tables = 0;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    std::cerr << "no folder " << folder << "\n";
    return 1;
  }
  while (dirent* entry = readdir(dir)) {
    const std::string file = entry->d_name;
    if (file.size() < 5 || file.substr(file.size() - 4) != ".txt") continue;
    const std::string name = file.substr(0, file.size() - 4);
    const auto table = read_table(folder + "/" + file);
    u64 top = 0;
    for (const auto& e : table)
      if (e.first <= limit) top = e.first;
    if (top == 0) continue;
    const std::string d = mpfr_fraction_digits(name, top, 10);
    int checked = 0;
    for (const auto& e : table) {
      if (e.first > top) break;
      checked++;
      if (d.substr(e.first - 10, 10) != e.second) {
        std::cout << name << ": position " << e.first << " has " << e.second << ", MPFR " << d.substr(e.first - 10, 10)
                  << "\n";
        failures++;
      }
    }
    tables++;
    std::cout << name << ": " << checked << " entries up to " << top << " agree with MPFR\n";
  }
  closedir(dir);
  if (tables == 0) {
    std::cerr << "no tables in " << folder << "\n";
    return 1;
  }
  return failures == 0 ? 0 : 1;
}

// The reading of digit texts, on MPFR's digits of Pi written as one to FILE:
// the entries must be MPFR's across the blocks the text is read in (blocks of
// 7 bytes cut through every entry somewhere), and no table may come of a
// damaged or short text or of another constant's digits.
int check_text_reading(const std::string& file) {
  const u64 digits = 3000000;  // three blocks
  const std::string d = mpfr_fraction_digits("pi-0", digits + guard_digits, 10);
  Entries want;
  for (u64 p : positions(digits)) want[p] = d.substr(p - 10, 10);
  std::string letter = "3." + d + "\n";
  letter[2 + (1 << 20) + 5] = 'x';
  struct Case {
    const char* what;
    std::string text;
    const char* name;
    bool good;
  };
  const Case cases[] = {
      {"a line end", "3." + d + "\n", "pi-0", true},
      {"no line end", "3." + d, "pi-0", true},
      {"a letter in the second block", letter, "pi-0", false},
      {"too few guard digits", "3." + d.substr(0, digits + guard_digits - 1) + "\n", "pi-0", false},
      {"no point", "3" + d + "\n", "pi-0", false},
      {"digits after the line end", "3." + d + "\n5\n", "pi-0", false},
      {"another constant's name", "3." + d + "\n", "e-0", false},
  };
  int failures = 0, runs = 0;
  for (const Case& c : cases) {
    std::ofstream(file, std::ios::binary) << c.text;
    for (size_t block : {size_t(1) << 20, size_t(7)}) {
      const Entries got = file_entries(c.name, file, digits, block);
      runs++;
      if (c.good ? got != want : !got.empty()) {
        std::cout << "digit text with " << c.what << ", blocks of " << block
                  << " bytes: " << (c.good ? "entries differ from MPFR's" : "not refused") << "\n";
        failures++;
      }
    }
  }
  std::remove(file.c_str());
  std::cout << runs - failures << " of " << runs << " readings of digit texts as they should be\n";
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "write")
    return write_table(argv[2], argv[3], "MPFR", mpfr_entries(argv[3], std::strtoull(argv[4], 0, 10)));
  if (argc == 8 && std::string(argv[1]) == "write" && std::string(argv[5]) == "--from") {
    const Entries t = file_entries(argv[3], argv[6], std::strtoull(argv[4], 0, 10));
    return t.empty() ? 1 : write_table(argv[2], argv[3], argv[7], t);
  }
  if (argc == 3 && std::string(argv[1]) == "check-text") return check_text_reading(argv[2]);
  if (argc >= 3 && std::string(argv[1]) == "check")
    return check_tables(argv[2], argc >= 4 ? std::strtoull(argv[3], 0, 10) : 100000);
  std::cerr << "usage: spot_check_tables write FOLDER NAME DIGITS [--from FILE SOURCE] | check FOLDER [LIMIT] | "
               "check-text FILE\n";
  return 2;
}
