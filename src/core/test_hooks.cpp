// Test hooks: the state the tests arm and the core consults. Atomic, since allocations, step
// records and thread-count reads may come from several threads at once. The core asks on its hot
// paths (every step a team records, every thread-count read), so a hook that is not armed costs
// one relaxed load there and writes nothing; each atomic has a cache line of its own, so that the
// threads of a team do not take a line from one another.
#include "core/test_hooks.h"

#include <atomic>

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
// Steps are counted only while a failure is armed: the steps left until the failing one, the
// failing one included; 0 or less for none.
OwnLine<int> stepsToFailure;
OwnLine<int> failingStepStatus;
// The thread that set the statuses by thread (its own threadMark), null for none set.
thread_local const char threadMark = 0;
OwnLine<const char*> statusesThread;
OwnLine<int> stepStatusHere;
OwnLine<int> stepStatusElsewhere;
OwnLine<long> liveBlocks;

constexpr auto kRelaxed = std::memory_order_relaxed;

// Counts one event against an armed countdown: true for the one event that takes it from 1 to 0,
// whichever thread brings it. An unarmed countdown (0 or less) is read and left alone. The
// decrement acquires what was stored before the countdown was armed (the status to report).
bool CountsDownToZero(std::atomic<int>& left) {
  return left.load(kRelaxed) > 0 && left.fetch_sub(1, std::memory_order_acquire) == 1;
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
  stepsToFailure.value.store(k > 0 ? k : 0);
}

void SetStepStatusesByThread(int here, int elsewhere) {
  stepStatusHere.value.store(here);
  stepStatusElsewhere.value.store(elsewhere);
  statusesThread.value.store(here != 0 || elsewhere != 0 ? &threadMark : nullptr);
}

void Reset() {
  failingAllocation.value.store(0);
  processorCount.value.store(0);
  threadLimit.value.store(0);
  stepsToFailure.value.store(0);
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

int StepStatusOnRecord() {
  if (CountsDownToZero(stepsToFailure.value)) return failingStepStatus.value.load();
  // Unset, one more load; set, it acquires the statuses stored before it.
  const char* const armedBy = statusesThread.value.load(std::memory_order_acquire);
  if (armedBy == nullptr) return 0;
  return armedBy == &threadMark ? stepStatusHere.value.load(kRelaxed)
                                : stepStatusElsewhere.value.load(kRelaxed);
}

Armed ArmedHooks() {
  const int steps = stepsToFailure.value.load();
  return {failingAllocation.value.load(),  pendingThreadCount.value.load(),
          processorCount.value.load(),     threadLimit.value.load(),
          steps > 0 ? steps : 0,           stepStatusHere.value.load(),
          stepStatusElsewhere.value.load()};
}

long LiveBlocks() { return liveBlocks.value.load(); }

void CountLiveBlock(int delta) { liveBlocks.value.fetch_add(delta, kRelaxed); }

}  // namespace torvel::test_hooks
