// Transform records (FftSpec) of the three kinds: sizing, construction in caller memory or in a
// block of their own, the work-buffer query and release.
//
// A record is one block: the 136-byte header at the caller's block rounded up to 32 bytes, then
// the tables its band needs, each written by a builder that returns the next 32-byte boundary
// after what it wrote, which is where the next table goes:
//   radix-4 and direct bands   bit-reversal index table, stage twiddles of the complex order;
//   threaded band              what the threaded band's builder lays: the bit-reversal index
//                              table and the stage twiddles of the complex order - 3, the
//                              last-pass twiddles;
//   real kinds                 then the forward and the inverse recombination tables (in the
//                              real orders without complex tables they start at the first
//                              32-byte boundary after the header).
//   large band                 what the large-order builder lays: the bit-reversal table (index
//                              table, or tile list and swap list), the leaf's stage twiddles,
//                              the block twiddles of each level.
// Every table is folded out of one quarter-wave sine table: up to order 10 the fixed 257-entry
// table, above it a table of the transform's length built in the caller's init buffer.
#include <cmath>

#include "path/memory/fill.h"
#include "path/path.h"
#include "path/service/library.h"
#include "path/transform/fft.h"
#include "path/transform/fft_band_inl.h"
#include "path/transform/large/large.h"
#include "path/transform/tables/fft_tables.h"
#include "path/transform/tables/table_inl.h"
#include "path/transform/threaded/threaded.h"

