// Destinations that share memory with a source, through every entry point that
// writes one from the other. Each call runs with the destination over a
// source's words (the same record, another record over the same words, the
// same record with T above base, a source one word above or below where the
// destination starts) and once more into separate memory, the same words
// copied. Where the header lets the sharing work, both give the same result;
// where it refuses it, the call answers its refusal, reports it on the
// console and changes no word and no record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "library/kzp.h"
#include "tests/platform/console_capture.h"

namespace {

using u32 = uint32_t;
using u64 = uint64_t;

// The entry points of one word size under common names.
template <typename W>
struct Api;
// Binds `name` to the library's function kzp_name_S for word size S, as a static function pointer.
// A case can then be written once against Api<W> and still call the u32 or the u64 entry point.
#define KZP_E(S, name) static constexpr auto name = kzp_##name##_##S;
// One specialization of Api per word size: the four record types and every entry point the table
// calls through A::. One macro serves both sizes, so it can list only names that exist for both;
// the entry points only the 32-bit library has are called by their full names further down.
#define KZP_API(W, S)                                                                                                  \
  template <>                                                                                                          \
  struct Api<W> {                                                                                                      \
    using BasicInt = kzp_BasicInt_##S;                                                                                 \
    using BigInt = kzp_BigInt_##S;                                                                                     \
    using ExactFloat = kzp_ExactFloat_##S;                                                                             \
    using BigFloat = kzp_BigFloat_##S;                                                                                 \
    KZP_E(S, BasicInt_add_ip)                                                                                          \
    KZP_E(S, BasicInt_sub_ip)                                                                                          \
    KZP_E(S, BasicInt_set_add)                                                                                         \
    KZP_E(S, BasicInt_set_sub)                                                                                         \
    KZP_E(S, BasicInt_set_sqrB)                                                                                        \
    KZP_E(S, BasicInt_set_mulB)                                                                                        \
    KZP_E(S, ExactFloat_add_ip)                                                                                        \
    KZP_E(S, ExactFloat_sub_ip)                                                                                        \
    KZP_E(S, ExactFloat_set_add)                                                                                       \
    KZP_E(S, ExactFloat_set_sub)                                                                                       \
    KZP_E(S, ExactFloat_set_mul_pair)                                                                                  \
    KZP_E(S, ExactFloat_set_mul_pair_exp)                                                                              \
    KZP_E(S, BigInt_set_words)                                                                                         \
    KZP_E(S, BigInt_set_BasicInt)                                                                                      \
    KZP_E(S, BigInt_set_BigInt)                                                                                        \
    KZP_E(S, BigInt_set_BigFloat)                                                                                      \
    KZP_E(S, BigInt_get_words)                                                                                         \
    KZP_E(S, BigInt_set_mul_uW)                                                                                        \
    KZP_E(S, BigInt_set_add)                                                                                           \
    KZP_E(S, BigInt_set_sub)                                                                                           \
    KZP_E(S, BigInt_set_sqr)                                                                                           \
    KZP_E(S, BigInt_set_mul)                                                                                           \
    KZP_E(S, BigInt_hex_size)                                                                                          \
    KZP_E(S, BigInt_to_hex)                                                                                            \
    KZP_E(S, BigInt_dec_size)                                                                                          \
    KZP_E(S, BigInt_to_dec)                                                                                            \
    KZP_E(S, BigFloat_set_BasicInt)                                                                                    \
    KZP_E(S, BigFloat_set_ExactFloat)                                                                                  \
    KZP_E(S, BigFloat_set_BigInt)                                                                                      \
    KZP_E(S, BigFloat_set_BigFloat)                                                                                    \
    KZP_E(S, BigFloat_get_words)                                                                                       \
    KZP_E(S, BigFloat_set_mul_uW)                                                                                      \
    KZP_E(S, BigFloat_set_add)                                                                                         \
    KZP_E(S, BigFloat_set_sub)                                                                                         \
    KZP_E(S, BigFloat_set_sqr)                                                                                         \
    KZP_E(S, BigFloat_set_mul)                                                                                         \
    KZP_E(S, BigFloat_set_fsqr)                                                                                        \
    KZP_E(S, BigFloat_set_fmul)                                                                                        \
    KZP_E(S, BigFloat_set_mul_pair)                                                                                    \
    KZP_E(S, BigFloat_hex_size)                                                                                        \
    KZP_E(S, BigFloat_to_hex)                                                                                          \
    KZP_E(S, BigFloat_dec_size)                                                                                        \
    KZP_E(S, BigFloat_to_dec)                                                                                          \
    KZP_E(S, rcp)                                                                                                      \
    KZP_E(S, rcp_size)                                                                                                 \
    KZP_E(S, div)                                                                                                      \
    KZP_E(S, div_size)                                                                                                 \
    KZP_E(S, invsqrt)                                                                                                  \
    KZP_E(S, invsqrt_size)                                                                                             \
    KZP_E(S, pow_uL)                                                                                                   \
    KZP_E(S, pow_uL_size)                                                                                              \
    KZP_E(S, pow_sL)                                                                                                   \
    KZP_E(S, pow_sL_size)                                                                                              \
    KZP_E(S, add_ip_ripple)                                                                                            \
    KZP_E(S, sub_ip_ripple)                                                                                            \
    KZP_E(S, add_ip)                                                                                                   \
    KZP_E(S, sub_ip)                                                                                                   \
    KZP_E(S, add)                                                                                                      \
    KZP_E(S, sub)                                                                                                      \
    KZP_E(S, mul_uW)                                                                                                   \
    KZP_E(S, sqrB)                                                                                                     \
    KZP_E(S, mulB)                                                                                                     \
    KZP_E(S, karatsuba_cmp_halves)                                                                                     \
    KZP_E(S, karatsuba_sub_halves)                                                                                     \
    KZP_E(S, sqr_range_bytes)                                                                                          \
    KZP_E(S, mul_range_bytes)                                                                                          \
    KZP_E(S, sqr_range)                                                                                                \
    KZP_E(S, mul_range)                                                                                                \
    KZP_E(S, RamMul_sqr)                                                                                               \
    KZP_E(S, RamMul_mul)                                                                                               \
    KZP_E(S, RamMul_sqr_range)                                                                                         \
    KZP_E(S, RamMul_mul_range)                                                                                         \
    KZP_E(S, RamMul_memory)                                                                                            \
  };
// Both word sizes get an Api. The helper macros are undefined right after, so their short names
// stay out of the rest of the file.
KZP_API(u32, u32)
KZP_API(u64, u64)
#undef KZP_API
#undef KZP_E

template <typename W>
constexpr unsigned BITS = sizeof(W) * 8;

// What an item of a scene is: a record of the library, or plain memory (word
// arrays, a MulContext's scratch, a text buffer).
enum Kind { BASIC, INT, EXACT, FLOAT, WORDS, CTX, CHARS };
// Where a source stands against the destination ("anchor") it shares: apart;
// the same record; another record over the same words; the same record with
// T three words above base; starting one word above, or one word below, the
// anchor's first word.
enum Place { APART, SAME, OVER, ABOVE, UP, DOWN };
// Indexed by Place, so the order must match the enum. run puts the entry into the trace of every
// failure of a run.
const char* const PLACE_NAMES[] = {"apart",        "same record", "over its words",
                                   "T above base", "one word up", "one word down"};

// The layout of one call: items at word offsets of one arena, the words
// around and inside them random. Offsets start at multiples of 16 words
// (64 bytes) with free words between items, so that "one word down" lands on
// no other item.
template <typename W>
struct Scene {
  // One item of a scene, a record or a stretch of plain memory. It is described only by offsets
  // into the arena, so that each World can rebuild it at its own addresses.
  struct Item {
    Kind kind;
    // All counts are in words. base is where the item's buffer starts in the arena and t is where
    // its value starts inside it, so T is base + t. L is the value's length, or the size of plain
    // memory, and AL is the buffer's capacity.
    size_t base = 0, t = 0, L = 0, AL = 0;
    // Copied into whichever record kind the call reads the item as.
    int64_t exp = 0;
    // Stays 1 except for INT and FLOAT values, which draw 0 or 1 at random.
    uint8_t sign = 1;
    uint64_t hash = 0;
    // In the shared world, obj() follows this index, so both items hand the call one record
    // pointer. The reference world ignores it and gives each item its own record over its own copy
    // of the words.
    int same = -1;  // the record object this item is, -1: its own
    // Marks the items whose content run compares between the two worlds after a call that works.
    bool dest = false;
    // Relies on the enum order: BASIC, INT, EXACT and FLOAT come before the plain-memory kinds.
    bool record() const { return kind <= FLOAT; }
    // A record spans whichever is larger, its buffer or the end of its value. The value can reach
    // past AL once T sits three words above base. Plain memory spans just its L words.
    size_t size() const { return record() ? std::max(AL, t + L) : L; }
  };
  // The items in creation order. These indices are what the calls name with x.words(i), x.flt(i)
  // and the like, so a setup must create its items in the order its call reads them.
  std::vector<Item> items;
  // The arena is random throughout, gaps included. Every item is an offset into it, and the state
  // compared after a refusal covers the words around the items too.
  std::vector<W> words;
  // Seeded per run, so a failing run's scene comes out the same every time the test runs.
  std::mt19937_64 rng;
  // n is the case's size and p the precision the calls get as x.p. run sets p to n + 4 before the
  // setup, and a setup may change it.
  size_t n = 0, p = 0;
  // Passed to kzp_get_tables for every MulContext. ctx() only ever raises it, so the largest
  // product any setup asks for decides it.
  u64 table_bits = 4096;
  // Only the last placement made is kept. Both shares() and run look at this single pair.
  int placed = -1, anchor = -1;  // the pair a placement shares
  // A table row's setup is a captureless lambda and can only vary through this field. run copies
  // Case::arg into it before calling the setup.
  int arg = 0;                   // the case's own choice

  explicit Scene(u64 seed) : rng(seed) {}

  // On the 32-bit build this truncates the 64-bit draw to the low word.
  W random() { return (W)rng(); }
  // Reserves `size` words at a fresh offset and returns that offset; the new item shares nothing.
  size_t alloc(size_t size) {
    // Rounds the current end plus 16 up to a multiple of 16. With 40 words drawn, at = 71 / 16 *
    // 16 = 64. Since alloc also leaves 16 spare words after each item, apart items are at least 32
    // words apart.
    const size_t at = (words.size() + 16 + 15) / 16 * 16;
    while (words.size() < at + size + 16) words.push_back(random());
    return at;
  }
  // The word where an item's value starts. Placements against an anchor are measured from here,
  // not from the anchor's base.
  size_t start(int i) const { return items[i].base + items[i].t; }
  // Gives the offset for a new item of `size` words. APART takes a fresh offset and ignores a. UP
  // starts one word past the anchor's start and DOWN one word before it. SAME, OVER and ABOVE all
  // begin at the start itself.
  size_t where(Place pl, int a, size_t size) {
    if (pl == APART) return alloc(size);
    // DOWN cannot run below the arena, since every offset alloc returns is at least 16. The arena
    // then grows past the new item plus 16 spare words, as alloc does.
    const size_t at = start(a) + (pl == UP ? 1 : 0) - (pl == DOWN ? 1 : 0);
    while (words.size() < at + size + 16) words.push_back(random());
    return at;
  }
  // Stores the item and returns its index. For any placement but APART, it also records this item
  // and its anchor as the pair shares() checks.
  int add(const Item& it, Place pl, int a) {
    items.push_back(it);
    if (pl != APART) {
      placed = (int)items.size() - 1;
      anchor = a;
    }
    return (int)items.size() - 1;
  }
  // Random words with the lowest odd and the top nonzero.
  void fill(size_t at, size_t L) {
    // Draws every word of the value. The two fixes below then keep both end words nonzero, so L is
    // the value's exact length.
    for (size_t i = 0; i < L; i++) words[at + i] = random();
    // An empty value has no end words to fix, and indexing words[at] would be pointless.
    if (L == 0) return;
    // Makes the lowest word odd, so the value's low end is never a zero word.
    words[at] |= 1;
    // Only a zero top word is replaced, and it becomes 1.
    if (words[at + L - 1] == 0) words[at + L - 1] = 1;
  }
  // Draws from the same generator as the words. Changing the order of these calls therefore
  // changes every later word of the scene.
  void sign_and_hash(Item& it) {
    it.sign = it.kind == INT || it.kind == FLOAT ? (uint8_t)(rng() & 1) : 1;
    // A fresh hash for each value, below 2^61 - 1.
    it.hash = rng() % ((1ull << 61) - 1);
  }

