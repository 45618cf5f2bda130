// Typed front ends of the aligned allocator (identical on every path).
#include "path/path.h"
#include "path/service/library.h"
#include "path/service/scratch.h"

namespace torvel::TORVEL_PATH {

// The limits (kMaxElements) keep the byte count within the allocator's signed 32-bit range, so
// no product below can wrap.
float* vyxsMalloc_32f(int len) {
  if (len <= 0 || len > kMaxElements<float>) return nullptr;
  return static_cast<float*>(vyxMalloc(len * 4));
}

double* vyxsMalloc_64f(int len) {
  if (len <= 0 || len > kMaxElements<double>) return nullptr;
  return static_cast<double*>(vyxMalloc(len * 8));
}

uint8_t* vyxsMalloc_8u(int len) {
  if (len <= 0) return nullptr;
  return static_cast<uint8_t*>(vyxMalloc(len));
}

void vyxsFree(void* p) { vyxFree(p); }

}  // namespace torvel::TORVEL_PATH
