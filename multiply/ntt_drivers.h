// The drivers of the number-theoretic transforms in memory, written once over an
// engine's traits (the 32-bit and the 64-bit NTT have the same drivers in
// 32-byte vectors; they differ in their word type, their table entry, their
// kernels and their stages). The traits E give:
//
//   Entry, Word, Top, Loader, Storer, State     the engine's types
//   block_depth(e), twiddle_depth(e), tile_levels(e)
//   row(e, T, k)                      data row k from T
//   slot_scratch/slot_records/slot_stage(e, base, q)   slot q's parts of the areas
//   fwd/fwd_n/inv/inv_n(st, records, e, b, c, B)       twiddle setups,
//   fwd_w/fwd_nw/inv_w/inv_nw(st, records, e, b, c, B, W)
//   jump(st, e)                       the cross-level step (nothing without it)
//   fwd_block/inv_block(e, c, scratch, data, Z, st)   block transforms
//   fwd_tile(e, cyclic, loader, r0, c, tile, data, Z, st, stage scratch),
//   inv_tile(...) -> Top
//   forward_leaf(e, a, scratch, block), inverse_leaf(e, a, scratch, T, U or null)
//   forward_single(e, loader, L, scratch, T, stage scratch),
//   inverse_single(e, storer, L, scratch, T, U or null, stage scratch) -> Top
//   fence()                           orders streaming stores before a task ends
//
// A transform of 2^L rows runs its outer g levels in tiles over the 2^(L-g)
// columns (column i: rows i, i + 2^(L-g), ..), fused with the input or output
// stage, and the other L - g levels block by block (block j: the 2^(L-g)
// consecutive rows from j*2^(L-g)); the forward runs the columns first, the
// inverse the blocks first. Levels deeper than one twiddle state split again:
// min(twiddle depth, a - 2) outer levels over columns, the rest in sub-blocks.
// Task slot q uses part q of each scratch area; a phase with several tasks runs
// through run_in_parallel_2d and every task fences before it returns.
#pragma once
#include "platform/errors.h"
#include "platform/parallel/parallel.h"
#include "platform/parallel/range2d.h"
#include "platform/types.h"

namespace kzp {

template <class E>
struct NttDrivers {
  using Entry = typename E::Entry;
  using Word = typename E::Word;
  using Top = typename E::Top;
  using Loader = typename E::Loader;
  using Storer = typename E::Storer;
  using State = typename E::State;

  [[noreturn]] static void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

  // ---- Level drivers: r levels of a node (rows B + j*2^(b-r) of a transform of
  // 2^b rows, data = row B, Z its row spacing in rows), on one slot.
  static void fwd_levels(const Entry* e, u32_t r, Word* scratch, Word* data, u64_t Z, u32_t b, u64_t B, void* work) {
    const u32_t D = E::twiddle_depth(e);
    State st;
    if (r <= D) {
      E::fwd(&st, work, e, b, r, B);
      E::fwd_block(e, r, scratch, data, Z, &st);
      return;
    }
    if (r < 4) invalid_parameters();
    const u32_t h = r - 2 < D ? r - 2 : D, l = r - h;
    // Outer: 2^l blocks of h levels, rows Z*2^l apart, blocks B + i*2^(b-r).
    if (b == r)
      E::fwd(&st, work, e, b, h, B);
    else
      E::fwd_w(&st, work, e, b, h, B, (s32_t)(b - r));
    for (u64_t i = 0; i < ((u64_t)1 << l); i++) {
      E::fwd_block(e, h, scratch, E::row(e, data, i * Z), Z << l, &st);
      E::jump(&st, e);
    }
    // Inner: 2^h groups of 2^l rows, all at block B of the sub-transforms of
    // 2^(b-h) rows (the jump with W = -1 undoes the kernel's own move).
    if (l <= D) {
      E::fwd_w(&st, work, e, b - h, l, B, -1);
      for (u64_t j = 0; j < ((u64_t)1 << h); j++) {
        E::fwd_block(e, l, scratch, E::row(e, data, (j << l) * Z), Z, &st);
        E::jump(&st, e);
      }
    } else {
      for (u64_t j = 0; j < ((u64_t)1 << h); j++)
        fwd_levels(e, l, scratch, E::row(e, data, (j << l) * Z), Z, b - h, B, work);
    }
  }

