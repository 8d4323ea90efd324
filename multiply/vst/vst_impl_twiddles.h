// Root powers and twiddle states.
//
// Root tables of a group block (lane q: prime 4g + q): t0 = A_L of order m*2^L,
// t1 = A_L^-1, t2 = C_L = A_L^m of order 2^L, t3 = C_L^-1. Level root entry of
// level L: [w^8, w, w^2, .., w^7], w = A_L (inverse: A_L^-1).
//
// A state for block level a, 2^L records per prime, block index c: the record of
// exponent number l sits at position bitrev_L(l); with y = t2[a]^c (plain) and w
// the root of the level root entry of level a + s, V0 = (w^8)^x, V2[k] =
// (y w^k)^x, V3[k] = (y w^(4+k))^x, x = l; the half-step forms take y = t2[a+1]^c,
// level a + s + 1 and x = 2l + 1; the re-basing forms add V1 = v^x, v moving a
// record on by the cross-level exponent W (W < 0: back to the stage's first
// block). Inverse setups use t3, the inverse entries, and t0/t1 exchanged.
#pragma once
#include "platform/isa.h"
#include "multiply/vst/vst_arith.h"
#include "multiply/vst/vst_impl_common.h"
#include "platform/errors.h"

namespace kzp::vst_impl {
TARNEX_ISA_BEGIN

template <class O>
struct Twiddles {
  using V = typename O::V;
  using P = typename O::Prime;

  [[noreturn]] static void invalid() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

  static u64_t bitrev(u64_t x, u32_t bits) {
    u64_t r = 0;
    for (u32_t i = 0; i < bits; i++) r |= ((x >> i) & 1) << (bits - 1 - i);
    return r;
  }

  // T[a]^b for every prime of the entry (out[j]), T one of the group tables;
  // b < 2^a; the product of T[a - i] over the set bits i of b, lowest bit first.
  static void root_pow(const VST_TableEntry* t, int table, u32_t a, u64_t b, double* out) {
    if (a < 64 && b >> a != 0) invalid();
    for (u32_t j = 0; j < t->f; j++) {
      const VST_RootPowerBlock* G = t->root_block(j / 4);
      const u32_t q = j % 4;
      if (b == 0) {
        out[j] = 1.0;
        continue;
      }
      u64_t e = b;
      u32_t lv = a;
      u32_t i = 0;
      while (!((e >> i) & 1)) i++;
      lv -= i;
      double r = G->root[table][lv][q];
      e >>= i + 1;
      while (e != 0) {
        i = 0;
        while (!((e >> i) & 1)) i++;
        lv -= i + 1;
        r = O::mulmod1(r, G->root[table][lv][q], G->p[q], G->h[q]);
        e >>= i + 1;
      }
      out[j] = r;
    }
  }

  static VST_TwiddleRecord* rec(void* area, u32_t L, u32_t j, u64_t pos) {
    return (VST_TwiddleRecord*)area + ((u64_t)j << L) + pos;
  }
  static void put(double* v, double x) {
    for (int i = 0; i < 4; i++) v[i] = x;
  }

