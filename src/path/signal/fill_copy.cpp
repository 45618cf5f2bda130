// Fill, zero and copy of float vectors and bytes: the front ends of the byte engines.
#include "path/signal/fill_copy.h"

#include <cstring>

#include "path/memory/copy.h"
#include "path/memory/fill.h"
#include "path/path.h"
#include "path/simd/checks.h"

namespace torvel::TORVEL_PATH {
namespace {

// Copies len elements of elementBytes bytes each as one run of bytes; a status other than
// vyxStsNoErr from the argument check is returned before anything is copied.
StatusCode CopyBytes(const void* pSrc, void* pDst, int len, int64_t elementBytes) {
  if (const StatusCode st = CheckVectorArgs(len, pSrc, pDst); st != vyxStsNoErr) return st;
  // Multiplying by the 64-bit elementBytes widens len first, so the byte count for INT_MAX doubles
  // (about 17 billion) does not overflow int.
  ownsCopy_8u(static_cast<const uint8_t*>(pSrc), static_cast<uint8_t*>(pDst), len * elementBytes);
  return vyxStsNoErr;
}

// Zeroes the whole byte run, which for both float widths leaves +0 in every element.
StatusCode ZeroBytes(void* pDst, int len, int64_t elementBytes) {
  if (const StatusCode st = CheckVectorArgs(len, pDst); st != vyxStsNoErr) return st;
  ownsZero_8u(static_cast<uint8_t*>(pDst), len * elementBytes);
  return vyxStsNoErr;
}

}  // namespace

// Each element size is passed as its byte count: 4 for float, 8 for double, 1 for bytes.
StatusCode vyxsCopy_32f(const float* pSrc, float* pDst, int len) {
  return CopyBytes(pSrc, pDst, len, 4);
}
StatusCode vyxsCopy_64f(const double* pSrc, double* pDst, int len) {
  return CopyBytes(pSrc, pDst, len, 8);
}
StatusCode vyxsCopy_8u(const uint8_t* pSrc, uint8_t* pDst, int len) {
  return CopyBytes(pSrc, pDst, len, 1);
}

StatusCode vyxsZero_32f(float* pDst, int len) { return ZeroBytes(pDst, len, 4); }
StatusCode vyxsZero_64f(double* pDst, int len) { return ZeroBytes(pDst, len, 8); }
StatusCode vyxsZero_8u(uint8_t* pDst, int len) { return ZeroBytes(pDst, len, 1); }

// The value goes out by its bit pattern: -0, denormals and NaN payloads arrive unchanged.
StatusCode vyxsSet_32f(float val, float* pDst, int len) {
  if (const StatusCode st = CheckVectorArgs(len, pDst); st != vyxStsNoErr) return st;
  int32_t bits;
  // memcpy copies the float's bits into an integer without a pointer cast.
  std::memcpy(&bits, &val, 4);
  ownsSet_32s(bits, reinterpret_cast<int32_t*>(pDst), len);
  return vyxStsNoErr;
}
StatusCode vyxsSet_64f(double val, double* pDst, int len) {
  if (const StatusCode st = CheckVectorArgs(len, pDst); st != vyxStsNoErr) return st;
  int64_t bits;
  // The 64-bit pattern is taken the same way, and pDst is written as int64_t, the size of double.
  std::memcpy(&bits, &val, 8);
  ownsSet_64s(bits, reinterpret_cast<int64_t*>(pDst), len);
  return vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH
