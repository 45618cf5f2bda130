// The listener of support/library_state.h, held to a run of this very executable over the probes
// it registers with --torvel_state_probes: each probe that leaves a part of the library's state
// changed without saying so fails with what it changed in that part alone, the one that says what
// it changes passes, and every probe after them finds the state as it was at the start.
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

// "[  FAILED  ] LibraryStateProbe.<probe>" and the like.
std::string ResultLine(const char* result, const std::string& probe) {
  std::string line = result;
  line.append("LibraryStateProbe.").append(probe);
  return line;
}

// One probe's part of the run: from its start line to its result line, with the result line
// ("[       OK ] ..." or "[  FAILED  ] ..."); empty when the probe did not run.
std::string ProbeOutput(const std::string& output, const std::string& probe) {
  const size_t begin = output.find(ResultLine("[ RUN      ] ", probe) + "\n");
  if (begin == std::string::npos) return "";
  for (const char* result : {"[       OK ] ", "[  FAILED  ] "}) {
    const size_t end = output.find(ResultLine(result, probe) + " (", begin);
    if (end != std::string::npos) return output.substr(begin, output.find('\n', end) - begin);
  }
  return "";
}

TEST(LibraryState, ReportsAndPutsBackWhatATestLeft) {
  const ProbeRun run = RunProbes();
  ASSERT_EQ(run.status, 1) << run.output;
  struct Probe {
    const char* name;
    bool fails;
    const char* reported;    // in the report of a failing probe
    const char* unreported;  // never in its part of the run
  };
  // The single-threaded library has no thread count to change: vyxSetNumThreads does nothing.
  const Probe probes[] = {
      {"LeavesTheThreadCountChanged", ThreadedLibrary(), "thread count ", "dispatch index"},
      {"FindsTheThreadCountPutBack", false, "", "Failure"},
      {"LeavesAPathForced", true, "dispatch index ", "thread count"},
      {"FindsThePathPutBack", false, "", "Failure"},
      {"LeavesAnAllocationFailureArmed", true, "allocation failure armed at call ",
       "dispatch index"},
      {"FindsTheHooksPutBack", false, "", "Failure"},
      // The forced path is said, so only the hook is reported.
      {"DispatchedLeavesAnAllocationFailureArmed", true, "allocation failure armed at call ",
       "dispatch index"},
      {"FindsTheDispatchedTestsStatePutBack", false, "", "Failure"},
      {"SaysItChangesTheState", false, "", "Failure"},
      {"FindsEverythingPutBack", false, "", "Failure"},
  };
  int failing = 0;
  for (const Probe& p : probes) {
    const std::string part = ProbeOutput(run.output, p.name);
    ASSERT_FALSE(part.empty()) << p.name << "\n" << run.output;
    failing += p.fails;
    EXPECT_TRUE(Has(part, ResultLine(p.fails ? "[  FAILED  ] " : "[       OK ] ", p.name)))
        << part;
    if (p.fails) {
      EXPECT_TRUE(Has(part, "where it did not say so with ChangesLibraryState(): ")) << part;
      EXPECT_TRUE(Has(part, p.reported)) << part;
    }
    EXPECT_FALSE(Has(part, p.unreported)) << part;
  }
  EXPECT_TRUE(Has(run.output, std::to_string(failing) + " FAILED TESTS")) << run.output;
}

}  // namespace
}  // namespace torvel::test