namespace torvel::TORVEL_PATH {
namespace {

// ---- Sizes -----------------------------------------------------------------------------------

int64_t A32(int64_t x) { return (x + 31) & ~int64_t(31); }

// A table of x/4 + 1 four-byte entries (bit-reversal index table for x points, 32-bit sine table
// of length x) and of x/4 + 1 doubles (64-bit sine table).
int64_t Quarter4(int64_t x) { return A32(4 * (x / 4) + 4); }
int64_t Quarter8(int64_t x) { return A32(8 * (x / 4) + 8); }

// The header rounded up to 160 bytes plus 32 bytes of slack for aligning the caller's block; a
// record without tables needs the header and the slack only.
constexpr int64_t kTablesStart = 192;
constexpr int64_t kHeaderOnly = kFftSpecHeaderBytes + 32;

bool IsReal(FftKind kind) { return kind != FftKindComplex32f; }
bool IsWide(FftKind kind) { return kind == FftKindReal64f; }
// The complex order of the kind's transform of `order`.
int ComplexOrder(FftKind kind, int order) { return IsReal(kind) ? order - 1 : order; }

// One recombination table of a real transform of 2^order values: one entry per k = 1 .. N/4, or
// in the two-level form a fine part of F entries and a coarse part of N/(4F).
int64_t RecombineBytes(FftKind kind, int order) {
  const int64_t n = int64_t(1) << order;
  if (IsWide(kind))
    return RecombineTwoLevel_64f(order) ? A32(16 * (n / (4 * kRecombineFine64f)) + 8192)
                                        : A32(4 * n);
  return RecombineTwoLevel_32f(order) ? A32(8 * (n / (4 * kRecombineFine32f)) + 8192) : A32(2 * n);
}

// The threaded band's sizer, which only the SSSE3 and SSE4.1 paths of the threaded library have
// (a template, so that elsewhere the call is never instantiated; no order is routed there).
template <bool kHave = kHasThreadedBand>
void ThreadedSizes(bool wide, int k, int* tables, int* init, int* work) {
  if constexpr (kHave)
    (wide ? vyxs_getSizesTwd_MT_64f : vyxs_getSizesTwd_MT_32f)(k, tables, init, work);
}

// What a record of a built band needs: its block, its init buffer and the work buffer its
// transforms take (the record's workBytes, before the slack GetSize adds).
struct RecordSizes {
  int64_t spec = kHeaderOnly;
  int64_t init = 0;
  int64_t work = 0;
};
RecordSizes SizesOf(FftKind kind, int order, FftBand band) {
  RecordSizes s;
  if (band == FftBand::kSmall) return s;
  const int64_t recombine = IsReal(kind) ? 2 * RecombineBytes(kind, order) : 0;
  s.spec = kTablesStart + recombine;
  if (band == FftBand::kHalfSmall) return s;
  const int64_t n = int64_t(1) << order;
  const int64_t points = int64_t(1) << ComplexOrder(kind, order);
  const int64_t element = IsWide(kind) ? 16 : 8;
  if (order > 10) s.init = (IsWide(kind) ? Quarter8(n) : Quarter4(n)) + 32;
  if (band == FftBand::kLarge) {
    // The large-order sizer reports its tables with their reserves, its init bytes (none) and
    // its work buffer.
    int tables = 0, init = 0, work = 0;
    (IsWide(kind) ? vyxs_getSizeTwd_Large_64f : vyxs_getSizesTwd_Large_32f)(
        ComplexOrder(kind, order), &tables, &init, &work);
    s.spec += tables;
    s.init += init;
    s.work = work;
    return s;
  }
  if (band == FftBand::kThreaded) {
    // The threaded band's sizer reports its tables beside the room of the bit-reversal table
    // (reserved here for the complex order, as in the radix-4 band), its init bytes (none) and
    // its work buffer.
    int tables = 0, init = 0, work = 0;
    ThreadedSizes(IsWide(kind), ComplexOrder(kind, order), &tables, &init, &work);
    s.spec += Quarter4(points) + tables;
    s.init += init;
    s.work = work;
    return s;
  }
  // The stage twiddle region: one complex element per point plus one, rounded up to 32.
  s.spec += Quarter4(points) + A32(element * points + element);
  s.work = A32(element * points);
  return s;
}

bool ValidFlag(int flag) {
  return flag == FftNormFwd || flag == FftNormInv || flag == FftNormSqrt || flag == FftNormNone;
}

StatusCode GetSize(FftKind kind, int order, int flag, int* pSpecSize, int* pInitSize,
                   int* pWorkSize) {
  if (order < 0 || order > 30) return vyxStsFftOrderErr;
  if (pSpecSize == nullptr || pInitSize == nullptr || pWorkSize == nullptr) return vyxStsNullPtrErr;
  if (!ValidFlag(flag)) return vyxStsFftFlagErr;
  // Above the kind's range, or in a band whose drivers this library does not have.
  const FftBand band = FftBandHere(kind, order);
  if (band == FftBand::kNone) return vyxStsFftOrderErr;
  const RecordSizes s = SizesOf(kind, order, band);
  *pSpecSize = int(s.spec);
  *pInitSize = int(s.init);
  *pWorkSize = s.work > 0 ? int(s.work + 32) : 0;
  return vyxStsNoErr;
}

// ---- Construction ----------------------------------------------------------------------------

// 1/sqrt(N) in the 32-bit records: one Newton step on the processor's reciprocal square root
// estimate, in this order. The estimate's last bits are the processor's, so are the factor's.
float InvSqrt32f(float n) {
  const float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(n)));
  float t = n * r;
  t = t * r;
  t = t - 3.0f;
  const float u = r * t;
  return u * -0.5f;
}

// The kind, the directions to scale and normFactor for the flag; false (the record keeps kind 0)
// for a flag that is none of the four.
bool SetNormalisation(FftSpec* spec, FftKind kind, int order, int flag) {
  int fwd = 0, inv = 0;
  switch (flag) {
    case FftNormNone:
      break;
    case FftNormFwd:
      fwd = 1;
      break;
    case FftNormInv:
      inv = 1;
      break;
    case FftNormSqrt:
      fwd = inv = 1;
      break;
    default:
      return false;
  }
  spec->contextId = kind;
  spec->fwdNorm = fwd;
  spec->invNorm = inv;
  const int64_t n = int64_t(1) << order;
  if (flag == FftNormFwd || flag == FftNormInv) {
    if (IsWide(kind))
      spec->normFactor.f64 = 1.0 / double(n);
    else
      spec->normFactor.f32 = 1.0f / float(n);
  } else if (flag == FftNormSqrt) {
    if (IsWide(kind))
      spec->normFactor.f64 = 1.0 / std::sqrt(double(n));
    else
      spec->normFactor.f32 = InvSqrt32f(float(n));
  }
  return true;
}

