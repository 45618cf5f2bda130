// The library's state around each test: noted when it starts, compared and put back when it ends.
#include "support/library_state.h"

#include <functional>
#include <sstream>
#include <utility>

#include "core/core.h"
#include "support/fake_cpu.h"
#include "support/paths.h"
#include "torvel.h"

namespace torvel::test {
namespace {

// Cleared by OnTestStart, added to by ChangesLibraryState, and read by OnTestEnd to tell declared
// changes from the rest.
unsigned g_declared = 0;  // the parts the running test said it changes

int ThreadCount() {
  // The call's status is ignored; n stays 0 if nothing is written to it.
  int n = 0;
  (void)vyxGetNumThreads(&n);
  return n;
}

template <typename T>
void Differs(std::ostringstream& out, const char* what, T now, T was) {
  // Equal values write nothing; entries after the first are separated by a semicolon.
  if (now == was) return;
  out << (out.tellp() > 0 ? "; " : "") << what << " " << now << ", was " << was;
}

}  // namespace

void ChangesLibraryState(unsigned parts) { g_declared |= parts; }

LibraryState CurrentLibraryState() {
  LibraryState s{};
  // The hooks before the thread count: reading the count may fire an armed change.
  s.hooks = test_hooks::ArmedHooks();
  s.fakeCpu = FakeCpuInstalled();
  s.dispatchIndex = GetDispatchIndex();
  s.dispatchIndexLP = GetDispatchIndexLP();
  s.features = vyxGetEnabledCpuFeatures();
  s.threads = ThreadCount();
  return s;
}

unsigned ChangedParts(const LibraryState& before, const LibraryState& after) {
  unsigned parts = 0;
  if (after.threads != before.threads) parts |= kThreadCount;
  if (!(after.hooks == before.hooks)) parts |= kHooks;
  // Both dispatch indexes and the feature mask count as the single part kDispatchPath.
  if (after.dispatchIndex != before.dispatchIndex ||
      after.dispatchIndexLP != before.dispatchIndexLP || after.features != before.features)
    parts |= kDispatchPath;
  if (after.fakeCpu != before.fakeCpu) parts |= kSyntheticCpu;
  return parts;
}

std::string LibraryStateChanges(const LibraryState& before, const LibraryState& after,
                                unsigned parts) {
  std::ostringstream out;
  if (parts & kThreadCount) Differs(out, "thread count", after.threads, before.threads);
  if (parts & kDispatchPath) {
    Differs(out, "dispatch index", after.dispatchIndex, before.dispatchIndex);
    Differs(out, "dispatch index LP", after.dispatchIndexLP, before.dispatchIndexLP);
    if (after.features != before.features)
      out << (out.tellp() > 0 ? "; " : "") << std::hex << "enabled features 0x" << after.features
          << ", was 0x" << before.features << std::dec;
  }
  if (parts & kHooks) {
    Differs(out, "allocation failure armed at call", after.hooks.failingAllocation,
            before.hooks.failingAllocation);
    Differs(out, "thread-count change armed to", after.hooks.pendingThreadCount,
            before.hooks.pendingThreadCount);
    Differs(out, "processor count set to", after.hooks.processorCount, before.hooks.processorCount);
    Differs(out, "thread limit set to", after.hooks.threadLimit, before.hooks.threadLimit);
    Differs(out, "step failure armed, steps to go", after.hooks.failingStep,
            before.hooks.failingStep);
    Differs(out, "step status set on the arming thread to", after.hooks.stepStatusHere,
            before.hooks.stepStatusHere);
    Differs(out, "step status set on other threads to", after.hooks.stepStatusElsewhere,
            before.hooks.stepStatusElsewhere);
  }
  if (parts & kSyntheticCpu)
    Differs(out, "synthetic processor installed", after.fakeCpu, before.fakeCpu);
  return out.str();
}

void RestoreLibraryState(const LibraryState& before) {
  const LibraryState now = CurrentLibraryState();
  // The hooks first: a processor count left set would size the thread count put back below.
  if (!(now.hooks == before.hooks)) test_hooks::Reset();
  // A synthetic processor is removed only when one was added since before.
  if (now.fakeCpu && !before.fakeCpu) RemoveFakeCpu();
  if (now.dispatchIndex != before.dispatchIndex || now.dispatchIndexLP != before.dispatchIndexLP ||
      now.features != before.features)
    (void)vyxStaticInit();
  // Read again rather than taken from now, since the steps above may have changed the count.
  if (ThreadCount() != before.threads) (void)vyxSetNumThreads(before.threads);
}

void LibraryStateListener::OnTestStart(const ::testing::TestInfo&) {
  // Cleared before the state is noted, so no declaration carries over from the previous test.
  g_declared = 0;
  before_ = CurrentLibraryState();
}

void LibraryStateListener::OnTestEnd(const ::testing::TestInfo& test) {
  const LibraryState after = CurrentLibraryState();
  if (after == before_) return;
  // Only changes in undeclared parts fail the test; everything that changed is put back either
  // way.
  if (const unsigned undeclared = ChangedParts(before_, after) & ~g_declared)
    ADD_FAILURE_AT(test.file(), test.line())
        << "the test left the library's state changed where it did not say so with "
           "ChangesLibraryState(): "
        << LibraryStateChanges(before_, after, undeclared) << " (put back for the tests after it)";
  RestoreLibraryState(before_);
  // Read again after restoring and compared in all parts, to report what restoring could not undo.
  const LibraryState restored = CurrentLibraryState();
  if (!(restored == before_))
    ADD_FAILURE_AT(test.file(), test.line())
        << "the library's state could not be put back after the test: "
        << LibraryStateChanges(before_, restored);
}

namespace {

// Wraps a body as a gtest test so probes can be registered at run time.
class Probe : public ::testing::Test {
 public:
  explicit Probe(std::function<void()> body) : body_(std::move(body)) {}
  void TestBody() override { body_(); }

