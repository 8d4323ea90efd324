// Pair products with a shared forward transform.
#include "series/pair_product.h"

#include <algorithm>
#include <atomic>
#include <typeinfo>

#include "multiply/registry.h"
#include "numbers/transform_products.h"
#include "platform/parallel/parallel.h"
#include "series/series.h"

namespace tarnex {

namespace {

template <typename W>
void finish(ExactFloat<W>& out, void* extra, typename ExactFloat<W>::Transform& a,
            const typename ExactFloat<W>::Transform& b, const s64_t* e) {
  out.T = out.base;
  if (e)
    out.set_inverse_fmul(extra, a, b, *e);
  else
    out.set_inverse_fmul(extra, a, b);
}

// One transform of the larger size serves both products with three forward and
// two inverse passes; two transforms take six passes of their own sizes.
// Measured, sharing wins while the larger transform is at most a quarter
// longer than the smaller (and always when both are the same).
bool worth_sharing(const BasicTransform* a, const BasicTransform* b) {
  // Parameters compare only within one algorithm's transforms.
  if (typeid(*a) != typeid(*b)) return false;
  if (a->same_parameters(*b)) return true;
  const u64_t big = std::max(a->buffer_bytes, b->buffer_bytes);
  const u64_t small = std::min(a->buffer_bytes, b->buffer_bytes);
  return 4 * big <= 5 * small;
}

// The transform of an n-word product over ctx, built in storage; null when
// ctx's lookup tables are too short for it.
template <typename W>
BasicTransform* transform_for(const MulContext& ctx, upL_t n, void* storage) {
  BasicTransform* t;
  if constexpr (sizeof(W) == 8)
    t = RamMul64_dispatch_transform(storage, ctx, n);
  else
    t = RamMul32_dispatch_transform(storage, ctx, n);
  return ctx.tables->size < t->length_bits ? nullptr : t;
}

u64_t helper_bytes(const BasicTransform& t) { return 2 * t.buffer_bytes + t.scratch_bytes; }

// How a pair of products of nx and ny words runs over ctx: whether one
// transform serves both, and the scratch bytes it takes (0: it cannot run
// there).
struct PairShape {
  bool shared = false;
  u64_t bytes = 0;
};

template <typename W>
PairShape pair_shape(const MulContext& ctx, upL_t nx, upL_t ny) {
  alignas(64) unsigned char sx[TRANSFORM_STORAGE_BYTES];
  alignas(64) unsigned char sy[TRANSFORM_STORAGE_BYTES];
  PairShape r;
  BasicTransform* tx = transform_for<W>(ctx, nx, sx);
  BasicTransform* ty = transform_for<W>(ctx, ny, sy);
  if (tx == nullptr || ty == nullptr) return r;
  r.shared = worth_sharing(tx, ty);
  r.bytes = r.shared ? helper_bytes(nx >= ny ? *tx : *ty) : std::max(helper_bytes(*tx), helper_bytes(*ty));
  return r;
}

// Gives first the first a bytes of ctx's scratch (rounded up to 64 bytes) and
// second the rest; false when the rest is under b bytes.
inline bool split_scratch(const MulContext& ctx, u64_t a, u64_t b, MulContext& first, MulContext& second) {
  const u64_t head = (a + 63) & ~(u64_t)63;
  if (head > ctx.scratch_bytes || ctx.scratch_bytes - head < b) return false;
  first.scratch = ctx.scratch;
  first.scratch_bytes = (upL_t)head;
  second.scratch = static_cast<char*>(ctx.scratch) + head;
  second.scratch_bytes = ctx.scratch_bytes - (upL_t)head;
  return true;
}

// Contexts c1 and c2 for two pairs at once over ctx: the tasks halved (c1
// takes the odd one), c1 the scratch its pair takes, c2 the rest; shared1 tells
// whether the first pair shares its transform. False when ctx has one task,
// the second pair is under min_words, either pair does not fit, or the second
// pair cannot share its transform (Y2 may lie over B2, so B2 stays transformed
// from Y2's step to X2's). The first pair reads its operands again in each
// step, so exact products may form it with a transform of their own each
// (the pair then takes the scratch of the larger); truncated products keep the
// first pair shared too, and also refuse when a pair would not share over the
// whole context, where it would take other words of its operands.
template <typename W>
bool two_pair_contexts(const MulContext& ctx, upL_t n1x, upL_t n1y, upL_t n2x, upL_t n2y, bool truncated,
                       upL_t min_words, MulContext& c1, MulContext& c2, bool& shared1) {
  if (ctx.tasks < 2 || ctx.framework == nullptr || ctx.tables == nullptr) return false;
  if (std::max(n2x, n2y) < min_words) return false;
  c1 = ctx;
  c2 = ctx;
  c1.tasks = ctx.tasks - ctx.tasks / 2;
  c2.tasks = ctx.tasks / 2;
  const PairShape p1 = pair_shape<W>(c1, n1x, n1y);
  const PairShape p2 = pair_shape<W>(c2, n2x, n2y);
  if (p1.bytes == 0 || p2.bytes == 0 || !p2.shared) return false;
  if (truncated && !p1.shared) return false;
  if (truncated && !(pair_shape<W>(ctx, n1x, n1y).shared && pair_shape<W>(ctx, n2x, n2y).shared)) return false;
  shared1 = p1.shared;
  return split_scratch(ctx, p1.bytes, p2.bytes, c1, c2);
}

// The products' lengths of a truncated pair as float_mul_pair takes them.
template <typename W>
void float_pair_lengths(const BigFloat<W>& A, const BigFloat<W>& B, const BigFloat<W>& C, upL_t px, upL_t py, upL_t& lx,
                        upL_t& ly) {
  const upL_t m = std::max(px, py);
  lx = std::min(A.L, px) + std::min(B.L, m) + 6;
  ly = std::min(B.L, m) + std::min(C.L, py) + 6;
}

// The pairs of exact_mul_two_pairs and float_mul_two_pairs, each over its own
// context and formed in steps so that two of them can run side by side: the
// shared factor B is transformed first and stays in the second transform
// buffer; each step then forms one product, X = A B or Y = C B, through the
// first buffer. form_x chooses the product of the next step.
template <typename W, typename Transform>
struct HeldPair : BasicAction {
  bool form_x = true;
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  BasicTransform* t = nullptr;
  void* buffer0 = nullptr;
  void* extra = nullptr;
  Transform b;
  // Set once the step forming X has transformed A (null: nobody asks).
  std::atomic<bool>* a_read = nullptr;