  static void setup(VST_TwiddleState* st, void* area, const VST_TableEntry* t, u32_t a, u32_t L, u64_t c, s32_t W,
                    int kind, int inverse) {
    if (L < 2) invalid();
    const bool half = kind == VST_TW_HALF || kind == VST_TW_HALF_REBASE;
    const bool rebase = (kind == VST_TW_REBASE || kind == VST_TW_HALF_REBASE) && W != 0;
    const u32_t f = t->f, s = t->row_shift;
    const u64_t R = t->row_points;
    *st = {area, L, f, (u8_t)(rebase ? 1 : 0)};
    const u32_t la = half ? a + 1 : a;  // level of the block offset root
    const u32_t le = a + s + (half ? 1 : 0);
    const int ty = inverse ? 3 : 2;
    double y[9], v[9];
    const bool zero = c == 0 && !rebase;
    if (!zero) root_pow(t, ty, la, c, y);
    if (rebase) {
      const u32_t lv = la + s;
      if (W < 0) {
        // w^(-R) = C_la^-1 (inverse: C_la), read straight from the group tables.
        for (u32_t j = 0; j < f; j++) v[j] = t->root_block(j / 4)->root[inverse ? 2 : 3][la][j % 4];
      } else {
        const u64_t e = (R << W) - R;
        root_pow(t, inverse ? 1 : 0, lv, e, v);
      }
    }
    const u64_t n = (u64_t)1 << L;
    for (u32_t j = 0; j < f; j++) {
      const VST_PrimeBlock* b = t->prime_block(j);
      const P pr = O::prime(b->p, b->h);
      const double p = b->p_scalar, h = b->h[0];
      const double* E = (inverse ? b->inv_power : b->fwd_power)[le];
      if (!half) {
        VST_TwiddleRecord* r0 = rec(area, L, j, 0);
        put(r0->v[0], 1.0), put(r0->v[2], 1.0), put(r0->v[3], 1.0);
        if (rebase) put(r0->v[1], 1.0);
        if (zero) {
          // y = 1: no root power, lane 0 of V2 the constant one.
          const double* E2 = (inverse ? b->inv_power : b->fwd_power)[le - 1];
          VST_TwiddleRecord* r1 = rec(area, L, j, n / 2);
          put(r1->v[0], E[0]);
          r1->v[2][0] = 1.0, r1->v[2][1] = E[1], r1->v[2][2] = E[2], r1->v[2][3] = E[3];
          for (int k = 0; k < 4; k++) r1->v[3][k] = E[4 + k];
          double sc[8];
          for (int k = 0; k < 8; k++) sc[k] = E2[k];
          VST_TwiddleRecord* r2 = rec(area, L, j, n / 4);
          put(r2->v[0], sc[0]);
          r2->v[2][0] = 1.0, r2->v[2][1] = sc[1], r2->v[2][2] = sc[2], r2->v[2][3] = sc[3];
          for (int k = 0; k < 4; k++) r2->v[3][k] = sc[4 + k];
          for (u64_t l = 3; l < n; l++) {
            for (int k = 0; k < 8; k++) sc[k] = O::mulmod1(sc[k], E[k], p, h);
            VST_TwiddleRecord* rl = rec(area, L, j, bitrev(l, L));
            put(rl->v[0], sc[0]);
            rl->v[2][0] = 1.0, rl->v[2][1] = sc[1], rl->v[2][2] = sc[2], rl->v[2][3] = sc[3];
            for (int k = 0; k < 4; k++) rl->v[3][k] = sc[4 + k];
          }
          continue;
        }
        const V Y = O::set1(y[j]);
        const V A2 = O::mulmod(Y, O::load4(1.0, E[1], E[2], E[3]), pr);
        const V A3 = O::mulmod(Y, O::load(E + 4), pr);
        VST_TwiddleRecord* r1 = rec(area, L, j, n / 2);
        put(r1->v[0], E[0]), O::store(r1->v[2], A2), O::store(r1->v[3], A3);
        const double z = E[0];
        double zz = O::mulmod1(z, z, p, h), vv = 0;
        if (rebase) put(r1->v[1], v[j]), vv = O::mulmod1(v[j], v[j], p, h);
        VST_TwiddleRecord* r2 = rec(area, L, j, n / 4);
        V run2 = O::mulmod(A2, A2, pr), run3 = O::mulmod(A3, A3, pr);
        put(r2->v[0], zz), O::store(r2->v[2], run2), O::store(r2->v[3], run3);
        if (rebase) put(r2->v[1], vv);
        for (u64_t l = 3; l < n; l++) {
          zz = O::mulmod1(zz, z, p, h);
          if (rebase) vv = O::mulmod1(vv, v[j], p, h);
          run2 = O::mulmod(run2, A2, pr), run3 = O::mulmod(run3, A3, pr);
          VST_TwiddleRecord* rl = rec(area, L, j, bitrev(l, L));
          put(rl->v[0], zz), O::store(rl->v[2], run2), O::store(rl->v[3], run3);
          if (rebase) put(rl->v[1], vv);
        }
      } else {
        VST_TwiddleRecord* r0 = rec(area, L, j, 0);
        if (zero) {
          const double* E1 = (inverse ? b->inv_power : b->fwd_power)[le - 1];
          double sc[8];
          for (int k = 0; k < 8; k++) sc[k] = E[k];
          put(r0->v[0], sc[0]);
          r0->v[2][0] = 1.0, r0->v[2][1] = sc[1], r0->v[2][2] = sc[2], r0->v[2][3] = sc[3];
          for (int k = 0; k < 4; k++) r0->v[3][k] = sc[4 + k];
          for (u64_t l = 1; l < n; l++) {
            for (int k = 0; k < 8; k++) sc[k] = O::mulmod1(sc[k], E1[k], p, h);
            VST_TwiddleRecord* rl = rec(area, L, j, bitrev(l, L));
            put(rl->v[0], sc[0]);
            rl->v[2][0] = 1.0, rl->v[2][1] = sc[1], rl->v[2][2] = sc[2], rl->v[2][3] = sc[3];
            for (int k = 0; k < 4; k++) rl->v[3][k] = sc[4 + k];
          }
          continue;
        }
        const V Y = O::set1(y[j]);
        V run2 = O::mulmod(Y, O::load4(1.0, E[1], E[2], E[3]), pr);
        V run3 = O::mulmod(Y, O::load(E + 4), pr);
        put(r0->v[0], E[0]), O::store(r0->v[2], run2), O::store(r0->v[3], run3);
        const V A2 = O::mulmod(run2, run2, pr), A3 = O::mulmod(run3, run3, pr);
        double z = E[0], zo = z;
        z = O::mulmod1(z, z, p, h);
        double vo = 0, vz = 0;
        if (rebase) {
          put(r0->v[1], v[j]);
          vo = v[j];
          vz = O::mulmod1(v[j], v[j], p, h);
        }
        for (u64_t l = 1; l < n; l++) {
          zo = O::mulmod1(zo, z, p, h);
          if (rebase) vo = O::mulmod1(vo, vz, p, h);
          run2 = O::mulmod(run2, A2, pr), run3 = O::mulmod(run3, A3, pr);
          VST_TwiddleRecord* rl = rec(area, L, j, bitrev(l, L));
          put(rl->v[0], zo), O::store(rl->v[2], run2), O::store(rl->v[3], run3);
          if (rebase) put(rl->v[1], vo);
        }
      }
    }
  }

  // V2 and V3 of every record times V1.
  static void rebase(const VST_TwiddleState* st, const VST_TableEntry* t) {
    const u64_t n = (u64_t)1 << st->L;
    for (u32_t j = 0; j < st->f; j++) {
      const VST_PrimeBlock* b = t->prime_block(j);
      const P pr = O::prime(b->p, b->h);
      VST_TwiddleRecord* r = rec(st->area, st->L, j, 0);
      for (u64_t i = 0; i < n; i++) {
        const V f1 = O::load(r[i].v[1]);
        O::store(r[i].v[2], O::mulmod(O::load(r[i].v[2]), f1, pr));
        O::store(r[i].v[3], O::mulmod(O::load(r[i].v[3]), f1, pr));
      }
    }
  }
};

TARNEX_ISA_END
}  // namespace kzp::vst_impl
