// Test hooks: the state the tests arm and the core consults. Atomic, since allocations and
// thread-count reads may come from several threads at once.
#include "core/test_hooks.h"

#include <atomic>

namespace torvel::test_hooks {
namespace {

std::atomic<int> allocations{0};
std::atomic<int> failingAllocation{0};  // the number of the call to fail, 0 for none
std::atomic<int> readsBeforeChange{0};
std::atomic<int> pendingThreadCount{0};  // 0 for no change armed
std::atomic<int> processorCount{0};      // 0 for the runtime's own
std::atomic<int> threadLimit{0};         // 0 for the runtime's own
std::atomic<int> steps{0};
std::atomic<int> failingStep{0};  // the number of the step to fail, 0 for none
std::atomic<int> failingStepStatus{0};
// The thread that set the statuses by thread (its own threadMark), null for none set.
thread_local const char threadMark = 0;
std::atomic<const char*> statusesThread{nullptr};
std::atomic<int> stepStatusHere{0};
std::atomic<int> stepStatusElsewhere{0};
std::atomic<long> liveBlocks{0};

}  // namespace

void FailAllocation(int k) { failingAllocation.store(k > 0 ? allocations.load() + k : 0); }

int AllocationCount() { return allocations.load(); }

void ChangeThreadCountAfterReads(int reads, int n) {
  readsBeforeChange.store(reads > 0 ? reads : 0);
  pendingThreadCount.store(n > 0 ? n : 0);
}

void SetProcessorCount(int n) { processorCount.store(n > 0 ? n : 0); }

void SetThreadLimit(int n) { threadLimit.store(n > 0 ? n : 0); }

void FailStep(int k, int status) {
  failingStepStatus.store(status);
  failingStep.store(k > 0 ? steps.load() + k : 0);
}

void SetStepStatusesByThread(int here, int elsewhere) {
  stepStatusHere.store(here);
  stepStatusElsewhere.store(elsewhere);
  statusesThread.store(here != 0 || elsewhere != 0 ? &threadMark : nullptr);
}

void Reset() {
  failingAllocation.store(0);
  processorCount.store(0);
  threadLimit.store(0);
  failingStep.store(0);
  SetStepStatusesByThread(0, 0);
  allocations.store(0);
  pendingThreadCount.store(0);
  readsBeforeChange.store(0);
}

bool AllocationFails() {
  const int call = allocations.fetch_add(1) + 1;
  int target = call;
  return failingAllocation.compare_exchange_strong(target, 0);
}

int ThreadCountOnRead() {
  if (pendingThreadCount.load() == 0) return 0;
  if (readsBeforeChange.fetch_sub(1) > 0) return 0;
  return pendingThreadCount.exchange(0);
}

int ProcessorCount() { return processorCount.load(); }

int ThreadLimit() { return threadLimit.load(); }

int StepStatusOnRecord() {
  const int step = steps.fetch_add(1) + 1;
  int target = step;
  if (failingStep.compare_exchange_strong(target, 0)) return failingStepStatus.load();
  const char* const armedBy = statusesThread.load();
  if (armedBy == nullptr) return 0;
  return armedBy == &threadMark ? stepStatusHere.load() : stepStatusElsewhere.load();
}

Armed ArmedHooks() {
  return {failingAllocation.load(),  pendingThreadCount.load(), processorCount.load(),
          threadLimit.load(),        failingStep.load(),        stepStatusHere.load(),
          stepStatusElsewhere.load()};
}

long LiveBlocks() { return liveBlocks.load(); }

void CountLiveBlock(int delta) { liveBlocks.fetch_add(delta); }

}  // namespace torvel::test_hooks
