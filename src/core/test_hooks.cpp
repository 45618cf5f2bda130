// Test hooks: the state the tests arm and the core consults. Atomic, since allocations, step
// records and thread-count reads may come from several threads at once. The core asks on its hot
// paths (every step a team records, every thread-count read), so a hook that is not armed writes
// nothing there and costs one relaxed load: in the default preset's Release build,
// StepStatusOnRecord and ThreadCountOnRead are a load, a test and a return, nothing pushed (the
// sanitize preset's -O1 AddressSanitizer build adds a frame and a read of the loaded word's shadow
// bytes). Each atomic has a cache line of its own, so that the threads of a team do not take a
// line from one another.
#include "core/test_hooks.h"

#include <atomic>
#include <cstdint>

namespace torvel::test_hooks {
namespace {

template <typename T>
struct alignas(64) OwnLine {
  std::atomic<T> value{};
};

// Counted on every vyxMalloc (AllocationCount), a relaxed increment: allocations are per call or
// per thread, never per step.
OwnLine<int> allocations;
OwnLine<int> failingAllocation;  // the number of the call to fail, 0 for none
OwnLine<int> readsBeforeChange;
OwnLine<int> pendingThreadCount;  // 0 for no change armed
OwnLine<int> processorCount;      // 0 for the runtime's own
OwnLine<int> threadLimit;         // 0 for the runtime's own
// The step hooks in one word, so that a step with neither armed reads that word alone: in the low
// 32 bits the steps left until the failing one, the failing one included (0 for none; steps are
// counted only while it is above 0), and kStatusesSet while statuses by thread are set.
OwnLine<uint64_t> stepHooks;
constexpr uint64_t kStepsLeft = 0xFFFFFFFF;
constexpr uint64_t kStatusesSet = uint64_t(1) << 32;
OwnLine<int> failingStepStatus;
// The thread that set the statuses by thread (its own threadMark), null for none set.
thread_local const char threadMark = 0;
OwnLine<const char*> statusesThread;
OwnLine<int> stepStatusHere;
OwnLine<int> stepStatusElsewhere;
OwnLine<long> liveBlocks;

constexpr auto kRelaxed = std::memory_order_relaxed;

// The countdown bits of the step word replaced by `steps`, the rest kept.
void SetStepsLeft(uint64_t steps) {
  uint64_t word = stepHooks.value.load();
  while (!stepHooks.value.compare_exchange_weak(word, (word & ~kStepsLeft) | steps)) {
  }
}

// Counts one step against the countdown of the step word (`word`, as last read): true for the
// one step that takes it from 1 to 0, whichever thread brings it; a countdown at 0 is left
// alone, and never borrows from the bits above it. The decrement acquires what was stored before
// the countdown was armed (the status to report).
bool StepCountsDownToZero(uint64_t word) {
  while ((word & kStepsLeft) != 0)
    if (stepHooks.value.compare_exchange_weak(word, word - 1, std::memory_order_acquire, kRelaxed))
      return (word & kStepsLeft) == 1;
  return false;
}

// The status a step whose own is `status` records while a step hook is armed (`word`, the step
// word as read): the failing step's, the one set for its thread, else its own. Out of line, so
// that StepStatusOnRecord saves no register: in the default preset's Release build it returns, or
// jumps here (the sanitize preset's -O1 build gives it a frame and calls).
[[gnu::noinline]] int ArmedStepStatus(uint64_t word, int status) {
  int replaced = 0;
  if (StepCountsDownToZero(word)) {
    replaced = failingStepStatus.value.load();
  } else if ((word & kStatusesSet) != 0) {
    // Acquires the statuses stored before it was set.
    const char* const armedBy = statusesThread.value.load(std::memory_order_acquire);
    if (armedBy != nullptr)
      replaced = armedBy == &threadMark ? stepStatusHere.value.load(kRelaxed)
                                        : stepStatusElsewhere.value.load(kRelaxed);
  }
  return replaced != 0 ? replaced : status;
}

}  // namespace

void FailAllocation(int k) {
  failingAllocation.value.store(k > 0 ? allocations.value.load() + k : 0);
}

int AllocationCount() { return allocations.value.load(); }

void ChangeThreadCountAfterReads(int reads, int n) {
  readsBeforeChange.value.store(reads > 0 ? reads : 0);
  pendingThreadCount.value.store(n > 0 ? n : 0);
}

void SetProcessorCount(int n) { processorCount.value.store(n > 0 ? n : 0); }

void SetThreadLimit(int n) { threadLimit.value.store(n > 0 ? n : 0); }

void FailStep(int k, int status) {
  failingStepStatus.value.store(status);
  SetStepsLeft(k > 0 ? uint64_t(k) : 0);
}

void SetStepStatusesByThread(int here, int elsewhere) {
  stepStatusHere.value.store(here);
  stepStatusElsewhere.value.store(elsewhere);
  const bool set = here != 0 || elsewhere != 0;
  statusesThread.value.store(set ? &threadMark : nullptr);
  if (set)
    stepHooks.value.fetch_or(kStatusesSet);
  else
    stepHooks.value.fetch_and(~kStatusesSet);
}

void Reset() {
  failingAllocation.value.store(0);
  processorCount.value.store(0);
  threadLimit.value.store(0);
  SetStepsLeft(0);
  SetStepStatusesByThread(0, 0);
  allocations.value.store(0);
  pendingThreadCount.value.store(0);
  readsBeforeChange.value.store(0);
}

bool AllocationFails() {
  const int call = allocations.value.fetch_add(1, kRelaxed) + 1;
  if (failingAllocation.value.load(kRelaxed) == 0) return false;
  int target = call;
  return failingAllocation.value.compare_exchange_strong(target, 0);
}

int ThreadCountOnRead() {
  if (pendingThreadCount.value.load(kRelaxed) == 0) return 0;
  if (readsBeforeChange.value.fetch_sub(1) > 0) return 0;
  return pendingThreadCount.value.exchange(0);
}

int ProcessorCount() { return processorCount.value.load(kRelaxed); }

int ThreadLimit() { return threadLimit.value.load(kRelaxed); }

int StepStatusOnRecord(int status) {
  const uint64_t word = stepHooks.value.load(kRelaxed);
  return word == 0 ? status : ArmedStepStatus(word, status);
}

Armed ArmedHooks() {
  return {failingAllocation.value.load(),
          pendingThreadCount.value.load(),
          processorCount.value.load(),
          threadLimit.value.load(),
          int(stepHooks.value.load() & kStepsLeft),
          stepStatusHere.value.load(),
          stepStatusElsewhere.value.load()};
}

long LiveBlocks() { return liveBlocks.value.load(); }

void CountLiveBlock(int delta) { liveBlocks.value.fetch_add(delta, kRelaxed); }

}  // namespace torvel::test_hooks
