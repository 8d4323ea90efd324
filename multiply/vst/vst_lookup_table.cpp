/*
 * Picks transform parameters for an operand size from two tuning vectors, a hand-written primary
 * one and a rule-generated secondary one, both checked at compile time to rise strictly in
 * capacity. VST_LookupTable::configure enables one row per (f, m) pair that the vectors reach for
 * a bit limit, get_size sums the bytes of those rows, and build lays out every entry before
 * building the enabled ones. The global storage sets up entry headers once, under std::call_once,
 * for the VST_LIMIT_BITS configuration.
 */
#include "multiply/vst/vst_lookup_table.h"
#include <cstring>
#include <mutex>
#include "multiply/vst/vst_block_passes.h"
#include "multiply/vst/vst_kernels.h"
#include "platform/errors.h"
#include "platform/exceptions.h"

namespace kzp {

namespace {

// The primary vector, as f, m, k triples. corvo's rows are shorter (see
// vst_row_shift), so its transforms start lower and its vector is its own.
#if defined(TARNEX_X86)
constexpr NTT_TuningEntry PRIMARY[] = {
    {6, 1, 9},  {7, 1, 9},  {8, 1, 9},  {9, 1, 9},  {7, 3, 8},  {6, 1, 10}, {8, 3, 8},  {7, 1, 10}, {8, 1, 10},
    {9, 1, 10}, {7, 3, 9},  {6, 1, 11}, {8, 3, 9},  {7, 1, 11}, {8, 1, 11}, {9, 1, 11}, {7, 3, 10}, {6, 1, 12},
    {8, 3, 10}, {9, 3, 10}, {8, 1, 12}, {9, 1, 12}, {7, 3, 11}, {6, 1, 13}, {8, 3, 11}, {9, 3, 11}, {8, 1, 13},
    {6, 3, 12}, {9, 1, 13}, {7, 3, 12}, {8, 3, 12}, {9, 3, 12}, {8, 7, 11}, {8, 1, 14}, {9, 1, 14}, {7, 3, 13},
    {6, 1, 15}, {8, 3, 13}, {9, 3, 13}, {8, 1, 15}, {9, 1, 15}, {7, 3, 14}, {6, 1, 16}, {8, 3, 14}, {9, 3, 14},
    {8, 1, 16}, {9, 1, 16}, {7, 3, 15}, {6, 1, 17}, {8, 3, 15}, {9, 3, 15}, {8, 1, 17}, {9, 1, 17}, {7, 3, 16},
    {9, 5, 15}, {8, 3, 16}, {9, 3, 16}, {8, 1, 18}, {9, 1, 18}, {7, 3, 17}, {9, 5, 16}, {8, 3, 17}, {9, 3, 17},
    {6, 5, 17}, {8, 1, 19}, {9, 1, 19}, {7, 3, 18}, {9, 5, 17}, {8, 3, 18}, {9, 3, 18}, {8, 1, 20}, {9, 1, 20},
    {7, 3, 19}, {9, 5, 18}, {8, 3, 19}, {9, 3, 19}, {8, 7, 18}, {6, 5, 19}, {8, 1, 21}, {9, 1, 21}, {7, 3, 20},
    {9, 5, 19}, {8, 3, 20}, {9, 3, 20}, {8, 7, 19}, {8, 1, 22}, {9, 1, 22}, {7, 3, 21}, {9, 5, 20}, {8, 3, 21},
    {9, 3, 21}, {8, 7, 20}, {8, 1, 23}, {9, 1, 23}, {7, 3, 22}, {9, 5, 21}, {8, 3, 22}, {9, 3, 22}, {8, 7, 21},
};
static_assert(sizeof(PRIMARY) / sizeof(PRIMARY[0]) == 99);
#else
constexpr NTT_TuningEntry PRIMARY[] = {
    {6, 1, 11}, {7, 1, 11}, {8, 1, 11}, {6, 3, 10}, {9, 1, 11}, {7, 3, 10}, {6, 1, 12}, {8, 3, 10}, {7, 1, 12},
    {8, 1, 12}, {6, 3, 11}, {9, 1, 12}, {7, 3, 11}, {8, 3, 11}, {9, 3, 11}, {8, 7, 10}, {8, 1, 13}, {9, 1, 13},
    {7, 3, 12}, {6, 1, 14}, {8, 3, 12}, {7, 1, 14}, {8, 1, 14}, {6, 3, 13}, {9, 1, 14}, {7, 3, 13}, {6, 1, 15},
    {8, 3, 13}, {7, 1, 15}, {8, 1, 15}, {6, 3, 14}, {9, 1, 15}, {7, 3, 14}, {6, 1, 16}, {8, 3, 14}, {9, 3, 14},
    {8, 1, 16}, {9, 1, 16}, {7, 3, 15}, {6, 1, 17}, {8, 3, 15}, {9, 3, 15}, {8, 1, 17}, {9, 1, 17}, {7, 3, 16},
    {6, 1, 18}, {8, 3, 16}, {7, 1, 18}, {8, 1, 18}, {6, 3, 17}, {9, 1, 18}, {7, 3, 17}, {6, 1, 19}, {8, 3, 17},
    {7, 1, 19}, {8, 1, 19}, {6, 3, 18}, {9, 1, 19}, {7, 3, 18}, {6, 1, 20}, {8, 3, 18}, {7, 1, 20}, {8, 7, 17},
    {6, 5, 18}, {8, 1, 20}, {6, 3, 19}, {9, 1, 20}, {7, 3, 19}, {8, 3, 19}, {9, 3, 19}, {8, 7, 18}, {6, 5, 19},
    {8, 1, 21}, {6, 3, 20}, {9, 1, 21}, {7, 3, 20}, {6, 1, 22}, {8, 3, 20}, {9, 3, 20}, {8, 7, 19}, {6, 5, 20},
    {8, 1, 22}, {9, 1, 22}, {7, 3, 21}, {6, 1, 23}, {8, 3, 21}, {7, 1, 23}, {6, 5, 21}, {8, 1, 23}, {6, 3, 22},
    {9, 1, 23}, {7, 3, 22}, {6, 1, 24}, {8, 3, 22}, {7, 1, 24}, {8, 7, 21}, {6, 5, 22}, {8, 1, 24}, {9, 1, 24},
    {7, 3, 23}, {6, 1, 25}, {8, 3, 23}, {9, 3, 23}, {8, 7, 22}, {6, 5, 23}, {8, 1, 25}, {9, 1, 25}, {7, 3, 24},
    {6, 1, 26}, {8, 3, 24}, {7, 1, 26}, {6, 5, 24}, {8, 1, 26}, {6, 3, 25}, {9, 1, 26}, {7, 3, 25}, {6, 1, 27},
    {8, 3, 25}, {9, 3, 25}, {8, 7, 24}, {6, 5, 25}, {8, 1, 27}, {6, 3, 26}, {9, 1, 27}, {7, 3, 26}, {6, 1, 28},
    {8, 3, 26}, {7, 1, 28}, {8, 7, 25}, {6, 5, 26}, {8, 1, 28}, {6, 3, 27}, {9, 1, 28}, {7, 3, 27}, {9, 5, 26},
    {8, 3, 27},
};
static_assert(sizeof(PRIMARY) / sizeof(PRIMARY[0]) == 136);
#endif

// The secondary vector follows a rule: a head of five entries, then for
// k = 9 .. 38 ten entries of rising capacity (32, 35, 36, 40, 42, 48, 49, 50, 56
// and 60 times 48*2^(k-1) bits), each kept while its k does not pass the kmax of
// its prime set. corvo's starts one step lower: its head, and k = 8 .. 38.
struct Secondary {
  // Sized for the larger of the two counts (312 on TARNEX_X86); the other build fills only 302
  // slots.
  NTT_TuningEntry e[312];
  upL_t count;
};
#if defined(TARNEX_X86)
// Counts traced through make_secondary: with k = 8..38 (31 values), seven cycle entries survive
// for every k and three drop at k = 38, so 5 + 31*7 + 30*3 = 312; with k = 9..38 it is 5 + 30*7 +
// 29*3 = 302.
constexpr u32_t SECONDARY_FIRST_K = 8, SECONDARY_COUNT = 312;
#else
constexpr u32_t SECONDARY_FIRST_K = 9, SECONDARY_COUNT = 302;
#endif
constexpr Secondary make_secondary() {
  Secondary v{};
  const u8_t k0 = (u8_t)SECONDARY_FIRST_K;
  // The head sits below the loop's first entries: its k values are k0 and k0 + 2, ahead of the
  // cycle for k = k0.
  const NTT_TuningEntry head[5] = {
      {6, 1, (u8_t)(k0 + 2)}, {7, 1, (u8_t)(k0 + 2)}, {6, 5, k0}, {8, 1, (u8_t)(k0 + 2)}, {7, 5, k0}};
  for (const auto& h : head) v.e[v.count++] = h;
  // f, m, k offset, kmax of the set
  const u8_t cycle[10][4] = {{9, 1, 2, 40}, {8, 5, 0, 38}, {7, 3, 1, 39}, {9, 5, 0, 38}, {8, 3, 1, 39},
                             {9, 3, 1, 39}, {8, 7, 0, 37}, {6, 5, 1, 39}, {9, 7, 0, 37}, {7, 5, 1, 38}};
  // An entry is kept only while its k, the loop k plus the offset, stays at or below its set's
  // kmax; for example {8, 7, 0, 37} drops out at k = 38.
  for (u32_t k = SECONDARY_FIRST_K; k <= 38; k++)
    for (const auto& c : cycle)
      if (k + c[2] <= c[3]) v.e[v.count++] = {c[0], c[1], (u8_t)(k + c[2])};
  return v;
}
constexpr Secondary SECONDARY = make_secondary();
static_assert(SECONDARY.count == SECONDARY_COUNT);

// The search takes the first entry that is large enough: capacities must rise.
constexpr bool rising(const NTT_TuningEntry* v, upL_t n) {
  // Strict: an entry whose capacity equals or falls below its predecessor's fails, since the
  // search would then never reach one of the two.
  for (upL_t i = 1; i < n; i++)
    if (vst_capacity(v[i].f, v[i].m, v[i].k) <= vst_capacity(v[i - 1].f, v[i - 1].m, v[i - 1].k)) return false;
  return true;
}
static_assert(rising(PRIMARY, sizeof(PRIMARY) / sizeof(PRIMARY[0])) && rising(SECONDARY.e, SECONDARY.count));

}  // namespace

const NTT_TuningList VST_tuning_primary{PRIMARY, sizeof(PRIMARY) / sizeof(PRIMARY[0])};
const NTT_TuningList VST_tuning_secondary{SECONDARY.e, SECONDARY.count};

// Tries the primary vector when it is not empty, then the secondary one; when neither yields
// parameters, ntt_no_parameters is called.
NTT_Parameters vst_choose_parameters(u64_t bits) {
  NTT_Parameters p = {0, 0, 0, 0};
  if (!VST_tuning_primary.empty() && VST_get_parameters(p, bits, VST_tuning_primary)) return p;
  if (VST_get_parameters(p, bits, VST_tuning_secondary)) return p;
  ntt_no_parameters();
}

// On TARNEX_X86 builds the depth is 8 for every m.
u32_t VST_LookupTable::default_depth(u32_t m) {
#if defined(TARNEX_X86)
  // corvo keeps vesk's depth for its shorter rows (see n64_table.cpp).
  (void)m;
  return 8;
#endif
  const u32_t s = vst_row_shift(m);
  // x is the padded row in vectors (R/4 + 1) times 2^12; it doubles until it passes 2^18, one
  // depth step each. For example R = 64: x = 17*4096 = 69632, then 139264 (d = 8), then 278528
  // ends the loop with d = 8.
  u64_t x = ((((u64_t)m << s) >> 2) + 1) << 12;
  u32_t d = 7;
  while (x <= 0x40000) x *= 2, d++;
  return d;
}

u64_t VST_LookupTable::row_bytes(u32_t f, u32_t m, u32_t d) {
  const u32_t s = vst_row_shift(m);
  // Row storage of R*2^d*16 bytes per prime, none when d + s is at most 2.
  const u64_t R = d + s <= 2 ? 0 : ((u64_t)m << s) << (d + 4);
  const u64_t T = std::max<u64_t>(32, (u64_t)16 << d);
  // Per prime: rows, the T bytes and a prime block; then one root power block for every group of
  // up to four primes, so f = 9 adds three.
  return f * (R + T + VST_PRIME_BLOCK_BYTES) + (u64_t)((f + 3) / 4) * VST_ROOT_POWER_BLOCK_BYTES;
}

void VST_LookupTable::configure(u64_t bits) {
  // Every row is cleared first, so rows enabled by an earlier call do not survive a
  // reconfiguration.
  for (auto& fr : rows)
    for (auto& r : fr) r = {0, 0};
  limit = bits;
  // The all-ones limit enables every (f, m) pair that has a prime set, at its default depth,
  // without consulting the tuning vectors.
  if (bits == ~u64_t(0)) {
    for (u32_t f = 4; f <= 9; f++)
      for (u32_t m = 1; m <= 7; m += 2)
        if (vst_prime_set(f, m) != nullptr) rows[f][m / 2] = {default_depth(m), 1};
  } else {
    enable_rows(VST_tuning_primary);
    enable_rows(VST_tuning_secondary);
  }
  get_size();
}

void VST_LookupTable::enable_rows(const NTT_TuningList& vector) {
  // Entries are enabled in vector order up to and including the first whose capacity reaches
  // limit; if none does, the whole vector is enabled. An (f, m) pair seen twice is simply set
  // again.
  for (upL_t i = 0; i < vector.count; i++) {
    const NTT_TuningEntry& e = vector.entries[i];
    rows[e.f][e.m / 2] = {default_depth(e.m), 1};
    if (vst_capacity(e.f, e.m, e.k) >= limit) break;
  }
}

void VST_LookupTable::get_size() {
  u64_t total = 0;
  for (u32_t f = 4; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2)
      if (rows[f][m / 2].enabled) total += row_bytes(f, m, rows[f][m / 2].depth);
  table_bytes = total;
}

char* VST_LookupTable::build_at(char* address) const {
  // A zero limit leaves the table empty: nothing is written and the address comes back unchanged.
  if (limit == 0) return address;
  // Entries occupy the first storage_bytes; their built data is placed from the cursor just past
  // them.
  build(address, address + storage_bytes);
  return address + get_memory();
}

void VST_LookupTable::build(char* storage, char* cursor, const VST_Kernels* with) const {
  if (storage == nullptr) assertion_failure("Invalid Function Parameters:   ", "", "");
  // Disabled pairs are still initialised, with depth 0, after the zeroing.
  std::memset(storage, 0, (size_t)storage_bytes);
  for (u32_t f = 4; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      const VST_PrimeSet* set = vst_prime_set(f, m);
      if (set == nullptr) continue;
      const Row& r = rows[f][m / 2];
      const u32_t d = r.enabled ? r.depth : 0;
      VST_TableEntry* e = vst_entry(storage, f, m);
      e->init(set, d, d);
      e->passes.set(&vst_block_passes());
    }
  for (u32_t f = 4; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      // Every entry is initialised before any is built; pairs without a prime set stay as the
      // memset left them, and each build returns the advanced cursor for the next.
      VST_TableEntry* e = vst_entry(storage, f, m);
      if (e->max_depth != 0) cursor = e->build(cursor, with);
    }
}

void* VST_global_table_storage() {
  // Static storage aligned to 64 bytes; std::call_once makes every caller wait for the one
  // initialisation and then share this same block.
  alignas(64) static char storage[VST_ENTRY_STORAGE_BYTES];
  static std::once_flag once;
  // Only the entry headers are set up here, from the rows configure enables for VST_LIMIT_BITS; no
  // entry build runs in this function.
  std::call_once(once, [] {
    VST_LookupTable table;
    table.configure(VST_LIMIT_BITS);
    std::memset(storage, 0, sizeof storage);
    for (u32_t f = 4; f <= 9; f++)
      for (u32_t m = 1; m <= 7; m += 2) {
        const VST_LookupTable::Row& r = table.rows[f][m / 2];
        const u32_t d = r.enabled ? r.depth : 0;
        VST_TableEntry* e = vst_entry(storage, f, m);
        e->init(vst_prime_set(f, m), d, d);
        e->passes.set(&vst_block_passes());
      }
  });
  return storage;
}

}  // namespace kzp
