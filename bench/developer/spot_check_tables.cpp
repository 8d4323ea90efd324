// Makes and checks the spot-check tables of known digits (Digits/*.txt) from
// MPFR, a library independent of this program's arithmetic.
//
//   spot_check_tables write FOLDER NAME DIGITS   the table of one constant, to DIGITS digits
//   spot_check_tables check FOLDER [LIMIT]       every table's entries up to LIMIT (default 100000)
//
// NAME is the table's name without ".txt": sqrt-2, goldenratio-0, e-0, pi-0,
// arccoth-N, log-N, zeta3-0, lemniscate-0, catalan-0, gamma-0.
//
// A table lists the positions 10^k, 2.5 x 10^k and 5 x 10^k (the decimal
// sizes of the Pi benchmark among them) and 2^k for k >= 20, up to DIGITS,
// each with the ten digits that end there.
#include <dirent.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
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

int write_table(const std::string& folder, const std::string& name, u64 digits) {
  const std::string d = mpfr_fraction_digits(name, digits, 10);
  std::ofstream out(folder + "/" + name + ".txt", std::ios::binary);
  out << name << ": the ten decimal digits that end at each position after the point\n";
  out << "(made from MPFR by bench/developer/spot_check_tables)\n\n";
  for (u64 p : positions(digits)) out << commas(p) << " | " << d.substr(p - 10, 10) << "\n";
  return out ? 0 : 1;
}

// The entries of a table: "<position> | <digits>" lines.
std::map<u64, std::string> read_table(const std::string& path) {
  std::map<u64, std::string> t;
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

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::string(argv[1]) == "write") return write_table(argv[2], argv[3], std::strtoull(argv[4], 0, 10));
  if (argc >= 3 && std::string(argv[1]) == "check")
    return check_tables(argv[2], argc >= 4 ? std::strtoull(argv[3], 0, 10) : 100000);
  std::cerr << "usage: spot_check_tables write FOLDER NAME DIGITS | check FOLDER [LIMIT]\n";
  return 2;
}