  static void inv_levels(const Entry* e, u32_t r, Word* scratch, Word* data, u64_t Z, u32_t b, u64_t B, void* work) {
    const u32_t D = E::twiddle_depth(e);
    State st;
    if (r <= D) {
      E::inv(&st, work, e, b, r, B);
      E::inv_block(e, r, scratch, data, Z, &st);
      return;
    }
    if (r < 4) invalid_parameters();
    const u32_t h = r - 2 < D ? r - 2 : D, l = r - h;
    if (l <= D) {
      E::inv_w(&st, work, e, b - h, l, B, -1);
      for (u64_t j = 0; j < ((u64_t)1 << h); j++) {
        E::inv_block(e, l, scratch, E::row(e, data, (j << l) * Z), Z, &st);
        E::jump(&st, e);
      }
    } else {
      for (u64_t j = 0; j < ((u64_t)1 << h); j++)
        inv_levels(e, l, scratch, E::row(e, data, (j << l) * Z), Z, b - h, B, work);
    }
    if (b == r)
      E::inv(&st, work, e, b, h, B);
    else
      E::inv_w(&st, work, e, b, h, B, (s32_t)(b - r));
    for (u64_t i = 0; i < ((u64_t)1 << l); i++) {
      E::inv_block(e, h, scratch, E::row(e, data, i * Z), Z << l, &st);
      E::jump(&st, e);
    }
  }

  // ---- Recursive column drivers: c levels of one column (rows Z apart, stage
  // row index r0) of a transform of 2^b rows, at block B, fused with the stage.
  static void outer_state(State* st, void* records, const Entry* e, bool cyclic, bool inverse, u32_t b, u32_t c,
                          u32_t c1, u64_t B) {
    if (b == c) {
      if (inverse)
        (cyclic ? E::inv : E::inv_n)(st, records, e, b, c1, B);
      else
        (cyclic ? E::fwd : E::fwd_n)(st, records, e, b, c1, B);
    } else {
      const s32_t W = (s32_t)(b - c);
      if (inverse)
        (cyclic ? E::inv_w : E::inv_nw)(st, records, e, b, c1, B, W);
      else
        (cyclic ? E::fwd_w : E::fwd_nw)(st, records, e, b, c1, B, W);
    }
  }

  static void fwd_recurse(const Entry* e, bool cyclic, const Loader& stage, u64_t r0, u32_t c, Word* tile, Word* data,
                          u64_t Z, u32_t b, u64_t B, void* records, void* stage_scratch) {
    const u32_t t = E::tile_levels(e), D = E::twiddle_depth(e);
    State st;
    if (c <= t) {
      (cyclic ? E::fwd : E::fwd_n)(&st, records, e, b, c, B);
      E::fwd_tile(e, cyclic, stage, r0, c, tile, data, Z, &st, stage_scratch);
      return;
    }
    const u32_t c1 = c / 2 < t ? c / 2 : t, c2 = c - c1;
    // Outer: 2^c2 tiles of c1 levels.
    outer_state(&st, records, e, cyclic, false, b, c, c1, B);
    for (u64_t i = 0; i < ((u64_t)1 << c2); i++) {
      E::fwd_tile(e, cyclic, stage, r0 + i * Z, c1, tile, E::row(e, data, i * Z), Z << c2, &st, stage_scratch);
      E::jump(&st, e);
    }
    // Inner: 2^c1 groups of 2^c2 rows, cyclic in both kinds.
    if (c2 > D) {
      for (u64_t i = 0; i < ((u64_t)1 << c1); i++)
        fwd_levels(e, c2, tile, E::row(e, data, (i << c2) * Z), Z, b - c1, B, records);
      return;
    }
    E::fwd_w(&st, records, e, b - c1, c2, B, -1);
    for (u64_t i = 0; i < ((u64_t)1 << c1); i++) {
      E::fwd_block(e, c2, tile, E::row(e, data, (i << c2) * Z), Z, &st);
      E::jump(&st, e);
    }
  }

