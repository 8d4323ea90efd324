// The checkpoint stack that writes nothing.
#include "storage/checkpoint/null_checkpoint.h"
#include "platform/errors.h"

namespace kzp {

// Each frame appends an empty level and gets its position, which the destructor checks so that
// frames end last-pushed first.
std::unique_ptr<StackFrame> NullCheckpointStack::push_frame(const char*) {
  levels.emplace_back();
  return std::make_unique<NullStackFrame>(this, levels.size() - 1);
}

// Rebuilt from scratch; a name held by several levels keeps the lowest level's object, since map
// insert never overwrites.
void NullCheckpointStack::rebuild_live() {
  live.clear();
  for (const Pool& level : levels) live.insert(level.begin(), level.end());
}

NullStackFrame::~NullStackFrame() {
  if (index + 1 != owner->levels.size()) fatal_error("NullStackFrame::~NullStackFrame(): Inconsistent State");
  // Popping before the rebuild drops from live the objects that only this frame held.
  owner->levels.pop_back();
  pool.clear();
  owner->rebuild_live();
}

// Objects gathered in an uncommitted earlier step are dropped.
void NullStackFrame::start_step(u64_t k) {
  pool.clear();
  step = k;
}

void NullStackFrame::commit() {
  NullCheckpointStack::Pool& top = owner->levels.back();
  // Clearing first means the swap leaves pool empty for the next step.
  top.clear();
  top.swap(pool);
  owner->rebuild_live();
}

Checkpointing::Checkpointable* NullStackFrame::process_checkpointable(
    SwapDescriptor&, u64_t, std::unique_ptr<Checkpointing::Checkpointable> fresh) {
  print_error("NullStackFrame::process_checkpointable(): Loading should not be possible.");
  // Kept alive with this step's objects; nothing can be loaded into it.
  NullCheckpointStack::Object object(std::move(fresh));
  // Keyed by the object's address in decimal, so each fresh object gets its own entry.
  pool[std::to_string(uintptr_t(object.get()))] = object;
  return object.get();
}

Checkpointing::Checkpointable* NullStackFrame::process_checkpointable(SwapDescriptor&, u64_t,
                                                                      Checkpointing::Checkpointable* object) {
  // An object that no level holds has nothing to keep alive.
  auto at = owner->live.find(object->name);
  // Sharing the held pointer keeps the object alive while this step's pool or any level holds it.
  if (at != owner->live.end()) pool[at->first] = at->second;
  return object;
}

Checkpointing::Checkpointable* NullStackFrame::process_GFP(SwapDescriptor&, const char*, u64_t,
                                                           Checkpointing::Checkpointable& object) {
  NullCheckpointStack::Object checkpoint(Checkpointing::make_checkpoint(object, ""));
  // A same-named entry from earlier in this step is replaced.
  pool[checkpoint->name] = checkpoint;
  return checkpoint.get();
}

}  // namespace kzp
