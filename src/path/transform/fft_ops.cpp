// The forward and inverse one-dimensional transforms of the three record kinds: argument checks,
// the work buffer, the complex transform of the record's band with its scaling, and for the real
// kinds the recombination between the half-length complex transform and the Perm or Pack
// spectrum.
//
// A real signal of N values is transformed as L = N/2 complex values z[m] = x[2m] + i*x[2m+1].
// The data is only float-aligned (or less), so the complex view is never given more than that:
// the kernels load it with unaligned 8- and 16-byte accesses, and single values here move
// through memcpy.
#include "path/path.h"
#include "path/service/library.h"
#include "path/signal/arith.h"
#include "path/simd/load_store.h"
#include "path/transform/fft.h"
#include "path/transform/fft_band_inl.h"
#include "path/transform/kernels/small_complex.h"
#include "path/transform/kernels/small_real.h"
#include "path/transform/large/large.h"
#include "path/transform/radix4/radix4.h"
#include "path/transform/real_spectrum.h"
#include "path/transform/tables/fft_tables.h"
#include "path/transform/tables/table_inl.h"
#include "path/transform/threaded/threaded.h"

namespace torvel::TORVEL_PATH {
namespace {

// ---- Kernels of one precision ----------------------------------------------------------------

template <typename R>
struct Kernels;

template <>
struct Kernels<float> {
  using C = complex32f;
  static float Factor(const FftSpec* spec) { return spec->normFactor.f32; }
  template <bool kInv>
  static void Small(int k, const C* src, C* dst) {
    (kInv ? tbl_cFFTinv_small_32fc : tbl_cFFTfwd_small_32fc)[k](src, dst);
  }
  template <bool kInv>
  static void SmallScaled(int k, const C* src, C* dst, float scale) {
    (kInv ? tbl_cFFTinv_small_scale_32fc : tbl_cFFTfwd_small_scale_32fc)[k](src, dst, scale);
  }
  template <bool kInv>
  static void Norm(const C* src, C* dst, int64_t n, const float* twd, const int* bitRev,
                   void* buf) {
    (kInv ? vyxs_cRadix4InvNorm_32fc : vyxs_cRadix4FwdNorm_32fc)(src, dst, n, twd, bitRev, buf);
  }
  template <bool kInv>
  static void InPlace(C* data, int64_t n, const float* twd, void* buf) {
    (kInv ? vyxs_cRadix4Inv_32fc : vyxs_cRadix4Fwd_32fc)(data, n, twd, buf, 1);
  }
  static void BitRev(const C* src, C* dst, int64_t n, const int* bitRev) {
    if (src == dst)
      vyxs_BitRev1_C(dst, int(n), bitRev);
    else
      vyxs_BitRev2_C(src, dst, int(n), bitRev);
  }
  static void Scale(float factor, float* data, int64_t count) {
    ownsMulC_32f_I(factor, data, int(count));
  }
  template <bool kInv>
  static void Large(const FftSpec* spec, const C* src, C* dst, int k, void* work) {
    (kInv ? vyxs_cFftInv_Large_32fc : vyxs_cFftFwd_Large_32fc)(spec, src, dst, k,
                                                               static_cast<uint8_t*>(work));
  }
  template <bool kInv>
  static void Threaded(const FftSpec* spec, const C* src, C* dst, int k, void* work) {
    (kInv ? vyxs_cFftInv_MT_32fc : vyxs_cFftFwd_MT_32fc)(spec, src, dst, k,
                                                         static_cast<uint8_t*>(work));
  }

