// The test hooks themselves: an allocation that fails on the k-th call, a thread count that
// changes after a number of reads, step statuses set by thread.
#include "core/test_hooks.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "core/core.h"
#include "support/library_state.h"
#include "support/paths.h"

namespace torvel::test {
namespace {

// Each test counts allocations from 0 and arms hooks and thread counts that the listener cancels
// and puts back.
class TestHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    ChangesLibraryState(kHooks | kThreadCount);
    test_hooks::Reset();
  }
};

TEST_F(TestHooks, AllocationFailsOnTheKthCallOnly) {
  test_hooks::FailAllocation(3);
  void* first = vyxMalloc(16);
  void* second = vyxMalloc(16);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(vyxMalloc(16), nullptr);
  void* fourth = vyxMalloc(16);
  EXPECT_NE(fourth, nullptr) << "one call fails, not every later one";
  EXPECT_EQ(test_hooks::AllocationCount(), 4);
  vyxFree(first);
  vyxFree(second);
  vyxFree(fourth);

  // 1 is the very next call, through the typed front ends as through the allocator itself.
  test_hooks::FailAllocation(1);
  EXPECT_EQ(vyxsMalloc_64f(4), nullptr);
  double* d = vyxsMalloc_64f(4);
  EXPECT_NE(d, nullptr);
  vyxsFree(d);
  EXPECT_EQ(test_hooks::AllocationCount(), 6);
}

TEST_F(TestHooks, ZeroAndResetCancelTheFailure) {
  test_hooks::FailAllocation(1);
  test_hooks::FailAllocation(0);
  void* p = vyxMalloc(8);
  EXPECT_NE(p, nullptr);
  vyxFree(p);

  test_hooks::FailAllocation(2);
  test_hooks::Reset();
  EXPECT_EQ(test_hooks::AllocationCount(), 0);
  for (int i = 0; i < 3; ++i) {
    p = vyxMalloc(8);
    EXPECT_NE(p, nullptr) << i;
    vyxFree(p);
  }
  EXPECT_EQ(test_hooks::AllocationCount(), 3);
}

TEST_F(TestHooks, ThreadCountChangesAfterTheGivenReads) {
#if TORVEL_THREADED
  ASSERT_EQ(vyxSetNumThreads(4), vyxStsNoErr);
  test_hooks::ChangeThreadCountAfterReads(2, 7);
  EXPECT_EQ(ownGetNumThreads(), 4);
  EXPECT_EQ(ownGetNumThreads(), 4);
  EXPECT_EQ(ownGetNumThreads(), 7);
  int n = 0;
  EXPECT_EQ(vyxGetNumThreads(&n), vyxStsNoErr);
  EXPECT_EQ(n, 7) << "the new count stays";

  test_hooks::ChangeThreadCountAfterReads(0, 3);
  EXPECT_EQ(ownGetNumThreads(), 3) << "0 reads: the very next read";

  test_hooks::ChangeThreadCountAfterReads(1, 9);
  test_hooks::Reset();
  EXPECT_EQ(ownGetNumThreads(), 3);
  EXPECT_EQ(ownGetNumThreads(), 3);
#else
  // No thread count to change: the single-threaded library reports one thread whatever is armed.
  test_hooks::ChangeThreadCountAfterReads(0, 5);
  int n = 0;
  EXPECT_EQ(vyxGetNumThreads(&n), vyxStsNoOperation);
  EXPECT_EQ(n, 1);
#endif
}

