// The drivers of the 48-bit NTT: input, the two halves of the transform over
// the tasks, recombination of the points, carries, windows and finishes.
#include "multiply/c17/c17_transform.h"
#include <immintrin.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <cmath>
#include <cstring>
#include <string>
#include "multiply/c17/c17_recombine.h"
#include "multiply/c17/c17_residue.h"
#include "multiply/carry.h"
#include "multiply/limb48.h"
#include "platform/errors.h"
#include "platform/exceptions.h"

namespace kzp {

namespace {

using Unpack = void (*)(u64_t, s64_t*, const u64_t*);
using Pack = void (*)(u64_t, const s64_t*, u64_t*);
using Carry = void (*)(u64_t, s64_t*, s64_t*);
constexpr Unpack UNPACK[6] = {limb48_unpack_f4_avx2, limb48_unpack_f5_avx2, limb48_unpack_f6_avx2,
                              limb48_unpack_f7_avx2, limb48_unpack_f8_avx2, limb48_unpack_f9_avx2};
constexpr Pack PACK[6] = {limb48_pack_f4_avx2, limb48_pack_f5_avx2, limb48_pack_f6_avx2,
                          limb48_pack_f7_avx2, limb48_pack_f8_avx2, limb48_pack_f9_avx2};
constexpr Carry CARRY[6] = {limb48_carry_f4_avx2, limb48_carry_f5_avx2, limb48_carry_f6_avx2,
                            limb48_carry_f7_avx2, limb48_carry_f8_avx2, limb48_carry_f9_avx2};

u64_t round64(u64_t x) { return (x + 63) & ~(u64_t)63; }

u64_t brev(u64_t j, u32_t bits) {
  u64_t r = 0;
  for (u32_t i = 0; i < bits; i++) r |= ((j >> i) & 1) << (bits - 1 - i);
  return r;
}

class FnAction final : public BasicAction {
 public:
  explicit FnAction(const std::function<void(u64_t)>& f) : fn(f) {}
  void run(u64_t i) override { fn(i); }
  const std::function<void(u64_t)>& fn;
};

// Adds the record (R signed slots, slot t worth 2^(48t)) times sign at word
// pos of w, carrying up to word limit - 1; the part of the record at or above
// limit is dropped. Answers the carry that leaves word limit - 1.
s64_t add_record(u32_t* w, u64_t pos, u64_t limit, const s64_t* rec, u32_t R, s64_t sign) {
  if (pos >= limit) return 0;
  // The record in 16-bit digits, the top one signed.
  s64_t d[3 * 5 + 8] = {};
  const u32_t len = (3 * R + 7) & ~1u;  // whole 32-bit words
  for (u32_t t = 0; t < R; t++) d[3 * t] += sign * rec[t];
  for (u32_t i = 0; i + 1 < len; i++) {
    const s64_t c = d[i] >> 16;
    d[i] -= c * 65536;
    d[i + 1] += c;
  }
  s64_t carry = 0;
  const u64_t words = len / 2;
  u64_t j = 0;
  for (; j < words && pos + j < limit; j++) {
    const s64_t s = (s64_t)w[pos + j] + d[2 * j] + d[2 * j + 1] * 65536 + carry;
    w[pos + j] = (u32_t)s;
    carry = s >> 32;
  }
  if (pos + j >= limit) return carry;
  return carry_propagate_u32(w + pos + j, limit - pos - j, carry);
}

}  // namespace

template <class Fn>
void C17_Transform::parallel(u64_t count, void* scratch, const Fn& fn) const {
  const u64_t T = std::min<u64_t>(tasks, count);
  if (T <= 1 || framework == nullptr) {
    for (u64_t i = 0; i < count; i++) fn(i, task_area(scratch, 0));
    return;
  }
  const std::function<void(u64_t)> body = [&](u64_t t) {
    char* area = task_area(scratch, t);
    for (u64_t i = t * count / T; i < (t + 1) * count / T; i++) fn(i, area);
  };
  FnAction action(body);
  framework->run_range(action, 0, T);
}

C17_Transform::C17_Transform(const C17_Entry* entries, const NTT_Parameters& p, BasicParallelizer* fw, u64_t t,
                             u32_t direct_levels) {
  construct(entries, p, fw, t, direct_levels);
}

C17_Transform::C17_Transform(const C17_Entry* entries, u64_t bits, BasicParallelizer* fw, u64_t t) {
  NTT_Parameters p;
  if (!C17_get_parameters(p, bits)) C17_no_parameters();
  construct(entries, p, fw, t, C17_DIRECT_K);
}

namespace {

// The column levels and the block of a region of K <= C17_DIRECT_K levels.
u32_t column_levels(u32_t K) { return K > C17_TABLE_DEPTH ? K - C17_TABLE_DEPTH : 0; }
// The levels of the next outer pass of a region of K > direct levels.
u32_t outer_levels(u32_t K, u32_t direct) { return std::min(K - direct, C17_TABLE_DEPTH); }

}  // namespace

void C17_Transform::construct(const C17_Entry* entries, const NTT_Parameters& p, BasicParallelizer* fw, u64_t t,
                              u32_t direct_levels) {
  if (p.f < 4 || p.f > 9 || p.m < 1 || p.m > 7 || (p.m & 1) == 0 || p.k < (s32_t)C17_MIN_K ||
      direct_levels < C17_MIN_K || direct_levels > C17_DIRECT_K)
    assertion_failure("Invalid Function Parameters:   ", "", "");
  params = p;
  f = (u32_t)p.f, m = (u32_t)p.m, k = (u32_t)p.k;
  entry = entries + c17_entry_index(f, m);
  if (k > entry->kmax) assertion_failure("Invalid Function Parameters:   ", "", "");
  framework = fw;
  kernels = &c17_kernels();
  outer_kernels = &c17_block_kernels();
  tasks = t < 1 ? 1 : t;
  groups = entry->groups;
  direct = direct_levels;
  N = (u64_t)m << k;
  P = (u64_t)m << (k < 10 ? k : 10);
  io_blocks = N / P;
  const u32_t w = entry->point_bits();
  words = N * w / 32;
  block_words = P * w / 32;
  length_bits = N * w;
  params.capacity = length_bits;
  buffer_bytes = 32 * groups * N;
  // The largest region without an outer pass, and the largest outer pass.
  const u32_t K = std::min(k, direct), A = column_levels(K);
  const u64_t S = (u64_t)m << (K - A);
  const u32_t g = k > direct ? outer_levels(k, direct) : 0;
  const u64_t stream = 8 * (P * w / 64 + 2);
  const u64_t io = std::max<u64_t>(8 * limb48_limbs(f) * P + stream, 32 * groups * P + 8 * f * P + stream);
  const u64_t twist = 2 * sizeof(C17_VectorPair) * (64 + S / 64 + 1);
  const u64_t columns = A > 0 ? (u64_t)32 * 8 << A : 0;
  const u64_t outer = g > 0 ? round64(sizeof(C17_TwistRow) << g) + ((u64_t)32 * 8 << g) : 0;
  task_bytes = round64(std::max({io, twist, columns, outer}));
  const u64_t seams = round64(8 * limb48_seam_slots(f) * io_blocks);
  scratch_bytes = tasks * task_bytes + seams + round64(4 * words);
}

bool C17_Transform::same_parameters(const BasicTransform& other) const {
  const C17_Transform* o = dynamic_cast<const C17_Transform*>(&other);
  return o != nullptr && o->f == f && o->m == m && o->k == k;
}

void C17_Transform::twist_tables(const C17_GroupTables* t, u32_t K, u32_t A, u64_t B, bool nega, bool inverse,
                                 C17_VectorPair* lo, C17_VectorPair* hi) const {
  // Block B of the cyclic tree is x^S - z_A^brev(B): tau = xi_K^brev(B); of
  // the negacyclic one, node 2^A + B of the tree of twice the length:
  // tau = xi_(K+1)^(1 + 2 brev(B)).
  const u64_t e = nega ? 1 + 2 * brev(B, A) : brev(B, A);
  const C17_VectorPair& root = inverse ? t->root_inv[nega ? K + 1 : K] : t->root[nega ? K + 1 : K];
  alignas(32) u64_t tau[4], tau64[4];
  for (int l = 0; l < 4; l++) {
    const u64_t p = t->k.prime[l];
    tau[l] = c17_pow_exact(root.w[l], e, p);
    tau64[l] = c17_pow_exact(tau[l], 64, p);
  }
  const u64_t S = ((u64_t)m << K) >> A;
  kernels->powers(t, tau, 64, lo);
  kernels->powers(t, tau64, (S + 63) / 64, hi);
}

void C17_Transform::load_operand(void* T, const u32_t* in, upL_t nw, void* scratch) {
  u64_t* X = (u64_t*)T;
  const u32_t U = limb48_limbs(f);
  parallel(io_blocks, scratch, [&](u64_t b, char* area) {
    u64_t* out = X + 4 * b * P;
    const u64_t first = b * block_words;
    if (first >= nw) {
      for (u32_t g = 0; g < groups; g++) std::memset(out + 4 * g * N, 0, 32 * P);
      return;
    }
    s64_t* limbs = (s64_t*)area;
    const u64_t* stream = (const u64_t*)(in + first);
    if (first + block_words > nw) {
      u64_t* pad = (u64_t*)(area + 8 * U * P);
      std::memset(pad, 0, 4 * block_words + 16);
      std::memcpy(pad, in + first, 4 * (nw - first));
      stream = pad;
    }
    UNPACK[f - 4](P, limbs, stream);
    kernels->input(entry->tables, groups, N, U, P, limbs, out);
  });
}

void C17_Transform::outer_pass(bool inverse, u64_t* X, u32_t K, u32_t g, bool nega, void* scratch) {
  // The region is 2^g rows of L points; a task takes a run of whole column
  // chunks of one group, its rows' twists starting at the run's first column.
  const u64_t L = (u64_t)m << (K - g);
  const u64_t chunks = std::min<u64_t>(tasks, L / 8);
  const u32_t level = K + (nega ? 1 : 0);
  const u64_t order = (u64_t)m << level;
  const u64_t rows_bytes = round64(sizeof(C17_TwistRow) << g);
  parallel(groups * chunks, scratch, [&](u64_t item, char* area) {
    const u64_t gr = item / chunks, h = item % chunks;
    const u64_t lo = h * (L / 8) / chunks * 8, hi = (h + 1) * (L / 8) / chunks * 8;
    if (lo == hi) return;
    const C17_GroupTables* t = entry->tables + gr;
    C17_TwistRow* tw = (C17_TwistRow*)area;
    u64_t* work = (u64_t*)(area + rows_bytes);
    outer_kernels->twist_rows(t, g, inverse ? t->root_inv[level] : t->root[level], order, nega, lo, tw);
    u64_t* x = X + 4 * (gr * N + lo);
    if (inverse)
      outer_kernels->inverse(t, x, L, g, hi - lo, nega, tw, work);
    else
      outer_kernels->forward(t, x, L, g, hi - lo, nega, tw, work);
  });
}

void C17_Transform::forward_region(u64_t* X, u32_t K, bool nega, void* scratch) {
  if (K > direct) {
    const u32_t g = outer_levels(K, direct);
    outer_pass(false, X, K, g, nega, scratch);
    const u64_t rows = (u64_t)1 << g, L = (u64_t)m << (K - g);
    for (u64_t r = 0; r < rows; r++) forward_region(X + 4 * r * L, K - g, false, scratch);
    return;
  }
  const C17_GroupTables* tab = entry->tables;
  const u32_t A = column_levels(K), n = K - A;
  const u64_t S = (u64_t)m << n;
  if (A > 0) {
    const u64_t chunks = S / 16;
    parallel(groups * chunks, scratch, [&](u64_t i, char* area) {
      const u32_t g = (u32_t)(i / chunks);
      const u64_t c = i % chunks;
      kernels->fwd_columns(tab + g, X + 4 * g * N, A, S, 16 * c, 16 * c + 16, nega, (u64_t*)area);
    });
  }
  const u64_t blocks = (u64_t)1 << A;
  parallel(groups * blocks, scratch, [&](u64_t i, char* area) {
    const u32_t g = (u32_t)(i >> A);
    const u64_t B = i & (blocks - 1);
    C17_VectorPair* lo = nullptr;
    C17_VectorPair* hi = nullptr;
    if (nega || B != 0) {
      lo = (C17_VectorPair*)area;
      hi = lo + 64;
      twist_tables(tab + g, K, A, B, nega, false, lo, hi);
    }
    kernels->fwd_block(tab + g, m, n, X + 4 * (g * N + B * S), lo, hi);
  });
}

void C17_Transform::inverse_region(u64_t* X, const u64_t* Y, u32_t K, bool nega, void* scratch) {
  if (K > direct) {
    const u32_t g = outer_levels(K, direct);
    const u64_t rows = (u64_t)1 << g, L = (u64_t)m << (K - g);
    for (u64_t r = 0; r < rows; r++)
      inverse_region(X + 4 * r * L, Y != nullptr ? Y + 4 * r * L : nullptr, K - g, false, scratch);
    outer_pass(true, X, K, g, nega, scratch);
    return;
  }
  const C17_GroupTables* tab = entry->tables;
  const u32_t A = column_levels(K), n = K - A;
  const u64_t S = (u64_t)m << n;
  const u64_t blocks = (u64_t)1 << A;
  parallel(groups * blocks, scratch, [&](u64_t i, char* area) {
    const u32_t g = (u32_t)(i >> A);
    const u64_t B = i & (blocks - 1);
    C17_VectorPair* lo = nullptr;
    C17_VectorPair* hi = nullptr;
    if (nega || B != 0) {
      lo = (C17_VectorPair*)area;
      hi = lo + 64;
      twist_tables(tab + g, K, A, B, nega, true, lo, hi);
    }
    const u64_t at = 4 * (g * N + B * S);
    kernels->inv_block(tab + g, m, n, X + at, Y != nullptr ? Y + at : nullptr, lo, hi);
  });
  if (A > 0) {
    const u64_t chunks = S / 16;
    parallel(groups * chunks, scratch, [&](u64_t i, char* area) {
      const u32_t g = (u32_t)(i / chunks);
      const u64_t c = i % chunks;
      kernels->inv_columns(tab + g, X + 4 * g * N, A, S, 16 * c, 16 * c + 16, nega, (u64_t*)area);
    });
  }
}

void C17_Transform::transform_forward(void* T, bool nega, void* scratch) {
  forward_region((u64_t*)T, k, nega, scratch);
}

void C17_Transform::transform_inverse(void* T, const void* U, bool nega, void* scratch) {
  inverse_region((u64_t*)T, (const u64_t*)U, k, nega, scratch);
}

void C17_Transform::run_forward(void* T, const u32_t* in, upL_t nw, bool nega, void* scratch) {
  if ((u64_t)nw * 32 > length_bits) fatal_ConvolutionTooSmall("C17", (u64_t)nw * 32, length_bits);
  // The weighted transform reads the root of twice the length.
  if (nega && k + 1 > entry->kmax) assertion_failure("Invalid Function Parameters:   ", "", "");
  load_operand(T, in, nw, scratch);
  transform_forward(T, nega, scratch);
}

u32_t C17_Transform::run_inverse(void* TA, const void* TB, u32_t* out, u64_t lo, u64_t hi, int mode, void* scratch) {
  if (hi > words) fatal_ConvolutionTooSmall("C17", hi * 32, length_bits);
  if (lo >= hi) return 0;
  const bool nega = mode == 2;
  if (nega && k + 1 > entry->kmax) assertion_failure("Invalid Function Parameters:   ", "", "");
  transform_inverse(TA, TB, nega, scratch);

  const u64_t* X = (const u64_t*)TA;
  const u32_t R = limb48_seam_slots(f), U = limb48_limbs(f);
  s64_t* seams = (s64_t*)((char*)scratch + tasks * task_bytes);
  u32_t* temp = (u32_t*)((char*)seams + round64(8 * R * io_blocks));
  u32_t* dst = lo == 0 ? out : temp;
  const u64_t limit = hi;
  const u64_t used = std::min<u64_t>(io_blocks, (limit + block_words - 1) / block_words);
  const u32_t kb = k + entry->log2_m;
  std::atomic<u64_t> tops{0};
  parallel(used, scratch, [&](u64_t b, char* area) {
    u64_t* res = (u64_t*)area;
    s64_t* coefs = (s64_t*)(area + 32 * groups * P);
    u64_t* stream = (u64_t*)((char*)coefs + 8 * f * P);
    kernels->output(entry->tables, groups, N, k, P, X + 4 * b * P, res);
    const u64_t top = kernels->recombine(entry, kb, P, res, coefs);
    if (top != 0) tops.fetch_or(top, std::memory_order_relaxed);
    s64_t* rec = seams + R * b;
    for (u32_t t = 0; t < R; t++) rec[t] = 0;
    CARRY[f - 4](P, coefs, rec);
    const u64_t first = b * block_words;
    if (first + block_words <= limit) {
      PACK[f - 4](P, coefs, (u64_t*)(dst + first));
    } else {
      PACK[f - 4](P, coefs, stream);
      std::memcpy(dst + first, stream, 4 * (limit - first));
    }
  });
  (void)U;
  check_redundancy(tops.load());

  // The blocks' carries at the block starts, in order.
  s64_t over = 0;
  for (u64_t b = 0; b + 1 < used; b++) over += add_record(dst, (b + 1) * block_words, limit, seams + R * b, R, 1);
  u32_t flag = 0;
  if (mode == 1) {
    // Modulo W^words - 1: the carry out of the top is worth 1 at word 0.
    over += add_record(dst, 0, limit, seams + R * (used - 1), R, 1);
    while (over != 0) over = carry_propagate_u32(dst, limit, over);
  } else if (mode == 2) {
    // Modulo W^words + 1: worth -1 at word 0.
    over += add_record(dst, 0, limit, seams + R * (used - 1), R, -1);
    if (over != 0) flag = (u32_t)add_wrap_carry(dst, limit, (s32_t)over);
  }
  if (lo > 0) std::memcpy(out, temp + lo, 4 * (hi - lo));
  return flag;
}

void C17_Transform::check_redundancy(u64_t top) const { C17_check_redundancy(top); }

namespace {

// The largest work area of the transforms chosen for any product of at most
// bits bits; above the vectors' reach, of every transform they hold.
template <class Choose, class Bytes>
u64_t largest_memory(u64_t bits, const Choose& choose, const Bytes& bytes) {
  NTT_Parameters top;
  if (!choose(top, bits)) bits = C17_global_limit();
  u64_t most = 0;
  C17_each_choice(bits, choose, [&](const NTT_Parameters& p) { most = std::max(most, bytes(p)); });
  return most;
}

}  // namespace

u64_t C17_get_memory(u64_t bits, u64_t tasks) {
  return largest_memory(bits, C17_get_parameters, [&](const NTT_Parameters& p) {
    const C17_Transform t(C17_global_entries(), p, nullptr, tasks);
    return 2 * t.buffer_bytes + t.scratch_bytes;
  });
}

u64_t C17_get_memory_crt(u64_t bits, u64_t tasks) {
  return largest_memory(bits, C17_crt_parameters, [&](const NTT_Parameters& p) {
    const C17_Transform t(C17_global_entries(), p, nullptr, tasks);
    return t.buffer_bytes * 5 / 2 + t.scratch_bytes;
  });
}

}  // namespace kzp
