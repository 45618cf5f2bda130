// The aligned allocator every library buffer and every client block comes from.
#include <cstdlib>

#include "core/core.h"
#if TORVEL_TEST_HOOKS
#include "core/test_hooks.h"
#endif

namespace torvel {

// One system block of bytes + 40: up to 31 bytes of slack to reach a 32-byte boundary at least
// 8 bytes in, the system address in the 8 bytes before the payload, and the payload.
void* vyxMalloc(int bytes) {
#if TORVEL_TEST_HOOKS
  if (test_hooks::AllocationFails()) return nullptr;
#endif
  if (bytes <= 0) return nullptr;
  void* raw = std::malloc(size_t(bytes) + 40);
  if (!raw) return nullptr;
  const uintptr_t p = (reinterpret_cast<uintptr_t>(raw) + 39) & ~uintptr_t(31);
  reinterpret_cast<void**>(p)[-1] = raw;
#if TORVEL_TEST_HOOKS
  test_hooks::CountLiveBlock(1);
#endif
  return reinterpret_cast<void*>(p);
}

void vyxFree(void* p) {
  if (!p) return;
#if TORVEL_TEST_HOOKS
  test_hooks::CountLiveBlock(-1);
#endif
  std::free(static_cast<void**>(p)[-1]);
}

}  // namespace torvel
