// Two-dimensional real transform records: construction with the row and column records and the
// slice size, the work-buffer size query, and release.
#include <algorithm>
#include <climits>

#include "path/image/fft2d.h"
#include "path/path.h"
#include "path/service/library.h"
#include "path/signal/fill_copy.h"
#include "path/simd/team.h"
#include "path/transform/fft.h"

namespace torvel::TORVEL_PATH {
namespace {

// Releases the one-dimensional records a record holds, then the record itself.
void ReleaseRecord(Fft2dRealSpec* spec) {
  spec->contextId = 0;
  if (spec->rowSpecR) vyxsFFTFree_R_32f(spec->rowSpecR);
  if (spec->colSpecR) vyxsFFTFree_R_32f(spec->colSpecR);
  if (spec->spareSpecC) vyxsFFTFree_C_32fc(spec->spareSpecC);
  if (spec->colSpecC) vyxsFFTFree_C_32fc(spec->colSpecC);
  vyxsFree(spec);
}

// Bytes of the whole work area a transform takes, status slots and alignment slack included.
int64_t WorkAreaBytes(const Fft2dRealSpec* spec) {
#if TORVEL_THREADED
  return int64_t(spec->workBytes) * spec->numThreads + 4 * int64_t(spec->numThreads) + 16;
#else
  return int64_t(spec->workBytes) + 16;
#endif
}

}  // namespace

StatusCode vyxiFFTInitAlloc_R_32f(Fft2dRealSpec** ppSpec, int orderX, int orderY, int flag,
                                  int hint) {
  if (!ppSpec) return vyxStsNullPtrErr;
  if (orderX < 0 || orderX > 30 || orderY < 0 || orderY > 30) return vyxStsFftOrderErr;
  auto* spec = reinterpret_cast<Fft2dRealSpec*>(vyxsMalloc_8u(int(sizeof(Fft2dRealSpec))));
  if (!spec) return vyxStsMemAllocErr;
  vyxsZero_8u(reinterpret_cast<uint8_t*>(spec), int(sizeof(Fft2dRealSpec)));
  spec->contextId = kFft2dRealContext;
  spec->orderX = orderX;
  spec->orderY = orderY;
  spec->hint = hint;

  StatusCode st = vyxsFFTInitAlloc_R_32f(&spec->rowSpecR, orderX, flag, hint);
  if (st != vyxStsNoErr) {
    ReleaseRecord(spec);
    return st;
  }
  int rowBuf = 0, colBufR = 0, colBufC = 0;
  vyxsFFTGetBufSize_R_32f(spec->rowSpecR, &rowBuf);
  if (orderX == orderY) {
    colBufR = rowBuf;
  } else {
    st = vyxsFFTInitAlloc_R_32f(&spec->colSpecR, orderY, flag, hint);
    if (st != vyxStsNoErr) {
      ReleaseRecord(spec);
      return st;
    }
    vyxsFFTGetBufSize_R_32f(spec->colSpecR, &colBufR);
  }
  st = vyxsFFTInitAlloc_C_32fc(&spec->colSpecC, orderY, flag, hint);
  if (st != vyxStsNoErr) {
    ReleaseRecord(spec);
    return st;
  }
  vyxsFFTGetBufSize_C_32fc(spec->colSpecC, &colBufC);

  // A slice holds a row's buffer, a real column and its buffer, or eight complex columns and
  // their buffer. Formed in 64 bits: a long column makes the last term pass 32 bits.
  const int64_t w = int64_t(1) << orderX, h = int64_t(1) << orderY;
  int64_t work = std::max({rowBuf + 16 * w, colBufR + 16 * h, colBufC + 64 * h});
  int threads = 1;
#if TORVEL_THREADED
  if (w > 140 && h > 140) {
    threads = ReadThreadCount();
    work = (work + 15) & ~int64_t(15);
  }
#endif
  // A slice, or the whole work area, that a 32-bit size cannot describe is memory the allocator
  // could never give: refused as such rather than stored wrapped.
  const int64_t area = work * threads + 4 * int64_t(threads) + 16;
  if (work > INT32_MAX || area > INT32_MAX) {
    ReleaseRecord(spec);
    return vyxStsMemAllocErr;
  }
  spec->workBytes = int32_t(work);
#if TORVEL_THREADED
  spec->numThreads = threads;
#endif
  *ppSpec = spec;
  return vyxStsNoErr;
}

StatusCode vyxiFFTGetBufSize_R_32f(const Fft2dRealSpec* pSpec, int* pSize) {
  if (!pSize || !pSpec) return vyxStsNullPtrErr;
  if (pSpec->contextId != kFft2dRealContext) return vyxStsContextMatchErr;
  *pSize = int(WorkAreaBytes(pSpec));
  return vyxStsNoErr;
}

StatusCode vyxiFFTFree_R_32f(Fft2dRealSpec* pSpec) {
  if (!pSpec) return vyxStsNullPtrErr;
  if (pSpec->contextId != kFft2dRealContext) return vyxStsContextMatchErr;
  ReleaseRecord(pSpec);
  return vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH
