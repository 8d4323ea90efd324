#include "radix/cbr_convert.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

#include "multiply/multiplier.h"
#include "numbers/word_passes.h"
#include "words/kernels.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/parallel/parallel.h"
#include "platform/console/status_line.h"
#include "platform/text.h"

namespace kzp {

namespace {

constexpr u64_t round64(u64_t x) { return (x + 63) & ~u64_t(63); }

// A copy of whole words on the tasks of ctx, the odd bytes after them as well.
void copy_bytes(const MulContext* ctx, char* dst, const char* src, u64_t bytes) {
  const u64_t words = bytes / sizeof(u64_t);
  copy_words(ctx, reinterpret_cast<u64_t*>(dst), reinterpret_cast<const u64_t*>(src), (upL_t)words);
  std::memcpy(dst + words * sizeof(u64_t), src + words * sizeof(u64_t), (size_t)(bytes - words * sizeof(u64_t)));
}

// The leaf: n digits by repeated multiplication of the top w fraction words
// below in_end by R, the carry out being the next digit. Words that can no
// longer reach a digit are dropped as the digits come out.
template <typename W>
void leaf_digits(W R, W* in_end, upL_t w, W* out_end, u64_t n, W* next_out) {
  W* lo = in_end - w;
  for (u64_t j = 0; j < n; j++) {
    out_end[-(siL_t)j - 1] = w != 0 ? kzp_mul_uW_ip(lo, w, R, (W)0) : (W)0;
    if (n - j + 1 < w) {
      lo++;
      w--;
    }
  }
  const W next = w != 0 ? kzp_mul_uW_ip(lo, w, R, (W)0) : (W)0;
  if (next_out != nullptr) *next_out = next;
}

template <typename W>
void leaf(const CBRv2Plan<W>& plan, u32_t level_limit, u64_t n, W* in_end, W* out_end, W* next_out) {
  const u64_t A = plan.level_words[std::min(level_limit, plan.levels - 1)];
  leaf_digits(plan.radix, in_end, (upL_t)std::min<u64_t>(n + 2, A), out_end, n, next_out);
}

// The split level of a conversion of n digits with the given level limit: the
// largest k below it with leaf_digits * 2^k < n.
template <typename W>
u32_t split_level(const CBRv2Plan<W>& plan, u64_t n, u32_t level_limit) {
  u32_t k = level_limit - 1;
  while ((plan.leaf_digits << k) >= n) k--;
  return k;
}

// y = frac(x * R^f) for the split at level k: the 2A - D fraction words below
// in_end - D (its D top words would only become integer part) times the
// level's power without its D zero words, kept as the A words ending at y_end.
// The cyclic product wraps its integer part onto its lowest words, which are
// not kept.
template <typename W>
void split_product(const CBRv2Plan<W>& plan, const char* power_table, u32_t k, W* in_end, W* y_end, char* b1, char* b2,
                   BasicTransform* t) {
  const u64_t A = plan.level_words[k];
  const u64_t D = plan.power_zero_words[k];
  t->forward(b1, in_end - 2 * A, (upL_t)(2 * A - D), b2);
  t->inverse_fmul(b1, power_table + plan.power_offset[k], y_end - A, (upL_t)(A - D), (upL_t)(2 * A - D), b2);
}

// Compares the digit after the top part (next) with the first digit of the
// bottom part and repairs a carry across the cut.
template <typename W>
int overlap_check(W R, W* out_end, u64_t n, u64_t f, W next, const char* location) {
  const W first = out_end[-(siL_t)f - 1];
  if (next == first) return 0;
  if (next == R - 1 && first == 0) {
    // The top part is one unit too small.
    for (u64_t i = f; i-- > 0;) {
      W& d = out_end[-(siL_t)i - 1];
      if (d == R - 1) {
        d = 0;
        continue;
      }
      d++;
      break;
    }
    return 0;
  }
  if (next == 0 && first == R - 1) {
    // The top part is one unit too large.
    for (u64_t i = f; i-- > 0;) {
      W& d = out_end[-(siL_t)i - 1];
      if (d == 0) {
        d = R - 1;
        continue;
      }
      d--;
      break;
    }
    return 0;
  }
  if (next - first == 1 || first - next == 1) return 0;
  print_error(location, true);
  Console::println_padded16("RL", to_string_commas(n), 'R');
  Console::println_padded16("Expected", to_string_commas((u64_t)first), 'R');
  Console::println_padded16("Actual", to_string_commas((u64_t)next), 'R');
  Console::set_colour('w');
  return CBR_OVERLAP_MISMATCH;
}

template <typename W>
int finish_split(const CBRv2Plan<W>& plan, W* out_end, u64_t n, u64_t f, W next, const char* location) {
  if (CBRTestHooks<W>::split != nullptr) CBRTestHooks<W>::split(out_end, n, f, &next);
  return overlap_check(plan.radix, out_end, n, f, next, location);
}

constexpr u64_t floor64(u64_t x) { return x & ~u64_t(63); }

// How the levels from the first split level up multiply: the number of
// products of each level that run at once (2^depth, each in its own share of
// both buffers) and the transform they use, built for that many fewer tasks.
template <typename W>
struct CBRUpperLevels {
  s32_t depth[CBR_LEVEL_SLOTS];
  BasicTransform* transform[CBR_LEVEL_SLOTS];
  // 0: each product's buffer in buffer one and its scratch in buffer two, each
  // cut into 2^depth shares. Else the bytes of one product's share of the two
  // buffers taken as one area (buffer two following buffer one): its buffer,
  // then its scratch.
  u64_t joined_share[CBR_LEVEL_SLOTS] = {};
  // The levels from queue_top down run off one queue on single-task shares
  // (CBRQueueRunner); -1: level by level, then the jobs. queue_cut: the lowest
  // level whose splits the queue makes itself (below it a part runs whole in
  // convert_L). queue_buffer: the bytes of a share's buffer in its area of
  // queue_share bytes, its scratch after it.
  s32_t queue_top = -1;
  u32_t queue_cut = 0;
  u64_t queue_buffer = 0;
  u64_t queue_share = 0;

