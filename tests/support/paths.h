// Runs a test body on every processor path this machine can execute, directly through the path
// namespaces or through the real entry stubs with the dispatch index forced.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "core/core.h"

// The path namespaces; a test declares the families it calls with support/path_decls.h.
namespace torvel::m7 {}
namespace torvel::u8 {}
namespace torvel::y8 {}

namespace torvel::test {

// 1 SSE3 (m7), 2 SSSE3 (u8), 3 SSE4.1 (y8). Decided from the processor's own CPUID, whatever
// synthetic provider a test has installed, so that no path is run where it would trap.
bool PathRunsHere(int level);
const char* PathName(int level);

// Forces the dispatch index to each runnable path in turn (through vyxStaticInitCpu), runs the
// body with the level, then restores the detected choice with vyxStaticInit.
void ForEachDispatchedPath(const std::function<void(int level)>& body);

}  // namespace torvel::test

// Expands the body once per runnable path with the namespace alias P and the constant kLevel:
//   TORVEL_FOR_EACH_PATH({ EXPECT_EQ(P::vyxsFree, ...); });
#define TORVEL_PATH_CASE_(ns, level, ...)                \
  if (::torvel::test::PathRunsHere(level)) {             \
    SCOPED_TRACE("path " #ns);                           \
    namespace P = ::torvel::ns;                          \
    [[maybe_unused]] constexpr int kLevel = level;       \
    __VA_ARGS__                                          \
  }
#define TORVEL_FOR_EACH_PATH(...)                  \
  do {                                             \
    TORVEL_PATH_CASE_(m7, 1, __VA_ARGS__)          \
    TORVEL_PATH_CASE_(u8, 2, __VA_ARGS__)          \
    TORVEL_PATH_CASE_(y8, 3, __VA_ARGS__)          \
  } while (0)