  // A destination record with a buffer of AL words, holding no value; or one
  // over an anchor (the same record, or a buffer placed against it).
  int dest(Kind k, size_t AL, Place pl = APART, int a = -1) {
    // Item{k} sets only the kind: the other fields keep their defaults, so there is no value (L =
    // 0), T is at base, and the item is its own record.
    Item it{k};
    // A destination on the same record: a copy of the anchor's item that points back at it. In the
    // shared world, a write through the destination then lands in the operand.
    if (pl == SAME) {
      it = items[a];
      it.same = a;
    } else {
      // Otherwise the destination gets a fresh buffer, placed apart or at, above or below the
      // anchor's start. It holds no value, so L stays 0.
      it.base = where(pl, a, AL);
      it.AL = AL;
    }
    // Set after the copy, because a SAME copy brings the anchor's flag along.
    it.dest = true;
    return add(it, pl, a);
  }
  // A value of L words at exponent exp (capacity AL), placed against a: the
  // same or the T-above-base placements make the anchor record hold it.
  int value(Kind k, size_t L, int64_t exp, Place pl = APART, int a = -1, size_t AL = 0) {
    Item it{k};
    it.L = L;
    it.exp = exp;
    // Drawn even when the anchor ends up holding the value, since the anchor takes on this sign
    // and hash below.
    sign_and_hash(it);
    // These two placements make the anchor record itself the source. Its value is replaced, and
    // the returned item is a second name for that record.
    if (pl == SAME || pl == ABOVE) {
      Item& an = items[a];
      // ABOVE leaves three words between the anchor's base and T; SAME keeps T at base.
      an.t = pl == ABOVE ? 3 : 0;
      an.L = L;
      an.exp = exp;
      an.sign = it.sign;
      an.hash = it.hash;
      // Writes the value into the anchor's own buffer, replacing whatever words it held there.
      fill(an.base + an.t, L);
      // The copy is a source even when the anchor is a destination. The anchor keeps its own dest
      // flag, so run still compares what the call left in it.
      it = an;
      it.same = a;
      it.dest = false;
      return add(it, pl, a);
    }
    // A value's buffer holds at least its own words. Callers pass a larger AL to leave room, as
    // for a Z that a call changes in place.
    it.AL = std::max(AL, L);
    it.base = where(pl, a, it.AL);
    fill(it.base, L);
    return add(it, pl, a);
  }
  // The record of item i once more (B the same record as A).
  int twin(int i) {
    // Copies the item's current state, so it must run after the value is in place.
    Item it = items[i];
    // A twin of a twin points at the first record, so every copy resolves to the same object.
    if (it.same < 0) it.same = i;
    it.dest = false;
    // Pushed directly rather than through add, so placed and anchor keep naming the pair the value
    // was placed in.
    items.push_back(it);
    return (int)items.size() - 1;
  }
  int mark_dest(int i) {
    // Lets a value that a call changes in place, such as the Z of an in-place sum, be compared
    // between the worlds.
    items[i].dest = true;
    return i;
  }
  // Plain memory of `size` words (random), placed against a.
  int region(Kind k, size_t size, Place pl = APART, int a = -1, bool is_dest = false) {
    // Plain memory has no value fields: L is its size and t stays 0.
    Item it{k};
    it.L = size;
    it.base = where(pl, a, size);
    it.dest = is_dest;
    return add(it, pl, a);
  }
  // A MulContext's scratch of the bytes given, for products of up to `len`
  // words.
  int ctx(u64 bytes, u64 len, Place pl = APART, int a = -1) {
    // Raises the table bits to cover products of len words, 2 * BITS * len + 4096. For 200 u64
    // words that is 2 * 64 * 200 + 4096 = 29696. A smaller request leaves the larger value in
    // place.
    table_bits = std::max<u64>(table_bits, 2 * BITS<W> * len + 4096);
    // One word over bytes / sizeof(W), so a byte count that is not a whole number of words still
    // fits. For example, 20 bytes of u64 take 3 words.
    return region(CTX, (size_t)(bytes / sizeof(W)) + 1, pl, a);
  }
  // The registry's scratch for products of up to len words.
  int ctx_for(u64 len, Place pl = APART, int a = -1) {
    u64 bytes = 0;
    // Asks RamMul_memory for the bytes that products of up to len words need. A nonzero status is
    // a non-fatal failure, and bytes keeps whatever the call left, 0 if it wrote nothing.
    EXPECT_EQ(Api<W>::RamMul_memory(&bytes, len, 1), 0);
    return ctx(bytes, len, pl, a);
  }

  // Whether the placed item shares memory with its anchor: its words (or the
  // buffer of a record that holds none) against the anchor's whole region.
  bool shares() const {
    // A scene with every item apart never shares.
    if (placed < 0) return false;
    const Item& x = items[placed];
    const Item& an = items[anchor];
    // One record under two names always counts as sharing, whatever its length.
    if (x.same >= 0) return true;
    // A record with a value covers its words from T onward. A record without one covers its whole
    // buffer, and plain memory covers its L words.
    const size_t lo = x.record() ? x.base + (x.L ? x.t : 0) : x.base;
    const size_t hi = x.record() ? (x.L ? x.base + x.t + x.L : x.base + x.AL) : x.base + x.L;
    // Two half-open ranges meet when each starts before the other ends, and an empty range meets
    // nothing. Example: an anchor buffer at 16 with AL 9 and a one-word source at 15 (DOWN). [15,
    // 16) against [16, 25) gives false, so the call must simply work.
    return lo < hi && lo < an.base + an.size() && an.base < hi;
  }
};

// One run of a scene: the shared layout (one arena, items of one record the
// same object), or the reference (every item in memory of its own, the same
// words copied, every item its own record).
template <typename W>
struct World {
  using A = Api<W>;
  // The scene is only read. Both worlds built from one scene start from the same words and the
  // same record fields.
  const Scene<W>& s;
  const bool shared;
  // Owned copies of the scene's words: one arena in the shared world, one block per item in the
  // reference world. Pointers into a block stay valid as this vector grows, since moving a
  // std::vector keeps its buffer.
  std::vector<std::vector<W>> blocks;
  // Each item's buffer start in this world, indexed like the scene's items.
  std::vector<W*> at;
  // One record of each kind per item, all built from the same fields. A call can therefore read
  // any item as the kind its argument needs, and obj() decides which index it gets.
  std::vector<typename A::BasicInt> basics;
  std::vector<typename A::BigInt> ints;
  std::vector<typename A::ExactFloat> exacts;
  std::vector<typename A::BigFloat> floats;
  // Only items of kind CTX get a context; the other entries stay value-initialized.
  std::vector<kzp_MulContext> ctxs;
  // Copied from the scene after its setup, so a setup's change to p reaches the calls.
  size_t n, p;
  // The text conversions set it through &x.text. run reads it both as a string and as an offset
  // into the text buffer.
  char* text = nullptr;

  // 64-byte aligned words copied from the scene, 16 free words before them.
  W* block(size_t from, size_t size) {
    // 64 spare words cover the 16 in front plus the at most 15 words needed to reach 64-byte
    // alignment. That leaves room for all `size` words.
    blocks.emplace_back(size + 64);
    // Sixteen free words in front, as in the arena, so an item one word below a buffer still lies
    // inside its block.
    W* q = blocks.back().data() + 16;
    while (reinterpret_cast<uintptr_t>(q) % 64 != 0) q++;
    // Copies the words the scene drew, so both worlds see the same values and the same random
    // gaps.
    std::copy(s.words.begin() + from, s.words.begin() + from + size, q);
    return q;
  }

  World(const Scene<W>& scene, bool share) : s(scene), shared(share), n(scene.n), p(scene.p) {
    const size_t k = s.items.size();
    at.resize(k);
    basics.resize(k);
    ints.resize(k);
    exacts.resize(k);
    floats.resize(k);
    ctxs.resize(k);
    // The shared world copies the whole arena once. The reference world has no arena and gives
    // each item its own block below.
    W* arena = shared ? block(0, s.words.size()) : nullptr;
    for (size_t i = 0; i < k; i++) {
      const auto& it = s.items[i];
      // In the shared world, the item sits at its scene offset in the one arena, so placed items
      // overlap exactly as in the scene. In the reference world, it gets a block of its size()
      // words copied from that offset, so T keeps its distance t from the buffer.
      at[i] = shared ? arena + it.base : block(it.base, it.size());
      W* T = at[i] + it.t;
      // Every kind of record is made for every item, whatever the item's kind. T is the same word
      // in all four.
      basics[i] = {T, it.L, it.hash, it.AL};
      ints[i] = {T, it.L, it.sign, at[i], it.AL};
      exacts[i] = {T, it.L, it.exp, it.hash, at[i], it.AL};
      floats[i] = {T, it.L, it.exp, it.sign, at[i], it.AL};
      // The context's scratch is the item's words, L * sizeof(W) bytes. Both worlds ask
      // kzp_get_tables with the same table_bits.
      if (it.kind == CTX) ctxs[i] = {kzp_get_tables(s.table_bits), kzp_get_framework(), 1, at[i], it.L * sizeof(W)};
    }
  }
  // Only the shared world folds an item into the record it names. In the reference world, twins
  // and SAME placements are separate records over separate copies.
  int obj(int i) const { return shared && s.items[i].same >= 0 ? s.items[i].same : i; }
  typename A::BasicInt* basic(int i) { return &basics[obj(i)]; }
  typename A::BigInt* bigint(int i) { return &ints[obj(i)]; }
  typename A::ExactFloat* exact(int i) { return &exacts[obj(i)]; }
  typename A::BigFloat* flt(int i) { return &floats[obj(i)]; }
  // The buffer's start, not T. For plain memory the two are the same word; for a record this is
  // its base.
  W* words(int i) { return at[i]; }
  // The first item of kind k, or -1 if there is none. ctx() and chars() take that first one.
  int of(Kind k) const {
    for (size_t i = 0; i < s.items.size(); i++)
      if (s.items[i].kind == k) return (int)i;
    return -1;
  }
  // Valid only for cases whose setup made a CTX item.
  kzp_MulContext* ctx() { return &ctxs[of(CTX)]; }
  char* chars() { return reinterpret_cast<char*>(at[of(CHARS)]); }