  // The plan's own: the fan-out and transform of each level.
  explicit CBRUpperLevels(const CBRv2Plan<W>& plan) {
    for (u32_t k = 0; k < CBR_LEVEL_SLOTS; k++) {
      depth[k] = k < plan.levels ? plan.level_fanout[k] : 0;
      transform[k] = k < plan.levels ? plan.level_transform[k] : nullptr;
    }
  }
};

// One conversion still to be done: above the first split level, `level` is
// its split level; below it, the level limit of its convert_L call.
template <typename W>
struct CBRCall {
  W* out_end;
  u64_t n;
  W* next_out;
  W* in_end;
  u32_t level;
};

// A split whose overlap check waits until the conversions below it are done;
// its top part writes the next digit into it.
template <typename W>
struct CBRSplit {
  W* out_end;
  u64_t n;
  u64_t f;
  u32_t k;
  W next;
};

// Calls on up to `shares` tasks at once: each share takes the next call until
// none is left and runs `each` on it in its own share of the two buffers (h1
// and h2 bytes). The calls own disjoint parts of the work area and of the
// digits. Returns the first nonzero result of `each`, or 0.
template <typename W, class Each>
class CBRCallRunner : public BasicAction {
 public:
  CBRCallRunner(const std::vector<CBRCall<W>>& calls, char* b1, char* b2, u64_t h1, u64_t h2, const Each& each)
      : calls_(calls), b1_(b1), b2_(b2), h1_(h1), h2_(h2), each_(each) {}
  void run(u64_t share) override {
    for (;;) {
      const u64_t i = next_.fetch_add(1);
      if (i >= calls_.size()) return;
      const int r = each_(calls_[i], b1_ + share * h1_, b2_ + share * h2_);
      if (r != 0) {
        int none = 0;
        result_.compare_exchange_strong(none, r);
      }
    }
  }
  int result() const { return result_.load(); }