  static Top inv_recurse(const Entry* e, bool cyclic, const Storer& stage, u64_t r0, u32_t c, Word* tile, Word* data,
                         u64_t Z, u32_t b, u64_t B, void* records, void* stage_scratch) {
    const u32_t t = E::tile_levels(e), D = E::twiddle_depth(e);
    State st;
    if (c <= t) {
      (cyclic ? E::inv : E::inv_n)(&st, records, e, b, c, B);
      return E::inv_tile(e, cyclic, stage, r0, c, tile, data, Z, &st, stage_scratch);
    }
    const u32_t c1 = c / 2 < t ? c / 2 : t, c2 = c - c1;
    if (c2 > D) {
      for (u64_t i = 0; i < ((u64_t)1 << c1); i++)
        inv_levels(e, c2, tile, E::row(e, data, (i << c2) * Z), Z, b - c1, B, records);
    } else {
      E::inv_w(&st, records, e, b - c1, c2, B, -1);
      for (u64_t i = 0; i < ((u64_t)1 << c1); i++) {
        E::inv_block(e, c2, tile, E::row(e, data, (i << c2) * Z), Z, &st);
        E::jump(&st, e);
      }
    }
    outer_state(&st, records, e, cyclic, true, b, c, c1, B);
    Top top = 0;
    for (u64_t i = 0; i < ((u64_t)1 << c2); i++) {
      top |= E::inv_tile(e, cyclic, stage, r0 + i * Z, c1, tile, E::row(e, data, i * Z), Z << c2, &st, stage_scratch);
      E::jump(&st, e);
    }
    return top;
  }

  // ---- Task records.

  // The forward tiles of the columns first + i of a transform of 2^b rows (column
  // i's rows `columns` rows apart); a run of columns on one slot shares one
  // twiddle state, a column deeper than the tile levels goes to the recursion.
  struct ForwardTileAction : RangeAction2D {
    const Entry* entry = nullptr;
    u8_t cyclic = 1;
    Loader stage{};
    u32_t levels = 0;  // g
    Word* block_scratch = nullptr;
    Word* data = nullptr;
    u64_t columns = 0;
    u32_t row_levels = 0;  // b
    void* records = nullptr;
    Word* stage_scratch = nullptr;

    void run_indices(u64_t lo, u64_t hi, u64_t slot) override {
      const Entry* e = entry;
      Word* scratch = E::slot_scratch(e, block_scratch, slot);
      void* work = E::slot_records(e, records, slot);
      Word* row = E::slot_stage(e, stage_scratch, slot);
      if (levels > E::tile_levels(e)) {
        for (u64_t i = lo; i < hi; i++)
          fwd_recurse(e, cyclic != 0, stage, i, levels, scratch, E::row(e, data, i), columns, row_levels, i, work, row);
        E::fence();
        return;
      }
      State st;
      (cyclic ? E::fwd : E::fwd_n)(&st, work, e, row_levels, levels, lo);
      for (u64_t i = lo; i < hi; i++)
        E::fwd_tile(e, cyclic != 0, stage, i, levels, scratch, E::row(e, data, i), columns, &st, row);
      E::fence();
    }
    void run_slots(u64_t index, u64_t tlo, u64_t) override {
      const Entry* e = entry;
      fwd_recurse(e, cyclic != 0, stage, index, levels, E::slot_scratch(e, block_scratch, tlo), E::row(e, data, index),
                  columns, row_levels, index, E::slot_records(e, records, tlo), E::slot_stage(e, stage_scratch, tlo));
      E::fence();
    }
  };

  // The block transforms of the top `levels` levels of a block of 2^b rows over
  // its 2^(b - levels) columns; a column given several slots, or deeper than one
  // twiddle state, goes to the level drivers on the first slot.
  struct ColumnsAction : RangeAction2D {
    const Entry* entry = nullptr;
    bool inverse = false;
    u32_t levels = 0;
    Word* block_scratch = nullptr;
    Word* data = nullptr;
    u64_t columns = 0;
    u32_t row_levels = 0;
    void* records = nullptr;

    void run_indices(u64_t lo, u64_t hi, u64_t slot) override {
      const Entry* e = entry;
      Word* scratch = E::slot_scratch(e, block_scratch, slot);
      void* work = E::slot_records(e, records, slot);
      if (levels > E::twiddle_depth(e)) {
        for (u64_t i = lo; i < hi; i++) levels_of(e, i, scratch, work);
        E::fence();
        return;
      }
      State st;
      (inverse ? E::inv : E::fwd)(&st, work, e, row_levels, levels, lo);
      for (u64_t i = lo; i < hi; i++) {
        if (inverse)
          E::inv_block(e, levels, scratch, E::row(e, data, i), columns, &st);
        else
          E::fwd_block(e, levels, scratch, E::row(e, data, i), columns, &st);
      }
      E::fence();
    }
    void run_slots(u64_t index, u64_t tlo, u64_t) override {
      levels_of(entry, index, E::slot_scratch(entry, block_scratch, tlo), E::slot_records(entry, records, tlo));
      E::fence();
    }
    void levels_of(const Entry* e, u64_t i, Word* scratch, void* work) {
      if (inverse)
        inv_levels(e, levels, scratch, E::row(e, data, i), columns, row_levels, i, work);
      else
        fwd_levels(e, levels, scratch, E::row(e, data, i), columns, row_levels, i, work);
    }
  };

