// The library's process-wide state a test can change (the thread count, the test hooks, the
// dispatch path and enabled features, a synthetic processor), and the listener that holds every
// test to it: it notes the state when a test starts and, when the test ends, however it ends, puts
// back what changed. A test that changes a part of the state without saying so fails, so a library
// routine that changes it shows too; a test that changes a part on purpose says which first and
// then need not put it back, and a failed ASSERT_ in it no longer leaves the change to the tests
// after it. What it leaves changed in the other parts is still reported.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/test_hooks.h"

namespace torvel::test {

// The parts of the library's state, for a test to say which it changes.
enum LibraryStatePart : unsigned {
  kThreadCount = 1u << 0,   // vyxSetNumThreads (or a change a hook fires)
  kHooks = 1u << 1,         // anything armed or set through test_hooks
  kDispatchPath = 1u << 2,  // the dispatch index, its LP companion and the enabled features
  kSyntheticCpu = 1u << 3,  // a synthetic processor installed (support/fake_cpu.h)
};

// Says that the running test leaves these parts of the library's state changed on purpose (a mask
// of LibraryStatePart; calls add up): the listener puts them back after the test without failing
// it, and fails it for a change it leaves in any other part. A part the test puts back itself (a
// hook it cancels, or one that fires within the test) needs no saying.
void ChangesLibraryState(unsigned parts);

struct LibraryState {
  int threads;  // vyxGetNumThreads: 1 in the single-threaded library, which has no count to set
  int dispatchIndex, dispatchIndexLP;
  uint64_t features;  // the enabled-feature mask
  test_hooks::Armed hooks;
  bool fakeCpu;
  bool operator==(const LibraryState&) const = default;
};

LibraryState CurrentLibraryState();
// The parts in which two states differ (a mask of LibraryStatePart).
unsigned ChangedParts(const LibraryState& before, const LibraryState& after);
// What differs in the given parts, in words ("thread count 7, was 4"); empty when nothing does.
std::string LibraryStateChanges(const LibraryState& before, const LibraryState& after,
                                unsigned parts = ~0u);
// Puts `before` back (the hooks cancelled, the processor's own answers, the detected path, the
// thread count), changing only what differs from it.
void RestoreLibraryState(const LibraryState& before);

// The listener main() installs in every test executable.
class LibraryStateListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& test) override;
  void OnTestEnd(const ::testing::TestInfo& test) override;

 private:
  LibraryState before_{};
};

// Registers, for a run of the executable with --torvel_state_probes, the suite LibraryStateProbe:
// tests that leave the thread count, a forced path and an armed hook behind without saying so, a
// test through the stubs (a forced path, which says so) that leaves a hook armed, one that says
// what it changes, and one after each that checks the state was put back (what
// LibraryState.ReportsAndPutsBackWhatATestLeft checks in such a run of its own executable).
void RegisterLibraryStateProbes();

}  // namespace torvel::test