 private:
  const std::vector<CBRCall<W>>& calls_;
  char* b1_;
  char* b2_;
  u64_t h1_, h2_;
  const Each& each_;
  std::atomic<u64_t> next_{0};
  std::atomic<int> result_{0};
};

template <typename W, class Each>
int run_calls(const CBRv2Plan<W>& plan, const std::vector<CBRCall<W>>& calls, u64_t shares, char* b1, char* b2,
              u64_t h1, u64_t h2, const Each& each) {
  CBRCallRunner<W, Each> runner(calls, b1, b2, h1, h2, each);
  if (shares <= 1)
    runner.run(0);
  else
    plan.framework->run_shared_range(runner, 0, shares);
  return runner.result();
}

// The words of the work area that each half of a split at level k owns: the
// bottom half's fraction ends that many words below the top half's. From the
// first split level up they double with every level, below it they halve.
template <typename W>
u64_t half_words(const CBRv2Plan<W>& plan, u32_t k) {
  const s32_t g = plan.first_split_level;
  return (s32_t)k >= g ? plan.work_words << (k - (u32_t)g) : plan.work_words >> ((u32_t)g - k);
}

// The split of c at level k is done: its overlap check waits with the others
// in `splits`; each half long enough to split again goes to `take` with its
// split level, a shorter one is converted at once.
template <typename W, class Take>
void split_done(const CBRv2Plan<W>& plan, const CBRCall<W>& c, u32_t k, std::deque<CBRSplit<W>>& splits,
                const Take& take) {
  const u64_t f = plan.leaf_digits << k;
  splits.push_back(CBRSplit<W>{c.out_end, c.n, f, k, 0});
  const CBRCall<W> halves[2] = {{c.out_end - f, c.n - f, c.next_out, c.in_end - half_words(plan, k), 0},
                                {c.out_end, f, &splits.back().next, c.in_end, 0}};
  for (CBRCall<W> h : halves) {
    if (h.n < 16 || h.n < plan.leaf_digits) {
      leaf(plan, k, h.n, h.in_end, h.out_end, h.next_out);
      continue;
    }
    h.level = split_level(plan, h.n, k);
    take(h);
  }
}

// The parts left below the level-by-level splits, on single-task shares that
// each take the part of the highest split level (the longest first among
// equals) as soon as they are free: a part at or above the queue's cut gets
// its split product and gives its halves back to the queue, one below it is
// converted whole by convert_L. No share waits for a level to end, and the
// last parts to run are the shortest. A share finding the queue empty waits
// while another share still runs a part that may give it more; the shares
// need not all start.
template <typename W>
class CBRQueueRunner : public BasicAction {
 public:
  CBRQueueRunner(const CBRv2Plan<W>& plan, const CBRUpperLevels<W>& upper, const char* power_table,
                 std::vector<CBRCall<W>> parts, std::deque<CBRSplit<W>>& splits, char* area)
      : plan_(plan), upper_(upper), power_table_(power_table), heap_(std::move(parts)), splits_(splits), area_(area) {
    std::make_heap(heap_.begin(), heap_.end(), later);
  }
  void run(u64_t share) override {
    char* s1 = area_ + share * upper_.queue_share;
    char* s2 = s1 + upper_.queue_buffer;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      while (heap_.empty() && busy_ != 0 && !failed_) wake_.wait(hold);
      if (heap_.empty() || failed_) return;
      std::pop_heap(heap_.begin(), heap_.end(), later);
      const CBRCall<W> c = heap_.back();
      heap_.pop_back();
      busy_++;
      hold.unlock();
      int r = 0;
      try {
        r = run_part(c, s1, s2);
      } catch (...) {
        // No share waits any longer for parts that will not come; the
        // failure goes on to the caller.
        hold.lock();
        failed_ = true;
        busy_--;
        wake_.notify_all();
        throw;
      }
      hold.lock();
      if (r != 0 && result_ == 0) result_ = r;
      busy_--;
      if (r == 0 && c.level >= upper_.queue_cut) give_halves(c);
      wake_.notify_all();
    }
  }
  int result() const { return result_; }

