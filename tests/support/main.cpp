// Test entry point: GoogleTest with the listener that holds every test to leaving the library's
// state as it found it (support/library_state.h).
#include <gtest/gtest.h>

#include <string_view>

#include "support/library.h"
#include "support/library_state.h"

int main(int argc, char** argv) {
  // Every test starts from the state the library takes when it loads as a shared library.
  torvel::test::UseTheRuntimeThreadCount();
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--torvel_state_probes")
      torvel::test::RegisterLibraryStateProbes();
  testing::UnitTest::GetInstance()->listeners().Append(new torvel::test::LibraryStateListener);
  return RUN_ALL_TESTS();
}