  // What a destination item holds after the call.
  std::vector<u64> result(int i) {
    const auto& it = s.items[i];
    std::vector<u64> r;
    auto words_of = [&](const W* T, size_t L) { r.insert(r.end(), T, T + L); };
    // Each record kind yields its metadata and then its words. T is given as its distance from
    // base rather than as an address, since the two worlds put their words at different addresses.
    switch (it.kind) {
      case BASIC:
        r = {basic(i)->L, basic(i)->hash};
        words_of(basic(i)->T, basic(i)->L);
        break;
      case INT:
        r = {(u64)(bigint(i)->T - bigint(i)->base), bigint(i)->L, bigint(i)->sign};
        words_of(bigint(i)->T, bigint(i)->L);
        break;
      case EXACT:
        // exp goes in as its u64 bit pattern, which equality between the two worlds handles for
        // negative exponents too.
        r = {(u64)(exact(i)->T - exact(i)->base), exact(i)->L, (u64)exact(i)->exp, exact(i)->hash};
        words_of(exact(i)->T, exact(i)->L);
        break;
      case FLOAT:
        r = {(u64)(flt(i)->T - flt(i)->base), flt(i)->L, (u64)flt(i)->exp, flt(i)->sign};
        words_of(flt(i)->T, flt(i)->L);
        break;
      // Plain memory yields its L words from the start of the buffer.
      case WORDS: words_of(at[i], it.L); break;
      // A text buffer is compared by run through World::text instead; contexts are not compared.
      case CHARS: break;
      case CTX: break;
    }
    return r;
  }
  // Every word and every record of the shared layout, to see that a refusal
  // changed nothing.
  std::vector<unsigned char> state() const {
    std::vector<unsigned char> b;
    // Appends the raw bytes at p. The records include their pointers, so a refused call that moved
    // T or changed L shows up, as well as one that wrote a word.
    auto put = [&](const void* p, size_t bytes) {
      b.insert(b.end(), (const unsigned char*)p, (const unsigned char*)p + bytes);
    };
    // Every word of every block, gaps included. In the shared world this is the one arena.
    for (const auto& v : blocks) put(v.data(), v.size() * sizeof(W));
    // Contexts are left out: only the words and the four record arrays are compared.
    put(basics.data(), basics.size() * sizeof(basics[0]));
    put(ints.data(), ints.size() * sizeof(ints[0]));
    put(exacts.data(), exacts.size() * sizeof(exacts[0]));
    put(floats.data(), floats.size() * sizeof(floats[0]));
    return b;
  }
};

// The messages of the refusals. run requires the row's message to be contained both in
// kzp_error_message() and in the captured console.
const char* const SHARED = "The destination overlaps an operand.";
// Used by the word-array entry points and the products that write word arrays.
const char* const SHARED_OUTPUT = "The output overlaps an operand.";
// Used when a MulContext's scratch or a scratch array meets a result or an operand.
const char* const SHARED_SCRATCH = "The scratch overlaps a result or an operand.";
// Used by the pair products when Y's buffer is placed against X's.
const char* const SHARED_RESULTS = "The destinations overlap.";

// One entry point and one sharing. `expect` says, for the same record, over
// its words, T above base, one word up and one word down, whether the call
// works ('w'), is refused ('r'), or the placement does not apply ('-'). A
// placement that shares nothing at a size (a one-word source one word down)
// must simply work.
template <typename W>
struct Case {
  // Shown in the trace together with the size and the placement.
  std::string name;
  // Five characters indexed by Place - 1, SAME first and DOWN last. A '-' is never run, and an
  // APART run never reads this string.
  const char* expect;
  // Builds the items in the order the call names them. The placement applies to the row's one
  // placed item; all other items stay apart.
  void (*setup)(Scene<W>&, size_t n, Place pl);
  // Runs once on the reference world and once on the shared one, and returns the library's answer.
  int64_t (*call)(World<W>&);
  const char* why = SHARED;
  // What a refused call must answer. Entry points that answer a carry use 0xFF or an all-ones word
  // instead.
  int64_t refusal = KZP_ERROR;
  // When true, the reference call must answer 0, and a nonzero answer ends the whole test.
  bool answers_code = true;  // false: the call answers a carry
  // Sizes below this are skipped; sqrB and mulB set it to 2.
  size_t min_n = 1;
  int arg = 0;  // handed to the setup as the scene's arg
};

// Each case runs at every size with every placement its row allows and,
// first, with its operands apart.
template <typename W>
void run(const Case<W>& c, size_t n, Place pl, u64 seed) {
  // A fresh scene per run, all its words drawn from the seed.
  Scene<W> s(seed);
  s.n = n;
  // The default precision, four words over the size. The Newton setups and the precision-0 sums
  // overwrite it.
  s.p = n + 4;
  s.arg = c.arg;
  // After the setup, the scene holds every item, and placed and anchor name the pair this
  // placement made.
  c.setup(s, n, pl);
  // A MulContext's scratch one word off that shares nothing is not 64-byte
  // aligned, as the products need it: nothing to see there.
  if (pl != APART && !s.shares() && s.items[s.placed].kind == CTX) return;
  // A placement that the scene shows to share nothing must work, whatever the row says. Example:
  // BasicInt_add_ip at n = 1 with UP gives B zero words, an empty range.
  const bool works = pl == APART || !s.shares() || c.expect[pl - 1] == 'w';
  SCOPED_TRACE(c.name + ", " + std::to_string(n) + " words, " + PLACE_NAMES[pl]);
  // Built before the branch, since a refusal also compares its state before and after the call.
  World<W> shared(s, true);
  if (works) {
    // The reference world, where every item has its own memory and its own record over the same
    // words. Its answer is what the shared call must reproduce.
    World<W> apart(s, false);
    // Called first, so a case whose reference call fails stops before the shared one runs.
    const int64_t want = c.call(apart);
    if (c.answers_code) {
      // ASSERT leaves run at once. The test loop then sees the fatal failure and stops.
      ASSERT_EQ(want, 0) << kzp_error_message();
    }
    // The same answer, status or carry, as the reference.
    EXPECT_EQ(c.call(shared), want) << kzp_error_message();
    for (size_t i = 0; i < s.items.size(); i++) {
      // Sources are not compared: in the shared world, a source that shares a destination's words
      // holds the result.
      if (!s.items[i].dest) continue;
      // Covers T's distance from base, the length, the metadata and the words. A result that lands
      // at another offset fails too.
      EXPECT_EQ(shared.result((int)i), apart.result((int)i)) << "item " << i;
      if (s.items[i].kind == CHARS) {
        // The conversion must set text. The text must then match and start at the same offset into
        // the buffer in both worlds.
        ASSERT_NE(shared.text, nullptr);
        EXPECT_STREQ(shared.text, apart.text);
        EXPECT_EQ(shared.text - shared.chars(), apart.text - apart.chars());
      }
    }
    return;
  }
  // A snapshot of every word and every record before the refused call.
  const std::vector<unsigned char> before = shared.state();
  // Captures the console for the rest of run, so the refusal's report can be read below.
  kzp_test::ScopedCapture console;
  EXPECT_EQ(c.call(shared), c.refusal);
  // The message must name the sharing this row expects, not just any error.
  EXPECT_NE(std::string(kzp_error_message()).find(c.why), std::string::npos) << kzp_error_message();
  EXPECT_NE(console.sink.text.find(c.why), std::string::npos) << console.sink.text;
  // Nothing may change: no word of the arena, gaps included, and no record field.
  EXPECT_TRUE(shared.state() == before) << "a refused call wrote";
}

// Short names for the table's lambdas.
template <typename W>
using S = Scene<W>;
template <typename W>
using Wd = World<W>;

// Newton functions and powers: Z, the float operands (ops of them), a scratch
// array and the MulContext's scratch, all as large as the largest size query
// asks; item `placed` stands against item `anchor`, the rest apart.
template <typename W>
void newton_setup(Scene<W>& s, size_t n, Place pl, int ops, int anchor, int placed) {
  using A = Api<W>;
  // The precision is capped at 300 words, so the largest sizes query and run these entry points at
  // p = 300.
  s.p = std::min<size_t>(n, 300);
  // The largest of each need over the four queries, so one layout serves every entry point of the
  // group.
  u64 z = 0, sw = 0, mem = 0;
  auto most = [&](u64 zq, u64 sq, u64 mq) {
    z = std::max(z, zq);
    sw = std::max(sw, sq);
    mem = std::max(mem, mq);
  };
  u64 zq, sq, mq;
  // Each query gives Z's words, the scratch words and the MulContext's bytes for precision p. A
  // nonzero status fails the case without stopping it.
  EXPECT_EQ(A::rcp_size(&zq, &sq, &mq, s.p, 1), 0);
  most(zq, sq, mq);
  EXPECT_EQ(A::div_size(&zq, &sq, &mq, s.p, 1), 0);
  most(zq, sq, mq);
  EXPECT_EQ(A::invsqrt_size(&zq, &sq, &mq, s.p, 1), 0);
  most(zq, sq, mq);
  EXPECT_EQ(A::pow_sL_size(&zq, &sq, &mq, s.p, 1), 0);
  most(zq, sq, mq);
  // Z, item 0, gets the largest Z need plus n + 8 words.
  s.dest(FLOAT, (size_t)z + n + 8);
  // Operands 1..ops, n words each: the first at exponent -3, any second at 1. Only the operand
  // whose index equals placed goes against the anchor.
  for (int i = 1; i <= ops; i++) s.value(FLOAT, n, i == 1 ? -3 : 1, i == placed ? pl : APART, anchor);
  // The scratch array is item ops + 1, and the calls pass words(ops + 1) with its L. The
  // MulContext follows as item ops + 2.
  s.region(WORDS, (size_t)sw, ops + 1 == placed ? pl : APART, anchor);
  // The tables cover products of up to 2p + 16 words; with n = 17, p = 17 and that is 50.
  s.ctx(mem, 2 * s.p + 16, ops + 2 == placed ? pl : APART, anchor);
}

// Range products of the window n / 2 .. 2n - 1: the output, the operands (ops
// of them) and the scratch the size query asks.
template <typename W>
void range_setup(Scene<W>& s, size_t n, Place pl, int ops, int anchor, int placed) {
  using A = Api<W>;
  // The window of product words to compute. With n = 17, lo = 8 and hi = 33, so out has 25 words;
  // with n = 1, lo = 0 and hi = 1, giving one word.
  const size_t lo = n / 2, hi = 2 * n - 1;
  // out is item 0 and always apart; only an operand or the scratch is ever placed.
  s.region(WORDS, hi - lo, APART, -1, true);
  for (int i = 1; i <= ops; i++) s.region(WORDS, n, i == placed ? pl : APART, anchor);
  // The size query matches the call: one operand squares, two multiply.
  const u64 bytes = ops == 1 ? A::sqr_range_bytes(lo, hi, n) : A::mul_range_bytes(lo, hi, n, n);
  // The scratch, item ops + 1, is the queried bytes in words plus one.
  s.region(WORDS, (size_t)(bytes / sizeof(W)) + 1, ops + 1 == placed ? pl : APART, anchor);
}

// Registry products: the output (2n words, or 2n - 1 for the window 1 ..
// 2n - 1 when the case's arg is 1), two operands, the MulContext.
template <typename W>
void registry_setup(Scene<W>& s, size_t n, Place pl, int anchor, int placed) {
  // arg 1 is for the range rows, which pass the window 1 and 2n. Their output has 2n - 1 words,
  // five for n = 3.
  s.region(WORDS, 2 * n - (s.arg == 1 ? 1 : 0), APART, -1, true);
  // Two operands even for squaring, so every row numbers its items alike: 1 a, 2 b, 3 the scratch.
  for (int i = 1; i <= 2; i++) s.region(WORDS, n, i == placed ? pl : APART, anchor);
  // The context covers products of 2n words; placed 3 places its scratch.
  s.ctx_for(2 * n, placed == 3 ? pl : APART, anchor);
}

// Products of pairs: X, Y, A, B, C, the MulContext; the case's arg is
// anchor * 8 + placed (0 X, 1 Y, 2 A, 3 B, 4 C, 5 Y's buffer, 6 the
// MulContext's scratch).
template <typename W>
void pair_setup(Scene<W>& s, size_t n, Place pl, Kind k) {
  // arg 11 (1 * 8 + 3) puts B, item 3, against Y, item 1.
  const int anchor = s.arg / 8, placed = s.arg % 8;
  // X, item 0, always apart, with 2n + 40 words.
  s.dest(k, 2 * n + 40);
  // With placed 5, Y's buffer starts at, above or below X's start instead of apart. Under SAME, Y
  // becomes X's record.
  if (placed == 5)
    s.dest(k, 2 * n + 40, pl, 0);
  else
    s.dest(k, 2 * n + 40);
  // The exponents of A, B and C, in that order.
  const int64_t exps[3] = {-5, 2, -1};
  // A, B and C are items 2, 3 and 4. Only the one whose index equals placed goes against the
  // anchor.
  for (int i = 2; i <= 4; i++) s.value(k, n, exps[i - 2], i == placed ? pl : APART, anchor);
  // Item 5 is the context for products of up to 2n + 16 words; placed 6 places its scratch.
  s.ctx_for(2 * n + 16, placed == 6 ? pl : APART, anchor);
}

// The table. Items are made in the order the calls name them; a MulContext's
// scratch, a text buffer's or a scratch array's place comes where the row
// says, the MulContext last.
template <typename W>
std::vector<Case<W>> cases() {
  using A = Api<W>;
  // Rows are brace-initialized Cases: name, expect, setup, call, then optionally why, refusal,
  // answers_code, min_n and arg.
  std::vector<Case<W>> t = {
      // ---- BasicInt --------------------------------------------------------
      {"BasicInt_add_ip, B in Z", "ww-wr",
       [](S<W>& s, size_t n, Place pl) {
         // Z holds an n-word value with room for n + 8 words. It is marked a destination, since
         // the call changes it in place.
         const int z = s.mark_dest(s.value(BASIC, n, 0, APART, -1, n + 8));
         // One word off, B is one word shorter, n - 1. For n = 1 that leaves B empty; it then
         // shares nothing and must work.
         s.value(BASIC, pl == UP || pl == DOWN ? n - 1 : n, 0, pl, z);
       },
       [](Wd<W>& x) -> int64_t { return A::BasicInt_add_ip(x.basic(0), x.basic(1)); }},
      {"BasicInt_sub_ip, B in Z", "---wr",
       [](S<W>& s, size_t n, Place pl) {
         const int z = s.mark_dest(s.value(BASIC, n, 0, APART, -1, n + 8));
         // B has n - 1 words for every placement this row runs.
         s.value(BASIC, n - 1, 0, pl, z);
       },
       [](Wd<W>& x) -> int64_t { return A::BasicInt_sub_ip(x.basic(0), x.basic(1)); }},
      {"BasicInt_set_add, A", "ww-wr",
       [](S<W>& s, size_t n, Place pl) {
         // Z is item 0 with room for 2n + 8 words, A is item 1 placed against it, and B is item 2,
         // apart.
         s.value(BASIC, n, 0, pl, s.dest(BASIC, 2 * n + 8));
         s.value(BASIC, n, 0);
       },
       [](Wd<W>& x) -> int64_t { return A::BasicInt_set_add(x.basic(0), x.basic(1), x.basic(2)); }},
      {"BasicInt_set_add, A and B one record", "ww-wr",
       [](S<W>& s, size_t n, Place pl) { s.twin(s.value(BASIC, n, 0, pl, s.dest(BASIC, 2 * n + 8))); },
       [](Wd<W>& x) -> int64_t { return A::BasicInt_set_add(x.basic(0), x.basic(1), x.basic(2)); }},
      {"BasicInt_set_sub, A", "ww-wr",
       [](S<W>& s, size_t n, Place pl) {
         s.value(BASIC, n, 0, pl, s.dest(BASIC, 2 * n + 8));
         // B is one word shorter than A.
         s.value(BASIC, n - 1, 0);
       },
       [](Wd<W>& x) -> int64_t { return A::BasicInt_set_sub(x.basic(0), x.basic(1), x.basic(2)); }},
      {"BasicInt_set_sub, B", "ww-wr",
       [](S<W>& s, size_t n, Place pl) {
         const int z = s.dest(BASIC, 2 * n + 8);
         // A has n + 1 words, one more than B, which is the placed item here.
         s.value(BASIC, n + 1, 0);
         s.value(BASIC, n, 0, pl, z);
       },
       [](Wd<W>& x) -> int64_t { return A::BasicInt_set_sub(x.basic(0), x.basic(1), x.basic(2)); }},
      {"BasicInt_set_sqrB, A", "rr-rr",
       [](S<W>& s, size_t n, Place pl) { s.value(BASIC, n, 0, pl, s.dest(BASIC, 2 * n + 8)); },
       [](Wd<W>& x) -> int64_t { return A::BasicInt_set_sqrB(x.basic(0), x.basic(1)); }},
      {"BasicInt_set_mulB, A", "rr-rr",
       [](S<W>& s, size_t n, Place pl) {
         s.value(BASIC, n, 0, pl, s.dest(BASIC, 2 * n + 8));
         s.value(BASIC, n, 0);
       },
       [](Wd<W>& x) -> int64_t { return A::BasicInt_set_mulB(x.basic(0), x.basic(1), x.basic(2)); }},
      {"BasicInt_set_mulB, B", "rr-rr",
       [](S<W>& s, size_t n, Place pl) {
         const int z = s.dest(BASIC, 2 * n + 8);
         // A apart, as item 1; B, item 2, is the one placed against Z.
         s.value(BASIC, n, 0);
         s.value(BASIC, n, 0, pl, z);
       },
       [](Wd<W>& x) -> int64_t { return A::BasicInt_set_mulB(x.basic(0), x.basic(1), x.basic(2)); }},

      // ---- ExactFloat: sums and differences at exponents -5 (A) ------------
      {"ExactFloat_add_ip, B in Z", "wwwwr",
       [](S<W>& s, size_t n, Place pl) {
         // Z at exponent -5 with room for n + 8 words, marked a destination.
         const int z = s.mark_dest(s.value(EXACT, n, -5, APART, -1, n + 8));
         // Under UP, B starts one word above Z's T and its exponent is one higher, -4, matching
         // the one-word step. DOWN keeps -5.
         s.value(EXACT, pl == UP || pl == DOWN ? n - 1 : n, pl == UP ? -4 : -5, pl, z);
       },
       [](Wd<W>& x) -> int64_t { return A::ExactFloat_add_ip(x.exact(0), x.exact(1)); }},
      {"ExactFloat_sub_ip, B in Z", "---wr",
       [](S<W>& s, size_t n, Place pl) {
         const int z = s.mark_dest(s.value(EXACT, n, -5, APART, -1, n + 8));
         // B has n - 1 words, with the same exponent rule as in the row above.
         s.value(EXACT, n - 1, pl == UP ? -4 : -5, pl, z);
       },
       [](Wd<W>& x) -> int64_t { return A::ExactFloat_sub_ip(x.exact(0), x.exact(1)); }},
      {"ExactFloat_set_add, A at B's exponent", "wwwwr",
       [](S<W>& s, size_t n, Place pl) {
         // A and B both at -5; Z has room for 2n + 16 words.
         s.value(EXACT, n, -5, pl, s.dest(EXACT, 2 * n + 16));
         s.value(EXACT, n, -5);
       },
       [](Wd<W>& x) -> int64_t { return A::ExactFloat_set_add(x.exact(0), x.exact(1), x.exact(2)); }},
      {"ExactFloat_set_add, B two words up inside A", "rrwrr",
       [](S<W>& s, size_t n, Place pl) {
         const int z = s.dest(EXACT, 2 * n + 16);
         // A has n + 4 words at -5 and stays apart. B has n words at -3 and is the one placed
         // against Z.
         s.value(EXACT, n + 4, -5);
         s.value(EXACT, n, -3, pl, z);
       },
       [](Wd<W>& x) -> int64_t { return A::ExactFloat_set_add(x.exact(0), x.exact(1), x.exact(2)); }},
      {"ExactFloat_set_add, A with B two words lower", "rrwrr",
       [](S<W>& s, size_t n, Place pl) {
         s.value(EXACT, n, -5, pl, s.dest(EXACT, 2 * n + 16));
         // A is placed at -5, and B stays apart two exponents lower, at -7.
         s.value(EXACT, n, -7);
       },
       [](Wd<W>& x) -> int64_t { return A::ExactFloat_set_add(x.exact(0), x.exact(1), x.exact(2)); }},
      {"ExactFloat_set_add, B two words below A", "wwwwr",
       [](S<W>& s, size_t n, Place pl) {
         const int z = s.dest(EXACT, 2 * n + 16);
         s.value(EXACT, n, -5);
         // B at -7 is placed against Z, with A apart at -5.
         s.value(EXACT, n, -7, pl, z);
       },
       [](Wd<W>& x) -> int64_t { return A::ExactFloat_set_add(x.exact(0), x.exact(1), x.exact(2)); }},
      {"ExactFloat_set_sub, A with B two words up", "wwwwr",
       [](S<W>& s, size_t n, Place pl) {
         // A has n + 4 words at -5 and is placed; B has n words at -3 and stays apart.
         s.value(EXACT, n + 4, -5, pl, s.dest(EXACT, 2 * n + 16));
         s.value(EXACT, n, -3);
       },
       [](Wd<W>& x) -> int64_t { return A::ExactFloat_set_sub(x.exact(0), x.exact(1), x.exact(2)); }},
      {"ExactFloat_set_sub, B two words up inside A", "rrwrr",
       [](S<W>& s, size_t n, Place pl) {
         const int z = s.dest(EXACT, 2 * n + 16);
         // The same layout as the set_add row of this name, now for the difference.
         s.value(EXACT, n + 4, -5);
         s.value(EXACT, n, -3, pl, z);
       },
       [](Wd<W>& x) -> int64_t { return A::ExactFloat_set_sub(x.exact(0), x.exact(1), x.exact(2)); }},
      {"ExactFloat_set_sub, A with B two words lower", "rrwrr",
       [](S<W>& s, size_t n, Place pl) {
         s.value(EXACT, n, -5, pl, s.dest(EXACT, 2 * n + 16));
         // A is placed at -5 and B stays apart at -7.
         s.value(EXACT, n, -7);
       },
       [](Wd<W>& x) -> int64_t { return A::ExactFloat_set_sub(x.exact(0), x.exact(1), x.exact(2)); }},
      {"ExactFloat_set_sub, B two words below A", "rrrrr",
       [](S<W>& s, size_t n, Place pl) {
         const int z = s.dest(EXACT, 2 * n + 16);
         // A apart at -5, and B at -7 placed against Z. Every placement of this row is refused.
         s.value(EXACT, n, -5);
         s.value(EXACT, n, -7, pl, z);
       },
       [](Wd<W>& x) -> int64_t { return A::ExactFloat_set_sub(x.exact(0), x.exact(1), x.exact(2)); }},

      // ---- BigInt ----------------------------------------------------------
      {"BigInt_set_words", "-w-ww", [](S<W>& s, size_t n, Place pl) { s.region(WORDS, n, pl, s.dest(INT, n + 8)); },
       [](Wd<W>& x) -> int64_t { return A::BigInt_set_words(x.bigint(0), x.words(1), x.n); }},
      {"BigInt_set_BasicInt", "-w-ww",
       [](S<W>& s, size_t n, Place pl) { s.value(BASIC, n, 0, pl, s.dest(INT, n + 8)); },
       [](Wd<W>& x) -> int64_t { return A::BigInt_set_BasicInt(x.bigint(0), x.basic(1)); }},
      {"BigInt_set_BigInt", "wwwww", [](S<W>& s, size_t n, Place pl) { s.value(INT, n, 0, pl, s.dest(INT, n + 8)); },
       [](Wd<W>& x) -> int64_t { return A::BigInt_set_BigInt(x.bigint(0), x.bigint(1)); }},
      {"BigInt_set_BigFloat", "-w-ww",
       [](S<W>& s, size_t n, Place pl) { s.value(FLOAT, n, 2, pl, s.dest(INT, n + 8)); },
       [](Wd<W>& x) -> int64_t { return A::BigInt_set_BigFloat(x.bigint(0), x.flt(1)); }},
      {"BigInt_get_words", "-r-rr",
       [](S<W>& s, size_t n, Place pl) { s.value(INT, n, 0, pl, s.region(WORDS, n + 2, APART, -1, true)); },
       [](Wd<W>& x) -> int64_t { return A::BigInt_get_words(x.bigint(1), x.words(0), 1, x.n + 2); }},
      {"BigInt_set_mul_uW, A", "wwwwr", [](S<W>& s, size_t n, Place pl) { s.value(INT, n, 0, pl, s.dest(INT, n + 8)); },
       [](Wd<W>& x) -> int64_t { return A::BigInt_set_mul_uW(x.bigint(0), x.bigint(1), (W)0x9E3779B97F4A7C15ull); }},
      {"BigInt_set_add, A", "wwwwr",
       [](S<W>& s, size_t n, Place pl) {
         // Z has room for n + 8 words, A is placed, and B stays apart.
         s.value(INT, n, 0, pl, s.dest(INT, n + 8));
         // B has n - n / 3 words: 12 for n = 17, and 2 for n = 3.
         s.value(INT, n - n / 3, 0);
       },
       [](Wd<W>& x) -> int64_t { return A::BigInt_set_add(x.bigint(0), x.bigint(1), x.bigint(2)); }},
      {"BigInt_set_add, B", "wwwwr",
       [](S<W>& s, size_t n, Place pl) {
         // A is apart with n - n / 3 words, and B, item 2, is placed against Z.
         const int z = s.dest(INT, n + 8);
         s.value(INT, n - n / 3, 0);
         s.value(INT, n, 0, pl, z);
       },
       [](Wd<W>& x) -> int64_t { return A::BigInt_set_add(x.bigint(0), x.bigint(1), x.bigint(2)); }},
      {"BigInt_set_add, A and B one record", "wwwwr",
       [](S<W>& s, size_t n, Place pl) { s.twin(s.value(INT, n, 0, pl, s.dest(INT, n + 8))); },
       [](Wd<W>& x) -> int64_t { return A::BigInt_set_add(x.bigint(0), x.bigint(1), x.bigint(2)); }},
      {"BigInt_set_sub, A", "wwwwr",
       [](S<W>& s, size_t n, Place pl) {
         // Same layout as the BigInt_set_add row for A, now for the difference.
         s.value(INT, n, 0, pl, s.dest(INT, n + 8));
         s.value(INT, n - n / 3, 0);
       },
       [](Wd<W>& x) -> int64_t { return A::BigInt_set_sub(x.bigint(0), x.bigint(1), x.bigint(2)); }},
      {"BigInt_set_sub, B", "wwwwr",
       [](S<W>& s, size_t n, Place pl) {
         // B, the longer operand, is placed against Z; A is apart.
         const int z = s.dest(INT, n + 8);
         s.value(INT, n - n / 3, 0);
         s.value(INT, n, 0, pl, z);
       },
       [](Wd<W>& x) -> int64_t { return A::BigInt_set_sub(x.bigint(0), x.bigint(1), x.bigint(2)); }},
      {"BigInt_set_sub, A and B one record", "wwwwr",
       [](S<W>& s, size_t n, Place pl) { s.twin(s.value(INT, n, 0, pl, s.dest(INT, n + 8))); },
       [](Wd<W>& x) -> int64_t { return A::BigInt_set_sub(x.bigint(0), x.bigint(1), x.bigint(2)); }},
      {"BigInt_set_sqr, A", "rrrrr",
       [](S<W>& s, size_t n, Place pl) {
         // Z has room for 2n + 8 words, and the context covers products of 2n words.
         s.value(INT, n, 0, pl, s.dest(INT, 2 * n + 8));
         s.ctx_for(2 * n);
       },
       [](Wd<W>& x) -> int64_t { return A::BigInt_set_sqr(x.bigint(0), x.ctx(), x.bigint(1)); }},
      {"BigInt_set_mul, A", "rrrrr",
       [](S<W>& s, size_t n, Place pl) {
         // A is placed, B is apart, and the context, item 3, comes last.
         s.value(INT, n, 0, pl, s.dest(INT, 2 * n + 8));
         s.value(INT, n, 0);
         s.ctx_for(2 * n);
       },
       [](Wd<W>& x) -> int64_t { return A::BigInt_set_mul(x.bigint(0), x.ctx(), x.bigint(1), x.bigint(2)); }},
      {"BigInt_set_mul, B", "rrrrr",
       [](S<W>& s, size_t n, Place pl) {
         // B, item 2, is placed against Z; the context is item 3.
         const int z = s.dest(INT, 2 * n + 8);
         s.value(INT, n, 0);
         s.value(INT, n, 0, pl, z);
         s.ctx_for(2 * n);
       },
       [](Wd<W>& x) -> int64_t { return A::BigInt_set_mul(x.bigint(0), x.ctx(), x.bigint(1), x.bigint(2)); }},
      {"BigInt_set_mul, scratch over Z", "-r-rr",
       [](S<W>& s, size_t n, Place pl) {
         // Both operands are apart. The MulContext's scratch is the placed item, against Z.
         const int z = s.dest(INT, 2 * n + 8);
         s.value(INT, n, 0);
         s.value(INT, n, 0);
         s.ctx_for(2 * n, pl, z);
       },
       [](Wd<W>& x) -> int64_t { return A::BigInt_set_mul(x.bigint(0), x.ctx(), x.bigint(1), x.bigint(2)); },
       SHARED_SCRATCH},
      {"BigInt_to_hex, x over the text", "-r-rr",
       [](S<W>& s, size_t n, Place pl) {
         // The text size for n words.
         u64 chars = 0;
         EXPECT_EQ(A::BigInt_hex_size(&chars, n), 0);
         // The text buffer, item 0, is a destination of chars / sizeof(W) + 1 words. x is item 1,
         // placed against it.
         s.value(INT, n, 0, pl, s.region(CHARS, chars / sizeof(W) + 1, APART, -1, true));
       },
       [](Wd<W>& x) -> int64_t { return A::BigInt_to_hex(&x.text, x.chars(), x.bigint(1)); }},
      {"BigInt_to_dec, x over the text", "-r-rr",
       [](S<W>& s, size_t n, Place pl) {
         u64 chars = 0, mem = 0;
         // The decimal query gives both the text size and the context's scratch bytes.
         EXPECT_EQ(A::BigInt_dec_size(&chars, &mem, n, 1), 0);
         s.value(INT, n, 0, pl, s.region(CHARS, chars / sizeof(W) + 1, APART, -1, true));
         // The context, last, covers products of 2n words.
         s.ctx(mem, 2 * n);
       },
       [](Wd<W>& x) -> int64_t { return A::BigInt_to_dec(x.ctx(), &x.text, x.chars(), x.bigint(1)); }},
      {"BigInt_to_dec, scratch over the text", "-r-rr",
       [](S<W>& s, size_t n, Place pl) {
         u64 chars = 0, mem = 0;
         EXPECT_EQ(A::BigInt_dec_size(&chars, &mem, n, 1), 0);
         // The text buffer is item 0 and x is item 1, apart.
         const int text = s.region(CHARS, chars / sizeof(W) + 1, APART, -1, true);
         s.value(INT, n, 0);
         // The context's scratch is placed against the text buffer.
         s.ctx(mem, 2 * n, pl, text);
       },
       [](Wd<W>& x) -> int64_t { return A::BigInt_to_dec(x.ctx(), &x.text, x.chars(), x.bigint(1)); }, SHARED_SCRATCH},
      {"BigInt_to_dec, scratch over x", "-r-rr",
       [](S<W>& s, size_t n, Place pl) {
         u64 chars = 0, mem = 0;
         EXPECT_EQ(A::BigInt_dec_size(&chars, &mem, n, 1), 0);
         s.region(CHARS, chars / sizeof(W) + 1, APART, -1, true);
         // The context's scratch is placed against x, item 1.
         s.ctx(mem, 2 * n, pl, s.value(INT, n, 0));
       },
       [](Wd<W>& x) -> int64_t { return A::BigInt_to_dec(x.ctx(), &x.text, x.chars(), x.bigint(1)); }, SHARED_SCRATCH},

      // ---- BigFloat --------------------------------------------------------
      {"BigFloat_set_BasicInt", "-w-ww",
       [](S<W>& s, size_t n, Place pl) { s.value(BASIC, n, 0, pl, s.dest(FLOAT, n + 8)); },
       [](Wd<W>& x) -> int64_t { return A::BigFloat_set_BasicInt(x.flt(0), x.basic(1)); }},
      {"BigFloat_set_ExactFloat", "-w-ww",
       [](S<W>& s, size_t n, Place pl) { s.value(EXACT, n, -3, pl, s.dest(FLOAT, n + 8)); },
       [](Wd<W>& x) -> int64_t { return A::BigFloat_set_ExactFloat(x.flt(0), x.exact(1)); }},
      {"BigFloat_set_BigInt", "-w-ww",
       [](S<W>& s, size_t n, Place pl) { s.value(INT, n, 0, pl, s.dest(FLOAT, n + 8)); },
       [](Wd<W>& x) -> int64_t { return A::BigFloat_set_BigInt(x.flt(0), x.bigint(1)); }},
      {"BigFloat_set_BigFloat", "wwwww",
       [](S<W>& s, size_t n, Place pl) { s.value(FLOAT, n, -3, pl, s.dest(FLOAT, n + 8)); },
       [](Wd<W>& x) -> int64_t { return A::BigFloat_set_BigFloat(x.flt(0), x.flt(1), x.p); }},
      {"BigFloat_set_BigFloat, top 3 words", "wwwww",
       [](S<W>& s, size_t n, Place pl) { s.value(FLOAT, n, -3, pl, s.dest(FLOAT, n + 8)); },
       [](Wd<W>& x) -> int64_t { return A::BigFloat_set_BigFloat(x.flt(0), x.flt(1), 1); }},
      {"BigFloat_get_words", "-r-rr",
       [](S<W>& s, size_t n, Place pl) { s.value(FLOAT, n, -3, pl, s.region(WORDS, n + 2, APART, -1, true)); },
       [](Wd<W>& x) -> int64_t { return A::BigFloat_get_words(x.flt(1), x.words(0), -4, x.n + 2); }},
      {"BigFloat_set_mul_uW, A", "wwwwr",
       [](S<W>& s, size_t n, Place pl) { s.value(FLOAT, n, -3, pl, s.dest(FLOAT, n + 8)); },
       [](Wd<W>& x) -> int64_t { return A::BigFloat_set_mul_uW(x.flt(0), x.flt(1), (W)0x9E3779B97F4A7C15ull); }},
      {"BigFloat_set_sqr, A", "rrrrr",
       [](S<W>& s, size_t n, Place pl) {
         // Z has n + 8 words, and the context covers 2n + 8.
         s.value(FLOAT, n, -3, pl, s.dest(FLOAT, n + 8));
         s.ctx_for(2 * n + 8);
       },
       [](Wd<W>& x) -> int64_t { return A::BigFloat_set_sqr(x.flt(0), x.ctx(), x.flt(1), x.p); }},
      {"BigFloat_set_mul, A", "rrrrr",
       [](S<W>& s, size_t n, Place pl) {
         // A is placed at -3, and B stays apart at exponent 1.
         s.value(FLOAT, n, -3, pl, s.dest(FLOAT, n + 8));
         s.value(FLOAT, n, 1);
         s.ctx_for(2 * n + 8);
       },
       [](Wd<W>& x) -> int64_t { return A::BigFloat_set_mul(x.flt(0), x.ctx(), x.flt(1), x.flt(2), x.p); }},
      {"BigFloat_set_mul, B", "rrrrr",
       [](S<W>& s, size_t n, Place pl) {
         // A is apart at -3; B, item 2, at exponent 1 is placed against Z.
         const int z = s.dest(FLOAT, n + 8);
         s.value(FLOAT, n, -3);
         s.value(FLOAT, n, 1, pl, z);
         s.ctx_for(2 * n + 8);
       },
       [](Wd<W>& x) -> int64_t { return A::BigFloat_set_mul(x.flt(0), x.ctx(), x.flt(1), x.flt(2), x.p); }},
      {"BigFloat_set_mul, scratch over Z", "-r-rr",
       [](S<W>& s, size_t n, Place pl) {
         // Both operands are apart; the context's scratch is placed against Z.
         const int z = s.dest(FLOAT, n + 8);
         s.value(FLOAT, n, -3);
         s.value(FLOAT, n, 1);
         s.ctx_for(2 * n + 8, pl, z);
       },
       [](Wd<W>& x) -> int64_t { return A::BigFloat_set_mul(x.flt(0), x.ctx(), x.flt(1), x.flt(2), x.p); },
       SHARED_SCRATCH},
      {"BigFloat_set_fsqr, A", "wwwww",
       [](S<W>& s, size_t n, Place pl) {
         // The fsqr and fmul rows size the context for products of up to 2n + 20 words.
         s.value(FLOAT, n, -3, pl, s.dest(FLOAT, n + 8));
         s.ctx_for(2 * n + 20);
       },
       [](Wd<W>& x) -> int64_t { return A::BigFloat_set_fsqr(x.flt(0), x.ctx(), x.flt(1), x.p); }},
      {"BigFloat_set_fmul, A", "wwwww",
       [](S<W>& s, size_t n, Place pl) {
         s.value(FLOAT, n, -3, pl, s.dest(FLOAT, n + 8));
         s.value(FLOAT, n, 1);
         s.ctx_for(2 * n + 20);
       },
       [](Wd<W>& x) -> int64_t { return A::BigFloat_set_fmul(x.flt(0), x.ctx(), x.flt(1), x.flt(2), x.p); }},
      {"BigFloat_set_fmul, B", "wwwww",
       [](S<W>& s, size_t n, Place pl) {
         const int z = s.dest(FLOAT, n + 8);
         s.value(FLOAT, n, -3);
         s.value(FLOAT, n, 1, pl, z);
         s.ctx_for(2 * n + 20);
       },
       [](Wd<W>& x) -> int64_t { return A::BigFloat_set_fmul(x.flt(0), x.ctx(), x.flt(1), x.flt(2), x.p); }},
      {"BigFloat_set_fmul, scratch over A", "-r-rr",
       [](S<W>& s, size_t n, Place pl) {
         // Z is item 0, A is item 1 and the anchor, and B is item 2. The context's scratch is
         // placed against A.
         s.dest(FLOAT, n + 8);
         const int a = s.value(FLOAT, n, -3);
         s.value(FLOAT, n, 1);
         s.ctx_for(2 * n + 20, pl, a);
       },
       [](Wd<W>& x) -> int64_t { return A::BigFloat_set_fmul(x.flt(0), x.ctx(), x.flt(1), x.flt(2), x.p); },
       SHARED_SCRATCH},
      {"BigFloat_to_hex, x over the text", "-r-rr",
       [](S<W>& s, size_t n, Place pl) {
         u64 chars = 0;
         // Hex digits for n words, 2 * sizeof(W) per word: 272 for n = 17 on u64. The call passes
         // the same count.
         EXPECT_EQ(A::BigFloat_hex_size(&chars, 2 * sizeof(W) * n), 0);
         s.value(FLOAT, n, -3, pl, s.region(CHARS, chars / sizeof(W) + 1, APART, -1, true));
       },
       [](Wd<W>& x) -> int64_t { return A::BigFloat_to_hex(&x.text, x.chars(), x.flt(1), 2 * sizeof(W) * x.n); }},
      {"BigFloat_to_dec, x over the text", "-r-rr",
       [](S<W>& s, size_t n, Place pl) {
         u64 chars = 0, mem = 0;
         // 5n decimal digits. The query and the call ask for the same count.
         EXPECT_EQ(A::BigFloat_dec_size(&chars, &mem, 5 * n, 1), 0);
         s.value(FLOAT, n, -3, pl, s.region(CHARS, chars / sizeof(W) + 1, APART, -1, true));
         s.ctx(mem, 2 * n);
       },
       [](Wd<W>& x) -> int64_t { return A::BigFloat_to_dec(x.ctx(), &x.text, x.chars(), x.flt(1), 5 * x.n); }},
      {"BigFloat_to_dec, scratch over the text", "-r-rr",
       [](S<W>& s, size_t n, Place pl) {
         u64 chars = 0, mem = 0;
         EXPECT_EQ(A::BigFloat_dec_size(&chars, &mem, 5 * n, 1), 0);
         // The text buffer is item 0 and x is item 1, apart; the context's scratch is placed
         // against the text.
         const int text = s.region(CHARS, chars / sizeof(W) + 1, APART, -1, true);
         s.value(FLOAT, n, -3);
         s.ctx(mem, 2 * n, pl, text);
       },
       [](Wd<W>& x) -> int64_t { return A::BigFloat_to_dec(x.ctx(), &x.text, x.chars(), x.flt(1), 5 * x.n); },
       SHARED_SCRATCH},

      // ---- Newton functions and powers ---------------------------------------
      // Items: Z, A (and B), the scratch array, the MulContext. The arg says
      // which one shares and with what.
      {"rcp, A over Z", "rrrrr", [](S<W>& s, size_t n, Place pl) { newton_setup<W>(s, n, pl, 1, 0, 1); },
       [](Wd<W>& x) -> int64_t {
         // Z, A, the scratch array as item 2 with its L words, and the context. The last argument
         // is null.
         return A::rcp(x.ctx(), x.flt(0), x.flt(1), x.p, x.words(2), x.s.items[2].L, nullptr);
       }},
      {"rcp, scratch over Z", "-r-rr", [](S<W>& s, size_t n, Place pl) { newton_setup<W>(s, n, pl, 1, 0, 2); },
       [](Wd<W>& x) -> int64_t {
         // The scratch array, item 2, is placed against Z.
         return A::rcp(x.ctx(), x.flt(0), x.flt(1), x.p, x.words(2), x.s.items[2].L, nullptr);
       },
       SHARED_SCRATCH},
      {"rcp, scratch over A", "-r-rr", [](S<W>& s, size_t n, Place pl) { newton_setup<W>(s, n, pl, 1, 1, 2); },
       [](Wd<W>& x) -> int64_t {
         // The scratch array is placed against A, item 1.
         return A::rcp(x.ctx(), x.flt(0), x.flt(1), x.p, x.words(2), x.s.items[2].L, nullptr);
       },
       SHARED_SCRATCH},
      {"rcp, MulContext's scratch over Z", "-r-rr",
       [](S<W>& s, size_t n, Place pl) { newton_setup<W>(s, n, pl, 1, 0, 3); },
       [](Wd<W>& x) -> int64_t {
         // The context's scratch, item 3, is placed against Z.
         return A::rcp(x.ctx(), x.flt(0), x.flt(1), x.p, x.words(2), x.s.items[2].L, nullptr);
       },
       SHARED_SCRATCH},
      {"div, A over Z", "rrrrr", [](S<W>& s, size_t n, Place pl) { newton_setup<W>(s, n, pl, 2, 0, 1); },
       [](Wd<W>& x) -> int64_t {
         // The items are Z, A, B, the scratch array (item 3) and the context (item 4).
         return A::div(x.ctx(), x.flt(0), x.flt(1), x.flt(2), x.p, x.words(3), x.s.items[3].L, nullptr);
       }},
      {"div, B over Z", "rrrrr", [](S<W>& s, size_t n, Place pl) { newton_setup<W>(s, n, pl, 2, 0, 2); },
       [](Wd<W>& x) -> int64_t {
         // B, item 2, is placed against Z.
         return A::div(x.ctx(), x.flt(0), x.flt(1), x.flt(2), x.p, x.words(3), x.s.items[3].L, nullptr);
       }},
      {"div, scratch over B", "-r-rr", [](S<W>& s, size_t n, Place pl) { newton_setup<W>(s, n, pl, 2, 2, 3); },
       [](Wd<W>& x) -> int64_t {
         // The scratch array, item 3, is placed against B.
         return A::div(x.ctx(), x.flt(0), x.flt(1), x.flt(2), x.p, x.words(3), x.s.items[3].L, nullptr);
       },
       SHARED_SCRATCH},
      {"invsqrt, scratch over Z", "-r-rr", [](S<W>& s, size_t n, Place pl) { newton_setup<W>(s, n, pl, 0, 0, 1); },
       [](Wd<W>& x) -> int64_t { return A::invsqrt(x.ctx(), x.flt(0), 7, x.p, x.words(1), x.s.items[1].L, nullptr); },
       SHARED_SCRATCH},
      {"pow_uL, MulContext's scratch over Z", "-r-rr",
       [](S<W>& s, size_t n, Place pl) { newton_setup<W>(s, n, pl, 0, 0, 2); },
       [](Wd<W>& x) -> int64_t { return A::pow_uL(x.ctx(), x.flt(0), 3, 1000, x.p, nullptr); }, SHARED_SCRATCH},
      {"pow_sL, scratch over Z", "-r-rr", [](S<W>& s, size_t n, Place pl) { newton_setup<W>(s, n, pl, 0, 0, 1); },
       [](Wd<W>& x) -> int64_t {
         // With no operands, the scratch array is item 1 and the context is item 2.
         return A::pow_sL(x.ctx(), x.flt(0), 3, -1000, x.p, x.words(1), x.s.items[1].L, nullptr);
       },
       SHARED_SCRATCH},

      // ---- Word arrays: item 0 the output, then the sources ------------------
      {"add_ip, src over dst", "-w-wr",
       [](S<W>& s, size_t n, Place pl) { s.region(WORDS, n, pl, s.region(WORDS, n + 2, APART, -1, true)); },
       [](Wd<W>& x) -> int64_t { return A::add_ip(x.words(0), x.words(1), x.n, 1); }, SHARED_OUTPUT, 0xFF, false},
      {"sub_ip, src over dst", "-w-wr",
       [](S<W>& s, size_t n, Place pl) { s.region(WORDS, n, pl, s.region(WORDS, n + 2, APART, -1, true)); },
       [](Wd<W>& x) -> int64_t { return A::sub_ip(x.words(0), x.words(1), x.n, 1); }, SHARED_OUTPUT, 0xFF, false},
      {"add_ip_ripple, src over dst", "-w-wr",
       [](S<W>& s, size_t n, Place pl) { s.region(WORDS, n, pl, s.region(WORDS, n + 8, APART, -1, true)); },
       [](Wd<W>& x) -> int64_t { return A::add_ip_ripple(x.words(0), x.words(1), x.n, 1); }, SHARED_OUTPUT},
      {"sub_ip_ripple, src over dst", "-w-wr",
       [](S<W>& s, size_t n, Place pl) { s.region(WORDS, n, pl, s.region(WORDS, n + 8, APART, -1, true)); },
       [](Wd<W>& x) -> int64_t { return A::sub_ip_ripple(x.words(0), x.words(1), x.n, 1); }, SHARED_OUTPUT},
      {"add, a over dst", "-w-wr",
       [](S<W>& s, size_t n, Place pl) {
         // The output, item 0, has n + 2 words. a, item 1, is placed against it, and b, item 2,
         // stays apart.
         s.region(WORDS, n, pl, s.region(WORDS, n + 2, APART, -1, true));
         s.region(WORDS, n);
       },
       [](Wd<W>& x) -> int64_t { return A::add(x.words(0), x.words(1), x.words(2), x.n, 1); }, SHARED_OUTPUT, 0xFF,
       false},
      {"add, b over dst", "-w-wr",
       [](S<W>& s, size_t n, Place pl) {
         // The output first, then a apart; b is the placed item.
         const int d = s.region(WORDS, n + 2, APART, -1, true);
         s.region(WORDS, n);
         s.region(WORDS, n, pl, d);
       },
       [](Wd<W>& x) -> int64_t { return A::add(x.words(0), x.words(1), x.words(2), x.n, 1); }, SHARED_OUTPUT, 0xFF,
       false},
      {"sub, a over dst", "-w-wr",
       [](S<W>& s, size_t n, Place pl) {
         // Same layout as the add row for a, now for the difference.
         s.region(WORDS, n, pl, s.region(WORDS, n + 2, APART, -1, true));
         s.region(WORDS, n);
       },
       [](Wd<W>& x) -> int64_t { return A::sub(x.words(0), x.words(1), x.words(2), x.n, 1); }, SHARED_OUTPUT, 0xFF,
       false},
      {"sub, b over dst", "-w-wr",
       [](S<W>& s, size_t n, Place pl) {
         // Same layout as the add row for b, now for the difference.
         const int d = s.region(WORDS, n + 2, APART, -1, true);
         s.region(WORDS, n);
         s.region(WORDS, n, pl, d);
       },
       [](Wd<W>& x) -> int64_t { return A::sub(x.words(0), x.words(1), x.words(2), x.n, 1); }, SHARED_OUTPUT, 0xFF,
       false},
      {"mul_uW, src over dst", "-w-wr",
       [](S<W>& s, size_t n, Place pl) { s.region(WORDS, n, pl, s.region(WORDS, n + 2, APART, -1, true)); },
       [](Wd<W>& x) -> int64_t { return A::mul_uW(x.words(0), x.words(1), x.n, (W)0x9E3779B97F4A7C15ull, 5); },
       SHARED_OUTPUT, (int64_t)(W) ~(W)0, false},
      {"karatsuba_sub_halves, x over dst", "-w-wr",
       [](S<W>& s, size_t n, Place pl) { s.region(WORDS, n, pl, s.region(WORDS, (n + 1) / 2, APART, -1, true)); },
       [](Wd<W>& x) -> int64_t {
         // Splits x into a low part of nl words and a high part of nh words. That is 9 and 8 for n
         // = 17, and 1 and 0 for n = 1. The output holds nl words.
         const size_t nl = (x.n + 1) / 2, nh = x.n / 2;
         // The comparison runs first; its answer goes to sub_halves unchanged.
         const int lo_first = A::karatsuba_cmp_halves(x.words(1), nl, x.words(1) + nl, nh);
         // x's words are the source, and the output, item 0, is the destination.
         return A::karatsuba_sub_halves(x.words(1), lo_first, nl, nh, x.words(0));
       },
       SHARED_OUTPUT},
      {"sqrB, a over out", "-r-rr",
       [](S<W>& s, size_t n, Place pl) { s.region(WORDS, n, pl, s.region(WORDS, 2 * n, APART, -1, true)); },
       [](Wd<W>& x) -> int64_t { return A::sqrB(x.words(0), x.words(1), x.n); }, SHARED_OUTPUT, KZP_ERROR, true, 2},
      {"mulB, a over out", "-r-rr",
       [](S<W>& s, size_t n, Place pl) {
         // The output has 2n words, a is placed and b stays apart.
         s.region(WORDS, n, pl, s.region(WORDS, 2 * n, APART, -1, true));
         s.region(WORDS, n);
       },
       [](Wd<W>& x) -> int64_t { return A::mulB(x.words(0), x.words(1), x.n, x.words(2), x.n); }, SHARED_OUTPUT,
       KZP_ERROR, true, 2},
      {"mulB of no words by b, b over out", "-r-rr",
       [](S<W>& s, size_t n, Place pl) {
         // The output has n words. a gets one word, but the call passes its length as 0. b is the
         // placed item.
         const int d = s.region(WORDS, n, APART, -1, true);
         s.region(WORDS, 1);
         s.region(WORDS, n, pl, d);
       },
       [](Wd<W>& x) -> int64_t { return A::mulB(x.words(0), x.words(1), 0, x.words(2), x.n); }, SHARED_OUTPUT},
      // Range products: items out, a (and b), the scratch; the window n/2 .. 2n - 1.
      {"sqr_range, a over out", "-w-ww", [](S<W>& s, size_t n, Place pl) { range_setup<W>(s, n, pl, 1, 0, 1); },
       [](Wd<W>& x) -> int64_t { return A::sqr_range(x.words(0), x.n / 2, 2 * x.n - 1, x.words(1), x.n, x.words(2)); }},
      {"sqr_range, scratch over out", "-r-rr", [](S<W>& s, size_t n, Place pl) { range_setup<W>(s, n, pl, 1, 0, 2); },
       [](Wd<W>& x) -> int64_t { return A::sqr_range(x.words(0), x.n / 2, 2 * x.n - 1, x.words(1), x.n, x.words(2)); },
       SHARED_SCRATCH},
      {"sqr_range, scratch over a", "-r-rr", [](S<W>& s, size_t n, Place pl) { range_setup<W>(s, n, pl, 1, 1, 2); },
       [](Wd<W>& x) -> int64_t { return A::sqr_range(x.words(0), x.n / 2, 2 * x.n - 1, x.words(1), x.n, x.words(2)); },
       SHARED_SCRATCH},
      {"mul_range, a over out", "-w-ww", [](S<W>& s, size_t n, Place pl) { range_setup<W>(s, n, pl, 2, 0, 1); },
       [](Wd<W>& x) -> int64_t {
         // The items are the output, a, b and the scratch (item 3).
         return A::mul_range(x.words(0), x.n / 2, 2 * x.n - 1, x.words(1), x.n, x.words(2), x.n, x.words(3));
       }},
      {"mul_range, b over out", "-w-ww", [](S<W>& s, size_t n, Place pl) { range_setup<W>(s, n, pl, 2, 0, 2); },
       [](Wd<W>& x) -> int64_t {
         // b, item 2, is placed against the output; the scratch stays apart.
         return A::mul_range(x.words(0), x.n / 2, 2 * x.n - 1, x.words(1), x.n, x.words(2), x.n, x.words(3));
       }},
      {"mul_range, scratch over b", "-r-rr", [](S<W>& s, size_t n, Place pl) { range_setup<W>(s, n, pl, 2, 2, 3); },
       [](Wd<W>& x) -> int64_t {
         // The scratch, item 3, is placed against b.
         return A::mul_range(x.words(0), x.n / 2, 2 * x.n - 1, x.words(1), x.n, x.words(2), x.n, x.words(3));
       },
       SHARED_SCRATCH},
      // Registry products: items out, a, b, the MulContext's scratch.
      {"RamMul_sqr, a over out", "-r-rr", [](S<W>& s, size_t n, Place pl) { registry_setup<W>(s, n, pl, 0, 1); },
       [](Wd<W>& x) -> int64_t { return A::RamMul_sqr(x.ctx(), x.words(0), x.words(1), x.n); }, SHARED_OUTPUT},
      {"RamMul_mul, a over out", "-r-rr", [](S<W>& s, size_t n, Place pl) { registry_setup<W>(s, n, pl, 0, 1); },
       [](Wd<W>& x) -> int64_t { return A::RamMul_mul(x.ctx(), x.words(0), x.words(1), x.n, x.words(2), x.n); },
       SHARED_OUTPUT},
      {"RamMul_mul, b over out", "-r-rr", [](S<W>& s, size_t n, Place pl) { registry_setup<W>(s, n, pl, 0, 2); },
       [](Wd<W>& x) -> int64_t { return A::RamMul_mul(x.ctx(), x.words(0), x.words(1), x.n, x.words(2), x.n); },
       SHARED_OUTPUT},
      {"RamMul_sqr_range, a over out", "-r-rr", [](S<W>& s, size_t n, Place pl) { registry_setup<W>(s, n, pl, 0, 1); },
       [](Wd<W>& x) -> int64_t { return A::RamMul_sqr_range(x.ctx(), x.words(0), 1, 2 * x.n, x.words(1), x.n); },
       SHARED_OUTPUT, KZP_ERROR, true, 1, 1},
      {"RamMul_mul_range, b over out", "-r-rr", [](S<W>& s, size_t n, Place pl) { registry_setup<W>(s, n, pl, 0, 2); },
       [](Wd<W>& x) -> int64_t {
         // Window 1 .. 2n, so 2n - 1 output words. min_n 1 and arg 1 are the last two fields.
         return A::RamMul_mul_range(x.ctx(), x.words(0), 1, 2 * x.n, x.words(1), x.n, x.words(2), x.n);
       },
       SHARED_OUTPUT, KZP_ERROR, true, 1, 1},
      {"RamMul_mul, scratch over out", "-r-rr", [](S<W>& s, size_t n, Place pl) { registry_setup<W>(s, n, pl, 0, 3); },
       [](Wd<W>& x) -> int64_t { return A::RamMul_mul(x.ctx(), x.words(0), x.words(1), x.n, x.words(2), x.n); },
       SHARED_SCRATCH},
  };

  // Sums and differences of BigFloats (A at exponent -5, p = n + 4 unless the
  // arg says 0): B at A's exponent or two words lower, A or B over Z.
  struct Sum {
    // Appended to the entry point's name.
    const char* what;
    const char* expect;
    // B's exponent. The setup reads it back from arg, since a captureless lambda cannot see m.
    int64_t b_exp;
    int shared;  // 1: A, 2: B
    int p0;      // 1: precision 0, the window one word
  };
  const Sum sums[] = {
      {"A at B's exponent", "wwwwr", -5, 1, 0},
      {"A with B two words lower", "rrwrr", -7, 1, 0},
      {"B two words below A", "wwwwr", -7, 2, 0},
      {"A with B two words lower, a window of one word", "wwwww", -7, 1, 1},
  };
  // Each sum becomes two rows, add and sub, with the same expectations.
  for (const Sum& m : sums)
    for (int sub = 0; sub < 2; sub++) {
      // The unary + turns each lambda into a plain function pointer, so the two branches of ?:
      // have one type.
      Case<W> c{std::string(sub ? "BigFloat_set_sub, " : "BigFloat_set_add, ") + m.what, m.expect,
                [](S<W>& s, size_t n, Place pl) {
                  // Z, item 0, with room for n + 8 words. A is item 1 and B is item 2.
                  const int z = s.dest(FLOAT, n + 8);
                  // The setup decodes the row from arg. Bit 1 puts B at -7, bit 2 places B instead
                  // of A, and bit 4 sets precision 0.
                  const int64_t b_exp = s.arg & 1 ? -7 : -5;
                  s.value(FLOAT, n, -5, (s.arg & 2) ? APART : pl, z);
                  s.value(FLOAT, n, b_exp, (s.arg & 2) ? pl : APART, z);
                  // Set after the values, overriding the n + 4 that run gave; World copies p only
                  // after the setup.
                  if (s.arg & 4) s.p = 0;
                },
                sub ? +[](Wd<W>& x) -> int64_t { return A::BigFloat_set_sub(x.flt(0), x.flt(1), x.flt(2), x.p); }
                    : +[](Wd<W>& x) -> int64_t { return A::BigFloat_set_add(x.flt(0), x.flt(1), x.flt(2), x.p); }};
      // For example, "A with B two words lower, a window of one word" gives 1 | 0 | 4 = 5.
      c.arg = (m.b_exp == -7 ? 1 : 0) | (m.shared == 2 ? 2 : 0) | (m.p0 ? 4 : 0);
      t.push_back(c);
    }

  // Products of pairs, X = A B and Y = C B: which operand shares X's or Y's
  // words, Y's buffer over X's, the MulContext's scratch over X's buffer.
  // Items: X, Y, A, B, C, the MulContext.
  struct Pair {
    const char* what;
    const char* expect;
    int arg;  // anchor * 8 + placed: 0 X, 1 Y; 2 A, 3 B, 4 C; 5 Y's buffer; 6 the scratch
    // The message the refusal must show: SHARED for operands, SHARED_RESULTS for Y's buffer,
    // SHARED_SCRATCH for the context.
    const char* why;
  };
  const Pair pairs[] = {
      {"X over A", "wwwww", 0 * 8 + 2, SHARED},
      {"X over B", "rrrrr", 0 * 8 + 3, SHARED},
      {"X over C", "rrrrr", 0 * 8 + 4, SHARED},
      {"Y over A", "wwwww", 1 * 8 + 2, SHARED},
      {"Y over B", "wwwww", 1 * 8 + 3, SHARED},
      {"Y over C", "wwwww", 1 * 8 + 4, SHARED},
      {"Y's buffer over X's", "rr-rr", 0 * 8 + 5, SHARED_RESULTS},
      {"MulContext's scratch over X", "-r-rr", 0 * 8 + 6, SHARED_SCRATCH},
  };
  // Each pair becomes three rows on one layout: ExactFloat_set_mul_pair, its _exp variant and
  // BigFloat_set_mul_pair, all with the pair's expectations.
  for (const Pair& q : pairs) {
    t.push_back({std::string("ExactFloat_set_mul_pair, ") + q.what, q.expect,
                 [](S<W>& s, size_t n, Place pl) { pair_setup<W>(s, n, pl, EXACT); },
                 [](Wd<W>& x) -> int64_t {
                   // The arguments follow the item order: X, Y, A, B, C.
                   return A::ExactFloat_set_mul_pair(x.ctx(), x.exact(0), x.exact(1), x.exact(2), x.exact(3),
                                                     x.exact(4));
                 },
                 q.why, KZP_ERROR, true, 1, q.arg});
    t.push_back({std::string("ExactFloat_set_mul_pair_exp, ") + q.what, q.expect,
                 [](S<W>& s, size_t n, Place pl) { pair_setup<W>(s, n, pl, EXACT); },
                 [](Wd<W>& x) -> int64_t {
                   return A::ExactFloat_set_mul_pair_exp(x.ctx(), x.exact(0), x.exact(1), x.exact(2), x.exact(3),
                                                         x.exact(4), -20);
                 },
                 q.why, KZP_ERROR, true, 1, q.arg});
    t.push_back({std::string("BigFloat_set_mul_pair, ") + q.what, q.expect,
                 [](S<W>& s, size_t n, Place pl) { pair_setup<W>(s, n, pl, FLOAT); },
                 [](Wd<W>& x) -> int64_t {
                   // The BigFloat form takes X's precision p and Y's precision n / 2 + 1, which is
                   // 9 for n = 17 and 1 for n = 1.
                   return A::BigFloat_set_mul_pair(x.ctx(), x.flt(0), x.p, x.flt(1), x.n / 2 + 1, x.flt(2), x.flt(3),
                                                   x.flt(4));
                 },
                 q.why, KZP_ERROR, true, 1, q.arg});
  }

  // Entry points only the 32-bit library has, called by their u32 names. The 64-bit instantiation
  // compiles none of them.
  if constexpr (sizeof(W) == 4) {
    // The entry points of 32-bit words alone.
    t.push_back({"mul_uW_store, src over dst", "-w-wr",
                 [](S<W>& s, size_t n, Place pl) { s.region(WORDS, n, pl, s.region(WORDS, n + 2, APART, -1, true)); },
                 [](Wd<W>& x) -> int64_t { return kzp_mul_uW_store_u32(x.words(1), x.n, 0x9E3779B9u, x.words(0)); },
                 SHARED_OUTPUT, (int64_t)UINT32_MAX, false});
    // Z has room for 2n + 8 words, and the context covers products of 2n words.
    t.push_back({"ExactFloat_set_sqr, A", "rrrrr",
                 [](S<W>& s, size_t n, Place pl) {
                   s.value(EXACT, n, -5, pl, s.dest(EXACT, 2 * n + 8));
                   s.ctx_for(2 * n);
                 },
                 [](Wd<W>& x) -> int64_t { return kzp_ExactFloat_set_sqr_u32(x.exact(0), x.ctx(), x.exact(1)); }});
    t.push_back(
        {"ExactFloat_set_mul, A", "rrrrr",
         [](S<W>& s, size_t n, Place pl) {
           // A is placed at -5, and B stays apart at 3.
           s.value(EXACT, n, -5, pl, s.dest(EXACT, 2 * n + 8));
           s.value(EXACT, n, 3);
           s.ctx_for(2 * n);
         },
         [](Wd<W>& x) -> int64_t { return kzp_ExactFloat_set_mul_u32(x.exact(0), x.ctx(), x.exact(1), x.exact(2)); }});
    t.push_back(
        {"ExactFloat_set_mul, B", "rrrrr",
         [](S<W>& s, size_t n, Place pl) {
           // A apart at -5; B, item 2, at 3 is placed against Z.
           const int z = s.dest(EXACT, 2 * n + 8);
           s.value(EXACT, n, -5);
           s.value(EXACT, n, 3, pl, z);
           s.ctx_for(2 * n);
         },
         [](Wd<W>& x) -> int64_t { return kzp_ExactFloat_set_mul_u32(x.exact(0), x.ctx(), x.exact(1), x.exact(2)); }});
    t.push_back({"ExactFloat_set_mul_ext, A", "rrrrr",
                 [](S<W>& s, size_t n, Place pl) {
                   // Z gets 2n + 12 words for this form, which also takes -6 as its last argument.
                   s.value(EXACT, n, -5, pl, s.dest(EXACT, 2 * n + 12));
                   s.value(EXACT, n, 3);
                   s.ctx_for(2 * n);
                 },
                 [](Wd<W>& x) -> int64_t {
                   return kzp_ExactFloat_set_mul_ext_u32(x.exact(0), x.ctx(), x.exact(1), x.exact(2), -6);
                 }});
  }
  return t;
}

// An empty fixture: its only use is to run the test for each word type.
template <typename W>
class Aliasing : public ::testing::Test {};
using WordTypes = ::testing::Types<u32, u64>;
// Runs the test below once for u32 words and once for u64.
TYPED_TEST_SUITE(Aliasing, WordTypes);

// Sizes across the products' algorithms: basecase, Karatsuba and (in the
// 64-bit build) transforms; qemu runs corvo's slowly, so it stays small.
TYPED_TEST(Aliasing, SharedMemoryWorksOrIsRefused) {
  using W = TypeParam;
  // A 32-bit process gets sizes up to 40, and a 64-bit one up to 3000.
  const std::vector<size_t> sizes =
      sizeof(void*) == 4 ? std::vector<size_t>{1, 2, 3, 17, 40} : std::vector<size_t>{1, 2, 3, 17, 100, 1000, 3000};
  // Built once per word size and shared by every size.
  const std::vector<Case<W>> table = cases<W>();
  // The seed counts up over every run, so each run has its own scene and the whole sequence
  // repeats from one test run to the next.
  u64 seed = 1;
  for (size_t n : sizes)
    for (const Case<W>& c : table) {
      if (n < c.min_n) continue;
      // APART first, then each placement in Place order.
      for (Place pl : {APART, SAME, OVER, ABOVE, UP, DOWN}) {
        // A '-' entry in the row is not run.
        if (pl != APART && c.expect[pl - 1] == '-') continue;
        run(c, n, pl, seed++);
        // An ASSERT inside run only leaves run. This check stops the whole test at the first fatal
        // failure.
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
}

}  // namespace