  void note_a_read() {
    if (form_x && a_read != nullptr) a_read->store(true, std::memory_order_release);
  }

  // Sets up the shared transform of an n-word product over ctx's scratch;
  // returns the buffer that B's transform goes to.
  void* open(const MulContext& ctx, upL_t n) {
    t = prepare_transform<W>(ctx, n, storage);
    TransformHelper h(ctx, *t);
    buffer0 = h.buffer0;
    extra = h.extra;
    return h.buffer1;
  }
};

template <typename W>
struct HeldExactPair : HeldPair<W, typename ExactFloat<W>::Transform> {
  using Transform = typename ExactFloat<W>::Transform;
  const MulContext& ctx;
  ExactFloat<W>& X;
  ExactFloat<W>& Y;
  const ExactFloat<W>& A;
  const ExactFloat<W>& B;
  const ExactFloat<W>& C;
  const s64_t* x_exp;

  HeldExactPair(const MulContext& ctx, ExactFloat<W>& X, ExactFloat<W>& Y, const ExactFloat<W>& A,
                const ExactFloat<W>& B, const ExactFloat<W>& C, const s64_t* x_exp)
      : ctx(ctx), X(X), Y(Y), A(A), B(B), C(C), x_exp(x_exp) {}

  void run() override {
    if (!shared) {
      run_own();
      return;
    }
    if (this->t == nullptr) {
      void* buffer1 = this->open(ctx, std::max(A.L, C.L) + B.L);
      this->b = Transform(this->t, buffer1, B, this->extra);
    }
    Transform f(this->t, this->buffer0, this->form_x ? A : C, this->extra);
    this->note_a_read();
    if (this->form_x)
      finish(X, this->extra, f, this->b, x_exp);
    else
      finish<W>(Y, this->extra, f, this->b, nullptr);
  }