 private:
  // The part to take last: the lower split level, then the shorter.
  static bool later(const CBRCall<W>& a, const CBRCall<W>& b) {
    return a.level != b.level ? a.level < b.level : a.n < b.n;
  }
  BasicTransform* transform(u32_t k) const {
    return (s32_t)k >= plan_.first_split_level ? upper_.transform[k] : plan_.level_transform[k];
  }
  int run_part(const CBRCall<W>& c, char* s1, char* s2) const {
    if (c.level < upper_.queue_cut)
      return convert_L(plan_, power_table_, c.out_end, c.n, c.next_out, c.in_end, c.level + 1, s1, s2);
    split_product(plan_, power_table_, c.level, c.in_end, c.in_end - half_words(plan_, c.level), s1, s2,
                  transform(c.level));
    return 0;
  }
  // The split of c is done: its halves go back to the queue.
  void give_halves(const CBRCall<W>& c) {
    split_done(plan_, c, c.level, splits_, [&](const CBRCall<W>& h) {
      heap_.push_back(h);
      std::push_heap(heap_.begin(), heap_.end(), later);
    });
  }

  const CBRv2Plan<W>& plan_;
  const CBRUpperLevels<W>& upper_;
  const char* power_table_;
  std::vector<CBRCall<W>> heap_;  // the parts waiting, by split level
  std::deque<CBRSplit<W>>& splits_;
  char* area_;
  std::mutex lock_;
  std::condition_variable wake_;
  u64_t busy_ = 0;
  bool failed_ = false;  // a part threw: the shares stop
  int result_ = 0;
};

// The conversion from a split level at or above the first split level:
//  1. the splits, level by level from the top: every split of a level at
//     once, as many at a time as the level's depth allows; the parts below the
//     first split level become jobs, parts too short to split are converted
//     at once;
//  2. the jobs on every task, each task taking the next as it finishes (no
//     task waits at a fork for the slower half);
//  3. the overlap checks from the lowest level up, so that a check sees the
//     digits that the checks below it have repaired.
// Where the upper levels allow it (queue_top), steps 1 and 2 end at the first
// level whose products run one to a task: every part left then runs off one
// queue (CBRQueueRunner), its splits joining the others' checks.
// Every part owns its range of the work area whatever the order: the bottom
// half of a split at level k the work_words << (k - g) words below the top
// half's.
template <typename W>
int convert_upper(const CBRv2Plan<W>& plan, const CBRUpperLevels<W>& upper, const char* power_table, W* out_end,
                  u64_t n, W* next_out, W* in_end, u32_t k, char* b1, char* b2, StatusLine* status) {
  const u32_t g = (u32_t)plan.first_split_level;
  std::vector<CBRCall<W>> pending = {{out_end, n, next_out, in_end, k}};
  std::vector<CBRCall<W>> jobs;
  std::deque<CBRSplit<W>> splits;
  std::vector<CBRCall<W>> calls;
  while (!pending.empty()) {
    u32_t level = 0;
    for (const CBRCall<W>& c : pending) level = std::max(level, c.level);
    if ((s32_t)level <= upper.queue_top) {
      // Every part left, split levels alike: a job's level is its limit.
      for (CBRCall<W> j : jobs) {
        j.level--;
        pending.push_back(j);
      }
      jobs.clear();
      StatusScope scope(status);
      scope.push(" -> ", 'B', 0);
      scope.push(std::to_string(pending.size()) + " x ", 'R', 0);
      scope.push_count(cbr_label_count<W>(plan.product_words[level] / 2), 'Y', 1);
      CBRQueueRunner<W> runner(plan, upper, power_table, std::move(pending), splits, b1);
      plan.framework->run_shared_range(runner, 0, plan.split_tasks);
      if (runner.result() != 0) return runner.result();
      break;
    }
    calls.clear();
    std::vector<CBRCall<W>> rest;
    for (const CBRCall<W>& c : pending) (c.level == level ? calls : rest).push_back(c);
    pending.swap(rest);

    const s32_t depth = upper.depth[level];
    const u64_t shares = std::min<u64_t>((u64_t)1 << depth, calls.size());
    {
      StatusScope scope(status);
      scope.push("-  ", 'G', 0);
      if (calls.size() > 1) scope.push(std::to_string(calls.size()) + " x ", 'R', 0);
      scope.push_count(cbr_label_count<W>(plan.product_words[level] / 2), 'Y', 1);
      // The bottom part's fraction y ends where the top part's share of the
      // work area begins: each half owns work_words << (level - g) words.
      u64_t h1 = floor64(plan.buffer_bytes >> depth), h2 = floor64(plan.extra_bytes >> depth);
      char* scratch = b2;
      if (upper.joined_share[level] != 0) {
        h1 = h2 = upper.joined_share[level];
        scratch = b1 + round64(upper.transform[level]->buffer_bytes);
      }
      run_calls(plan, calls, shares, b1, scratch, h1, h2, [&](const CBRCall<W>& c, char* s1, char* s2) {
        split_product(plan, power_table, level, c.in_end, c.in_end - half_words(plan, level), s1, s2,
                      upper.transform[level]);
        return 0;
      });
    }

    for (const CBRCall<W>& c : calls) {
      split_done(plan, c, level, splits, [&](CBRCall<W> h) {
        if (h.level < g) {
          h.level++;  // the level limit of its convert_L call
          jobs.push_back(h);
        } else {
          pending.push_back(h);
        }
      });
    }
  }

  if (!jobs.empty()) {
    std::stable_sort(jobs.begin(), jobs.end(), [](const CBRCall<W>& a, const CBRCall<W>& b) { return a.n > b.n; });
    const s32_t m = plan.max_fanout;
    const u64_t shares = std::min<u64_t>({(u64_t)1 << m, plan.split_tasks, jobs.size()});
    StatusScope scope(status);
    scope.push(" -> ", 'B', 0);
    scope.push(std::to_string(jobs.size()) + " x ", 'R', 0);
    scope.push_count(cbr_label_count<W>((u64_t)((double)jobs.front().n * plan.digit_words)), 'Y', 1);
    const int r =
        run_calls(plan, jobs, shares, b1, b2, floor64(plan.buffer_bytes >> m), floor64(plan.extra_bytes >> m),
                  [&](const CBRCall<W>& j, char* s1, char* s2) {
                    return convert_L(plan, power_table, j.out_end, j.n, j.next_out, j.in_end, j.level, s1, s2);
                  });
    if (r != 0) return r;
  }

  std::vector<const CBRSplit<W>*> order;
  for (const CBRSplit<W>& split : splits) order.push_back(&split);
  std::stable_sort(order.begin(), order.end(), [](const CBRSplit<W>* a, const CBRSplit<W>* b) { return a->k < b->k; });
  for (const CBRSplit<W>* split : order) {
    const int r =
        finish_split(plan, split->out_end, split->n, split->f, split->next, "kzq_CBRv2_ci_btrf_T(): Overlap Mismatch");
    if (r != 0) return r;
  }
  return 0;
}

struct alignas(64) TransformSlot {
  unsigned char bytes[TRANSFORM_STORAGE_BYTES];
};
// The levels from the first split level up that may get deeper products
// (m + 2 levels for 2^m tasks: every level up to 64 tasks).
constexpr u32_t UPPER_TRANSFORM_SLOTS = 8;

// The most words below its fraction's end that convert_L with level limit L
// reads or writes, for every L up to `levels`: a leaf reads at most 17 words
// (15 digits and two guard words) or A[0]; a split at level k reads 2A[k]
// words, its bottom part runs A[k] words lower.
template <typename W>
void sequential_extents(const CBRv2Plan<W>& plan, u64_t* extent, u32_t levels) {
  extent[0] = std::max<u64_t>(17, plan.level_words[0]);
  for (u32_t L = 1; L <= levels; L++) {
    const u64_t A = plan.level_words[L - 1];
    extent[L] = std::max({extent[L - 1], 2 * A, A + extent[L - 1]});
  }
}

// Whether the lower levels run off one queue (CBRQueueRunner), and from which
// level: from the highest level down to the first split level whose products
// all run one to a task (depth max_fanout on single-task shares); the queue
// makes the splits of up to two levels below the first split level itself
// where their halves' shares of the work area hold what convert_L needs. All
// shares lay out the largest buffer and scratch of those levels one after the
// other in a 2^m-th of the plan's two buffers taken as one area.
template <typename W>
void plan_queue(CBRUpperLevels<W>& upper, const CBRv2Plan<W>& plan) {
  const s32_t m = plan.max_fanout;
  const s32_t g = plan.first_split_level;
  if (plan.split_tasks < 2 || g < 1 || (u64_t)1 << m < plan.split_tasks) return;
  s32_t top = g - 1;
  while (top + 1 < (s32_t)plan.levels && upper.depth[top + 1] == m) top++;
  if (top < g) return;
  u64_t extent[CBR_LEVEL_SLOTS + 1];
  sequential_extents(plan, extent, (u32_t)g);
  u32_t cut = (u32_t)g;
  while (cut > 1 && (s32_t)cut + 2 > g && plan.work_words % (u64_t(1) << (g - (s32_t)cut + 1)) == 0) {
    const u32_t k = cut - 1;
    if (extent[k] > half_words(plan, k) || plan.level_words[k] > half_words(plan, k)) break;
    cut = k;
  }
  const u64_t share = floor64((plan.buffer_bytes + plan.extra_bytes) >> m);
  for (; top >= g; top--) {
    u64_t buffer = 0, scratch = 0;
    for (s32_t k = 0; k <= top; k++) {
      const BasicTransform* t = k >= g ? upper.transform[k] : plan.level_transform[k];
      buffer = std::max(buffer, round64(t->buffer_bytes));
      scratch = std::max(scratch, round64(t->scratch_bytes));
    }
    if (buffer + scratch > share) continue;
    upper.queue_top = top;
    upper.queue_cut = cut;
    upper.queue_buffer = buffer;
    upper.queue_share = share;
    return;
  }
}

// Deeper products for the upper levels than the plan's fan-out where the
// buffers allow it: 2^d products of level k at once on fewer tasks each use
// the tasks better than one product after another on all of them. A depth is
// taken when the level has enough splits for it, a transform for its task
// count lays its buffer out as the power table's, and its buffer and scratch
// fit 2^d times into the plan's two buffers: each into its own buffer, or
// else both into the two buffers taken as one area (the upper levels need
// more buffer than scratch, while buffer two is sized for the scratch of the
// lower levels' many products at once). The caller lays buffer two out right
// after buffer one.
template <typename W>
void deepen_upper_levels(CBRUpperLevels<W>& upper, const CBRv2Plan<W>& plan, const LookupTables* tables,
                         BasicParallelizer* framework, TransformSlot* storage) {
  const u32_t g = (u32_t)plan.first_split_level;
  for (u32_t k = g; k < plan.levels && k - g < UPPER_TRANSFORM_SLOTS; k++) {
    const s32_t top = std::min<s32_t>(plan.max_fanout, (s32_t)(plan.levels - 1 - k));
    for (s32_t d = top; d > upper.depth[k]; d--) {
      u64_t tasks = plan.split_tasks;
      for (s32_t i = 0; i < d; i++) tasks = (tasks + 1) / 2;
      tasks = std::min(tasks, plan.power_tasks);
      BasicTransform* t =
          cbr_split_transform<W>(plan, storage[k - g].bytes, tables, framework, (upL_t)plan.product_words[k], tasks);
      if (t->buffer_bytes != plan.level_transform[k]->buffer_bytes) continue;
      u64_t joined = 0;
      if (round64(t->buffer_bytes) > floor64(plan.buffer_bytes >> d) ||
          round64(t->scratch_bytes) > floor64(plan.extra_bytes >> d)) {
        joined = round64(t->buffer_bytes) + round64(t->scratch_bytes);
        if (joined > floor64((plan.buffer_bytes + plan.extra_bytes) >> d)) continue;
      }
      upper.depth[k] = d;
      upper.transform[k] = t;
      upper.joined_share[k] = joined;
      break;
    }
  }
  plan_queue(upper, plan);
}

}  // namespace