  // The blocks of 2^levels rows from data: the forward rest, or the pointwise
  // square (product with data2) and the inverse rest, of each. A block given
  // several slots splits again over them.
  struct SplitAction : RangeAction2D {
    const Entry* entry = nullptr;
    int kind = 0;  // 0 forward, 1 square, 2 product
    u32_t levels = 0;
    Word* block_scratch = nullptr;
    Word* data = nullptr;
    const Word* data2 = nullptr;
    void* records = nullptr;
    BasicParallelizer* framework = nullptr;

    void run_indices(u64_t lo, u64_t hi, u64_t slot) override {
      const Entry* e = entry;
      Word* scratch = E::slot_scratch(e, block_scratch, slot);
      void* work = E::slot_records(e, records, slot);
      for (u64_t c = lo; c < hi; c++) {
        if (kind == 0)
          forward_split(e, levels, scratch, E::row(e, data, c << levels), work);
        else
          inverse_split(e, levels, scratch, E::row(e, data, c << levels),
                        kind == 2 ? E::row(e, data2, c << levels) : nullptr, work);
      }
      E::fence();
    }
    void run_slots(u64_t index, u64_t tlo, u64_t thi) override {
      const Entry* e = entry;
      Word* scratch = E::slot_scratch(e, block_scratch, tlo);
      void* work = E::slot_records(e, records, tlo);
      if (kind == 0)
        split_parallel(e, levels, scratch, E::row(e, data, index << levels), nullptr, 0, work, framework, thi - tlo);
      else
        split_parallel(e, levels, scratch, E::row(e, data, index << levels),
                       kind == 2 ? E::row(e, data2, index << levels) : nullptr, kind, work, framework, thi - tlo);
      E::fence();
    }
    void run(BasicParallelizer* fw, u64_t blocks, u64_t slots) {
      framework = fw;
      run_in_parallel_2d(*fw, *this, 0, blocks, 0, slots);
    }
  };

  // One half of a forked column pass of the inverse: the arguments of one
  // inverse_outer call and its result.
  struct OuterAction : BasicAction {
    const Entry* entry = nullptr;
    u8_t cyclic = 1;
    Storer stage{};
    u64_t first = 0;
    u32_t levels = 0;
    u64_t count = 0;
    Word* block_scratch = nullptr;
    Word* column = nullptr;
    u64_t distance = 0;
    u32_t row_levels = 0;
    void* records = nullptr;
    Word* stage_scratch = nullptr;
    BasicParallelizer* framework = nullptr;
    u64_t tasks = 0;
    Top result = 0;

    void run() override {
      result = inverse_outer(entry, cyclic, stage, first, levels, count, block_scratch, column, distance, row_levels,
                             records, stage_scratch, framework, tasks);
      E::fence();
    }
  };

  // ---- Forward.

  // The deep split of a block of 2^a rows on one slot: down to the block depth
  // the leaf; otherwise min(twiddle depth, a - 2) levels over the block's columns
  // (the plain state, also for the negacyclic transform), then each sub-block.
  static void forward_split(const Entry* e, u32_t a, Word* scratch, Word* block, void* work) {
    if (a <= E::block_depth(e)) {
      E::forward_leaf(e, a, scratch, block);
      return;
    }
    if (a < 4) invalid_parameters();
    const u32_t D = E::twiddle_depth(e);
    const u32_t g = a - 2 < D ? a - 2 : D;
    const u64_t n = (u64_t)1 << (a - g);
    State st;
    E::fwd(&st, work, e, a, g, 0);
    for (u64_t i = 0; i < n; i++) E::fwd_block(e, g, scratch, E::row(e, block, i), n, &st);
    for (u64_t c = 0; c < ((u64_t)1 << g); c++) forward_split(e, a - g, scratch, E::row(e, block, c * n), work);
  }

