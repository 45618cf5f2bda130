// Element-wise arithmetic on float vectors: the checking front ends with their shortcuts on
// constants, and the kernels (one implementation for every path).
#include "path/signal/arith.h"

#include "path/memory/copy.h"
#include "path/memory/fill.h"
#include "path/path.h"
#include "path/simd/checks.h"
#include "path/simd/elementwise.h"

namespace torvel::TORVEL_PATH {
namespace {

using V64 = VectorOperand<double>;
using C64 = ConstOperand<double>;
using V32 = VectorOperand<float>;
using C32 = ConstOperand<float>;

// In-place passes over two vectors pull the next cache line of both in ahead of use.
constexpr HintRule kPrefetchAhead{Hint::kPrefetch, -1, 64};
// Scaling or offsetting a long vector in place: prefetched past the caches, a block ahead
// (more than 131072 doubles, or 262144 floats).
constexpr HintRule kPrefetchNta64{Hint::kPrefetchNta, 131072 / 4, 32};
constexpr HintRule kPrefetchNta32{Hint::kPrefetchNta, 262144 / 8, 64};
// Long results go around the cache, which they would only flush: the sum and difference of two
// vectors from 43692 doubles past the head (three such vectors fill a megabyte), the reversed
// subtraction from 65540 with both vectors aligned.
constexpr HintRule kStreamSum{Hint::kStream, 10922, 0, false};
constexpr HintRule kStreamRev{Hint::kStream, 16384, 0, true};

}  // namespace

void ownsAdd_64f(const double* pSrc1, const double* pSrc2, double* pDst, int len) {
  MapElements<double, AddOp, kStreamSum>(V64{pSrc1}, V64{pSrc2}, pDst, len);
}
void ownsAdd_64f_I(const double* pSrc, double* pSrcDst, int len) {
  MapElements<double, AddOp, kPrefetchAhead>(V64{pSrcDst}, V64{pSrc}, pSrcDst, len);
}
void ownsAddC_64f_I(double val, double* pSrcDst, int len) {
  MapElements<double, AddOp, kPrefetchNta64>(V64{pSrcDst}, C64{val}, pSrcDst, len);
}
void ownsAdd_32f_I(const float* pSrc, float* pSrcDst, int len) {
  MapElements<float, AddOp, kPrefetchAhead>(V32{pSrcDst}, V32{pSrc}, pSrcDst, len);
}
// The second source minus the first.
void ownsSub_64f(const double* pSrc1, const double* pSrc2, double* pDst, int len) {
  MapElements<double, SubOp, kStreamSum>(V64{pSrc2}, V64{pSrc1}, pDst, len);
}
void ownsSub_64f_I(const double* pSrc, double* pSrcDst, int len) {
  MapElements<double, SubOp>(V64{pSrcDst}, V64{pSrc}, pSrcDst, len);
}
void ownsSubC_64f_I(double val, double* pSrcDst, int len) {
  MapElements<double, SubOp, kPrefetchNta64>(V64{pSrcDst}, C64{val}, pSrcDst, len);
}
void ownsSubCRev_64f(const double* pSrc, double val, double* pDst, int len) {
  MapElements<double, SubOp, kStreamRev>(C64{val}, V64{pSrc}, pDst, len);
}
void ownsMul_64f_I(const double* pSrc, double* pSrcDst, int len) {
  MapElements<double, MulOp, kPrefetchAhead>(V64{pSrcDst}, V64{pSrc}, pSrcDst, len);
}
void ownsMulC_64f(const double* pSrc, double val, double* pDst, int len) {
  MapElements<double, MulOp>(V64{pSrc}, C64{val}, pDst, len);
}
void ownsMulC_64f_I(double val, double* pSrcDst, int len) {
  MapElements<double, MulOp, kPrefetchNta64>(V64{pSrcDst}, C64{val}, pSrcDst, len);
}
void ownsMulC_32f_I(float val, float* pSrcDst, int len) {
  MapElements<float, MulOp, kPrefetchNta32>(V32{pSrcDst}, C32{val}, pSrcDst, len);
}

// ---- Front ends ----------------------------------------------------------------------------
// The shortcuts compare with ordered equality: +0 and -0 both count as 0, and a NaN constant
// matches nothing, so it reaches the arithmetic and every result is NaN.

StatusCode vyxsAdd_64f(const double* pSrc1, const double* pSrc2, double* pDst, int len) {
  if (const StatusCode st = CheckVectorArgs(len, pSrc1, pSrc2, pDst); st != vyxStsNoErr) return st;
  ownsAdd_64f(pSrc1, pSrc2, pDst, len);
  return vyxStsNoErr;
}

StatusCode vyxsAdd_64f_I(const double* pSrc, double* pSrcDst, int len) {
  if (const StatusCode st = CheckVectorArgs(len, pSrc, pSrcDst); st != vyxStsNoErr) return st;
  ownsAdd_64f_I(pSrc, pSrcDst, len);
  return vyxStsNoErr;
}

// Adding zero leaves the data bit for bit as it was (a -0 stays -0, signalling NaNs stay so).
StatusCode vyxsAddC_64f_I(double val, double* pSrcDst, int len) {
  if (const StatusCode st = CheckVectorArgs(len, pSrcDst); st != vyxStsNoErr) return st;
  if (val != 0.0) ownsAddC_64f_I(val, pSrcDst, len);
  return vyxStsNoErr;
}

StatusCode vyxsSub_64f(const double* pSrc1, const double* pSrc2, double* pDst, int len) {
  if (const StatusCode st = CheckVectorArgs(len, pSrc1, pSrc2, pDst); st != vyxStsNoErr) return st;
  ownsSub_64f(pSrc1, pSrc2, pDst, len);
  return vyxStsNoErr;
}

StatusCode vyxsSub_64f_I(const double* pSrc, double* pSrcDst, int len) {
  if (const StatusCode st = CheckVectorArgs(len, pSrc, pSrcDst); st != vyxStsNoErr) return st;
  ownsSub_64f_I(pSrc, pSrcDst, len);
  return vyxStsNoErr;
}

StatusCode vyxsSubC_64f_I(double val, double* pSrcDst, int len) {
  if (const StatusCode st = CheckVectorArgs(len, pSrcDst); st != vyxStsNoErr) return st;
  if (val != 0.0) ownsSubC_64f_I(val, pSrcDst, len);
  return vyxStsNoErr;
}

// No shortcut: 0 - x negates, and 0 - (+0) is +0.
StatusCode vyxsSubCRev_64f(const double* pSrc, double val, double* pDst, int len) {
  if (const StatusCode st = CheckVectorArgs(len, pSrc, pDst); st != vyxStsNoErr) return st;
  ownsSubCRev_64f(pSrc, val, pDst, len);
  return vyxStsNoErr;
}

StatusCode vyxsMul_64f_I(const double* pSrc, double* pSrcDst, int len) {
  if (const StatusCode st = CheckVectorArgs(len, pSrc, pSrcDst); st != vyxStsNoErr) return st;
  ownsMul_64f_I(pSrc, pSrcDst, len);
  return vyxStsNoErr;
}

// Multiplying by 1 copies bit for bit; by 0 stores +0 everywhere, whatever the element held
// (NaN, infinities and negative values included). The shortcuts run the byte kernels directly:
// the arguments have been checked once already.
StatusCode vyxsMulC_64f(const double* pSrc, double val, double* pDst, int len) {
  if (const StatusCode st = CheckVectorArgs(len, pSrc, pDst); st != vyxStsNoErr) return st;
  if (val == 1.0) {
    ownsCopy_8u(reinterpret_cast<const uint8_t*>(pSrc), reinterpret_cast<uint8_t*>(pDst),
                int64_t(len) * 8);
  } else if (val == 0.0) {
    ownsZero_8u(reinterpret_cast<uint8_t*>(pDst), int64_t(len) * 8);
  } else {
    ownsMulC_64f(pSrc, val, pDst, len);
  }
  return vyxStsNoErr;
}

StatusCode vyxsMulC_64f_I(double val, double* pSrcDst, int len) {
  if (const StatusCode st = CheckVectorArgs(len, pSrcDst); st != vyxStsNoErr) return st;
  if (val == 1.0) return vyxStsNoErr;
  if (val == 0.0) {
    ownsZero_8u(reinterpret_cast<uint8_t*>(pSrcDst), int64_t(len) * 8);
  } else {
    ownsMulC_64f_I(val, pSrcDst, len);
  }
  return vyxStsNoErr;
}

StatusCode vyxsMulC_32f_I(float val, float* pSrcDst, int len) {
  if (const StatusCode st = CheckVectorArgs(len, pSrcDst); st != vyxStsNoErr) return st;
  if (val == 1.0f) return vyxStsNoErr;
  if (val == 0.0f) {
    ownsZero_8u(reinterpret_cast<uint8_t*>(pSrcDst), int64_t(len) * 4);
  } else {
    ownsMulC_32f_I(val, pSrcDst, len);
  }
  return vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH
