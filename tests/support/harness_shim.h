// Temporary stand-in for the shared per-path test macro until the shared test harness is merged
// (then this file goes away): TORVEL_PATH_TEST(Suite, Name, { body }) defines Suite_m7.Name,
// Suite_u8.Name and Suite_y8.Name, each skipped where the processor lacks the path.
#pragma once

#include "support/paths.h"

#define TORVEL_PATH_TEST_ONE_(Suite, Name, ns, level, ...)                       \
  TEST(Suite##_##ns, Name) {                                                     \
    if (!::torvel::test::PathRunsHere(level)) GTEST_SKIP() << "no " #ns " path"; \
    namespace P = ::torvel::ns;                                                  \
    [[maybe_unused]] constexpr int kLevel = level;                               \
    __VA_ARGS__                                                                  \
  }
#define TORVEL_PATH_TEST(Suite, Name, ...)                \
  TORVEL_PATH_TEST_ONE_(Suite, Name, m7, 1, __VA_ARGS__) \
  TORVEL_PATH_TEST_ONE_(Suite, Name, u8, 2, __VA_ARGS__) \
  TORVEL_PATH_TEST_ONE_(Suite, Name, y8, 3, __VA_ARGS__)