 private:
  std::function<void()> body_;
};

void AddProbe(const char* name, std::function<void()> body) {
  ::testing::RegisterTest("LibraryStateProbe", name, nullptr, nullptr, __FILE__, __LINE__,
                          [body]() -> ::testing::Test* { return new Probe(body); });
}

}  // namespace

void RegisterLibraryStateProbes() {
  // Noted once, at the first call, before any probe runs; every checking probe compares the whole
  // state with it.
  static const LibraryState kAtStart = CurrentLibraryState();
  // Each checking probe relies on the listener having restored what the probe before it left, so
  // the suite depends on running in registration order.
  const auto putBack = [] { EXPECT_EQ(LibraryStateChanges(kAtStart, CurrentLibraryState()), ""); };
  // Undeclared, so the listener fails this probe and then puts the count back.
  AddProbe("LeavesTheThreadCountChanged", [] { (void)vyxSetNumThreads(ThreadCount() + 3); });
  AddProbe("FindsTheThreadCountPutBack", putBack);
  // Whichever path is not the one running: SSE3 (code 32), or SSE4.1 (code 35) where the SSE3
  // path runs. Nothing is called through the stubs.
  AddProbe("LeavesAPathForced", [] { (void)vyxStaticInitCpu(GetDispatchIndex() == 1 ? 35 : 32); });
  AddProbe("FindsThePathPutBack", putBack);
  // Left armed without saying so, a change under kHooks.
  AddProbe("LeavesAnAllocationFailureArmed", [] { test_hooks::FailAllocation(5); });
  AddProbe("FindsTheHooksPutBack", putBack);
  // What a TORVEL_DISPATCHED_TEST does first (here SSE3, a path every processor the tests run on
  // has, and on most not the detected one): the forced path is said, the hook left armed is not.
  AddProbe("DispatchedLeavesAnAllocationFailureArmed", [] {
    // A failed force stops the probe before the hook is armed.
    ASSERT_TRUE(ForceDispatchPath(1));
    test_hooks::FailAllocation(5);
  });
  AddProbe("FindsTheDispatchedTestsStatePutBack", putBack);
  AddProbe("SaysItChangesTheState", [] {
    // Declared before any change, so the listener puts all of them back without failing it; the
    // processor count falls under kHooks.
    ChangesLibraryState(kThreadCount | kDispatchPath | kHooks);
    (void)vyxSetNumThreads(ThreadCount() + 2);
    (void)vyxStaticInitCpu(GetDispatchIndex() == 1 ? 35 : 32);
    test_hooks::FailAllocation(3);
    test_hooks::SetProcessorCount(64);
  });
  AddProbe("FindsEverythingPutBack", putBack);
}

}  // namespace torvel::test
