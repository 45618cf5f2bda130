// The aligned allocator and its typed front ends on every path.
#include <malloc.h>

#include <cstring>

#include "support/paths.h"

#define TORVEL_PATH_DECLS "path/service/library.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// The block records its system address 8..39 bytes before the payload, and the system block
// holds bytes + 40.
void ExpectWellFormed(void* p, size_t bytes) {
  ASSERT_NE(p, nullptr);
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  EXPECT_EQ(a % 32, 0u);
  void* raw = static_cast<void**>(p)[-1];
  const uintptr_t r = reinterpret_cast<uintptr_t>(raw);
  EXPECT_GE(a - r, 8u);
  EXPECT_LE(a - r, 39u);
  EXPECT_GE(malloc_usable_size(raw), bytes + 40);
  std::memset(p, 0x5A, bytes);  // the whole payload is usable
}

TEST(Alloc, BlocksAreAlignedAndRecordTheSystemBlock) {
  for (int bytes : {1, 7, 31, 32, 33, 1000, 65536 + 3}) {
    void* p = vyxMalloc(bytes);
    ExpectWellFormed(p, size_t(bytes));
    vyxFree(p);
  }
  EXPECT_EQ(vyxMalloc(0), nullptr);
  EXPECT_EQ(vyxMalloc(-1), nullptr);
  vyxFree(nullptr);
}

TORVEL_PATH_TEST(Alloc, TypedFrontEndsOnEveryPath, {
  for (int len : {1, 2, 5, 1024}) {
    float* f = P::vyxsMalloc_32f(len);
    ExpectWellFormed(f, size_t(len) * 4);
    double* d = P::vyxsMalloc_64f(len);
    ExpectWellFormed(d, size_t(len) * 8);
    uint8_t* b = P::vyxsMalloc_8u(len);
    ExpectWellFormed(b, size_t(len));
    P::vyxsFree(f);
    P::vyxsFree(d);
    P::vyxsFree(b);
  }
  EXPECT_EQ(P::vyxsMalloc_32f(0), nullptr);
  EXPECT_EQ(P::vyxsMalloc_64f(0), nullptr);
  EXPECT_EQ(P::vyxsMalloc_8u(-5), nullptr);
  EXPECT_EQ(P::vyxsMalloc_32f(-1), nullptr);
  // Byte counts above 2^31 - 1 are refused outright, never wrapped into a small request.
  EXPECT_EQ(P::vyxsMalloc_32f(536870912), nullptr);
  EXPECT_EQ(P::vyxsMalloc_32f(1 << 30), nullptr);
  EXPECT_EQ(P::vyxsMalloc_32f(0x7FFFFFFF), nullptr);
  EXPECT_EQ(P::vyxsMalloc_64f(268435456), nullptr);
  EXPECT_EQ(P::vyxsMalloc_64f(0x40000001), nullptr);  // * 8 would wrap to 8
  EXPECT_EQ(P::vyxsMalloc_64f(0x7FFFFFFF), nullptr);
  P::vyxsFree(nullptr);
})

TEST(Alloc, LargestRequestsReachTheSystem) {
  // Just below the limits: 2147483644 and 2147483640 bytes. The system may refuse them; a block
  // it grants is well formed.
  if (float* f = vyxsMalloc_32f(536870911)) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(f) % 32, 0u);
    EXPECT_GE(malloc_usable_size(static_cast<void**>(static_cast<void*>(f))[-1]),
              size_t(536870911) * 4 + 40);
    f[536870910] = 1.0f;
    vyxsFree(f);
  }
  if (double* d = vyxsMalloc_64f(268435455)) {
    d[268435454] = 1.0;
    vyxsFree(d);
  }
}

TORVEL_DISPATCHED_TEST(Alloc, ExportedFrontEndsAcrossPaths, {
  double* d = vyxsMalloc_64f(3);
  ExpectWellFormed(d, 24);
  vyxsFree(d);
  // A block from one path may be released by another.
  float* f = m7::vyxsMalloc_32f(16);
  ExpectWellFormed(f, 64);
  vyxsFree(f);
})

}  // namespace
}  // namespace torvel::test