template <typename W>
int convert_L(const CBRv2Plan<W>& plan, const char* power_table, W* out_end, u64_t n, W* next_out, W* in_end,
              u32_t level_limit, char* b1, char* b2) {
  if (level_limit == 0 || n < 16 || n < plan.leaf_digits) {
    leaf(plan, level_limit, n, in_end, out_end, next_out);
    return 0;
  }
  const u32_t k = split_level(plan, n, level_limit);
  const u64_t f = plan.leaf_digits << k;
  const u64_t A = plan.level_words[k];
  // y lands below the words of x that the top part still reads.
  split_product(plan, power_table, k, in_end, in_end - A, b1, b2, plan.level_transform[k]);
  int r = convert_L(plan, power_table, out_end - f, n - f, next_out, in_end - A, k, b1, b2);
  if (r != 0) return r;
  W next = 0;
  r = convert_L(plan, power_table, out_end, f, &next, in_end, k, b1, b2);
  if (r != 0) return r;
  return finish_split(plan, out_end, n, f, next, "convert_L(): Overlap Mismatch");
}

namespace {

template <typename W>
int upper_T(const CBRv2Plan<W>& plan, const CBRUpperLevels<W>& upper, const char* power_table, W* out_end, u64_t n,
            W* next_out, W* in_end, u32_t level_limit, char* b1, char* b2, StatusLine* status) {
  if (level_limit == 0 || n < 16 || n < plan.leaf_digits) {
    leaf(plan, level_limit, n, in_end, out_end, next_out);
    return 0;
  }
  const u32_t k = split_level(plan, n, level_limit);
  if ((s32_t)k < plan.first_split_level) {
    StatusScope scope(status);
    scope.push(" -> ", 'B', 0);
    scope.push("1 x ", 'R', 0);
    scope.push_count(cbr_label_count<W>((u64_t)((double)n * plan.digit_words)), 'Y', 1);
    return convert_L(plan, power_table, out_end, n, next_out, in_end, k + 1, b1, b2);
  }
  return convert_upper(plan, upper, power_table, out_end, n, next_out, in_end, k, b1, b2, status);
}

}  // namespace