  // The step's product with a transform of its own size, B transformed anew:
  // the words are the same as the shared transform's, exact products being
  // exact.
  void run_own() {
    const ExactFloat<W>& F = this->form_x ? A : C;
    alignas(64) unsigned char s[TRANSFORM_STORAGE_BYTES];
    BasicTransform* own = prepare_transform<W>(ctx, F.L + B.L, s);
    TransformHelper h(ctx, *own);
    Transform b(own, h.buffer1, B, h.extra);
    Transform f(own, h.buffer0, F, h.extra);
    this->note_a_read();
    if (this->form_x)
      finish(X, h.extra, f, b, x_exp);
    else
      finish<W>(Y, h.extra, f, b, nullptr);
  }

  // false: each product transforms B itself (B is not written before the
  // pair's last product has read it).
  bool shared = true;
};

template <typename W>
struct HeldFloatPair : HeldPair<W, typename BigFloat<W>::Transform> {
  using Transform = typename BigFloat<W>::Transform;
  const MulContext& ctx;
  BigFloat<W>& X;
  upL_t px;
  BigFloat<W>& Y;
  upL_t py;
  const BigFloat<W>& A;
  const BigFloat<W>& B;
  const BigFloat<W>& C;

  HeldFloatPair(const MulContext& ctx, BigFloat<W>& X, upL_t px, BigFloat<W>& Y, upL_t py, const BigFloat<W>& A,
                const BigFloat<W>& B, const BigFloat<W>& C)
      : ctx(ctx), X(X), px(px), Y(Y), py(py), A(A), B(B), C(C) {}

