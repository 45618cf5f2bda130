// Which library the test executable links, for the test sources compiled once for both.
#pragma once

namespace torvel::test {

// True in the threaded library's tests (torvel_tests_t), false in the single-threaded one's.
bool ThreadedLibrary();

// The most processors Linux runs on x86-64: the machine the tests of scratch too large for the
// allocator stand in for, since its team ceiling (TeamCeiling of core/core.h) is the largest
// count of per-thread slices a call asks for.
constexpr int kLargestMachine = 8192;

// Threaded library: from now on every call asks for the team ceiling of a machine of `processors`
// processors, TeamCeiling(processors) threads: the test hook stands in for the processor count,
// and the thread count is set above any ceiling. The caller says it changes the library's state.
// Nothing in the single-threaded library, whose calls ask for one thread.
void AskForTheTeamCeilingOf(int processors);

}  // namespace torvel::test
