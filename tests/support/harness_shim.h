// Stand-in for the shared per-path test macro until the test harness lands on main; removed then.
#pragma once

#include <gtest/gtest.h>

#include "support/paths.h"

#ifndef TORVEL_PATH_TEST
#define TORVEL_PATH_TEST_CASE_SHIM_(Suite, Name, ns, level, ...)                      \
  TEST(Suite##_##ns, Name) {                                                          \
    if (!::torvel::test::PathRunsHere(level)) GTEST_SKIP() << "no " #ns " path here"; \
    namespace P = ::torvel::ns;                                                       \
    [[maybe_unused]] constexpr int kLevel = level;                                    \
    __VA_ARGS__                                                                       \
  }
#define TORVEL_PATH_TEST(Suite, Name, ...)                     \
  TORVEL_PATH_TEST_CASE_SHIM_(Suite, Name, m7, 1, __VA_ARGS__) \
  TORVEL_PATH_TEST_CASE_SHIM_(Suite, Name, u8, 2, __VA_ARGS__) \
  TORVEL_PATH_TEST_CASE_SHIM_(Suite, Name, y8, 3, __VA_ARGS__)
#endif
