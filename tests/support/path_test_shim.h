// Stand-in for the shared per-path test macro until the shared harness lands (then it goes):
// TORVEL_PATH_TEST(Suite, Name, { ... P::kernel(...) ... }) defines Suite_m7.Name, Suite_u8.Name
// and Suite_y8.Name, each skipped where this processor cannot run the path.
#pragma once

#include <gtest/gtest.h>

#include "support/paths.h"

#define TORVEL_PATH_TEST_ONE_(Suite, Name, ns, level, ...)                                      \
  TEST(Suite##_##ns, Name) {                                                                    \
    if (!::torvel::test::PathRunsHere(level)) GTEST_SKIP() << "path " #ns " does not run here"; \
    namespace P = ::torvel::ns;                                                                 \
    [[maybe_unused]] constexpr int kLevel = level;                                              \
    __VA_ARGS__                                                                                 \
  }
#define TORVEL_PATH_TEST(Suite, Name, ...)               \
  TORVEL_PATH_TEST_ONE_(Suite, Name, m7, 1, __VA_ARGS__) \
  TORVEL_PATH_TEST_ONE_(Suite, Name, u8, 2, __VA_ARGS__) \
  TORVEL_PATH_TEST_ONE_(Suite, Name, y8, 3, __VA_ARGS__)