template <typename W>
int kzq_CBRv2_ci_btrf_T(const CBRv2Plan<W>& plan, const char* power_table, W* out_end, u64_t n, W* next_out, W* in_end,
                        u32_t level_limit, char* b1, char* b2, StatusLine* status) {
  return upper_T(plan, CBRUpperLevels<W>(plan), power_table, out_end, n, next_out, in_end, level_limit, b1, b2, status);
}

template <typename W>
int CBRv2_build_powers(const LookupTables* tables, CBRv2Plan<W>& plan, char* power_table, W* work, char* scratch,
                       BasicParallelizer* framework, StatusLine* status) {
  if (plan.levels == 0) return 0;
  plan.level_transform[0] = cbr_split_transform<W>(plan, plan.transforms, tables, framework,
                                                   (upL_t)plan.product_words[0], plan.level_tasks[0]);
  alignas(64) unsigned char local_storage[TRANSFORM_STORAGE_BYTES];
  BasicTransform* local =
      cbr_split_transform<W>(plan, local_storage, tables, framework, (upL_t)plan.product_words[0], plan.power_tasks);
  local->forward(power_table + plan.power_offset[0], plan.leaf_power + plan.leaf_power_zero_words,
                 (upL_t)plan.leaf_power_words, scratch);

  // Each level's power is the square of the one below, kept without its zero
  // low words; level i - 1's transformed power stays at its own offset.
  u64_t z = plan.leaf_power_zero_words;
  u64_t c = plan.leaf_power_words;
  const MulContext copying{tables, framework, (upL_t)plan.power_tasks, nullptr, 0};
  for (u32_t i = 1; i < plan.levels; i++) {
    StatusScope scope(status);
    scope.push_count(cbr_label_count<W>(2 * c), 'Y', 1);
    char* slot = power_table + plan.power_offset[i];
    copy_bytes(&copying, slot, power_table + plan.power_offset[i - 1], (u64_t)local->buffer_bytes);
    local->inverse_fsqr(slot, work, 0, (upL_t)(2 * c), scratch);
    const W top = work[2 * c - 1];
    const W bottom = work[0];
    z = bottom != 0 ? 2 * z : 2 * z + 1;
    if (z != plan.power_zero_words[i]) return CBR_POWER_CHECK_FAILED;

    const upL_t C = (upL_t)plan.product_words[i];
    plan.level_transform[i] = cbr_split_transform<W>(plan, plan.transforms + (u64_t)i * TRANSFORM_STORAGE_BYTES, tables,
                                                     framework, C, plan.level_tasks[i]);
    local = cbr_split_transform<W>(plan, local_storage, tables, framework, C, plan.power_tasks);
    c = 2 * c - (top == 0 ? 1 : 0) - (bottom == 0 ? 1 : 0);
    local->forward(slot, work + (bottom == 0 ? 1 : 0), (upL_t)c, scratch);
  }
  return 0;
}

