// Temporary stand-in for the shared per-path test macro and the per-family declarations of the
// transform tables, until the shared test harness is merged (then this file goes away).
#pragma once

#include "support/paths.h"

#define TORVEL_PATH m7
#include "path/transform/real_spectrum.h"
#include "path/transform/tables/fft_tables.h"
#undef TORVEL_PATH
#define TORVEL_PATH u8
#include "path/transform/real_spectrum.h"
#include "path/transform/tables/fft_tables.h"
#undef TORVEL_PATH
#define TORVEL_PATH y8
#include "path/transform/real_spectrum.h"
#include "path/transform/tables/fft_tables.h"
#undef TORVEL_PATH

#define TORVEL_PATH_TEST_ONE_(Suite, Name, ns, level, ...)                       \
  TEST(Suite##_##ns, Name) {                                                     \
    if (!::torvel::test::PathRunsHere(level)) GTEST_SKIP() << "no " #ns " path"; \
    namespace P = ::torvel::ns;                                                  \
    [[maybe_unused]] constexpr int kLevel = level;                               \
    __VA_ARGS__                                                                  \
  }
#define TORVEL_PATH_TEST(Suite, Name, ...)               \
  TORVEL_PATH_TEST_ONE_(Suite, Name, m7, 1, __VA_ARGS__) \
  TORVEL_PATH_TEST_ONE_(Suite, Name, u8, 2, __VA_ARGS__) \
  TORVEL_PATH_TEST_ONE_(Suite, Name, y8, 3, __VA_ARGS__)