  void run() override {
    if (this->t == nullptr) {
      upL_t lx, ly;
      float_pair_lengths(A, B, C, px, py, lx, ly);
      void* buffer1 = this->open(ctx, std::max(lx, ly));
      this->b = B.forward_transform(this->extra, *this->t, buffer1, std::max(px, py));
    }
    BigFloat<W>& out = this->form_x ? X : Y;
    const upL_t p = this->form_x ? px : py;
    Transform f = (this->form_x ? A : C).forward_transform(this->extra, *this->t, this->buffer0, p);
    this->note_a_read();
    out.set_inverse_fmul(this->extra, f, this->b, f.magnitude + this->b.magnitude, p);
  }
};

// Runs two held pairs side by side: the first forms X1, then Y1; the second
// Y2, then X2. X2 may lie over A1: the second forms it at once only when the
// first has transformed A1 by the time Y2 is done, and otherwise after both
// sides (it never waits for the first: a framework may start the first side
// only once the second has ended). So neither side waits for the other's
// product between its own two, as a round of one product each would.
template <typename Pair>
void run_two_sides(BasicParallelizer& framework, Pair& first, Pair& second) {
  std::atomic<bool> a1_read{false};
  struct First : BasicAction {
    Pair& pair;
    std::atomic<bool>& read;
    First(Pair& p, std::atomic<bool>& r) : pair(p), read(r) {}
    void run() override {
      pair.form_x = true;
      pair.a_read = &read;
      pair.run();
      pair.a_read = nullptr;
      pair.form_x = false;
      pair.run();
    }
  };
  struct Second : BasicAction {
    Pair& pair;
    std::atomic<bool>& read;
    bool x_formed = false;
    Second(Pair& p, std::atomic<bool>& r) : pair(p), read(r) {}
    void run() override {
      pair.form_x = false;
      pair.run();
      if (!read.load(std::memory_order_acquire)) return;
      pair.form_x = true;
      pair.run();
      x_formed = true;
    }
  };
  First one(first, a1_read);
  Second two(second, a1_read);
  framework.run_two(one, two);
  if (two.x_formed) return;
  second.form_x = true;
  second.run();
}

// Contexts for a pair of products of nx and ny words beside one product of nz
// words over ctx: c2 the product's share of the tasks
// (product_tasks_beside_pair) and the scratch the product takes, c1 the other
// tasks and the rest. False when ctx has one task, every product is under
// min_words, either side does not fit, or the pair
// would not share its transform, over c1 and over the whole context alike (a
// held pair keeps its shared factor transformed, and a pair formed otherwise
// would take other words of its operands).
template <typename W>
bool pair_beside_contexts(const MulContext& ctx, upL_t nx, upL_t ny, upL_t nz, upL_t min_words, MulContext& c1,
                          MulContext& c2) {
  if (ctx.tasks < 2 || ctx.framework == nullptr || ctx.tables == nullptr) return false;
  if (std::max({nx, ny, nz}) < min_words) return false;
  c1 = ctx;
  c2 = ctx;
  c2.tasks = product_tasks_beside_pair(ctx.tasks);
  c1.tasks = ctx.tasks - c2.tasks;
  const PairShape pair = pair_shape<W>(c1, nx, ny);
  if (pair.bytes == 0 || !pair.shared || !pair_shape<W>(ctx, nx, ny).shared) return false;
  alignas(64) unsigned char sz[TRANSFORM_STORAGE_BYTES];
  BasicTransform* tz = transform_for<W>(c2, nz, sz);
  if (tz == nullptr) return false;
  return split_scratch(ctx, helper_bytes(*tz), pair.bytes, c2, c1);
}

template <typename W>
struct FloatProductTask : BasicAction {
  const MulContext& ctx;
  BigFloat<W>& Z;
  upL_t pz;
  const BigFloat<W>& D;
  const BigFloat<W>& E;
  FloatProductTask(const MulContext& ctx, BigFloat<W>& Z, upL_t pz, const BigFloat<W>& D, const BigFloat<W>& E)
      : ctx(ctx), Z(Z), pz(pz), D(D), E(E) {}
  void run() override { Z.set_fmul(ctx, D, E, pz); }
};

template <typename W>
struct ExactProductTask : BasicAction {
  const MulContext& ctx;
  ExactFloat<W>& Z;
  const ExactFloat<W>& D;
  const ExactFloat<W>& E;
  ExactProductTask(const MulContext& ctx, ExactFloat<W>& Z, const ExactFloat<W>& D, const ExactFloat<W>& E)
      : ctx(ctx), Z(Z), D(D), E(E) {}
  void run() override { Z.set_mul(ctx, D, E); }
};

}  // namespace

upL_t product_tasks_beside_pair(upL_t tasks) {
  if (tasks < 2) return tasks;
  // The pair's five passes against the product's three: 3/8 of the tasks,
  // rounded to nearest, and at least one.
  return std::max<upL_t>(1, (3 * tasks + 4) / 8);
}

template <typename W>
void exact_mul_beside(const MulContext& ctx, ExactFloat<W>& X, const ExactFloat<W>& A, const ExactFloat<W>& B,
                      ExactFloat<W>& Y, const ExactFloat<W>& C, const ExactFloat<W>& D, upL_t min_words) {
  const upL_t nx = A.L + B.L, ny = C.L + D.L;
  MulContext cx = ctx, cy = ctx;
  bool apart = ctx.tasks < 2 || ctx.framework == nullptr || std::max(nx, ny) < min_words;
  if (!apart) {
    // Each side's scratch is what the registry asks of its product with its
    // tasks, as every product of the series is sized.
    cx.tasks = ctx.tasks - ctx.tasks / 2;
    cy.tasks = ctx.tasks / 2;
    apart = !split_scratch(ctx, series_mul_memory<W>(nx, cx.tasks), series_mul_memory<W>(ny, cy.tasks), cx, cy);
  }
  if (apart) {
    X.set_mul(ctx, A, B);
    Y.set_mul(ctx, C, D);
    return;
  }
  ExactProductTask<W> x(cx, X, A, B), y(cy, Y, C, D);
  ctx.framework->run_two(x, y);
}

template <typename W>
void exact_mul_pair(const MulContext& ctx, ExactFloat<W>& X, ExactFloat<W>& Y, const ExactFloat<W>& A,
                    const ExactFloat<W>& B, const ExactFloat<W>& C, const s64_t* x_exp) {
  using Transform = typename ExactFloat<W>::Transform;
  alignas(64) unsigned char sx[TRANSFORM_STORAGE_BYTES];
  alignas(64) unsigned char sy[TRANSFORM_STORAGE_BYTES];
  BasicTransform* tx = prepare_transform<W>(ctx, A.L + B.L, sx);
  BasicTransform* ty = prepare_transform<W>(ctx, B.L + C.L, sy);
  BasicTransform* big = A.L >= C.L ? tx : ty;
  if (worth_sharing(tx, ty)) {
    TransformHelper h(ctx, *big);
    Transform b(big, h.buffer1, B, h.extra);
    Transform a(big, h.buffer0, A, h.extra);
    finish(X, h.extra, a, b, x_exp);
    Transform c(big, h.buffer0, C, h.extra);
    finish<W>(Y, h.extra, c, b, nullptr);
    return;
  }
  {
    TransformHelper h(ctx, *tx);
    Transform b(tx, h.buffer1, B, h.extra);
    Transform a(tx, h.buffer0, A, h.extra);
    finish(X, h.extra, a, b, x_exp);
  }
  TransformHelper h(ctx, *ty);
  Transform b(ty, h.buffer1, B, h.extra);
  Transform c(ty, h.buffer0, C, h.extra);
  finish<W>(Y, h.extra, c, b, nullptr);
}

template <typename W>
void float_mul_pair(const MulContext& ctx, BigFloat<W>& X, upL_t px, BigFloat<W>& Y, upL_t py, const BigFloat<W>& A,
                    const BigFloat<W>& B, const BigFloat<W>& C) {
  using Transform = typename BigFloat<W>::Transform;
  if (A.L == 0 || B.L == 0 || C.L == 0) {
    X.set_mul_pair(ctx, px, Y, py, A, B, C);
    return;
  }
  const upL_t m = std::max(px, py);
  const upL_t lx = std::min(A.L, px) + std::min(B.L, m) + 6;
  const upL_t ly = std::min(B.L, m) + std::min(C.L, py) + 6;
  alignas(64) unsigned char sx[TRANSFORM_STORAGE_BYTES];
  alignas(64) unsigned char sy[TRANSFORM_STORAGE_BYTES];
  BasicTransform* tx = prepare_transform<W>(ctx, lx, sx);
  BasicTransform* ty = prepare_transform<W>(ctx, ly, sy);
  if (worth_sharing(tx, ty)) {
    BasicTransform* t = lx >= ly ? tx : ty;
    TransformHelper h(ctx, *t);
    Transform b = B.forward_transform(h.extra, *t, h.buffer1, m);
    Transform a = A.forward_transform(h.extra, *t, h.buffer0, px);
    X.set_inverse_fmul(h.extra, a, b, a.magnitude + b.magnitude, px);
    Transform c = C.forward_transform(h.extra, *t, h.buffer0, py);
    Y.set_inverse_fmul(h.extra, c, b, c.magnitude + b.magnitude, py);
    return;
  }
  {
    TransformHelper h(ctx, *tx);
    Transform b = B.forward_transform(h.extra, *tx, h.buffer1, px);
    Transform a = A.forward_transform(h.extra, *tx, h.buffer0, px);
    X.set_inverse_fmul(h.extra, a, b, a.magnitude + b.magnitude, px);
  }
  TransformHelper h(ctx, *ty);
  Transform b = B.forward_transform(h.extra, *ty, h.buffer1, py);
  Transform c = C.forward_transform(h.extra, *ty, h.buffer0, py);
  Y.set_inverse_fmul(h.extra, c, b, c.magnitude + b.magnitude, py);
}

template <typename W>
void exact_mul_two_pairs(const MulContext& ctx, ExactFloat<W>& X1, ExactFloat<W>& Y1, const ExactFloat<W>& A1,
                         const ExactFloat<W>& B1, const ExactFloat<W>& C1, ExactFloat<W>& X2, ExactFloat<W>& Y2,
                         const ExactFloat<W>& A2, const ExactFloat<W>& B2, const ExactFloat<W>& C2, const s64_t* x2_exp,
                         upL_t min_words) {
  MulContext c1, c2;
  bool shared1 = true;
  if (!two_pair_contexts<W>(ctx, A1.L + B1.L, B1.L + C1.L, A2.L + B2.L, B2.L + C2.L, false, min_words, c1, c2,
                            shared1)) {
    exact_mul_pair(ctx, X1, Y1, A1, B1, C1);
    exact_mul_pair(ctx, X2, Y2, A2, B2, C2, x2_exp);
    return;
  }
  HeldExactPair<W> first(c1, X1, Y1, A1, B1, C1, nullptr);
  first.shared = shared1;
  HeldExactPair<W> second(c2, X2, Y2, A2, B2, C2, x2_exp);
  run_two_sides(*ctx.framework, first, second);
}

template <typename W>
void float_mul_two_pairs(const MulContext& ctx, BigFloat<W>& X1, upL_t p1x, BigFloat<W>& Y1, upL_t p1y,
                         const BigFloat<W>& A1, const BigFloat<W>& B1, const BigFloat<W>& C1, BigFloat<W>& X2,
                         upL_t p2x, BigFloat<W>& Y2, upL_t p2y, const BigFloat<W>& A2, const BigFloat<W>& B2,
                         const BigFloat<W>& C2, upL_t min_words) {
  MulContext c1, c2;
  upL_t n1x, n1y, n2x, n2y;
  float_pair_lengths(A1, B1, C1, p1x, p1y, n1x, n1y);
  float_pair_lengths(A2, B2, C2, p2x, p2y, n2x, n2y);
  // A zero operand has no transform: float_mul_pair forms its pair another way.
  const bool zero = A1.L == 0 || B1.L == 0 || C1.L == 0 || A2.L == 0 || B2.L == 0 || C2.L == 0;
  bool shared1 = true;
  if (zero || !two_pair_contexts<W>(ctx, n1x, n1y, n2x, n2y, true, min_words, c1, c2, shared1)) {
    float_mul_pair(ctx, X1, p1x, Y1, p1y, A1, B1, C1);
    float_mul_pair(ctx, X2, p2x, Y2, p2y, A2, B2, C2);
    return;
  }
  HeldFloatPair<W> first(c1, X1, p1x, Y1, p1y, A1, B1, C1);
  HeldFloatPair<W> second(c2, X2, p2x, Y2, p2y, A2, B2, C2);
  run_two_sides(*ctx.framework, first, second);
}

template void exact_mul_pair<u32_t>(const MulContext&, ExactFloat<u32_t>&, ExactFloat<u32_t>&, const ExactFloat<u32_t>&,
                                    const ExactFloat<u32_t>&, const ExactFloat<u32_t>&, const s64_t*);
template void exact_mul_pair<u64_t>(const MulContext&, ExactFloat<u64_t>&, ExactFloat<u64_t>&, const ExactFloat<u64_t>&,
                                    const ExactFloat<u64_t>&, const ExactFloat<u64_t>&, const s64_t*);
template void float_mul_pair<u32_t>(const MulContext&, BigFloat<u32_t>&, upL_t, BigFloat<u32_t>&, upL_t,
                                    const BigFloat<u32_t>&, const BigFloat<u32_t>&, const BigFloat<u32_t>&);
template void float_mul_pair<u64_t>(const MulContext&, BigFloat<u64_t>&, upL_t, BigFloat<u64_t>&, upL_t,
                                    const BigFloat<u64_t>&, const BigFloat<u64_t>&, const BigFloat<u64_t>&);

template <typename W>
void float_mul_pair_beside(const MulContext& ctx, BigFloat<W>& X, upL_t px, BigFloat<W>& Y, upL_t py,
                           const BigFloat<W>& A, const BigFloat<W>& B, const BigFloat<W>& C, BigFloat<W>& Z, upL_t pz,
                           const BigFloat<W>& D, const BigFloat<W>& E, upL_t min_words) {
  MulContext c1, c2;
  upL_t nx = 0, ny = 0;
  float_pair_lengths(A, B, C, px, py, nx, ny);
  const upL_t nz = std::min(pz, D.L) + std::min(pz, E.L) + 6;
  // A zero operand has no transform: the products form it another way.
  const bool zero = A.L == 0 || B.L == 0 || C.L == 0 || D.L == 0 || E.L == 0;
  if (zero || !pair_beside_contexts<W>(ctx, nx, ny, nz, min_words, c1, c2)) {
    float_mul_pair(ctx, X, px, Y, py, A, B, C);
    Z.set_fmul(ctx, D, E, pz);
    return;
  }
  // The held pair forms X, then Y, on its own task.
  struct WholePair : BasicAction {
    HeldFloatPair<W>& pair;
    explicit WholePair(HeldFloatPair<W>& p) : pair(p) {}
    void run() override {
      pair.form_x = true;
      pair.run();
      pair.form_x = false;
      pair.run();
    }
  };
  HeldFloatPair<W> held(c1, X, px, Y, py, A, B, C);
  WholePair pair(held);
  FloatProductTask<W> product(c2, Z, pz, D, E);
  ctx.framework->run_two(pair, product);
}

#define TARNEX_TWO_PAIRS(W)                                                                                            \
  template void exact_mul_beside<W>(const MulContext&, ExactFloat<W>&, const ExactFloat<W>&, const ExactFloat<W>&,     \
                                    ExactFloat<W>&, const ExactFloat<W>&, const ExactFloat<W>&, upL_t);                \
  template void exact_mul_two_pairs<W>(const MulContext&, ExactFloat<W>&, ExactFloat<W>&, const ExactFloat<W>&,        \
                                       const ExactFloat<W>&, const ExactFloat<W>&, ExactFloat<W>&, ExactFloat<W>&,     \
                                       const ExactFloat<W>&, const ExactFloat<W>&, const ExactFloat<W>&, const s64_t*, \
                                       upL_t);                                                                         \
  template void float_mul_two_pairs<W>(const MulContext&, BigFloat<W>&, upL_t, BigFloat<W>&, upL_t,                    \
                                       const BigFloat<W>&, const BigFloat<W>&, const BigFloat<W>&, BigFloat<W>&,       \
                                       upL_t, BigFloat<W>&, upL_t, const BigFloat<W>&, const BigFloat<W>&,             \
                                       const BigFloat<W>&, upL_t);                                                     \
  template void float_mul_pair_beside<W>(const MulContext&, BigFloat<W>&, upL_t, BigFloat<W>&, upL_t,                  \
                                         const BigFloat<W>&, const BigFloat<W>&, const BigFloat<W>&, BigFloat<W>&,     \
                                         upL_t, const BigFloat<W>&, const BigFloat<W>&, upL_t);
TARNEX_TWO_PAIRS(u32_t)
TARNEX_TWO_PAIRS(u64_t)

}  // namespace tarnex