// The tables of one precision: R is float (complex and real 32-bit) or double (real 64-bit).
template <typename R>
struct Tables;
template <>
struct Tables<float> {
  static const float* Fixed() { return fft_fix_twiddle_table_32f; }
  static void Base(int order, float* out) { vyxs_initTabTwdBase_32f(order, out); }
  static void* Stage(int order, const float* base, int baseOrder, void* out) {
    return vyxs_initTabTwd_L1_32f(order, base, baseOrder, static_cast<float*>(out));
  }
  static void* RealRec(int order, const float* base, int baseOrder, void* out) {
    return vyxs_initTabTwdRealRec_32f(order, base, baseOrder, out);
  }
  static void* CcsRec(int order, const float* base, int baseOrder, void* out) {
    return vyxs_initTabTwdCcsRec_32f(order, base, baseOrder, out);
  }
  static void* Large(FftSpec* spec, int k, const float* base, int baseOrder, void* out,
                     void* scratch) {
    return vyxs_initTabTwd_Large_32f(spec, k, base, baseOrder, out, scratch);
  }
  template <bool kHave = kHasThreadedBand>
  static void* Threaded(FftSpec* spec, int k, const float* base, int baseOrder, void* out) {
    if constexpr (kHave) return vyxs_initTabTwd_MT_32f(spec, k, base, baseOrder, out);
    return out;
  }
};
template <>
struct Tables<double> {
  static const double* Fixed() { return fft_fix_twiddle_table_64f; }
  static void Base(int order, double* out) { vyxs_initTabTwdBase_64f(order, out); }
  static void* Stage(int order, const double* base, int baseOrder, void* out) {
    return vyxs_initTabTwd_L1_64f(order, base, baseOrder, static_cast<double*>(out));
  }
  static void* RealRec(int order, const double* base, int baseOrder, void* out) {
    return vyxs_initTabTwdRealRec_64f(order, base, baseOrder, out);
  }
  static void* CcsRec(int order, const double* base, int baseOrder, void* out) {
    return vyxs_initTabTwdCcsRec_64f(order, base, baseOrder, out);
  }
  static void* Large(FftSpec* spec, int k, const double* base, int baseOrder, void* out,
                     void* scratch) {
    return vyxs_initTabTwd_Large_64f(spec, k, base, baseOrder, out, scratch);
  }
  template <bool kHave = kHasThreadedBand>
  static void* Threaded(FftSpec* spec, int k, const double* base, int baseOrder, void* out) {
    if constexpr (kHave) return vyxs_initTabTwd_MT_64f(spec, k, base, baseOrder, out);
    return out;
  }
};