  template <bool kInv>
  static void SmallReal(int order, const float* src, float* dst) {
    (kInv ? tbl_rFFTinv_small_32f : tbl_rFFTfwd_small_32f)[order](src, dst);
  }
  template <bool kInv>
  static void SmallRealScaled(int order, const float* src, float* dst, float scale) {
    (kInv ? tbl_rFFTinv_small_scale_32f : tbl_rFFTfwd_small_scale_32f)[order](src, dst, scale);
  }
  static void Recombine(float* data, int L, const RecombineTable* tab) {
    vyxs_cRealRecombine_32f(data, L, tab);
  }
  static void CcsRecombine(const float* src, float* dst, int L, const RecombineTable* tab) {
    vyxs_cCcsRecombine_32f(src, dst, L, tab);
  }
};

template <>
struct Kernels<double> {
  using C = complex64f;
  static double Factor(const FftSpec* spec) { return spec->normFactor.f64; }
  template <bool kInv>
  static void Small(int k, const C* src, C* dst) {
    (kInv ? tbl_cFFTinv_small_64fc : tbl_cFFTfwd_small_64fc)[k](src, dst);
  }
  template <bool kInv>
  static void SmallScaled(int k, const C* src, C* dst, double scale) {
    (kInv ? tbl_cFFTinv_small_scale_64fc : tbl_cFFTfwd_small_scale_64fc)[k](src, dst, scale);
  }
  template <bool kInv>
  static void Norm(const C* src, C* dst, int64_t n, const double* twd, const int* bitRev,
                   void* buf) {
    (kInv ? vyxs_cRadix4InvNorm_64fc : vyxs_cRadix4FwdNorm_64fc)(src, dst, n, twd, bitRev, buf);
  }
  template <bool kInv>
  static void InPlace(C* data, int64_t n, const double* twd, void* buf) {
    (kInv ? vyxs_cRadix4Inv_64fc : vyxs_cRadix4Fwd_64fc)(data, n, twd, buf, 1);
  }
  static void BitRev(const C* src, C* dst, int64_t n, const int* bitRev) {
    if (src == dst)
      vyxs_BitRev1_Z(dst, int(n), bitRev);
    else
      vyxs_BitRev2_Z(src, dst, int(n), bitRev);
  }
  static void Scale(double factor, double* data, int64_t count) {
    ownsMulC_64f_I(factor, data, int(count));
  }
  template <bool kInv>
  static void Large(const FftSpec* spec, const C* src, C* dst, int k, void* work) {
    (kInv ? vyxs_cFftInv_Large_64fc : vyxs_cFftFwd_Large_64fc)(spec, src, dst, k,
                                                               static_cast<uint8_t*>(work));
  }
  template <bool kInv>
  static void Threaded(const FftSpec* spec, const C* src, C* dst, int k, void* work) {
    (kInv ? vyxs_cFftInv_MT_64fc : vyxs_cFftFwd_MT_64fc)(spec, src, dst, k,
                                                         static_cast<uint8_t*>(work));
  }