// An armed failure hits exactly the k-th event after arming, once, whichever of several threads
// brings it, and is disarmed then; every other event keeps its own outcome. On the threads it is
// the very last of all their events, which a single lost count would leave unreached. The
// allocation count counts every call of every thread.
TEST_F(TestHooks, ArmedFailureHitsOneEventAcrossThreads) {
  constexpr int kThreads = 4, kEach = 20000, kFailing = kThreads * kEach;
  struct Hook {
    const char* name;
    std::function<void(int)> arm;
    std::function<bool()> failsOnce;  // one event; true when it failed
    std::function<int()> armedAt;
  };
  const Hook hooks[] = {
      {"step", [](int k) { test_hooks::FailStep(k, vyxStsMemAllocErr); },
       [] {
         const StatusCode st = ownRecordStep(vyxStsNoOperation);
         EXPECT_TRUE(st == vyxStsNoOperation || st == vyxStsMemAllocErr) << st;
         return st == vyxStsMemAllocErr;
       },
       [] { return test_hooks::ArmedHooks().failingStep; }},
      {"allocation", [](int k) { test_hooks::FailAllocation(k); },
       [] {
         void* p = vyxMalloc(32);
         vyxFree(p);
         return p == nullptr;
       },
       [] { return test_hooks::ArmedHooks().failingAllocation; }},
  };
  for (const Hook& hook : hooks) {
    SCOPED_TRACE(hook.name);
    test_hooks::Reset();
    // On the calling thread alone: the third event fails, the rest do not.
    hook.arm(3);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(hook.failsOnce(), i == 3) << "event " << i;
    EXPECT_EQ(hook.armedAt(), 0) << "disarmed once hit";

    hook.arm(kFailing);
    EXPECT_NE(hook.armedAt(), 0);
    std::atomic<int> failures{0}, ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&] {
        // All threads start together, so that their events interleave.
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
        for (int i = 0; i < kEach; ++i)
          if (hook.failsOnce()) failures.fetch_add(1);
      });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(failures.load(), 1);
    EXPECT_EQ(hook.armedAt(), 0) << "disarmed once hit";
  }
  EXPECT_EQ(test_hooks::AllocationCount(), 5 + kThreads * kEach);
}

// The statuses by thread: the arming thread's steps record one, another thread's the other, 0
// leaves a step its own; a step FailStep arms keeps FailStep's status; Reset cancels both.
TEST_F(TestHooks, StepStatusesFollowTheRecordingThread) {
  const auto elsewhere = [](StatusCode st) {
    StatusCode recorded = vyxStsNoErr;
    std::thread([&] { recorded = ownRecordStep(st); }).join();
    return recorded;
  };
  test_hooks::SetStepStatusesByThread(vyxStsNoOperation, vyxStsContextMatchErr);
  EXPECT_EQ(ownRecordStep(vyxStsNoErr), vyxStsNoOperation);
  EXPECT_EQ(elsewhere(vyxStsNoErr), vyxStsContextMatchErr);
  test_hooks::FailStep(1, vyxStsMemAllocErr);
  EXPECT_EQ(ownRecordStep(vyxStsNoErr), vyxStsMemAllocErr) << "the armed step";
  EXPECT_EQ(ownRecordStep(vyxStsNoErr), vyxStsNoOperation);

  test_hooks::SetStepStatusesByThread(0, vyxStsMemAllocErr);
  EXPECT_EQ(ownRecordStep(vyxStsSizeErr), vyxStsSizeErr) << "0: the step's own";
  EXPECT_EQ(elsewhere(vyxStsSizeErr), vyxStsMemAllocErr);
  test_hooks::SetStepStatusesByThread(vyxStsMemAllocErr, 0);
  EXPECT_EQ(elsewhere(vyxStsSizeErr), vyxStsSizeErr) << "0: the step's own";

  test_hooks::Reset();
  EXPECT_EQ(ownRecordStep(vyxStsSizeErr), vyxStsSizeErr);
  EXPECT_EQ(elsewhere(vyxStsNoErr), vyxStsNoErr);
}

// The two step hooks are armed in one word: setting or cancelling the statuses by thread leaves a
// pending failure counting, and the failure, once hit, leaves the statuses set.
TEST_F(TestHooks, StepHooksKeepEachOther) {
  test_hooks::FailStep(3, vyxStsMemAllocErr);
  test_hooks::SetStepStatusesByThread(vyxStsNoOperation, 0);
  EXPECT_EQ(ownRecordStep(vyxStsNoErr), vyxStsNoOperation);
  test_hooks::SetStepStatusesByThread(0, 0);
  EXPECT_EQ(ownRecordStep(vyxStsNoErr), vyxStsNoErr);
  EXPECT_EQ(test_hooks::ArmedHooks().failingStep, 1);
  test_hooks::SetStepStatusesByThread(vyxStsNoOperation, 0);
  EXPECT_EQ(ownRecordStep(vyxStsNoErr), vyxStsMemAllocErr) << "the third step";
  EXPECT_EQ(test_hooks::ArmedHooks().failingStep, 0);
  EXPECT_EQ(ownRecordStep(vyxStsNoErr), vyxStsNoOperation) << "the statuses stay set";
}

}  // namespace
}  // namespace torvel::test
