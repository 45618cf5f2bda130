// Test entry point: GoogleTest with the listener that holds every test to leaving the library's
// state as it found it (support/library_state.h).
#include <gtest/gtest.h>

#include <string_view>

#include "core/core.h"
#include "support/library_state.h"

int main(int argc, char** argv) {
  // Every test starts from the state the library takes when it loads as a shared library. A
  // statically linked test executable (what the emulated runs need) runs the library's
  // initializer before the OpenMP runtime has read its environment, which leaves the threaded
  // library's count at 1 there: the library's own start-up rule sets it again, now that the
  // runtime answers as it will for every test.
  torvel::ownSetStartupThreadCount();
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--torvel_state_probes")
      torvel::test::RegisterLibraryStateProbes();
  testing::UnitTest::GetInstance()->listeners().Append(new torvel::test::LibraryStateListener);
  return RUN_ALL_TESTS();
}