  // The inverse twin: the pointwise step at the bottom (U null: square; else the
  // product with U's block, which is only read), the sub-blocks first.
  static void inverse_split(const Entry* e, u32_t a, Word* scratch, Word* T, const Word* U, void* work) {
    if (a <= E::block_depth(e)) {
      E::inverse_leaf(e, a, scratch, T, U);
      return;
    }
    if (a < 4) invalid_parameters();
    const u32_t D = E::twiddle_depth(e);
    const u32_t g = a - 2 < D ? a - 2 : D;
    const u64_t n = (u64_t)1 << (a - g);
    for (u64_t c = 0; c < ((u64_t)1 << g); c++)
      inverse_split(e, a - g, scratch, E::row(e, T, c * n), U ? E::row(e, U, c * n) : nullptr, work);
    State st;
    E::inv(&st, work, e, a, g, 0);
    for (u64_t i = 0; i < n; i++) E::inv_block(e, g, scratch, E::row(e, T, i), n, &st);
  }

  // A block of 2^a rows over n slots (areas from the first): with one slot, or
  // within one twiddle state, the deep split; otherwise its columns and then its
  // sub-blocks, each phase over the slots. kind 0 forward, 1 square, 2 product.
  static void split_parallel(const Entry* e, u32_t a, Word* scratch, Word* T, const Word* U, int kind, void* work,
                             BasicParallelizer* framework, u64_t n) {
    const u32_t D = E::twiddle_depth(e);
    if (n <= 1 || a <= D) {
      if (kind == 0)
        forward_split(e, a, scratch, T, work);
      else
        inverse_split(e, a, scratch, T, U, work);
      return;
    }
    if (a < 4) invalid_parameters();
    const u32_t g = a - 2 < D ? a - 2 : D;
    ColumnsAction top;
    top.entry = e;
    top.levels = g;
    top.block_scratch = scratch;
    top.data = T;
    top.columns = (u64_t)1 << (a - g);
    top.row_levels = a;
    top.records = work;
    SplitAction blocks;
    blocks.entry = e;
    blocks.kind = kind;
    blocks.levels = a - g;
    blocks.block_scratch = scratch;
    blocks.data = T;
    blocks.data2 = U;
    blocks.records = work;
    if (kind == 0) {
      run_in_parallel_2d(*framework, top, 0, top.columns, 0, n);
      blocks.run(framework, (u64_t)1 << g, n);
    } else {
      top.inverse = true;
      blocks.run(framework, (u64_t)1 << g, n);
      run_in_parallel_2d(*framework, top, 0, top.columns, 0, n);
    }
  }

  // The forward transform on one slot: the tiles of the 2^(L-g) columns (one
  // state moving on from column to column), then the deep split of every block.
  static void forward_serial(const Entry* e, u8_t cyclic, const Loader& stage, u32_t L, u32_t g, Word* scratch, Word* T,
                             void* records, Word* stage_scratch) {
    const u64_t n = (u64_t)1 << (L - g);
    if (g > E::tile_levels(e)) {
      for (u64_t i = 0; i < n; i++)
        fwd_recurse(e, cyclic != 0, stage, i, g, scratch, E::row(e, T, i), n, L, i, records, stage_scratch);
    } else {
      State st;
      (cyclic ? E::fwd : E::fwd_n)(&st, records, e, L, g, 0);
      for (u64_t i = 0; i < n; i++)
        E::fwd_tile(e, cyclic != 0, stage, i, g, scratch, E::row(e, T, i), n, &st, stage_scratch);
    }
    for (u64_t c = 0; c < ((u64_t)1 << g); c++) forward_split(e, L - g, scratch, E::row(e, T, c * n), records);
  }

  // The forward transform on h slots: the column phase, then the block phase.
  static void forward_blocks(const Entry* e, u8_t cyclic, const Loader& stage, u32_t L, u32_t g, Word* scratch, Word* T,
                             void* records, Word* stage_scratch, BasicParallelizer* framework, u64_t h) {
    if (h <= 1) {
      forward_serial(e, cyclic, stage, L, g, scratch, T, records, stage_scratch);
      E::fence();
      return;
    }
    ForwardTileAction tiles;
    tiles.entry = e;
    tiles.cyclic = cyclic;
    tiles.stage = stage;
    tiles.levels = g;
    tiles.block_scratch = scratch;
    tiles.data = T;
    tiles.columns = (u64_t)1 << (L - g);
    tiles.row_levels = L;
    tiles.records = records;
    tiles.stage_scratch = stage_scratch;
    run_in_parallel_2d(*framework, tiles, 0, tiles.columns, 0, h);
    // The blocks read rows that every column wrote: they start after them.
    SplitAction blocks;
    blocks.entry = e;
    blocks.kind = 0;
    blocks.levels = L - g;
    blocks.block_scratch = scratch;
    blocks.data = T;
    blocks.records = records;
    blocks.run(framework, (u64_t)1 << g, h);
  }