template <typename R>
StatusCode Init(FftKind kind, FftSpec** ppSpec, int order, int flag, int hint, uint8_t* pSpecMem,
                uint8_t* pInitBuf) {
  using Tab = Tables<R>;
  if (ppSpec == nullptr) return vyxStsNullPtrErr;
  const FftBand band = FftBandHere(kind, order);
  if (band == FftBand::kNone) return vyxStsFftOrderErr;
  if (pSpecMem == nullptr) return vyxStsNullPtrErr;

  FftSpec* spec = reinterpret_cast<FftSpec*>(NextAligned32(pSpecMem));
  uint8_t* const headerEnd = reinterpret_cast<uint8_t*>(spec) + kFftSpecHeaderBytes;
  ownsZero_8u(reinterpret_cast<uint8_t*>(spec), kFftSpecHeaderBytes);
  spec->hint = hint;
  spec->order = order;
  spec->libAllocated = 0;
  if (!SetNormalisation(spec, kind, order, flag)) return vyxStsFftFlagErr;
  if (band == FftBand::kSmall) {
    *ppSpec = spec;
    return vyxStsNoErr;
  }

  const R* base = Tab::Fixed();
  int baseOrder = 10;
  void* scratch = nullptr;  // the first byte after the sine table (the large builder's)
  if (order > 10) {
    // The header is written by now: clear the kind again, so that the half-built record is
    // refused by every later use instead of being run without its tables.
    if (pInitBuf == nullptr) {
      spec->contextId = 0;
      return vyxStsNullPtrErr;
    }
    R* sine = reinterpret_cast<R*>(NextAligned32(pInitBuf));
    Tab::Base(order, sine);
    base = sine;
    baseOrder = order;
    scratch = sine + (int64_t(1) << order) / 4 + 1;
  }

  void* end = headerEnd;
  if (band == FftBand::kHalfSmall) {
    end = NextAligned32(headerEnd);
  } else if (band == FftBand::kLarge) {
    // The builder sets stageTwd, blockTwd and workBytes.
    spec->bitRevTab = reinterpret_cast<int*>(headerEnd);
    end = Tab::Large(spec, ComplexOrder(kind, order), base, baseOrder, headerEnd, scratch);
  } else if (band == FftBand::kThreaded) {
    // The builder sets stageTwd, auxTwd, workBytes and mtThreads.
    spec->bitRevTab = reinterpret_cast<int*>(headerEnd);
    end = Tab::Threaded(spec, ComplexOrder(kind, order), base, baseOrder, headerEnd);
  } else {
    // The radix-4 and the direct band: one set of tables serves both.
    const int k = ComplexOrder(kind, order);
    spec->bitRevTab = reinterpret_cast<int*>(headerEnd);
    spec->stageTwd = vyxs_initTabBitRevNorm(k, spec->bitRevTab);
    end = Tab::Stage(k, base, baseOrder, spec->stageTwd);
    spec->workBytes = int(A32((IsWide(kind) ? 16 : 8) * (int64_t(1) << k)));
  }
  if (IsReal(kind)) {
    spec->realRecTab = static_cast<RecombineTable*>(end);
    spec->ccsRecTab = static_cast<RecombineTable*>(Tab::RealRec(order, base, baseOrder, end));
    Tab::CcsRec(order, base, baseOrder, spec->ccsRecTab);
  }
  *ppSpec = spec;
  return vyxStsNoErr;
}

template <typename R>
StatusCode InitAlloc(FftKind kind, FftSpec** ppSpec, int order, int flag, int hint) {
  if (ppSpec == nullptr) return vyxStsNullPtrErr;
  int specBytes = 0, initBytes = 0, workBytes = 0;
  const StatusCode st = GetSize(kind, order, flag, &specBytes, &initBytes, &workBytes);
  if (st != vyxStsNoErr) return st;
  uint8_t* block = vyxsMalloc_8u(specBytes);
  if (block == nullptr) return vyxStsMemAllocErr;
  uint8_t* initBuf = nullptr;
  if (initBytes > 0) {
    initBuf = vyxsMalloc_8u(initBytes);
    if (initBuf == nullptr) {
      vyxsFree(block);
      return vyxStsMemAllocErr;
    }
  }
  FftSpec* spec = nullptr;
  const StatusCode built = Init<R>(kind, &spec, order, flag, hint, block, initBuf);
  vyxsFree(initBuf);
  if (built != vyxStsNoErr) {
    vyxsFree(block);
    return built;
  }
  // The allocator's blocks are 32-byte aligned, so the record starts the block Free releases.
  spec->libAllocated = 1;
  *ppSpec = spec;
  return vyxStsNoErr;
}

StatusCode Free(FftKind kind, FftSpec* pSpec) {
  if (pSpec == nullptr) return vyxStsNullPtrErr;
  if (pSpec->contextId != kind) return vyxStsContextMatchErr;
  pSpec->contextId = 0;
  if (pSpec->libAllocated == 1) vyxsFree(pSpec);
  return vyxStsNoErr;
}

