#include "radix/cbr_convert.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

#include "multiply/multiplier.h"
#include "words/kernels.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/parallel/parallel.h"
#include "platform/console/status_line.h"
#include "platform/text.h"

namespace kzp {

namespace {

constexpr u64_t round64(u64_t x) { return (x + 63) & ~u64_t(63); }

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
void split_product(const CBRv2Plan<W>& plan, const char* power_table, u32_t k, W* in_end, W* y_end, char* b1,
                   char* b2) {
  const u64_t A = plan.level_words[k];
  const u64_t D = plan.power_zero_words[k];
  BasicTransform* t = plan.level_transform[k];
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

// What the levels from the first split level up leave for later: the
// conversions below that level (each one convert_L call, a job) and the
// splits whose overlap checks wait for them. The top part of a split writes
// its next digit into the split's record, so the records keep their place.
template <typename W>
struct CBRLater {
  struct Job {
    W* out_end;
    u64_t n;
    W* next_out;
    W* in_end;
    u32_t level_limit;
    char* b1;
    char* b2;
  };
  struct Split {
    W* out_end;
    u64_t n;
    u64_t f;
    u32_t k;
    W next;
  };
  std::mutex lock;
  std::vector<Job> jobs;
  std::deque<Split> splits;

  void add_job(const Job& job) {
    std::lock_guard<std::mutex> hold(lock);
    jobs.push_back(job);
  }
  W* add_split(W* out_end, u64_t n, u64_t f, u32_t k) {
    std::lock_guard<std::mutex> hold(lock);
    splits.push_back(Split{out_end, n, f, k, 0});
    return &splits.back().next;
  }
};

template <typename W>
int split_T(const CBRv2Plan<W>& plan, const char* power_table, W* out_end, u64_t n, W* next_out, W* in_end,
            u32_t level_limit, char* b1, char* b2, StatusLine* status, CBRLater<W>& later);

// One forked half of a parallel split.
template <typename W>
class CBRv2_T_task : public BasicAction {
 public:
  CBRv2_T_task(const CBRv2Plan<W>& plan, const char* table, W* out_end, u64_t n, W* next_out, W* in_end,
               u32_t level_limit, char* b1, char* b2, CBRLater<W>& later)
      : plan_(plan),
        table_(table),
        out_end_(out_end),
        n_(n),
        next_out_(next_out),
        in_end_(in_end),
        level_limit_(level_limit),
        b1_(b1),
        b2_(b2),
        later_(later) {}
  void run() override {
    result = split_T(plan_, table_, out_end_, n_, next_out_, in_end_, level_limit_, b1_, b2_, nullptr, later_);
  }
  int result = 0;

 private:
  const CBRv2Plan<W>& plan_;
  const char* table_;
  W* out_end_;
  u64_t n_;
  W* next_out_;
  W* in_end_;
  u32_t level_limit_;
  char* b1_;
  char* b2_;
  CBRLater<W>& later_;
};

// The levels from the first split level up: every split's product, the
// halves forked where the level below has fan-out; the conversions below the
// first split level and the overlap checks are left in `later`.
template <typename W>
int split_T(const CBRv2Plan<W>& plan, const char* power_table, W* out_end, u64_t n, W* next_out, W* in_end,
            u32_t level_limit, char* b1, char* b2, StatusLine* status, CBRLater<W>& later) {
  if (level_limit == 0 || n < 16 || n < plan.leaf_digits) {
    leaf(plan, level_limit, n, in_end, out_end, next_out);
    return 0;
  }
  const u32_t k = split_level(plan, n, level_limit);
  const u64_t f = plan.leaf_digits << k;
  const s32_t g = plan.first_split_level;
  if ((s32_t)k < g) {
    later.add_job({out_end, n, next_out, in_end, k + 1, b1, b2});
    return 0;
  }

  // The bottom part's fraction y ends where the top part's share of the work
  // area begins: each half owns work_words << (k - g) words.
  W* B = in_end - (plan.work_words << (k - (u32_t)g));
  {
    StatusScope scope(status);
    scope.push("-  ", 'G', 0);
    scope.push_count(cbr_label_count<W>(plan.product_words[k] / 2), 'Y', 1);
    split_product(plan, power_table, k, in_end, B, b1, b2);
  }

  W* next = later.add_split(out_end, n, f, k);
  const int F = plan.level_fanout[k - 1];
  if (F != 0) {
    const u64_t h1 = round64(plan.buffer_bytes >> F);
    const u64_t h2 = round64(plan.extra_bytes >> F);
    CBRv2_T_task<W> bottom(plan, power_table, out_end - f, n - f, next_out, B, k, b1, b2, later);
    CBRv2_T_task<W> top(plan, power_table, out_end, f, next, in_end, k, b1 + h1, b2 + h2, later);
    plan.framework->run_two(bottom, top);
    if (bottom.result != 0) return bottom.result;
    return top.result;
  }
  int r;
  {
    StatusScope scope(status);
    scope.push("1", 'G', 0);
    r = split_T(plan, power_table, out_end - f, n - f, next_out, B, k, b1, b2, status, later);
  }
  if (r != 0) return r;
  StatusScope scope(status);
  scope.push("0", 'G', 0);
  return split_T(plan, power_table, out_end, f, next, in_end, k, b1, b2, status, later);
}

// The jobs below the first split level on every task: each task takes the
// next job, largest first, until none is left. A task works in one share of
// the buffers, one that a job was given by the fan-out; the jobs own disjoint
// parts of the work area and of the digits.
template <typename W>
class CBRJobRunner : public BasicAction {
 public:
  CBRJobRunner(const CBRv2Plan<W>& plan, const char* table, const std::vector<typename CBRLater<W>::Job>& jobs,
               const std::vector<std::pair<char*, char*>>& shares)
      : plan_(plan), table_(table), jobs_(jobs), shares_(shares) {}
  void run(u64_t share) override {
    for (;;) {
      const u64_t j = next_.fetch_add(1);
      if (j >= jobs_.size()) return;
      const typename CBRLater<W>::Job& job = jobs_[j];
      const int r = convert_L(plan_, table_, job.out_end, job.n, job.next_out, job.in_end, job.level_limit,
                              shares_[share].first, shares_[share].second);
      if (r != 0) {
        int none = 0;
        result_.compare_exchange_strong(none, r);
      }
    }
  }
  int result() const { return result_.load(); }

 private:
  const CBRv2Plan<W>& plan_;
  const char* table_;
  const std::vector<typename CBRLater<W>::Job>& jobs_;
  const std::vector<std::pair<char*, char*>>& shares_;
  std::atomic<u64_t> next_{0};
  std::atomic<int> result_{0};
};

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
  split_product(plan, power_table, k, in_end, in_end - A, b1, b2);
  int r = convert_L(plan, power_table, out_end - f, n - f, next_out, in_end - A, k, b1, b2);
  if (r != 0) return r;
  W next = 0;
  r = convert_L(plan, power_table, out_end, f, &next, in_end, k, b1, b2);
  if (r != 0) return r;
  return finish_split(plan, out_end, n, f, next, "convert_L(): Overlap Mismatch");
}

template <typename W>
int kzq_CBRv2_ci_btrf_T(const CBRv2Plan<W>& plan, const char* power_table, W* out_end, u64_t n, W* next_out, W* in_end,
                        u32_t level_limit, char* b1, char* b2, StatusLine* status) {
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

  // All splits from the first split level up, then the conversions below it
  // on every task at once (no task waits at a fork for the slower half), then
  // the overlap checks from the lowest level up, so that a check sees the
  // digits that the checks below it have repaired.
  CBRLater<W> later;
  int r = split_T(plan, power_table, out_end, n, next_out, in_end, level_limit, b1, b2, status, later);
  if (r != 0) return r;

  std::vector<typename CBRLater<W>::Job>& jobs = later.jobs;
  std::stable_sort(jobs.begin(), jobs.end(),
                   [](const typename CBRLater<W>::Job& a, const typename CBRLater<W>::Job& b) { return a.n > b.n; });
  std::vector<std::pair<char*, char*>> shares;
  for (const auto& job : jobs) {
    const std::pair<char*, char*> share(job.b1, job.b2);
    if (std::find(shares.begin(), shares.end(), share) == shares.end()) shares.push_back(share);
  }
  if (!jobs.empty()) {
    StatusScope scope(status);
    scope.push(" -> ", 'B', 0);
    scope.push(std::to_string(jobs.size()) + " x ", 'R', 0);
    scope.push_count(cbr_label_count<W>((u64_t)((double)jobs.front().n * plan.digit_words)), 'Y', 1);
    CBRJobRunner<W> runner(plan, power_table, jobs, shares);
    plan.framework->run_shared_range(runner, 0, shares.size());
    r = runner.result();
    if (r != 0) return r;
  }

  std::vector<const typename CBRLater<W>::Split*> order;
  for (const auto& split : later.splits) order.push_back(&split);
  std::stable_sort(order.begin(), order.end(),
                   [](const typename CBRLater<W>::Split* a, const typename CBRLater<W>::Split* b) { return a->k < b->k; });
  for (const typename CBRLater<W>::Split* split : order) {
    r = finish_split(plan, split->out_end, split->n, split->f, split->next, "kzq_CBRv2_ci_btrf_T(): Overlap Mismatch");
    if (r != 0) return r;
  }
  return 0;
}

template <typename W>
int CBRv2_build_powers(const LookupTables* tables, CBRv2Plan<W>& plan, char* power_table, W* work, char* scratch,
                       BasicParallelizer* framework, StatusLine* status) {
  if (plan.levels == 0) return 0;
  plan.level_transform[0] =
      cbr_transform<W>(plan.transforms, tables, framework, (upL_t)plan.product_words[0], plan.level_tasks[0]);
  alignas(64) unsigned char local_storage[TRANSFORM_STORAGE_BYTES];
  BasicTransform* local =
      cbr_transform<W>(local_storage, tables, framework, (upL_t)plan.product_words[0], plan.power_tasks);
  local->forward(power_table + plan.power_offset[0], plan.leaf_power + plan.leaf_power_zero_words,
                 (upL_t)plan.leaf_power_words, scratch);

  // Each level's power is the square of the one below, kept without its zero
  // low words; level i - 1's transformed power stays at its own offset.
  u64_t z = plan.leaf_power_zero_words;
  u64_t c = plan.leaf_power_words;
  for (u32_t i = 1; i < plan.levels; i++) {
    StatusScope scope(status);
    scope.push_count(cbr_label_count<W>(2 * c), 'Y', 1);
    char* slot = power_table + plan.power_offset[i];
    std::memcpy(slot, power_table + plan.power_offset[i - 1], (size_t)local->buffer_bytes);
    local->inverse_fsqr(slot, work, 0, (upL_t)(2 * c), scratch);
    const W top = work[2 * c - 1];
    const W bottom = work[0];
    z = bottom != 0 ? 2 * z : 2 * z + 1;
    if (z != plan.power_zero_words[i]) return CBR_POWER_CHECK_FAILED;

    const upL_t C = (upL_t)plan.product_words[i];
    plan.level_transform[i] = cbr_transform<W>(plan.transforms + (u64_t)i * TRANSFORM_STORAGE_BYTES, tables, framework,
                                               C, plan.level_tasks[i]);
    local = cbr_transform<W>(local_storage, tables, framework, C, plan.power_tasks);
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
  if (in_len < work_len) {
    std::memset(work, 0, (work_len - in_len) * sizeof(W));
    std::memcpy(work_end - in_len, in_end - in_len, in_len * sizeof(W));
  } else {
    std::memcpy(work, in_end - work_len, work_len * sizeof(W));
  }
  W next = 0;
  r = kzq_CBRv2_ci_btrf_T(plan, power_table, out_end, n, &next, work_end, plan.levels, b1, b2, status);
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
