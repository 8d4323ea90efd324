// A sound multiplier of the registry wrapped with one fault in product number
// `bad` (counted over all threads): one product word flipped, or — before the
// pointwise product — one bit of the transformed operand changed, which the
// engine's redundancy check must catch.
#pragma once
#include <atomic>

#include "multiply/multiplier.h"
#include "multiply/mul_context.h"

namespace kzp_test {

class FaultyTransformMultiplier : public kzp::Multiplier64 {
 public:
  // corrupt(T, buffer_bytes) changes one bit of the transformed operand T.
  using Corrupt = void (*)(void* T, kzp::u64_t buffer_bytes);

  FaultyTransformMultiplier(const kzp::Multiplier64& sound, const char* code, kzp::u64_t bad, bool in_transform,
                            Corrupt corrupt)
      : kzp::Multiplier64(sound.limit, code, "faulty"),
        sound_(sound),
        bad_(bad),
        in_transform_(in_transform),
        corrupt_(corrupt) {}
  void reserve_table(kzp::LookupTableSet& set, kzp::u64_t bits) const override { sound_.reserve_table(set, bits); }
  kzp::upL_t get_memory(kzp::upL_t n, kzp::upL_t tasks) const override { return sound_.get_memory(n, tasks); }
  kzp::BasicTransform* make_transform(void* storage, kzp::upL_t n, kzp::upL_t tasks) const override {
    return sound_.make_transform(storage, n, tasks);
  }
  kzp::BasicTransform* make_transform(const kzp::MulContext& ctx, void* storage, kzp::upL_t n) const override {
    return sound_.make_transform(ctx, storage, n);
  }
  void mul(const kzp::MulContext& ctx, kzp::u64_t* out, const kzp::u64_t* a, kzp::upL_t na, const kzp::u64_t* b,
           kzp::upL_t nb) const override {
    const bool fault = count_.fetch_add(1) == bad_;
    if (!fault || !in_transform_) {
      sound_.mul(ctx, out, a, na, b, nb);
      if (fault) out[na / 3] ^= (kzp::u64_t)1 << 17;
      return;
    }
    alignas(64) unsigned char storage[kzp::TRANSFORM_STORAGE_BYTES];
    kzp::BasicTransform* t = sound_.make_transform(ctx, storage, na + nb);
    char* T = (char*)ctx.scratch;
    char* U = T + t->buffer_bytes;
    char* S = U + t->buffer_bytes;
    t->forward(U, b, nb, S);
    t->forward(T, a, na, S);
    corrupt_(T, t->buffer_bytes);
    t->inverse_fmul(T, U, out, 0, na + nb, S);
  }

 private:
  const kzp::Multiplier64& sound_;
  kzp::u64_t bad_;
  bool in_transform_;
  Corrupt corrupt_;
  mutable std::atomic<kzp::u64_t> count_{0};
};

}  // namespace kzp_test
