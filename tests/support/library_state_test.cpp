// The listener of support/library_state.h, held to a run of this very executable over the probes
// it registers with --torvel_state_probes: each probe that leaves the library's state changed
// without saying so fails with what it changed, the one that says so passes, and every probe
// after them finds the state as it was at the start.
#include "support/library_state.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/library.h"

namespace torvel::test {
namespace {

struct ProbeRun {
  int status;
  std::string output;
};

ProbeRun RunProbes() {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {-1, "no /proc/self/exe"};
  self[length] = '\0';
  const std::string command = std::string("'") + self +
                              "' --torvel_state_probes --gtest_filter='LibraryStateProbe.*' "
                              "--gtest_brief=0 --gtest_shuffle=0 --gtest_repeat=1 "
                              "--gtest_color=no 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, "popen failed"};
  ProbeRun run{0, ""};
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    run.output.append(buffer, got);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(LibraryState, ReportsAndPutsBackWhatATestLeft) {
  const ProbeRun run = RunProbes();
  ASSERT_EQ(run.status, 1) << run.output;
  const std::string failed = "[  FAILED  ] LibraryStateProbe.",
                    passed = "[       OK ] LibraryStateProbe.";
  // The single-threaded library has no thread count to change: vyxSetNumThreads does nothing.
  EXPECT_TRUE(
      Has(run.output, (ThreadedLibrary() ? failed : passed) + "LeavesTheThreadCountChanged"))
      << run.output;
  EXPECT_TRUE(Has(run.output, failed + "LeavesAPathForced")) << run.output;
  EXPECT_TRUE(Has(run.output, "without calling ChangesLibraryState(): ")) << run.output;
  EXPECT_EQ(Has(run.output, "thread count "), ThreadedLibrary()) << run.output;
  EXPECT_TRUE(Has(run.output, "dispatch index ")) << run.output;
  EXPECT_TRUE(Has(run.output, failed + "LeavesAnAllocationFailureArmed")) << run.output;
  EXPECT_TRUE(Has(run.output, "allocation failure armed at call ")) << run.output;
  EXPECT_TRUE(Has(run.output, passed + "SaysItChangesTheState")) << run.output;
  for (const char* probe : {"FindsTheThreadCountPutBack", "FindsThePathPutBack",
                            "FindsTheHooksPutBack", "FindsEverythingPutBack"})
    EXPECT_TRUE(Has(run.output, passed + probe)) << probe << "\n" << run.output;
  EXPECT_TRUE(Has(run.output, ThreadedLibrary() ? "3 FAILED TESTS" : "2 FAILED TESTS"))
      << run.output;
}

}  // namespace
}  // namespace torvel::test