  template <bool kInv>
  static void SmallReal(int order, const double* src, double* dst) {
    (kInv ? tbl_rFFTinv_small_64f : tbl_rFFTfwd_small_64f)[order](src, dst);
  }
  template <bool kInv>
  static void SmallRealScaled(int order, const double* src, double* dst, double scale) {
    (kInv ? tbl_rFFTinv_small_scale_64f : tbl_rFFTfwd_small_scale_64f)[order](src, dst, scale);
  }
  static void Recombine(double* data, int L, const RecombineTable* tab) {
    vyxs_cRealRecombine_64f(data, L, tab);
  }
  static void CcsRecombine(const double* src, double* dst, int L, const RecombineTable* tab) {
    vyxs_cCcsRecombine_64f(src, dst, L, tab);
  }
};

template <typename R>
using ComplexOf = typename Kernels<R>::C;

// ---- Checks and the work buffer --------------------------------------------------------------

// Null record, then its kind, then null data. A record of an order in which this path and
// library run no transform was not built here (Init refuses those orders), so it does not match
// the operation either.
StatusCode CheckTransform(const FftSpec* spec, FftKind kind, const void* src, const void* dst,
                          FftBand* band) {
  if (spec == nullptr) return vyxStsNullPtrErr;
  if (spec->contextId != kind) return vyxStsContextMatchErr;
  if (src == nullptr || dst == nullptr) return vyxStsNullPtrErr;
  *band = FftBandHere(kind, spec->order);
  return *band != FftBand::kNone ? vyxStsNoErr : vyxStsContextMatchErr;
}

// The work buffer of one call: the caller's from its next 32-byte boundary, or, when the caller
// passes none, a block of the record's workBytes allocated here and released by ReleaseWork.
struct WorkArea {
  void* at = nullptr;
  uint8_t* owned = nullptr;
};
StatusCode TakeWork(const FftSpec* spec, uint8_t* pBuffer, WorkArea* work) {
  if (spec->workBytes <= 0) return vyxStsNoErr;
  if (pBuffer != nullptr) {
    work->at = NextAligned32(pBuffer);
    return vyxStsNoErr;
  }
  work->owned = vyxsMalloc_8u(spec->workBytes);
  if (work->owned == nullptr) return vyxStsMemAllocErr;
  work->at = work->owned;
  return vyxStsNoErr;
}
void ReleaseWork(const WorkArea& work) {
  if (work.owned != nullptr) vyxsFree(work.owned);
}

// ---- The complex transform of a band -----------------------------------------------------------

// The straight-line complex transform of 2^k points (k <= 5), scaled as it stores when the
// record scales this direction.
template <bool kInv, typename R>
void RunSmall(const FftSpec* spec, const ComplexOf<R>* src, ComplexOf<R>* dst, int k) {
  using K = Kernels<R>;
  if ((kInv ? spec->invNorm : spec->fwdNorm) != 0)
    K::template SmallScaled<kInv>(k, src, dst, K::Factor(spec));
  else
    K::template Small<kInv>(k, src, dst);
}

// The complex transform of 2^k points from src into dst (src may be dst) in the record's band,
// multiplied by normFactor when the record scales this direction. The threaded and large-order
// drivers scale as they go (sub-spectra, rows); the radix-4 kernels do not scale, so one pass over
// the result follows them.
template <bool kInv, typename R>
void RunComplex(FftBand band, const FftSpec* spec, const ComplexOf<R>* src, ComplexOf<R>* dst,
                int k, void* work) {
  using K = Kernels<R>;
  const int64_t n = int64_t(1) << k;
  const R* twd = static_cast<const R*>(spec->stageTwd);
  switch (band) {
    case FftBand::kSmall:
    case FftBand::kHalfSmall:
      RunSmall<kInv, R>(spec, src, dst, k);
      return;
    case FftBand::kRadix4:
      K::template Norm<kInv>(src, dst, n, twd, spec->bitRevTab, work);
      break;
    case FftBand::kDirect:
      // Bit for bit what the natural-order kernel gives, without its first pass reading the
      // source through the index table.
      K::BitRev(src, dst, n, spec->bitRevTab);
      K::template InPlace<kInv>(dst, n, twd, work);
      break;
    case FftBand::kThreaded:
      // The driver scales its sub-spectra itself. Only the SSSE3 and SSE4.1 paths of the
      // threaded library route orders here.
      if constexpr (kHasThreadedBand) K::template Threaded<kInv>(spec, src, dst, k, work);
      return;
    case FftBand::kLarge:
      K::template Large<kInv>(spec, src, dst, k, work);  // scales its rows itself
      return;
    case FftBand::kNone:
      return;  // no record of these is built here
  }
  if ((kInv ? spec->invNorm : spec->fwdNorm) != 0)
    K::Scale(K::Factor(spec), reinterpret_cast<R*>(dst), 2 * n);
}

template <typename R>
const ComplexOf<R>* AsComplex(const R* p) {
  return reinterpret_cast<const ComplexOf<R>*>(p);
}
template <typename R>
ComplexOf<R>* AsComplex(R* p) {
  return reinterpret_cast<ComplexOf<R>*>(p);
}

// ---- The transforms --------------------------------------------------------------------------

template <bool kInv>
StatusCode ComplexTransform(const complex32f* pSrc, complex32f* pDst, const FftSpec* pSpec,
                            uint8_t* pBuffer) {
  FftBand band = FftBand::kNone;
  StatusCode st = CheckTransform(pSpec, FftKindComplex32f, pSrc, pDst, &band);
  if (st != vyxStsNoErr) return st;
  if (band == FftBand::kSmall) {
    RunSmall<kInv, float>(pSpec, pSrc, pDst, pSpec->order);
    return vyxStsNoErr;
  }
  WorkArea work;
  if ((st = TakeWork(pSpec, pBuffer, &work)) != vyxStsNoErr) return st;
  RunComplex<kInv, float>(band, pSpec, pSrc, pDst, pSpec->order, work.at);
  ReleaseWork(work);
  return vyxStsNoErr;
}

// Real signal to Perm spectrum.
template <typename R>
StatusCode RealForward(FftKind kind, const R* pSrc, R* pDst, const FftSpec* pSpec,
                       uint8_t* pBuffer) {
  using K = Kernels<R>;
  FftBand band = FftBand::kNone;
  StatusCode st = CheckTransform(pSpec, kind, pSrc, pDst, &band);
  if (st != vyxStsNoErr) return st;
  const int order = pSpec->order;
  if (band == FftBand::kSmall) {
    if (pSpec->fwdNorm)
      K::template SmallRealScaled<false>(order, pSrc, pDst, K::Factor(pSpec));
    else
      K::template SmallReal<false>(order, pSrc, pDst);
    return vyxStsNoErr;
  }
  WorkArea work;
  if ((st = TakeWork(pSpec, pBuffer, &work)) != vyxStsNoErr) return st;
  RunComplex<false, R>(band, pSpec, AsComplex(pSrc), AsComplex(pDst), order - 1, work.at);
  // Z[0] = (sum of the even values, sum of the odd ones) gives X[0] and X[N/2].
  const R a = LoadUnaligned<R>(pDst), b = LoadUnaligned<R>(pDst + 1);
  StoreUnaligned(pDst, R(b + a));
  StoreUnaligned(pDst + 1, R(a - b));
  K::Recombine(pDst, 1 << (order - 1), pSpec->realRecTab);
  ReleaseWork(work);
  return vyxStsNoErr;
}

// The Perm spectrum in pSrc (which may be pDst) to the real signal in pDst, outside the real
// small band: the inverse recombination into the half-length complex spectrum, then its complex
// inverse in place. A scaled record applies its normFactor (of the real length) to that complex
// inverse.
template <typename R>
void PermToReal(FftBand band, const FftSpec* pSpec, const R* pSrc, R* pDst, void* work) {
  using K = Kernels<R>;
  const int order = pSpec->order;
  const R x0 = LoadUnaligned<R>(pSrc), xn = LoadUnaligned<R>(pSrc + 1);
  // No halving: the inverse recombination doubles every other term alike, so the unscaled
  // complex inverse of L points gives N times the signal.
  StoreUnaligned(pDst, R(x0 + xn));
  StoreUnaligned(pDst + 1, R(x0 - xn));
  K::CcsRecombine(pSrc, pDst, 1 << (order - 1), pSpec->ccsRecTab);
  RunComplex<true, R>(band, pSpec, AsComplex<R>(pDst), AsComplex(pDst), order - 1, work);
}

template <typename R>
void SmallRealInverse(const FftSpec* pSpec, const R* pSrc, R* pDst) {
  using K = Kernels<R>;
  if (pSpec->invNorm)
    K::template SmallRealScaled<true>(pSpec->order, pSrc, pDst, K::Factor(pSpec));
  else
    K::template SmallReal<true>(pSpec->order, pSrc, pDst);
}

template <typename R>
StatusCode RealInverseFromPerm(FftKind kind, const R* pSrc, R* pDst, const FftSpec* pSpec,
                               uint8_t* pBuffer) {
  FftBand band = FftBand::kNone;
  StatusCode st = CheckTransform(pSpec, kind, pSrc, pDst, &band);
  if (st != vyxStsNoErr) return st;
  if (band == FftBand::kSmall) {
    SmallRealInverse(pSpec, pSrc, pDst);
    return vyxStsNoErr;
  }
  WorkArea work;
  if ((st = TakeWork(pSpec, pBuffer, &work)) != vyxStsNoErr) return st;
  PermToReal(band, pSpec, pSrc, pDst, work.at);
  ReleaseWork(work);
  return vyxStsNoErr;
}

}  // namespace

StatusCode vyxsFFTFwd_CToC_32fc(const complex32f* pSrc, complex32f* pDst, const FftSpec* pSpec,
                                uint8_t* pBuffer) {
  return ComplexTransform<false>(pSrc, pDst, pSpec, pBuffer);
}
StatusCode vyxsFFTInv_CToC_32fc(const complex32f* pSrc, complex32f* pDst, const FftSpec* pSpec,
                                uint8_t* pBuffer) {
  return ComplexTransform<true>(pSrc, pDst, pSpec, pBuffer);
}

StatusCode vyxsFFTFwd_RToPerm_32f(const float* pSrc, float* pDst, const FftSpec* pSpec,
                                  uint8_t* pBuffer) {
  return RealForward(FftKindReal32f, pSrc, pDst, pSpec, pBuffer);
}
StatusCode vyxsFFTFwd_RToPack_32f(const float* pSrc, float* pDst, const FftSpec* pSpec,
                                  uint8_t* pBuffer) {
  const StatusCode st = RealForward(FftKindReal32f, pSrc, pDst, pSpec, pBuffer);
  if (st == vyxStsNoErr) ownsPermToPack_32f(pDst, 1 << pSpec->order);
  return st;
}
StatusCode vyxsFFTInv_PermToR_32f(const float* pSrc, float* pDst, const FftSpec* pSpec,
                                  uint8_t* pBuffer) {
  return RealInverseFromPerm(FftKindReal32f, pSrc, pDst, pSpec, pBuffer);
}
StatusCode vyxsFFTInv_PackToR_32f(const float* pSrc, float* pDst, const FftSpec* pSpec,
                                  uint8_t* pBuffer) {
  FftBand band = FftBand::kNone;
  StatusCode st = CheckTransform(pSpec, FftKindReal32f, pSrc, pDst, &band);
  if (st != vyxStsNoErr) return st;
  const int n = 1 << pSpec->order;
  if (band == FftBand::kSmall) {
    ownsPackToPerm_32f(pSrc, pDst, n);
    SmallRealInverse<float>(pSpec, pDst, pDst);
    return vyxStsNoErr;
  }
  // The work buffer first: a failed allocation leaves pDst untouched.
  WorkArea work;
  if ((st = TakeWork(pSpec, pBuffer, &work)) != vyxStsNoErr) return st;
  ownsPackToPerm_32f(pSrc, pDst, n);
  PermToReal<float>(band, pSpec, pDst, pDst, work.at);
  ReleaseWork(work);
  return vyxStsNoErr;
}

StatusCode vyxsFFTFwd_RToPerm_64f(const double* pSrc, double* pDst, const FftSpec* pSpec,
                                  uint8_t* pBuffer) {
  return RealForward(FftKindReal64f, pSrc, pDst, pSpec, pBuffer);
}
StatusCode vyxsFFTInv_PermToR_64f(const double* pSrc, double* pDst, const FftSpec* pSpec,
                                  uint8_t* pBuffer) {
  return RealInverseFromPerm(FftKindReal64f, pSrc, pDst, pSpec, pBuffer);
}

}  // namespace torvel::TORVEL_PATH
