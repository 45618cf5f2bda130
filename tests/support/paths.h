// Tests of processor-path code, one test per path: Suite_m7.Name, Suite_u8.Name, Suite_y8.Name,
// each skipped where this processor cannot run the path, so one path can be run on its own
// (--gtest_filter='Sum_y8.*') and the emulated-processor runs pick them by name.
#pragma once

#include <gtest/gtest.h>

#include "core/core.h"
// The exported entry points, which TORVEL_DISPATCHED_TEST and the tests of the dispatcher call
// through their stubs (path code sees only torvel_types.h).
#include "torvel.h"

// The path namespaces exist even in a test that declares nothing of a family; a test declares the
// families it calls with support/path_decls.h.
namespace torvel {
namespace m7 {}
namespace u8 {}
namespace y8 {}
}  // namespace torvel

namespace torvel::test {

// 1 SSE3 (m7), 2 SSSE3 (u8), 3 SSE4.1 (y8). Decided from the processor's own CPUID, whatever
// synthetic provider a test has installed, so that no path is run where it would trap.
bool PathRunsHere(int level);
const char* PathName(int level);
// Why a path's test is skipped here: the path and the instruction set this processor lacks.
const char* PathSkipReason(int level);

// Forces the dispatch index to the path of `level` through vyxStaticInitCpu; fails unless the
// stubs now reach that path. It says the test changes the dispatch path and nothing else
// (ChangesLibraryState(kDispatchPath)): the listener puts the detected path back when the test
// ends, however it ends, and reports whatever else the test left changed
// (support/library_state.h).
::testing::AssertionResult ForceDispatchPath(int level);

}  // namespace torvel::test

// In a path test's body, P is the path's namespace (torvel::m7, torvel::u8 or torvel::y8) and
// kLevel its level (1, 2 or 3).
#define TORVEL_PATH_TEST_ONE_(Suite, Name, ns, level, Prologue, ...) \
  TEST(Suite##_##ns, Name) {                                         \
    if (!::torvel::test::PathRunsHere(level))                        \
      GTEST_SKIP() << ::torvel::test::PathSkipReason(level);         \
    namespace P = ::torvel::ns;                                      \
    [[maybe_unused]] constexpr int kLevel = level;                   \
    Prologue(level) __VA_ARGS__                                      \
  }
#define TORVEL_PATH_DIRECT_(level)
#define TORVEL_PATH_FORCED_(level) ASSERT_TRUE(::torvel::test::ForceDispatchPath(level));

// Calls the path's functions directly:
//   TORVEL_PATH_TEST(Sum, Sum64f, { ... P::ownvyxsSum_64f(...) ... })
#define TORVEL_PATH_TEST(Suite, Name, ...)                                    \
  TORVEL_PATH_TEST_ONE_(Suite, Name, m7, 1, TORVEL_PATH_DIRECT_, __VA_ARGS__) \
  TORVEL_PATH_TEST_ONE_(Suite, Name, u8, 2, TORVEL_PATH_DIRECT_, __VA_ARGS__) \
  TORVEL_PATH_TEST_ONE_(Suite, Name, y8, 3, TORVEL_PATH_DIRECT_, __VA_ARGS__)

// The same for code the SSE3 path does not have: only Suite_u8.Name and Suite_y8.Name exist.
//   TORVEL_SSSE3_PATH_TEST(FilterWidthUnrolled, BlockPass, { ... P::owniFilter_..._v8u8_8NA ... })
#define TORVEL_SSSE3_PATH_TEST(Suite, Name, ...)                              \
  TORVEL_PATH_TEST_ONE_(Suite, Name, u8, 2, TORVEL_PATH_DIRECT_, __VA_ARGS__) \
  TORVEL_PATH_TEST_ONE_(Suite, Name, y8, 3, TORVEL_PATH_DIRECT_, __VA_ARGS__)

// Calls the exported entry points with the dispatch index forced to the path; the listener puts
// the detected path back afterwards (a test that changes more says so itself):
//   TORVEL_DISPATCHED_TEST(Sum, ThroughTheStubs, { ... vyxsSum_64f(...) ... })
#define TORVEL_DISPATCHED_TEST(Suite, Name, ...)                              \
  TORVEL_PATH_TEST_ONE_(Suite, Name, m7, 1, TORVEL_PATH_FORCED_, __VA_ARGS__) \
  TORVEL_PATH_TEST_ONE_(Suite, Name, u8, 2, TORVEL_PATH_FORCED_, __VA_ARGS__) \
  TORVEL_PATH_TEST_ONE_(Suite, Name, y8, 3, TORVEL_PATH_FORCED_, __VA_ARGS__)