StatusCode GetBufSize(FftKind kind, const FftSpec* pSpec, int* pSize) {
  if (pSize == nullptr || pSpec == nullptr) return vyxStsNullPtrErr;
  if (pSpec->contextId != kind) return vyxStsContextMatchErr;
  *pSize = pSpec->workBytes > 0 ? pSpec->workBytes + 32 : 0;
  return vyxStsNoErr;
}

}  // namespace

StatusCode vyxsFFTGetSize_C_32fc(int order, int flag, int, int* pSpecSize, int* pInitSize,
                                 int* pWorkSize) {
  return GetSize(FftKindComplex32f, order, flag, pSpecSize, pInitSize, pWorkSize);
}
StatusCode vyxsFFTGetSize_R_32f(int order, int flag, int, int* pSpecSize, int* pInitSize,
                                int* pWorkSize) {
  return GetSize(FftKindReal32f, order, flag, pSpecSize, pInitSize, pWorkSize);
}
StatusCode vyxsFFTGetSize_R_64f(int order, int flag, int, int* pSpecSize, int* pInitSize,
                                int* pWorkSize) {
  return GetSize(FftKindReal64f, order, flag, pSpecSize, pInitSize, pWorkSize);
}

StatusCode vyxsFFTInit_C_32fc(FftSpec** ppSpec, int order, int flag, int hint, uint8_t* pSpecMem,
                              uint8_t* pInitBuf) {
  return Init<float>(FftKindComplex32f, ppSpec, order, flag, hint, pSpecMem, pInitBuf);
}
StatusCode vyxsFFTInit_R_32f(FftSpec** ppSpec, int order, int flag, int hint, uint8_t* pSpecMem,
                             uint8_t* pInitBuf) {
  return Init<float>(FftKindReal32f, ppSpec, order, flag, hint, pSpecMem, pInitBuf);
}
StatusCode vyxsFFTInit_R_64f(FftSpec** ppSpec, int order, int flag, int hint, uint8_t* pSpecMem,
                             uint8_t* pInitBuf) {
  return Init<double>(FftKindReal64f, ppSpec, order, flag, hint, pSpecMem, pInitBuf);
}

StatusCode vyxsFFTInitAlloc_C_32fc(FftSpec** ppSpec, int order, int flag, int hint) {
  return InitAlloc<float>(FftKindComplex32f, ppSpec, order, flag, hint);
}
StatusCode vyxsFFTInitAlloc_R_32f(FftSpec** ppSpec, int order, int flag, int hint) {
  return InitAlloc<float>(FftKindReal32f, ppSpec, order, flag, hint);
}
StatusCode vyxsFFTInitAlloc_R_64f(FftSpec** ppSpec, int order, int flag, int hint) {
  return InitAlloc<double>(FftKindReal64f, ppSpec, order, flag, hint);
}

StatusCode vyxsFFTFree_C_32fc(FftSpec* pSpec) { return Free(FftKindComplex32f, pSpec); }
StatusCode vyxsFFTFree_R_32f(FftSpec* pSpec) { return Free(FftKindReal32f, pSpec); }
StatusCode vyxsFFTFree_R_64f(FftSpec* pSpec) { return Free(FftKindReal64f, pSpec); }

StatusCode vyxsFFTGetBufSize_C_32fc(const FftSpec* pSpec, int* pSize) {
  return GetBufSize(FftKindComplex32f, pSpec, pSize);
}
StatusCode vyxsFFTGetBufSize_R_32f(const FftSpec* pSpec, int* pSize) {
  return GetBufSize(FftKindReal32f, pSpec, pSize);
}
StatusCode vyxsFFTGetBufSize_R_64f(const FftSpec* pSpec, int* pSize) {
  return GetBufSize(FftKindReal64f, pSpec, pSize);
}

}  // namespace torvel::TORVEL_PATH
