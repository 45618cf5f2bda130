// The library's process-wide state a test can change (the thread count, the test hooks, the
// dispatch path and enabled features, a synthetic processor), and the listener that holds every
// test to it: it notes the state when a test starts and, when the test ends, however it ends, puts
// back what changed. A test that changes the state without saying so fails, so a library routine
// that changes it shows too; a test that changes it on purpose says so first and then need not
// put anything back, and a failed ASSERT_ in it no longer leaves the change to the tests after it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/test_hooks.h"

namespace torvel::test {

// Says that the running test changes the library's state on purpose: the listener puts it back
// after the test without failing it.
void ChangesLibraryState();

struct LibraryState {
  int threads;  // vyxGetNumThreads: 1 in the single-threaded library, which has no count to set
  int dispatchIndex, dispatchIndexLP;
  uint64_t features;  // the enabled-feature mask
  test_hooks::Armed hooks;
  bool fakeCpu;
  bool operator==(const LibraryState&) const = default;
};

LibraryState CurrentLibraryState();
// What differs, in words ("thread count 7, was 4"); empty when nothing does.
std::string LibraryStateChanges(const LibraryState& before, const LibraryState& after);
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
// tests that leave the thread count, a forced path and an armed hook behind without saying so,
// one that says so, and one that checks the state was put back after each (what
// LibraryState.ReportsAndPutsBackWhatATestLeft checks in such a run of its own executable).
void RegisterLibraryStateProbes();

}  // namespace torvel::test