  // ---- Inverse.

  // The outer g levels of d columns from `first` (column k's first row at
  // column + k rows, its rows Z apart), with the output: halves of the columns
  // and of the tasks forked while both are at least 2, otherwise one state
  // moving on from column to column. Returns the OR of the block tops.
  static Top inverse_outer(const Entry* e, u8_t cyclic, const Storer& stage, u64_t first, u32_t g, u64_t d,
                           Word* scratch, Word* column, u64_t Z, u32_t L, void* records, Word* stage_scratch,
                           BasicParallelizer* framework, u64_t tasks) {
    if (d == 0) return 0;
    if (tasks >= 2 && d >= 2) {
      // The first half keeps the first slots and the larger share of columns;
      // every run of columns one slot ends up with covers whole output groups.
      const u64_t d1 = d - d / 2, t1 = tasks / 2;
      OuterAction lo, hi;
      lo.entry = hi.entry = e;
      lo.cyclic = hi.cyclic = cyclic;
      lo.stage = hi.stage = stage;
      lo.levels = hi.levels = g;
      lo.distance = hi.distance = Z;
      lo.row_levels = hi.row_levels = L;
      lo.framework = hi.framework = framework;
      lo.first = first;
      lo.count = d1;
      lo.block_scratch = scratch;
      lo.column = column;
      lo.records = records;
      lo.stage_scratch = stage_scratch;
      lo.tasks = t1;
      hi.first = first + d1;
      hi.count = d / 2;
      hi.block_scratch = E::slot_scratch(e, scratch, t1);
      hi.column = E::row(e, column, d1);
      hi.records = E::slot_records(e, records, t1);
      hi.stage_scratch = E::slot_stage(e, stage_scratch, t1);
      hi.tasks = tasks - t1;
      framework->run_two(lo, hi);
      return lo.result | hi.result;
    }
    Top top = 0;
    if (g > E::tile_levels(e)) {
      for (u64_t k = 0; k < d; k++)
        top |= inv_recurse(e, cyclic != 0, stage, first + k, g, scratch, E::row(e, column, k), Z, L, first + k, records,
                           stage_scratch);
      return top;
    }
    State st;
    (cyclic ? E::inv : E::inv_n)(&st, records, e, L, g, first);
    for (u64_t k = 0; k < d; k++)
      top |= E::inv_tile(e, cyclic != 0, stage, first + k, g, scratch, E::row(e, column, k), Z, &st, stage_scratch);
    return top;
  }

  // The pointwise step and the inverse on h slots: the block phase, then the
  // column phase with the output. U null: square.
  static Top inverse_blocks(const Entry* e, u8_t cyclic, const Storer& stage, u32_t L, u32_t g, Word* scratch, Word* T,
                            const Word* U, void* records, Word* stage_scratch, BasicParallelizer* framework, u64_t h) {
    const u64_t n = (u64_t)1 << (L - g);
    if (h <= 1) {
      for (u64_t c = 0; c < ((u64_t)1 << g); c++)
        inverse_split(e, L - g, scratch, E::row(e, T, c * n), U ? E::row(e, U, c * n) : nullptr, records);
      return inverse_outer(e, cyclic, stage, 0, g, n, scratch, T, n, L, records, stage_scratch, nullptr, 1);
    }
    SplitAction blocks;
    blocks.entry = e;
    blocks.kind = U ? 2 : 1;
    blocks.levels = L - g;
    blocks.block_scratch = scratch;
    blocks.data = T;
    blocks.data2 = U;
    blocks.records = records;
    blocks.run(framework, (u64_t)1 << g, h);
    // The columns read rows that every block wrote: they start after them.
    return inverse_outer(e, cyclic, stage, 0, g, n, scratch, T, n, L, records, stage_scratch, framework, h);
  }
};

}  // namespace kzp
