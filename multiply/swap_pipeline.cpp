// The block pipeline: step sizes, the double-buffered step loop and the level
// groups of the out-of-core transforms.
#include "multiply/swap_pipeline.h"
#include <algorithm>
#include <cstring>
#include <functional>
#if defined(TARNEX_X64)
#include <emmintrin.h>
#endif
#include "platform/errors.h"
#include "platform/console/status_line.h"
#include "platform/text.h"
#include "platform/parallel/threads.h"

namespace kzp {

namespace {

// Carves the step buffers out of the caller's one buffer by byte offset.
char* at(void* p, u64_t offset) { return static_cast<char*>(p) + offset; }

// The largest power of two not above m, and 1 for m of 0 or 1; e.g. 6 gives 4. Testing h <= m / 2
// before doubling keeps h from overflowing.
u64_t largest_power_of_two(u64_t m) {
  u64_t h = 1;
  while (h <= m / 2) h *= 2;
  return h;
}

// The compute side of one step, run on a thread of its own. Its streaming
// stores are fenced before the join hands the step's buffers to the calling
// thread: the join alone does not order them.
class StepTask : public BasicAction {
 public:
  std::function<void()> body;
  void run(u64_t) override { run(); }
  void run() override {
    body();
#if defined(TARNEX_X64)
    _mm_sfence();
#endif
  }
};

// The steps of a pass. The calling thread reads and writes, the compute thread
// computes step j while the calling thread writes step j - 1 and reads step
// j + 1; steps j and j + 2 share a buffer set. Passes whose result replaces the
// step's data in the same buffer write before they read (the set of j - 1 is
// the one step j + 1 is read into); the others read first. The compute thread
// is joined before a label is popped or an exception leaves.
void run_steps(u64_t N, bool write_first, StatusLine* status, const std::function<void(u64_t)>& read,
               const std::function<void(u64_t)>& compute, const std::function<void(u64_t)>& write) {
  // Step 0 must be in memory before the first compute. For N = 3 with write_first, the calling
  // thread does read 1, then write 0 and read 2, then write 1, and write 2 after the loop.
  read(0);
  for (u64_t j = 0; j < N; j++) {
    StatusScope scope(status);
    scope.push_fraction(j, N, 'G', 1);
    StepTask task;
    task.body = [&compute, j] { compute(j); };
    Threads::Thread thread;
    thread.start(0, task, 0);
    if (j > 0 && write_first) write(j - 1);
    if (j + 1 < N) read(j + 1);
    if (j > 0 && !write_first) write(j - 1);
    // The join comes before the next iteration, which writes step j and reads step j + 2 into the
    // same set.
    thread.wait();
  }
  StatusScope scope(status);
  scope.push_fraction(N, N, 'G', 1);
  write(N - 1);
}

}  // namespace

u64_t fpb_t::get_buffer_L(u32_t shift, u32_t a, u64_t bytes, u64_t bytes_per_unit) {
  // E.g. bytes 1000, bytes_per_unit 24, a = 5, shift = 4: 41 units, capped to 32, which is a
  // multiple of 16. A shift of 64 or more gives 0, which the callers here treat as too small a
  // buffer.
  u64_t units = bytes / bytes_per_unit;
  if (a < 64 && units > ((u64_t)1 << a)) units = (u64_t)1 << a;
  const u64_t step = shift < 64 ? (u64_t)1 << shift : 0;
  return step == 0 ? 0 : units / step * step;
}

u32_t fpb_t::get_buffer_k(u32_t min_levels, u32_t max_levels, u64_t bytes, u64_t bytes_per_unit) {
  // The largest k with bytes_per_unit * 2^k < bytes; 0 when there is none.
  u32_t k = 0;
  while (k < 62 && bytes_per_unit <= (~u64_t(0) >> (k + 1)) && (bytes_per_unit << (k + 1)) < bytes) k++;
  // The loop's overflow test stops before bytes_per_unit << (k + 1) would lose bits. E.g. 3 and
  // 100: 6, 12, 24, 48 and 96 are below 100 and 192 is not, so k = 5 before the cap.
  if (k > max_levels) k = max_levels;
  if (k < min_levels) fatal_error("fpb_t::get_buffer_k(): Buffer is not large enough.");
  return k;
}

u32_t fpb_t::group_levels(u32_t R, u32_t M) {
  // The levels split into ceil(R / M) groups and this one takes the rounded-down share; the caller
  // asks again for the rest. E.g. R = 10, M = 4 gives 3, then R = 7 gives 3 and R = 4 gives 4. M =
  // 0 sets no limit.
  u32_t g = R;
  if (M > 0 && R > M) {
    const u32_t groups = (R + M - 1) / M;
    g = R / groups;
  }
  return std::max<u32_t>(g, 2);
}

void append_progress_number(StatusScope& scope, u64_t n, char colour, int mode) {
  if (scope.line == nullptr) return;
  scope.push(to_string_commas(n), colour, mode);
}

void write_window(const SwapRef& ref, u64_t lo, u64_t hi, u64_t pos, u64_t stride, u64_t count, u64_t block,
                  const void* buffer) {
  // Nothing falls in the window when there are no bytes or rows, when the window is empty, or when
  // every row starts at or after hi.
  if (block == 0 || count == 0 || pos >= hi || lo >= hi) return;
  const char* data = static_cast<const char*>(buffer);
  auto start = [&](u64_t r) { return pos + r * stride; };
  // The first row that reaches past lo, and the rows that start below hi.
  u64_t first = 0;
  if (lo > pos) {
    // The row holding lo is (lo - pos) / stride, unless its block ends at or before lo. E.g. pos
    // 0, stride 100, block 60: lo = 130 starts at row 1, and lo = 170 starts at row 2.
    first = (lo - pos) / stride;
    if (start(first) + block <= lo) first++;
  }
  u64_t end = count;
  // Rows start below hi for r <= (hi - pos - 1) / stride; pos < hi keeps this from wrapping.
  if (stride != 0 && (hi - pos - 1) / stride + 1 < end) end = (hi - pos - 1) / stride + 1;
  if (first >= end) return;
  auto write_part = [&](u64_t r) {
    const u64_t s = start(r), a = std::max(s, lo), b = std::min(s + block, hi);
    // Rows lie packed block bytes apart in the buffer, so the part [a, b) of row r is at data + r
    // * block + (a - s).
    if (a < b) ref.file->write(ref.offset + (a - lo), b - a, data + r * block + (a - s));
  };
  // A row cut by lo, then the whole rows, then a row cut by hi.
  if (start(first) < lo) write_part(first++);
  u64_t whole_end = first;
  while (whole_end < end && start(whole_end) + block <= hi) whole_end++;
  if (whole_end > first) {
    // E.g. pos 0, stride 100, block 60, five rows, window [130, 420): row 1 gives 30 bytes at
    // offset 0, rows 2 and 3 go in one strided write at 70, and row 4 gives 20 bytes at 270 below.
    // The gaps between blocks are not written.
    ref.file->write_strided(ref.offset + (start(first) - lo), stride, whole_end - first, block, data + first * block);
  }
  for (u64_t r = whole_end; r < end; r++) write_part(r);
}

////////////////////////////////////////////////////////////////////////////////
// Blocks in memory

void fpb_t::me_fsqr(u64_t unit, u32_t shift, u64_t it, const SwapRef& out, const SwapRef& in, void* buffer, u64_t bytes,
                    BasicParallelizer& framework, u64_t tasks, StatusLine* status, void* context) {
  if (it < 4) fatal_error("fpb_t::me_fsqr(): Insufficient Iterations (it < 4)");
  const u64_t B = unit << shift;
  // Two sets of at most half the blocks each, so there are at least two steps. E.g. it = 10 with
  // room for 5 blocks a set: h = 4, N = 3 steps of 4, 4 and 2 blocks.
  const u64_t m = std::min(bytes / (2 * B), it / 2);
  if (m == 0) fatal_error("fpb_t::me_fsqr(): Buffer is not large enough.");
  const u64_t h = largest_power_of_two(m), S = h * B;
  const u64_t N = (it - 1) / h + 1;
  // Each step is squared in place in set j % 2; the buffer beyond 2 * S is left to square_block.
  void* sets[2] = {buffer, at(buffer, S)};
  void* end = at(buffer, 2 * S);
  auto count = [&](u64_t j) { return std::min(h, it - j * h); };
  run_steps(
      N, true, status, [&](u64_t j) { in.file->read(in.offset + j * S, count(j) * B, sets[j % 2]); },
      [&](u64_t j) { square_block(shift, count(j), sets[j % 2], end, framework, tasks, context); },
      [&](u64_t j) { out.file->write(out.offset + j * S, count(j) * B, sets[j % 2]); });
}

void fpb_t::me_fmul(u64_t unit, u32_t shift, u64_t it, const SwapRef& a, const SwapRef& b, void* buffer, u64_t bytes,
                    BasicParallelizer& framework, u64_t tasks, StatusLine* status, void* context) {
  if (it < 4) fatal_error("fpb_t::me_fmul(): Insufficient Iterations (it < 4)");
  const u64_t B = unit << shift;
  // Two sets, each with an a part and a b part, and at most a quarter of the blocks a step.
  const u64_t m = std::min(bytes / (4 * B), it / 4);
  if (m == 0) fatal_error("fpb_t::me_fmul(): Buffer is not large enough.");
  const u64_t h = largest_power_of_two(m), S = h * B;
  const u64_t N = (it - 1) / h + 1;
  // | a of X | b of X | a of Y | b of Y |
  void* sets_a[2] = {buffer, at(buffer, 2 * S)};
  void* sets_b[2] = {at(buffer, S), at(buffer, 3 * S)};
  void* end = at(buffer, 4 * S);
  auto count = [&](u64_t j) { return std::min(h, it - j * h); };
  run_steps(
      N, true, status,
      [&](u64_t j) {
        a.file->read(a.offset + j * S, count(j) * B, sets_a[j % 2]);
        b.file->read(b.offset + j * S, count(j) * B, sets_b[j % 2]);
      },
      [&](u64_t j) { multiply_block(shift, count(j), sets_a[j % 2], sets_b[j % 2], end, framework, tasks, context); },
      [&](u64_t j) { a.file->write(a.offset + j * S, count(j) * B, sets_a[j % 2]); });
}

////////////////////////////////////////////////////////////////////////////////
// Level groups

void fpb_t::input_pass(const SwapRef& in, u64_t input_bytes, u64_t unit, u64_t input_unit, u32_t k, u32_t d,
                       const SwapRef& out, void* buffer, u64_t bytes, BasicParallelizer& framework, u64_t tasks,
                       StatusLine* status, void* context) {
  // Each unit needs unit bytes of transform and input_unit bytes of operand in both sets. The cap
  // 2^(k - 1) keeps L at most C / 2, so there are at least two steps.
  const u64_t U = get_buffer_L(d, k - 1, bytes, 2 * (unit + input_unit));
  if (U == 0) fatal_error("fpb_t::get_buffer_L(): Buffer is not large enough.");
  const u64_t rows = (u64_t)1 << d, C = (u64_t)1 << (k - d), L = U >> d;
  const u64_t N = (C - 1) / L + 1;
  // | transform X | input X | transform Y | input Y |
  void* units[2] = {buffer, at(buffer, (unit + input_unit) * U)};
  void* inputs[2] = {at(buffer, unit * U), at(buffer, (2 * unit + input_unit) * U)};
  void* end = at(buffer, 2 * (unit + input_unit) * U);
  auto columns = [&](u64_t j) { return std::min(L, C - j * L); };
  // The operand seen row-major as 2^d rows of C input units; only its first
  // input_bytes exist, the rest reads as zeros.
  auto read = [&](u64_t j) {
    char* dst = static_cast<char*>(inputs[j % 2]);
    // beta is the step's bytes of one row, sigma a whole row's bytes, and o the step's first byte
    // in row 0.
    const u64_t beta = input_unit * columns(j), sigma = input_unit * C, o = j * L * input_unit;
    const u64_t total = rows * beta;
    u64_t done = 0;
    if (beta != 0 && input_bytes > o) {
      const u64_t s = std::min(input_bytes - o, (rows - 1) * sigma + beta);
      // Row r's slice ends at r * sigma + beta, which is within s while r <= (s - beta) / sigma;
      // adding sigma first keeps s < beta from wrapping. With all rows whole, nothing is left
      // over, since sigma >= beta.
      const u64_t whole = std::min(rows, (sigma - beta + s) / sigma);
      if (whole > 0) in.file->read_strided(in.offset + o, sigma, whole, beta, dst);
      done = whole * beta;
      // E.g. input_unit 8, C 16, 4 rows, L 4, step 1, input_bytes 300: beta 32, sigma 128, o 32, s
      // 268, whole 2; 12 bytes come from 288 and the last 52 are zeroed.
      if (whole * sigma < s) {
        in.file->read(in.offset + o + whole * sigma, s - whole * sigma, dst + done);
        done += s - whole * sigma;
      }
    }
    std::memset(dst + done, 0, total - done);
  };
  run_steps(
      N, false, status, read,
      [&](u64_t j) {
        forward_input(d, columns(j), inputs[j % 2], units[j % 2], k, j * L, end, framework, tasks, context);
      },
      [&](u64_t j) {
        out.file->write_strided(out.offset + j * L * unit, unit * C, rows, unit * columns(j), units[j % 2]);
      });
}

namespace {

// One in-place group pass over a region: both directions share the geometry.
void region_pass(fpb_t& passes, bool inverse, u64_t unit, u32_t b, u32_t g, const SwapRef& ref, void* buffer,
                 u64_t bytes, BasicParallelizer& framework, u64_t tasks, StatusLine* status, void* context) {
  // Two sets of unit bytes a unit; the cap 2^(b - 1) again gives at least two steps.
  const u64_t U = fpb_t::get_buffer_L(g, b - 1, bytes, 2 * unit);
  if (U == 0) fatal_error("fpb_t::get_buffer_L(): Buffer is not large enough.");
  const u64_t rows = (u64_t)1 << g, C = (u64_t)1 << (b - g), L = U >> g;
  const u64_t N = (C - 1) / L + 1;
  void* sets[2] = {buffer, at(buffer, unit * U)};
  void* end = at(buffer, 2 * unit * U);
  // At most U / 2 tasks, and never 0; e.g. U = 8 and 16 tasks give 4.
  const u64_t slots = std::max<u64_t>(1, std::min(tasks, U / 2));
  auto columns = [&](u64_t j) { return std::min(L, C - j * L); };
  run_steps(
      N, true, status,
      [&](u64_t j) {
        ref.file->read_strided(ref.offset + j * L * unit, unit * C, rows, unit * columns(j), sets[j % 2]);
      },
      [&](u64_t j) {
        if (inverse)
          passes.inverse_pass(g, columns(j), sets[j % 2], b, j * L, end, framework, slots, context);
        else
          passes.forward_pass(g, columns(j), sets[j % 2], b, j * L, end, framework, slots, context);
      },
      [&](u64_t j) {
        ref.file->write_strided(ref.offset + j * L * unit, unit * C, rows, unit * columns(j), sets[j % 2]);
      });
}

}  // namespace

void fpb_t::forward_pass_L(u64_t unit, u32_t b, u32_t g, const SwapRef& ref, void* buffer, u64_t bytes,
                           BasicParallelizer& framework, u64_t tasks, StatusLine* status, void* context) {
  region_pass(*this, false, unit, b, g, ref, buffer, bytes, framework, tasks, status, context);
}

void fpb_t::inverse_pass_L(u64_t unit, u32_t b, u32_t g, const SwapRef& ref, void* buffer, u64_t bytes,
                           BasicParallelizer& framework, u64_t tasks, StatusLine* status, void* context) {
  region_pass(*this, true, unit, b, g, ref, buffer, bytes, framework, tasks, status, context);
}

void fpb_t::forward_passes(u64_t unit, u32_t b, u32_t bk, u32_t M, u64_t count, const SwapRef& ref, void* buffer,
                           u64_t bytes, BasicParallelizer& framework, u64_t tasks, StatusLine* status, void* context) {
  if (b <= bk) return;
  SwapRef region = ref;
  for (u64_t i = 0; i < count; i++) {
    StatusScope scope(status);
    scope.push_fraction(i, count, 'Y', 1);
    const u32_t g = group_levels(b - bk, M);
    forward_pass_L(unit, b, g, region, buffer, bytes, framework, tasks, status, context);
    // Then the region's 2^g subregions of 2^(b - g) units get the levels left. E.g. b = 10, bk =
    // 3, M = 4: g = 3 here, then g = 4 in each of 8 subregions of 2^7, leaving blocks of 2^3.
    forward_passes(unit, b - g, bk, M, (u64_t)1 << g, region, buffer, bytes, framework, tasks, status, context);
    region.offset += unit << b;
  }
}

void fpb_t::inverse_passes(u64_t unit, u32_t b, u32_t bk, u32_t M, u64_t count, const SwapRef& ref, void* buffer,
                           u64_t bytes, BasicParallelizer& framework, u64_t tasks, StatusLine* status, void* context) {
  if (b <= bk) return;
  SwapRef region = ref;
  for (u64_t i = 0; i < count; i++) {
    StatusScope scope(status);
    scope.push_fraction(i, count, 'Y', 1);
    const u32_t g = group_levels(b - bk, M);
    // The mirror of forward_passes: the subregions first, then the group over the region.
    inverse_passes(unit, b - g, bk, M, (u64_t)1 << g, region, buffer, bytes, framework, tasks, status, context);
    inverse_pass_L(unit, b, g, region, buffer, bytes, framework, tasks, status, context);
    region.offset += unit << b;
  }
}

u64_t fpb_t::pass_k(const SwapRef& out, u64_t lo, u64_t hi, u64_t unit, u64_t output_unit, u32_t k, u32_t d,
                    const SwapRef& in, void* buffer, u64_t units_per_step, BasicParallelizer& framework, u64_t tasks,
                    StatusLine* status, void* context) {
  const u64_t U = units_per_step;
  const u64_t rows = (u64_t)1 << d, C = (u64_t)1 << (k - d), L = U >> d;
  // Fewer than 2^d units a step leave no whole column.
  if (L == 0) fatal_error("fpb_t::get_buffer_L(): Buffer is not large enough.");
  const u64_t N = (C - 1) / L + 1;
  // | transform X | output X | transform Y | output Y |
  void* units[2] = {buffer, at(buffer, (unit + output_unit) * U)};
  void* outputs[2] = {at(buffer, unit * U), at(buffer, (2 * unit + output_unit) * U)};
  void* end = at(buffer, 2 * (unit + output_unit) * U);
  auto columns = [&](u64_t j) { return std::min(L, C - j * L); };
  u64_t top = 0;
  run_steps(
      N, false, status,
      [&](u64_t j) {
        in.file->read_strided(in.offset + j * L * unit, unit * C, rows, unit * columns(j), units[j % 2]);
      },
      [&](u64_t j) {
        u64_t result = ~u64_t(0);
        result = inverse_output(d, columns(j), outputs[j % 2], units[j % 2], k, j * L, end, framework, tasks, context);
        // The compute threads run one at a time and are joined before the next
        // starts: no other thread touches top meanwhile.
        top |= result;
      },
      [&](u64_t j) {
        // Rows of the product's byte image are output_unit * C bytes apart; write_window keeps
        // only the bytes in [lo, hi).
        write_window(out, lo, hi, j * L * output_unit, output_unit * C, rows, output_unit * columns(j), outputs[j % 2]);
      });
  return top;
}

void fpb_t::forward_transform(const SwapRef& in, u64_t input_bytes, u64_t unit, u64_t input_unit, u32_t k, u32_t bk,
                              u32_t d, u32_t M, const SwapRef& out, void* buffer, u64_t bytes,
                              BasicParallelizer& framework, u64_t tasks, StatusLine* status, void* context) {
  input_pass(in, input_bytes, unit, input_unit, k, d, out, buffer, bytes, framework, tasks, status, context);
  // No levels lie between the top group and the 2^bk blocks.
  if (bk >= k - d) return;
  const u64_t rows = (u64_t)1 << d;
  SwapRef row = out;
  for (u64_t i = 0; i < rows; i++) {
    StatusScope scope(status);
    scope.push_fraction(i, rows, 'Y', 1);
    const u32_t g = group_levels(k - d - bk, M);
    forward_pass_L(unit, k - d, g, row, buffer, bytes, framework, tasks, status, context);
    forward_passes(unit, k - d - g, bk, M, (u64_t)1 << g, row, buffer, bytes, framework, tasks, status, context);
    row.offset += unit << (k - d);
  }
}

u64_t fpb_t::inverse_transform(const SwapRef& out, u64_t lo, u64_t hi, u64_t unit, u64_t output_unit, u32_t k, u32_t bk,
                               u32_t d, u32_t M, const SwapRef& in, void* buffer, u64_t bytes, u64_t units_per_step,
                               BasicParallelizer& framework, u64_t tasks, StatusLine* status, void* context) {
  // The row levels run in place on in first, in the reverse order of forward_transform; the top
  // group in pass_k comes last.
  if (bk < k - d) {
    const u64_t rows = (u64_t)1 << d;
    SwapRef row = in;
    for (u64_t i = 0; i < rows; i++) {
      StatusScope scope(status);
      scope.push_fraction(i, rows, 'Y', 1);
      const u32_t g = group_levels(k - d - bk, M);
      inverse_passes(unit, k - d - g, bk, M, (u64_t)1 << g, row, buffer, bytes, framework, tasks, status, context);
      inverse_pass_L(unit, k - d, g, row, buffer, bytes, framework, tasks, status, context);
      row.offset += unit << (k - d);
    }
  }
  return pass_k(out, lo, hi, unit, output_unit, k, d, in, buffer, units_per_step, framework, tasks, status, context);
}

}  // namespace kzp