template <typename W>
int CBRv2_convert_ram(const LookupTables* tables, W R, W* out_end, u64_t n, W* next_out, const W* in_end, upL_t in_len,
                      void* block, BasicParallelizer* framework, upL_t tasks, StatusLine* status) {
  CBRv2Plan<W>& plan = *new (block) CBRv2Plan<W>;
  int r = kzp_CBRv2_ci_btrf_init<W>(plan, tables, R, n, framework, tasks, tasks);
  if (r != 0) return r;

  if (plan.levels == 0) {
    W local[32];
    const upL_t w = (upL_t)std::min<u64_t>(n + 2, in_len);
    std::memcpy(local, in_end - w, w * sizeof(W));
    leaf_digits(R, local + w, w, out_end, n, next_out);
    return 0;
  }

  char* p = static_cast<char*>(block) + cbr_plan_record_bytes<W>();
  plan.transforms = p;
  p += plan.transforms_bytes;
  char* power_table = p;
  p += plan.power_offset[plan.levels];
  char* b1 = p;
  p += plan.buffer_bytes;
  char* b2 = p;
  p += plan.extra_bytes;
  W* work = reinterpret_cast<W*>(p);
  const upL_t work_len = (upL_t)(plan.work_bytes / sizeof(W));

  StatusScope scope(status);
  scope.restart();
  {
    StatusScope squaring(status);
    squaring.push("Squaring...    ", 'W', 1);
    r = CBRv2_build_powers(tables, plan, power_table, work, b2, framework, status);
  }
  if (r != 0) return r;
  scope.push("Converting...  ", 'W', 1);

  // The fraction goes to the top of the work area; missing low words are zeros.
  W* work_end = work + work_len;
  const MulContext copying{tables, framework, tasks, nullptr, 0};
  if (in_len < work_len) {
    zero_words(&copying, work, work_len - in_len);
    copy_words(&copying, work_end - in_len, in_end - in_len, in_len);
  } else {
    copy_words(&copying, work, in_end - work_len, work_len);
  }
  CBRUpperLevels<W> upper(plan);
  TransformSlot storage[UPPER_TRANSFORM_SLOTS];
  deepen_upper_levels(upper, plan, tables, framework, storage);
  W next = 0;
  r = upper_T(plan, upper, power_table, out_end, n, &next, work_end, plan.levels, b1, b2, status);
  scope.print_time('T');
  if (next_out != nullptr) *next_out = next;
  return r;
}

#define INSTANTIATE(W)                                                                                                 \
  template int CBRv2_convert_ram<W>(const LookupTables*, W, W*, u64_t, W*, const W*, upL_t, void*, BasicParallelizer*, \
                                    upL_t, StatusLine*);                                                               \
  template int CBRv2_build_powers<W>(const LookupTables*, CBRv2Plan<W>&, char*, W*, char*, BasicParallelizer*,         \
                                     StatusLine*);                                                                     \
  template int kzq_CBRv2_ci_btrf_T<W>(const CBRv2Plan<W>&, const char*, W*, u64_t, W*, W*, u32_t, char*, char*,        \
                                      StatusLine*);                                                                    \
  template int convert_L<W>(const CBRv2Plan<W>&, const char*, W*, u64_t, W*, W*, u32_t, char*, char*);
INSTANTIATE(u32_t)
INSTANTIATE(u64_t)
#undef INSTANTIATE

}  // namespace kzp
