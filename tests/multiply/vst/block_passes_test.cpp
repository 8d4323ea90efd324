// The block passes on memory buffers: a square and a product run as the
// out-of-core pipeline runs them (the first levels from the input stage, middle
// levels as strided passes, the blocks of the last levels with the pointwise
// step, the middle and last inverse levels into the output stage), checked
// modulo 2^61 - 1 and against the transform's own product.
#include <gtest/gtest.h>
#include <random>
#include "multiply/vst/vst_block_passes.h"
#include "multiply/vst/vst_drivers.h"
#include "multiply/vst/vst_transform.h"
#include "platform/parallel/frameworks.h"
#include "platform/hashes/hash61.h"
#include "vst_test_util.h"

using namespace kzp;
using namespace vsttest;

namespace {

struct MemoryInput : VST_InputBinder {
  VST_InputStageStorage storage;
  const VST_TableEntry* entry;
  const u32_t* words;
  u64_t n;
  const VST_InputStage* bind(u64_t, u64_t) override { return make_VST_InputStage(&storage, entry, words, n); }
};
struct MemoryOutput : VST_OutputBinder {
  VST_OutputStage* stage;
  VST_OutputStage* bind(u64_t, u64_t) override { return stage; }
  void close(u32_t) override {}
};

u64_t hash32(const std::vector<u32_t>& w) {
  std::vector<u64_t> x((w.size() + 1) / 2, 0);
  std::memcpy(x.data(), w.data(), 4 * w.size());
  return hash61_words64(x.data(), x.size(), 0);
}

TEST(VstBlockPasses, PipelineOfPassesGivesTheProduct) {
  Storage st({{6, 1}});
  SpawnParallelizer spawn;
  const u32_t k = vst_row_shift(1) + 6;  // six row levels in either program
  const NTT_Parameters p{6, 1, (s32_t)k, vst_capacity(6, 1, k)};
  for (u64_t tasks : {1, 3}) {
    SCOPED_TRACE(tasks);
    VST_Transform t(st.base(), p, &spawn, tasks);
    const VST_TableEntry* e = t.entry;
    const VST_BlockPasses& bp = *e->passes.get();
    const u32_t L = t.levels, E1 = 2, E2 = 2, Lb = L - E1 - E2;  // 6 = 2 + 2 + 2
    ASSERT_EQ(L, 6u);
    const u64_t n = p.capacity / 64;
    std::mt19937_64 rng(4 + tasks);
    std::vector<u32_t> a(n), b(n);
    for (auto& x : a) x = (u32_t)rng();
    for (auto& x : b) x = (u32_t)rng();
    Area A(2 * t.buffer_bytes), S(t.scratch_bytes);
    u8_t* TA = (u8_t*)A.at();
    u8_t* TB = TA + t.buffer_bytes;
    void* scratch[2] = {t.work_area(S.at()), t.twiddle_area(S.at())};
    const u64_t C1 = (u64_t)1 << (L - E1), C2 = (u64_t)1 << (L - E1 - E2);
    for (int product = 0; product < 2; product++) {
      // forward of each operand: first levels from the input, then the middle
      for (int which = product ? 1 : 0; which >= 0; which--) {
        u8_t* T = which ? TB : TA;
        MemoryInput in;
        in.entry = e, in.words = which ? b.data() : a.data(), in.n = n;
        VST_ForwardRecord fr{scratch[0], scratch[1], 1, t.row_buffers(S.at()), &in};
        bp.forward_input(e, E1, C1, 0, T, L, 0, 0, &spawn, tasks, &fr);
        for (u64_t j = 0; j < ((u64_t)1 << E1); j++)
          bp.forward_pass(e, E2, C2, vst_row(e, T, j * C1), L - E1, 0, 0, &spawn, tasks, scratch);
      }
      // the last levels, pointwise step and first inverse levels of each block
      if (product)
        bp.multiply_block(e, Lb, (u64_t)1 << (E1 + E2), TA, TB, 0, &spawn, tasks, scratch);
      else
        bp.square_block(e, Lb, (u64_t)1 << (E1 + E2), TA, nullptr, &spawn, tasks, scratch);
      for (u64_t j = 0; j < ((u64_t)1 << E1); j++)
        bp.inverse_pass(e, E2, C2, vst_row(e, TA, j * C1), L - E1, 0, 0, &spawn, tasks, scratch);
      std::vector<u32_t> out(2 * n);
      VST_OutputStageStorage os;
      VST_OutputStage* stage = make_VST_OutputStage(&os, e, VST_Window{out.data(), 0, 2 * n}, (u32_t)p.k, L,
                                                    t.seam_area(S.at()), (u32_t)(t.outer + t.task_bits));
      MemoryOutput mo;
      mo.stage = stage;
      VST_InverseRecord ir{scratch[0], scratch[1], 1, t.row_buffers(S.at()), nullptr, &mo, 0};
      const u64_t top = bp.inverse_output(e, E1, C1, 0, TA, L, 0, 0, &spawn, tasks, &ir);
      stage->finish_linear();
      t.check_redundancy(top);
      u64_t want = hash32(a);
      mulmod61(want, product ? hash32(b) : hash32(a));
      EXPECT_EQ(hash32(out), want) << (product ? "product" : "square");
      // the transform's own product gives the same words
      if (sizeof(void*) == 4) continue;  // (under the emulator the residue suffices)
      std::vector<u32_t> ref(2 * n);
      Area T2(2 * t.buffer_bytes + t.scratch_bytes);
      if (product)
        t.mul(ref.data(), a.data(), n, b.data(), n, T2.at());
      else
        t.sqr(ref.data(), a.data(), n, T2.at());
      EXPECT_EQ(out, ref);
    }
  }
}

}  // namespace
